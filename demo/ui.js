// Small helpers the panels share.

/**
 * The element with the id, which must be of the given type.
 * @template {HTMLElement} T
 * @param {string} id
 * @param {{ new (): T, prototype: T }} type
 * @returns {T}
 */
export function element(id, type) {
  const found = document.getElementById(id);
  if (!(found instanceof type)) {
    throw new Error(`the demo page has no ${type.name} #${id}`);
  }
  return found;
}

/**
 * Shows how far a panel got: "loading", "ready", "unavailable" or "failed".
 * @param {string} panel
 * @param {"loading" | "ready" | "unavailable" | "failed"} state
 */
export function setState(panel, state) {
  element(panel, HTMLElement).dataset.state = state;
}

/**
 * Shows a message; an error is shown as the shell gave it, word for word.
 * @param {HTMLElement} target
 * @param {string} text
 * @param {"note" | "error"} kind
 */
export function say(target, text, kind = "note") {
  target.textContent = text;
  target.classList.toggle("error", kind === "error");
}

/**
 * The text of a rejection: the shell rejects with a plain string.
 * @param {unknown} error
 * @returns {string}
 */
export function reason(error) {
  return error instanceof Error ? error.message : String(error);
}
