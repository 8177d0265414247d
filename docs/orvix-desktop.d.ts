// The page API of the Orvix desktop shell, contract 1: what the shell gives
// the Orvix web app as `window.__ORVIX_DESKTOP__`. Include this file in a web
// app's TypeScript (or checkJs) build; docs/page-api.md explains each member.
//
// The global exists only in the top-level document of a shell window whose
// origin is exactly the app's origin; everywhere else (a browser, a frame,
// another origin) it is undefined, so the property is optional.
//
// Every promise rejects with a plain string (never an Error object): the
// command's error text, which the shell keeps stable within a contract.

declare namespace OrvixDesktop {
  /** Any value that JSON can carry. */
  type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

  /** The release channel of the running target. */
  type Channel = "production" | "staging" | "dev";

  /** What the MCP bridge keeps as its clients' permission to write; it reports it and does not act on it. */
  type McpWriteMode = "read_only" | "preview" | "apply";

  /** The reply of `info()`. Equal on every call within one run. */
  interface DesktopInfo {
    /** The version of this API: 1. */
    contract: 1;
    /** The shell's version, such as "0.1.0". */
    version: string;
    /** The operating system the shell was built for, such as "linux". */
    os: string;
    channel: Channel;
    /** The running target's origin: scheme, host and any port other than the default, without a trailing slash. */
    origin: string;
    /** The MCP bridge's protocol identifier. */
    mcp_bridge_protocol: string;
    /** The port the MCP bridge takes when started without one: 8788. */
    mcp_default_port: number;
  }

  /** One backup file. */
  interface BackupEntry {
    /** The file's name in the backup folder. */
    name: string;
    /** Its length in bytes (the UTF-8 length of the text written). */
    size: number;
    /** Its last modification, in whole milliseconds since the Unix epoch; 0 when unknown. */
    modified_ms: number;
  }

  /** The state of the MCP bridge. */
  interface McpStatus {
    status: "running" | "stopped";
    /** Always "127.0.0.1": the bridge serves this machine only. */
    bind_address: string;
    /** The bound port while a bridge is present, else 8788. */
    port: number;
    running: boolean;
  }

  interface McpStartOptions {
    /** The bearer token clients must send: 16 to 256 bytes. */
    token: string;
    /** The port to bind, 1024 or higher; 8788 when absent. */
    port?: number;
    /** "read_only" when absent. */
    writeMode?: McpWriteMode;
  }

  /** One HTTP call of an MCP client, relayed to the page. */
  interface McpBridgeRequest {
    /** The request's id, "mcpc-" and a number; answer it with `mcp.respond` within 15 seconds. */
    id: string;
    method: "call";
    /** The token the bridge was started with. */
    token: string;
    /** The parsed JSON body of the HTTP request (a JSON-RPC message or batch), or null when it was empty or not JSON. */
    body: JsonValue;
  }

  interface Shell {
    readonly name: "OrvixDesktop";
    readonly version: string;
    readonly os: string;
    readonly channel: Channel;
  }

  interface Backup {
    /** The backup folder's path, whether or not it exists yet. */
    directory(): Promise<string>;
    /**
     * Writes the text under the name, replacing a backup of that name in one
     * step, and flushes it to the disk before it resolves.
     */
    write(name: string, contents: string): Promise<BackupEntry>;
    /** Every backup, newest first; [] before the first write. */
    list(): Promise<BackupEntry[]>;
    /** The backup's text. */
    read(name: string): Promise<string>;
  }

  interface Mcp {
    status(): Promise<McpStatus>;
    /** Starts the bridge on 127.0.0.1; its requests go to this window's page. */
    start(options: McpStartOptions): Promise<McpStatus>;
    stop(): Promise<McpStatus>;
    /**
     * Answers a relayed request: the HTTP client receives the status and the
     * body as compact JSON. Resolves to false when the request is no longer
     * waiting (answered before, timed out, or the bridge stopped).
     */
    respond(id: string, httpStatus: number, body: JsonValue): Promise<boolean>;
    /** Subscribes to relayed requests; resolves to the function that ends the subscription. */
    onRequest(callback: (request: McpBridgeRequest) => void): Promise<() => Promise<unknown>>;
  }

  /** The API object, frozen, as are `shell`, `backup` and `mcp`. */
  interface Api {
    readonly contract: 1;
    readonly shell: Shell;
    info(): Promise<DesktopInfo>;
    readonly backup: Backup;
    readonly mcp: Mcp;
  }
}

interface Window {
  readonly __ORVIX_DESKTOP__?: OrvixDesktop.Api;
}
