// The native API from a real page on the app origin: every page command with
// its argument rules and exact texts, backups on a home folder of the test's
// own, and the MCP bridge driven by the page, with the official MCP SDK
// client talking to it over HTTP.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/support/loopback.hpp"
#include "tests/support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

// Calls as the page makes them: each entry is [command, args]; the result is
// the list of outcomes, {ok: value} or {error: text}.
constexpr char const* kCallAll = R"js(
const outcomes = [];
for (const [command, args] of calls) {
  try {
    outcomes.push({ ok: await window.__ORVIX_IPC__.invoke(command, args) });
  } catch (error) {
    outcomes.push({ error: String(error) });
  }
}
return outcomes;
)js";

json call_all(DrivenShell& shell, json const& calls)
{
    return shell.run("main", "const calls = " + calls.dump() + ";" + kCallAll);
}

TEST(PageCommands, ArgumentsAreDecodedByTheRulesOfTheTable)
{
    ShellAtHome at_home;
    AppInShell running(at_home.environment(), {}, 60s);
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    auto const missing = [](std::string const& key, std::string const& command) {
        return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key "
            + key;
    };
    struct Case {
        char const* label;
        json call;
        json outcome;
    };
    std::vector<Case> const cases {
        { "a missing required key", { "backup_read", json::object() },
            { { "error", missing("name", "backup_read") } } },
        { "a number for a string", { "backup_write", { { "name", "notes.orvixbackup" }, { "contents", 5 } } },
            { { "error",
                "invalid args `contents` for command `backup_write`: invalid type: integer `5`, expected a "
                "string" } } },
        { "null for a string", { "backup_read", { { "name", nullptr } } },
            { { "error", "invalid args `name` for command `backup_read`: invalid type: null, expected a string" } } },
        // An absent or null port passes on: the token's check comes first.
        { "port null", { "mcp_bridge_start", { { "token", "short" }, { "port", nullptr } } },
            { { "error", "invalid MCP bridge token" } } },
        { "no port", { "mcp_bridge_start", { { "token", "short" } } }, { { "error", "invalid MCP bridge token" } } },
        { "port too large", { "mcp_bridge_start", { { "token", "short" }, { "port", 70000 } } },
            { { "error",
                "invalid args `port` for command `mcp_bridge_start`: invalid value: integer `70000`, expected "
                "u16" } } },
        { "negative port", { "mcp_bridge_start", { { "token", "short" }, { "port", -1 } } },
            { { "error",
                "invalid args `port` for command `mcp_bridge_start`: invalid value: integer `-1`, expected u16" } } },
        { "fraction", { "mcp_bridge_respond", { { "id", "x" }, { "httpStatus", 200.5 }, { "body", 1 } } },
            { { "error",
                "invalid args `httpStatus` for command `mcp_bridge_respond`: invalid type: floating point `200.5`, "
                "expected u16" } } },
        { "body null is present",
            { "mcp_bridge_respond", { { "id", "x" }, { "httpStatus", 200 }, { "body", nullptr } } },
            { { "ok", false } } },
        { "body missing", { "mcp_bridge_respond", { { "id", "x" }, { "httpStatus", 200 } } },
            { { "error", missing("body", "mcp_bridge_respond") } } },
        { "letter case", { "Backup_list", json::object() }, { { "error", "Command Backup_list not allowed by ACL" } } },
        { "extra keys are ignored", { "mcp_status", { { "name", "x" } } },
            { { "ok",
                { { "status", "stopped" }, { "bind_address", "127.0.0.1" }, { "port", 8788 },
                    { "running", false } } } } },
        { "an empty folder lists nothing", { "backup_list", json::object() }, { { "ok", json::array() } } },
        { "token of 15 bytes", { "mcp_bridge_start", { { "token", std::string(15, 't') } } },
            { { "error", "invalid MCP bridge token" } } },
        { "token of 257 bytes", { "mcp_bridge_start", { { "token", std::string(257, 't') } } },
            { { "error", "invalid MCP bridge token" } } },
        { "port 1023", { "mcp_bridge_start", { { "token", std::string(16, 't') }, { "port", 1023 } } },
            { { "error", "invalid MCP bridge port" } } },
        { "write mode in another case",
            { "mcp_bridge_start", { { "token", std::string(16, 't') }, { "writeMode", "Apply" } } },
            { { "error", "invalid MCP write mode" } } },
        { "write mode with a hyphen",
            { "mcp_bridge_start", { { "token", std::string(16, 't') }, { "writeMode", "read-only" } } },
            { { "error", "invalid MCP write mode" } } },
        { "stop while stopped", { "mcp_bridge_stop", json::object() },
            { { "ok",
                { { "status", "stopped" }, { "bind_address", "127.0.0.1" }, { "port", 8788 },
                    { "running", false } } } } },
    };
    json calls = json::array();
    for (auto const& test : cases) {
        calls.push_back(test.call);
    }
    auto const outcomes = call_all(shell, calls);
    ASSERT_TRUE(outcomes.is_array()) << outcomes;
    ASSERT_EQ(outcomes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(outcomes[i], cases[i].outcome) << cases[i].label;
    }
    // None of them wrote anything.
    EXPECT_FALSE(std::filesystem::exists(at_home.documents));

    // Raw bytes as the arguments have no keys.
    EXPECT_EQ(shell.run("main", R"js(
const outcome = (promise) => promise.then((value) => ({ ok: value.contract }), (error) => ({ error: String(error) }));
return [
  await outcome(window.__ORVIX_IPC__.invoke("backup_read", new Uint8Array([1, 2]))),
  await outcome(window.__ORVIX_IPC__.invoke("desktop_info", new ArrayBuffer(4)))
];
)js"),
        json({ { { "error",
                   "invalid args `name` for command `backup_read`: command backup_read expected a value for key name "
                   "but the IPC call used a bytes payload" } },
            { { "ok", 1 } } }));
}

