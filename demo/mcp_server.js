// The demo's MCP server. It lives in the page, behind the shell's bridge: the
// bridge hands each HTTP call of an MCP client to the page as a request, and
// the page answers it with mcp.respond. It speaks JSON-RPC 2.0 as the
// Streamable HTTP transport carries it (a message or a batch per call):
// initialize, ping, tools/list, and tools/call for two tools that read the
// user's backups. A call of notifications only is answered with 202.

/** @typedef {OrvixDesktop.JsonValue} JsonValue */
/** @typedef {{ [key: string]: JsonValue }} JsonObject */

export const serverInfo = { name: "orvix-demo", version: "1.0.0" };

/** @type {JsonValue[]} */
const tools = [
  {
    name: "list_backups",
    description: "Lists the user's Orvix backups, newest first, with their size in bytes and time of change.",
    inputSchema: { type: "object", properties: {} }
  },
  {
    name: "read_backup",
    description: "Reads the text of one of the user's Orvix backups.",
    inputSchema: {
      type: "object",
      properties: { name: { type: "string", description: "the backup's file name, as list_backups gives it" } },
      required: ["name"]
    }
  }
];

/**
 * @param {string} text
 * @param {boolean} [isError]
 * @returns {JsonObject}
 */
function toolResult(text, isError = false) {
  return { content: [{ type: "text", text: text }], isError: isError };
}

/**
 * @param {OrvixDesktop.Api} desktop
 * @param {JsonValue} name
 * @param {JsonValue} args
 * @returns {Promise<JsonObject>}
 */
async function callTool(desktop, name, args) {
  try {
    if (name === "list_backups") {
      const entries = await desktop.backup.list();
      const lines = entries.map((entry) =>
        `${entry.name}\t${entry.size} bytes\t${new Date(entry.modified_ms).toISOString()}`);
      return toolResult(lines.length > 0 ? lines.join("\n") : "There are no backups yet.");
    }
    if (name === "read_backup") {
      const backupName = args !== null && typeof args === "object" && !Array.isArray(args) ? args.name : undefined;
      if (typeof backupName !== "string") {
        return toolResult("read_backup needs the backup's name as a string", true);
      }
      return toolResult(await desktop.backup.read(backupName));
    }
    return toolResult(`unknown tool ${String(name)}`, true);
  } catch (error) {
    // The shell rejects with its error text, a plain string.
    return toolResult(String(error), true);
  }
}

/**
 * @param {JsonValue} value
 * @returns {JsonObject | null}
 */
function asObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? value : null;
}

/**
 * The JSON-RPC answer to one message, or null for a notification.
 * @param {OrvixDesktop.Api} desktop
 * @param {JsonValue} value
 * @returns {Promise<JsonObject | null>}
 */
async function answer(desktop, value) {
  const message = asObject(value);
  if (message === null || message.jsonrpc !== "2.0" || typeof message.method !== "string") {
    return { jsonrpc: "2.0", id: null, error: { code: -32600, message: "Invalid Request" } };
  }
  if (!("id" in message)) {
    return null;
  }
  const id = message.id;
  const params = asObject(message.params ?? null);
  /** @param {JsonValue} result */
  const reply = (result) => ({ jsonrpc: "2.0", id: id, result: result });
  switch (message.method) {
    case "initialize":
      return reply({
        protocolVersion: params?.protocolVersion ?? "2025-06-18",
        capabilities: { tools: {} },
        serverInfo: serverInfo
      });
    case "ping":
      return reply({});
    case "tools/list":
      return reply({ tools: tools });
    case "tools/call":
      return reply(await callTool(desktop, params?.name ?? null, params?.arguments ?? null));
    default:
      return { jsonrpc: "2.0", id: id, error: { code: -32601, message: "Method not found" } };
  }
}

/**
 * Answers every request the bridge relays to this page, and tells onAnswer
 * what each call was and which HTTP status it got.
 * @param {OrvixDesktop.Api} desktop
 * @param {(entry: { methods: string[], status: number, delivered: boolean }) => void} onAnswer
 * @returns {Promise<() => Promise<unknown>>} ends the subscription
 */
export function serveMcp(desktop, onAnswer) {
  return desktop.mcp.onRequest(async (request) => {
    const batch = Array.isArray(request.body);
    const messages = Array.isArray(request.body) ? request.body : [request.body];
    /** @type {JsonObject[]} */
    const answers = [];
    for (const message of messages) {
      const one = await answer(desktop, message);
      if (one !== null) {
        answers.push(one);
      }
    }
    const status = answers.length === 0 ? 202 : 200;
    const body = answers.length === 0 ? null : batch ? answers : answers[0];
    const delivered = await desktop.mcp.respond(request.id, status, body);
    const methods = messages.map((message) => String(asObject(message)?.method ?? "invalid message"));
    onAnswer({ methods: methods, status: status, delivered: delivered });
  });
}
