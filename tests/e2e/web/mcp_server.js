// A small MCP server that lives in the web app's page, behind the shell's
// bridge: the bridge hands each HTTP call to the page as an event, and the
// page answers it with mcp.respond. It speaks JSON-RPC 2.0 as the Streamable
// HTTP transport carries it: initialize, ping, tools/list, and two tools:
// read_backup, which reads a backup through the native API, and echo, which
// gives its text back; notifications
// are answered with 202 and no content. The real-window tests load it into
// the test web app; a demo app can reuse it as it is.
export const serverInfo = { name: "orvix-test-app", version: "1.0.0" };

const tools = [
  {
    name: "read_backup",
    description: "Reads one of the user's backups by name.",
    inputSchema: {
      type: "object",
      properties: { name: { type: "string", description: "the backup's file name" } },
      required: ["name"]
    }
  },
  {
    name: "echo",
    description: "Gives its text back.",
    inputSchema: {
      type: "object",
      properties: { text: { type: "string" } },
      required: ["text"]
    }
  }
];

async function callTool(desktop, name, args) {
  if (name === "echo") {
    return { content: [{ type: "text", text: String(args && args.text) }] };
  }
  if (name !== "read_backup") {
    return { content: [{ type: "text", text: "unknown tool " + name }], isError: true };
  }
  try {
    const text = await desktop.backup.read(String(args && args.name));
    return { content: [{ type: "text", text: text }] };
  } catch (error) {
    return { content: [{ type: "text", text: String(error) }], isError: true };
  }
}

// The JSON-RPC answer to one message, or null for a notification.
async function answer(desktop, message) {
  if (message === null || typeof message !== "object" || message.jsonrpc !== "2.0") {
    return { jsonrpc: "2.0", id: null, error: { code: -32600, message: "Invalid Request" } };
  }
  if (!("id" in message)) {
    return null;
  }
  const reply = (result) => ({ jsonrpc: "2.0", id: message.id, result: result });
  switch (message.method) {
    case "initialize":
      return reply({
        protocolVersion: message.params && message.params.protocolVersion,
        capabilities: { tools: {} },
        serverInfo: serverInfo
      });
    case "ping":
      return reply({});
    case "tools/list":
      return reply({ tools: tools });
    case "tools/call":
      return reply(await callTool(desktop, message.params && message.params.name, message.params && message.params.arguments));
    default:
      return { jsonrpc: "2.0", id: message.id, error: { code: -32601, message: "Method not found" } };
  }
}

// Subscribes to the bridge's requests and starts the bridge; resolves to its status.
export async function startMcpServer(options) {
  const desktop = window.__ORVIX_DESKTOP__;
  await desktop.mcp.onRequest(async (request) => {
    const messages = Array.isArray(request.body) ? request.body : [request.body];
    const answers = [];
    for (const message of messages) {
      const one = await answer(desktop, message);
      if (one !== null) {
        answers.push(one);
      }
    }
    if (answers.length === 0) {
      await desktop.mcp.respond(request.id, 202, null);
    } else {
      await desktop.mcp.respond(request.id, 200, Array.isArray(request.body) ? answers : answers[0]);
    }
  });
  return desktop.mcp.start({ token: options.token, port: options.port });
}
