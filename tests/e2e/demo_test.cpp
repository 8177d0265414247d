// The demo web app in the shell, served as `make demo` serves it: every panel
// gets ready, a note written through the demo is on disk and reads back, a
// bad name shows the shell's own refusal, and the demo's MCP server answers
// the official SDK client.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/support/build_paths.hpp"
#include "tests/support/loopback.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

constexpr std::uint16_t kBridgePort = 47890;

// The demo's own server (scripts/demo_server.py) on the app's port, for the
// life of the object.
class DemoServer {
public:
    explicit DemoServer(std::uint16_t port)
        : m_pid(start(port))
    {
        for (int attempt = 0; attempt < 100 && !answers(port); ++attempt) {
            std::this_thread::sleep_for(100ms);
        }
    }
    DemoServer(DemoServer const&) = delete;
    DemoServer& operator=(DemoServer const&) = delete;
    DemoServer(DemoServer&&) = delete;
    DemoServer& operator=(DemoServer&&) = delete;
    ~DemoServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    static pid_t start(std::uint16_t port)
    {
        auto const script
            = (orvix::test_support::from_executable(ORVIX_SOURCE_DIR) / "scripts/demo_server.py").string();
        auto const directory = (orvix::test_support::from_executable(ORVIX_SOURCE_DIR) / "demo").string();
        auto const port_text = std::to_string(port);
        pid_t const pid = ::fork();
        if (pid == 0) {
            ::execlp("python3", "python3", script.c_str(), "--port", port_text.c_str(), "--directory",
                directory.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    static bool answers(std::uint16_t port)
    {
        return orvix::test_support::exchange_with_loopback(port, "HEAD /app HTTP/1.0\r\n\r\n", 1s).starts_with("HTTP/");
    }

    pid_t m_pid;
};

std::string file_text(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

TEST(Demo, EveryPanelWorksInTheShell)
{
    DemoServer const server(port_of(kApp));
    ShellAtHome const at_home;
    DrivenShell shell(at_home.environment());
    ASSERT_TRUE(shell.wait_until("main",
        "['info-panel', 'backups-panel', 'mcp-panel', 'blocked-panel']"
        ".every((id) => document.getElementById(id).dataset.state === 'ready')",
        60s))
        << shell.run("main", "return document.body.innerText;") << shell.standard_error();
    EXPECT_EQ(shell.run("main", "return document.getElementById('frame-report').textContent;"),
        json("The frame from http://localhost:" + std::to_string(port_of(kApp))
            + " loaded; it sees the native API as undefined."));

    // A note written through the form is on disk, listed, and reads back.
    std::string const note = "Shopping: bread, olives, a pomegranate.";
    ASSERT_EQ(shell.run("main",
                  "document.getElementById('backup-text').value = " + quoted(note)
                      + "; document.getElementById('backup-form').requestSubmit(); return true;"),
        json(true));
    ASSERT_TRUE(shell.wait_until(
        "main", "document.getElementById('backup-list').textContent.includes('demo-note.orvixbackup')", 30s));
    EXPECT_EQ(file_text(at_home.backups / "demo-note.orvixbackup"), note);
    ASSERT_EQ(shell.run("main", "document.querySelector('#backup-list button').click(); return true;"), json(true));
    EXPECT_TRUE(
        shell.wait_until("main", "document.getElementById('backup-preview').textContent === " + quoted(note), 30s));

    // A bad name shows the shell's refusal word for word.
    ASSERT_EQ(shell.run("main", "document.getElementById('backup-invalid').click(); return true;"), json(true));
    EXPECT_TRUE(shell.wait_until("main",
        "document.getElementById('backup-message').textContent === 'The shell refused: invalid backup file name'",
        30s));

    // The bridge starts with a token shown once, and the page answers the SDK client.
    ASSERT_EQ(shell.run("main",
                  "document.getElementById('mcp-port').value = '" + std::to_string(kBridgePort)
                      + "'; document.getElementById('mcp-start').click(); return true;"),
        json(true));
    ASSERT_TRUE(shell.wait_until("main", "!document.getElementById('mcp-config-box').hidden", 30s));
    auto const config = json::parse(
        shell.run("main", "return document.getElementById('mcp-config').textContent;").get<std::string>());
    auto const& server_entry = config["mcpServers"]["orvix"];
    EXPECT_EQ(server_entry["url"], "http://127.0.0.1:" + std::to_string(kBridgePort) + "/mcp/call");
    auto const authorization = server_entry["headers"]["Authorization"].get<std::string>();
    ASSERT_TRUE(authorization.starts_with("Bearer "));
    auto const client = run_mcp_client(kBridgePort, authorization.substr(7), "list_backups", json::object());
    EXPECT_EQ(client.value("tools", json()), json::array({ "list_backups", "read_backup" })) << client;
    auto const listed = client["result"]["content"][0].value("text", "");
    EXPECT_TRUE(listed.starts_with("demo-note.orvixbackup\t" + std::to_string(note.size()) + " bytes\t")) << client;
    EXPECT_TRUE(shell.wait_until("main", "document.getElementById('mcp-log').textContent.includes('tools/call')", 30s));
    // Two frames drawn since the last change, so that the picture shows it.
    EXPECT_EQ(shell.run("main",
                  "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                  " return true;"),
        json(true));
    std::this_thread::sleep_for(1s);
    screenshot(shell, "main", "demo.png");

    // Stopping forgets the token.
    ASSERT_EQ(shell.run("main", "document.getElementById('mcp-stop').click(); return true;"), json(true));
    EXPECT_TRUE(shell.wait_until("main",
        "document.getElementById('mcp-config-box').hidden && document.getElementById('mcp-config').textContent === ''"
        " && document.getElementById('mcp-status').textContent === 'Stopped.'",
        30s));
}

} // namespace
