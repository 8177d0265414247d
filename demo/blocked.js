// "What is blocked": a frame from another origin (the same demo server under
// its other loopback name) loads, but gets no native API.

import { element, say, setState } from "./ui.js";

export function setUpBlocked() {
  const frame = element("foreign-frame", HTMLIFrameElement);
  const report = element("frame-report", HTMLElement);
  const otherHost = location.hostname === "localhost" ? "127.0.0.1" : "localhost";
  const frameUrl = new URL("/frame.html", location.href);
  frameUrl.hostname = otherHost;

  window.addEventListener("message", (event) => {
    if (event.source !== frame.contentWindow || event.origin !== frameUrl.origin) {
      return;
    }
    const api = event.data && typeof event.data.api === "string" ? event.data.api : "unknown";
    say(report, `The frame from ${event.origin} loaded; it sees the native API as ${api}.`);
    setState("blocked-panel", api === "undefined" ? "ready" : "failed");
  });
  frame.src = frameUrl.href;
}
