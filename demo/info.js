// "This desktop": the desktop information and the shell object.

import { element, setState } from "./ui.js";

/**
 * @param {HTMLElement} list
 * @param {string} term
 * @param {string | number} value
 */
function addFact(list, term, value) {
  const dt = document.createElement("dt");
  const dd = document.createElement("dd");
  dt.textContent = term;
  dd.textContent = String(value);
  list.append(dt, dd);
}

/** @param {OrvixDesktop.Api} desktop */
export async function setUpInfo(desktop) {
  const facts = element("info-facts", HTMLElement);
  try {
    const info = await desktop.info();
    addFact(facts, "Shell", `${desktop.shell.name} ${desktop.shell.version} on ${desktop.shell.os}`);
    addFact(facts, "Channel", info.channel);
    addFact(facts, "App origin", info.origin);
    addFact(facts, "API contract", info.contract);
    addFact(facts, "MCP bridge protocol", info.mcp_bridge_protocol);
    addFact(facts, "MCP default port", info.mcp_default_port);
    setState("info-panel", "ready");
  } catch (error) {
    addFact(facts, "Error", String(error));
    setState("info-panel", "failed");
  }
}
