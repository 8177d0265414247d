// The real-window tests' MCP client: connects to the shell's bridge with the
// official SDK over Streamable HTTP, lists the tools and calls one, and
// prints what it got as one line of JSON.
// Usage: node client.mjs URL TOKEN TOOL ARGUMENTS_JSON
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token, tool, argumentsJson] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } }
});
const client = new Client({ name: "orvix-e2e-client", version: "1.0.0" });
try {
  await client.connect(transport);
  const listed = await client.listTools();
  const called = await client.callTool({ name: tool, arguments: JSON.parse(argumentsJson) });
  console.log(JSON.stringify({
    server: client.getServerVersion(),
    tools: listed.tools.map((entry) => entry.name),
    result: called
  }));
  await client.close();
} catch (error) {
  console.log(JSON.stringify({ error: String(error && error.message ? error.message : error) }));
  process.exitCode = 1;
}