TEST(PageCommands, BackupsRoundTripOnTheUsersDocuments)
{
    ShellAtHome at_home;
    AppInShell running(at_home.environment(), {}, 60s);
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;

    // One byte over the limit is refused before anything is created.
    EXPECT_EQ(shell.run("main", R"js(
try {
  await window.__ORVIX_DESKTOP__.backup.write("big.orvixbackup", "x".repeat(134217729));
  return "written";
} catch (error) {
  return String(error);
}
)js"),
        json("backup is too large"));
    EXPECT_FALSE(std::filesystem::exists(at_home.documents));

    auto const written = shell.run("main", R"js(
const api = window.__ORVIX_DESKTOP__.backup;
const outcome = (promise) => promise.then((value) => ({ ok: value }), (error) => ({ error: String(error) }));
const entry = await api.write("notes.orvixbackup", "h\u00e9llo \u{1F600}");
const big = "0123456789abcdef".repeat(8388608);
const bigEntry = await api.write("big.orvixbackup", big);
const readBack = await api.read("big.orvixbackup");
return {
  directory: await api.directory(),
  entry: [entry.name, entry.size, entry.modified_ms > 1600000000000],
  bigEntry: [bigEntry.name, bigEntry.size],
  bigSame: readBack === big,
  list: (await api.list()).map((one) => one.name).sort(),
  text: await api.read("notes.orvixbackup"),
  invalid: [await outcome(api.write("../escape.orvixbackup", "x")), await outcome(api.read("")),
    await outcome(api.read("notes.txt"))]
};
)js");
    EXPECT_EQ(written["directory"], at_home.backups.string());
    EXPECT_EQ(written["entry"], json({ "notes.orvixbackup", 11, true }));
    EXPECT_EQ(written["bigEntry"], json({ "big.orvixbackup", 134217728 }));
    EXPECT_EQ(written["bigSame"], true);
    EXPECT_EQ(written["list"], json({ "big.orvixbackup", "notes.orvixbackup" }));
    EXPECT_EQ(written["text"], "h\u00e9llo \U0001F600");
    EXPECT_EQ(written["invalid"],
        json({ { { "error", "invalid backup file name" } }, { { "error", "invalid backup file name" } },
            { { "error", "invalid backup file name" } } }));
    EXPECT_EQ(std::filesystem::file_size(at_home.backups / "big.orvixbackup"), 134217728U);

    // A file with a valid name but bytes that are not UTF-8.
    std::ofstream(at_home.backups / "broken.orvixbackup", std::ios::binary) << "ok \xFF\xFE";
    auto const broken = shell.run("main", R"js(
try {
  return await window.__ORVIX_DESKTOP__.backup.read("broken.orvixbackup");
} catch (error) {
  return "refused: " + error;
}
)js");
    ASSERT_TRUE(broken.is_string());
    EXPECT_TRUE(broken.get<std::string>().starts_with("refused: ")) << broken;
}

TEST(PageCommands, WithoutDocumentsTheBackupsLiveInTheHomeFolder)
{
    ShellAtHome at_home;
    AppInShell running(at_home.environment(false), {}, 60s);
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    EXPECT_EQ(shell.run("main", "return await window.__ORVIX_DESKTOP__.backup.directory();"),
        json((at_home.home.path() / "Orvix Backups").string()));
}

