// "MCP bridge": start it with a fresh random token, stop it, show its status
// and a configuration to paste into an MCP client, and log what the page's
// MCP server answered.

import { serveMcp } from "./mcp_server.js";
import { element, reason, say, setState } from "./ui.js";

const clock = new Intl.DateTimeFormat("en", { timeStyle: "medium" });

/** A token of 32 random bytes, as 64 hexadecimal digits. */
function randomToken() {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** @param {OrvixDesktop.Api} desktop */
export async function setUpMcp(desktop) {
  const port = element("mcp-port", HTMLInputElement);
  const start = element("mcp-start", HTMLButtonElement);
  const stop = element("mcp-stop", HTMLButtonElement);
  const status = element("mcp-status", HTMLElement);
  const configBox = element("mcp-config-box", HTMLElement);
  const config = element("mcp-config", HTMLElement);
  const log = element("mcp-log", HTMLElement);

  /** @param {OrvixDesktop.McpStatus} state */
  function showStatus(state) {
    say(status, state.running ? `Running on ${state.bind_address}:${state.port}.` : "Stopped.");
    start.disabled = state.running;
    stop.disabled = !state.running;
    if (!state.running) {
      // The token is shown once: nothing keeps it once the bridge has stopped.
      config.textContent = "";
      configBox.hidden = true;
    }
  }

  start.addEventListener("click", async () => {
    const token = randomToken();
    try {
      const state = await desktop.mcp.start({ token: token, port: port.valueAsNumber || undefined });
      showStatus(state);
      const url = `http://${state.bind_address}:${state.port}/mcp/call`;
      const client = { mcpServers: { orvix: { type: "http", url: url, headers: { Authorization: `Bearer ${token}` } } } };
      config.textContent = JSON.stringify(client, null, 2);
      configBox.hidden = false;
    } catch (error) {
      say(status, `The shell refused: ${reason(error)}`, "error");
    }
  });

  stop.addEventListener("click", async () => {
    try {
      showStatus(await desktop.mcp.stop());
    } catch (error) {
      say(status, `The shell refused: ${reason(error)}`, "error");
    }
  });

  try {
    await serveMcp(desktop, (entry) => {
      const item = document.createElement("li");
      const outcome = entry.delivered ? `answered ${entry.status}` : `${entry.status}, but the client had gone`;
      item.textContent = `${clock.format(new Date())} ${entry.methods.join(", ")}: ${outcome}`;
      log.prepend(item);
    });
    showStatus(await desktop.mcp.status());
    setState("mcp-panel", "ready");
  } catch (error) {
    say(status, `The shell refused: ${reason(error)}`, "error");
    setState("mcp-panel", "failed");
  }
}
