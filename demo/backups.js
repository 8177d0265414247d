// "Backups": write a note under a name, list the backups newest first, read
// one back, and show the shell's exact refusal of a bad name.

import { element, reason, say, setState } from "./ui.js";

const sizes = new Intl.NumberFormat("en", { style: "unit", unit: "byte", unitDisplay: "long" });
const times = new Intl.DateTimeFormat("en", { dateStyle: "medium", timeStyle: "medium" });

/** @param {OrvixDesktop.Api} desktop */
export async function setUpBackups(desktop) {
  const form = element("backup-form", HTMLFormElement);
  const name = element("backup-name", HTMLInputElement);
  const text = element("backup-text", HTMLTextAreaElement);
  const message = element("backup-message", HTMLElement);
  const list = element("backup-list", HTMLElement);
  const preview = element("backup-preview", HTMLPreElement);

  /** @param {string} entryName */
  async function show(entryName) {
    try {
      preview.textContent = await desktop.backup.read(entryName);
      preview.hidden = false;
      say(message, `Read ${entryName}.`);
    } catch (error) {
      preview.hidden = true;
      say(message, `The shell refused: ${reason(error)}`, "error");
    }
  }

  async function refresh() {
    const entries = await desktop.backup.list();
    const rows = entries.map((entry) => {
      const row = document.createElement("tr");
      const cells = [entry.name, sizes.format(entry.size), times.format(new Date(entry.modified_ms))].map((value) => {
        const cell = document.createElement("td");
        cell.textContent = value;
        return cell;
      });
      const read = document.createElement("button");
      read.type = "button";
      read.className = "quiet";
      read.textContent = "Read";
      read.addEventListener("click", () => show(entry.name));
      const action = document.createElement("td");
      action.append(read);
      row.append(...cells, action);
      return row;
    });
    if (rows.length === 0) {
      const row = document.createElement("tr");
      const cell = document.createElement("td");
      cell.colSpan = 4;
      cell.className = "empty";
      cell.textContent = "No backups yet: write the first one above.";
      row.append(cell);
      rows.push(row);
    }
    list.replaceChildren(...rows);
  }

  /**
   * @param {string} entryName
   * @param {string} contents
   */
  async function write(entryName, contents) {
    try {
      const entry = await desktop.backup.write(entryName, contents);
      say(message, `Wrote ${entry.name}: ${sizes.format(entry.size)}, flushed to the disk.`);
      await refresh();
    } catch (error) {
      say(message, `The shell refused: ${reason(error)}`, "error");
    }
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    write(name.value, text.value);
  });
  element("backup-invalid", HTMLButtonElement).addEventListener("click", () => write("../outside.txt", text.value));
  element("backup-refresh", HTMLButtonElement).addEventListener("click", () =>
    refresh().catch((error) => say(message, `The shell refused: ${reason(error)}`, "error")));

  try {
    element("backup-folder", HTMLElement).textContent = await desktop.backup.directory();
    await refresh();
    setState("backups-panel", "ready");
  } catch (error) {
    say(message, `The shell refused: ${reason(error)}`, "error");
    setState("backups-panel", "failed");
  }
}
