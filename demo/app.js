// The demo's entry: finds the native API and sets up each panel. Outside the
// shell (in a browser, say) there is no API and the panels say so.

import { setUpInfo } from "./info.js";
import { setUpBackups } from "./backups.js";
import { setUpMcp } from "./mcp.js";
import { setUpBlocked } from "./blocked.js";
import { element, setState } from "./ui.js";

const direction = element("direction", HTMLButtonElement);
direction.addEventListener("click", () => {
  const rightToLeft = document.documentElement.dir !== "rtl";
  document.documentElement.dir = rightToLeft ? "rtl" : "ltr";
  direction.setAttribute("aria-pressed", String(rightToLeft));
  direction.textContent = rightToLeft ? "Left to right" : "Right to left";
});

setUpBlocked();

const desktop = window.__ORVIX_DESKTOP__;
if (desktop === undefined) {
  element("notice", HTMLElement).hidden = false;
  for (const panel of ["info-panel", "backups-panel", "mcp-panel"]) {
    setState(panel, "unavailable");
  }
} else {
  setUpInfo(desktop);
  setUpBackups(desktop);
  setUpMcp(desktop);
}