// The bridge's whole reply to a POST on /mcp/call with the given headers;
// empty when nothing listens on the port.
std::string post_call(std::uint16_t port, std::string const& headers, std::string const& body)
{
    return orvix::test_support::exchange_with_loopback(port,
        "POST /mcp/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers
            + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
        30s);
}

TEST(McpBridge, ARealClientCallsTheToolsOfThePage)
{
    constexpr std::uint16_t kPort = 47880;
    std::string const token = "e2e-token-0123456789abcdef";
    ShellAtHome at_home;
    AppInShell running(at_home.environment(), {}, 60s);
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    auto const started = shell.run("main",
        "await window.__ORVIX_DESKTOP__.backup.write('today.orvixbackup', '# Today\\nwrite the tests');"
        "const server = await import('/web/mcp_server.js');"
        "return await server.startMcpServer({ token: "
            + quoted(token) + ", port: " + std::to_string(kPort) + " });");
    EXPECT_EQ(started,
        json({ { "status", "running" }, { "bind_address", "127.0.0.1" }, { "port", kPort }, { "running", true } }));

    auto const client = run_mcp_client(kPort, token, "read_backup", { { "name", "today.orvixbackup" } });
    EXPECT_EQ(client.value("tools", json()), json({ "read_backup", "echo" })) << client;
    EXPECT_EQ(client.value("server", json()), json({ { "name", "orvix-test-app" }, { "version", "1.0.0" } }));
    EXPECT_EQ(client.value("result", json()),
        json({ { "content", { { { "type", "text" }, { "text", "# Today\nwrite the tests" } } } } }));

    // A wrong or missing token never reaches the page.
    auto const wrong = post_call(kPort, "Authorization: Bearer wrong-token-0123456789\r\n", "{}");
    EXPECT_TRUE(wrong.starts_with("HTTP/1.1 401")) << wrong;
    auto const missing = post_call(kPort, "", "{}");
    EXPECT_TRUE(missing.starts_with("HTTP/1.1 401")) << missing;

    // With the page gone to another document, the bridge answers at once that
    // the webview is not available, rather than keeping the client waiting.
    ASSERT_EQ(shell.run("main", "location.href = " + quoted(kApp + "?elsewhere") + "; return true;"), json(true));
    ASSERT_TRUE(
        shell.wait_until("main", "location.search === '?elsewhere' && document.readyState === 'complete'", 30s));
    auto const gone
        = post_call(kPort, "Authorization: Bearer " + token + "\r\n", R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    EXPECT_TRUE(gone.starts_with("HTTP/1.1 503")) << gone;
    EXPECT_NE(gone.find(R"({"code":"desktop_unavailable","message":"webview bridge is not available","ok":false})"),
        std::string::npos)
        << gone;
    // Started again from the new document, it serves it.
    EXPECT_EQ(shell.run("main", "return (await window.__ORVIX_DESKTOP__.mcp.stop()).running;"), json(false));
    EXPECT_EQ(shell.run("main",
                  "const server = await import('/web/mcp_server.js');"
                  "return (await server.startMcpServer({ token: "
                      + quoted(token) + ", port: " + std::to_string(kPort) + " })).running;"),
        json(true));
    auto const again = run_mcp_client(kPort, token, "read_backup", { { "name", "missing.orvixbackup" } });
    EXPECT_EQ(again.value("result", json()).value("isError", false), true) << again;
}

TEST(McpBridge, QuittingTheShellClosesWaitingClientsAndReleasesThePort)
{
    constexpr std::uint16_t kPort = 47881;
    std::string const token = "quit-token-0123456789";
    TestWebApp app(port_of(kApp));
    app.start();
    ShellAtHome at_home;
    std::future<std::string> waiting;
    {
        DrivenShell shell(at_home.environment());
        ASSERT_TRUE(shows(shell, "main", kApp, 60s)) << shell.standard_error();
        // A page that takes calls but never answers them.
        EXPECT_EQ(shell.run("main",
                      "await window.__ORVIX_DESKTOP__.mcp.onRequest(() => {});"
                      "return (await window.__ORVIX_DESKTOP__.mcp.start({ token: "
                          + quoted(token) + ", port: " + std::to_string(kPort) + " })).running;"),
            json(true));
        waiting = std::async(
            std::launch::async, [&token] { return post_call(kPort, "Authorization: Bearer " + token + "\r\n", "{}"); });
        std::this_thread::sleep_for(1s);
    }
    // The shell has ended: the waiting client's connection was closed without
    // a reply, well before the relay's 15 seconds, and the port is free.
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), "");
    EXPECT_EQ(post_call(kPort, "", "{}"), "");
}

} // namespace
