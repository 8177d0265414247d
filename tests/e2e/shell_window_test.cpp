// End-to-end tests in a real window: the shell built with loopback app URLs
// runs under Xvfb against a small test web app on 127.0.0.1, whose pages
// report what they see back to the test server.

#include "core/src/build_config.hpp"
#include "core/src/user_agent/user_agent.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::uint16_t port_of(std::string_view url)
{
    auto const colon = url.rfind(':');
    return static_cast<std::uint16_t>(std::stoi(std::string(url.substr(colon + 1))));
}

// The test web app: /app pages that report what they see with a POST to /report.
class TestWebApp {
public:
    explicit TestWebApp(std::uint16_t port)
        : m_port(port)
    {
    }
    TestWebApp(TestWebApp const&) = delete;
    TestWebApp& operator=(TestWebApp const&) = delete;
    TestWebApp(TestWebApp&&) = delete;
    TestWebApp& operator=(TestWebApp&&) = delete;
    ~TestWebApp() { stop(); }

    void start()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int const enable = 1;
        ASSERT_GE(m_listener, 0);
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &enable, sizeof enable);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API takes a generic address.
        ASSERT_EQ(::bind(m_listener, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0) << m_port;
        ASSERT_EQ(::listen(m_listener, 64), 0);
        m_thread = std::thread([this] { accept_loop(); });
    }

    void stop()
    {
        if (m_listener >= 0) {
            ::shutdown(m_listener, SHUT_RDWR);
            ::close(m_listener);
            m_listener = -1;
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // Every request it has been sent, reports included.
    int requests() const { return m_requests.load(); }

    // The first report that arrives within the time, or nothing.
    std::optional<json> wait_for_report(std::chrono::seconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [this] { return !m_reports.empty(); })) {
            return std::nullopt;
        }
        auto report = m_reports.front();
        m_reports.erase(m_reports.begin());
        return report;
    }

private:
    void accept_loop()
    {
        while (true) {
            int const fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            serve(fd);
        }
    }

    void serve(int fd)
    {
        timeval const timeout { 5, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string request;
        std::array<char, 8192> buffer {};
        std::size_t body_length = 0;
        std::size_t head_end = std::string::npos;
        while (head_end == std::string::npos || request.size() < head_end + 4 + body_length) {
            auto const count = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (count <= 0) {
                ::close(fd);
                return;
            }
            request.append(buffer.data(), static_cast<std::size_t>(count));
            if (head_end == std::string::npos) {
                head_end = request.find("\r\n\r\n");
            }
            if (head_end != std::string::npos && body_length == 0) {
                auto const at = request.find("Content-Length: ");
                body_length = at == std::string::npos || at > head_end ? 0 : std::stoul(request.substr(at + 16));
            }
        }
        ++m_requests;
        std::string status = "200 OK";
        std::string type = "text/html; charset=utf-8";
        std::string body;
        if (request.starts_with("POST /report ")) {
            auto report = json::parse(request.substr(head_end + 4, body_length), nullptr, false);
            {
                std::scoped_lock const lock(m_mutex);
                m_reports.push_back(std::move(report));
            }
            m_changed.notify_all();
            status = "204 No Content";
        } else if (request.starts_with("GET /app")) {
            body = R"(<!doctype html><html><head><meta charset="utf-8"><title>Test app</title></head>)"
                   R"(<body><h1>Orvix test app</h1><script>
fetch("/report", { method: "POST", body: JSON.stringify({
  href: location.href,
  shell: typeof window.__ORVIX_SHELL__,
  desktop: typeof window.__ORVIX_DESKTOP__,
  userAgent: navigator.userAgent
}) });
</script></body></html>)";
        } else {
            status = "404 Not Found";
        }
        auto const reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + type
            + "\r\nCache-Control: no-store\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(fd);
    }

    std::uint16_t m_port;
    int m_listener = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<json> m_reports;
    std::atomic<int> m_requests { 0 };
};

// One shell process, stopped when the object goes.
class ShellProcess {
public:
    ShellProcess(std::vector<std::string> const& arguments, std::vector<std::string> const& environment,
        std::string program = ORVIX_SHELL_EXECUTABLE)
    {
        static std::atomic<int> next { 0 };
        m_state_dir = std::filesystem::temp_directory_path()
            / ("orvix-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
        std::filesystem::create_directories(m_state_dir);
        m_stderr_path = m_state_dir / "stderr.txt";
        m_stdout_path = m_state_dir / "stdout.txt";
        int const out = ::open(m_stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A file rather than a pipe: a chatty toolkit can never block the shell on a full pipe.
        int const log = ::open(m_stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log < 0 || out < 0) {
            ADD_FAILURE() << "cannot create the output files in " << m_state_dir;
            return;
        }
        // NOLINTNEXTLINE(cppcoreguidelines-prefer-member-initializer): the fork comes after the log is open.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(log, STDERR_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::setenv("XDG_STATE_HOME", m_state_dir.c_str(), 1);
            ::unsetenv("ORVIX_DESKTOP_URL");
            ::unsetenv("ORVIX_DESKTOP_CHANNEL");
            for (auto const& entry : environment) {
                auto const equals = entry.find('=');
                ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
            }
            std::vector<char*> argv;
            argv.push_back(program.data());
            std::vector<std::string> copies = arguments;
            for (auto& argument : copies) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(log);
        ::close(out);
    }
    ShellProcess(ShellProcess const&) = delete;
    ShellProcess& operator=(ShellProcess const&) = delete;
    ShellProcess(ShellProcess&&) = delete;
    ShellProcess& operator=(ShellProcess&&) = delete;
    ~ShellProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGTERM);
            wait_for_exit(5s);
            if (!m_status) {
                ::kill(m_pid, SIGKILL);
                wait_for_exit(5s);
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_state_dir, ignored);
    }

    // The exit status, once the process has ended within the time.
    std::optional<int> wait_for_exit(std::chrono::seconds timeout)
    {
        auto const end = std::chrono::steady_clock::now() + timeout;
        while (!m_status && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        return m_status;
    }

    std::string standard_error() const { return file_text(m_stderr_path); }
    std::string standard_output() const { return file_text(m_stdout_path); }

private:
    pid_t m_pid = -1;
    static std::string file_text(std::filesystem::path const& path)
    {
        std::ifstream file(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    }

    std::filesystem::path m_stderr_path;
    std::filesystem::path m_stdout_path;
    std::optional<int> m_status;
    std::filesystem::path m_state_dir;
};

// Saves a screenshot of the virtual display as a test artifact.
void screenshot(std::string const& name)
{
    std::filesystem::create_directories(ORVIX_E2E_ARTIFACTS);
    auto const command = "import -window root '" + std::string(ORVIX_E2E_ARTIFACTS) + "/" + name + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << "screenshot " << name;
}

std::string const kProduction(orvix::build::kProductionUrl);
std::string const kStaging(orvix::build::kStagingUrl);

TEST(ShellWindow, LoaderMovesOnToTheTarget)
{
    TestWebApp app(port_of(std::string_view(kProduction).substr(0, kProduction.rfind('/'))));
    app.start();
    ShellProcess const shell({}, {});
    auto const report = app.wait_for_report(60s);
    ASSERT_TRUE(report.has_value()) << "the app page never reported";
    auto const seen = report.value_or(json::object());
    EXPECT_EQ(seen["href"], kProduction);
    EXPECT_EQ(seen["shell"], "undefined") << "the loader's global stays on the loader";
    EXPECT_EQ(seen["desktop"], "undefined") << "no API object yet";
    EXPECT_EQ(seen["userAgent"], orvix::user_agent(orvix::build::kVersion, orvix::build::kOsName));
    std::this_thread::sleep_for(1s);
    screenshot("app-page.png");
}

TEST(ShellWindow, OfflineUntilTheOriginAnswersThenMovesOnByItself)
{
    TestWebApp app(port_of(std::string_view(kProduction).substr(0, kProduction.rfind('/'))));
    ShellProcess const shell({}, {});
    std::this_thread::sleep_for(4s);
    screenshot("offline-page.png");
    app.start();
    // The loader retries every 15 seconds on its own.
    auto const report = app.wait_for_report(40s);
    ASSERT_TRUE(report.has_value()) << "the loader did not move on once the origin answered";
    auto const seen = report.value_or(json::object());
    EXPECT_EQ(seen["href"], kProduction);
}

TEST(ShellWindow, StagingFlagShowsTheStagingTarget)
{
    TestWebApp staging(port_of(std::string_view(kStaging).substr(0, kStaging.rfind('/'))));
    staging.start();
    ShellProcess const shell({ "--staging" }, {});
    auto const report = staging.wait_for_report(60s);
    ASSERT_TRUE(report.has_value()) << "the staging page never reported";
    auto const seen = report.value_or(json::object());
    EXPECT_EQ(seen["href"], kStaging);
}

TEST(ShellWindow, ArabicOfflinePage)
{
    ShellProcess const shell({}, { "LANGUAGE=ar_EG", "LANG=ar_EG.UTF-8" });
    std::this_thread::sleep_for(4s);
    screenshot("offline-page-ar.png");
}

TEST(ShellWindow, BadCommandLineGivesStatusTwo)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string message;
    };
    for (auto const& test : std::vector<Case> {
             { {}, { "ORVIX_DESKTOP_URL=http://localhost:3000" },
                 "orvix: a dev URL is only accepted by debug builds\n" },
             { { "--staging", "--dev-url" }, {}, "orvix: --dev-url needs a value\n" },
         }) {
        SCOPED_TRACE(test.message);
        ShellProcess shell(test.arguments, test.environment);
        EXPECT_EQ(shell.wait_for_exit(20s), 2);
        EXPECT_EQ(shell.standard_error(), test.message);
    }
}

TEST(LoaderPage, GlobalIsExactAndFrozenAndThePolicyHolds)
{
    // The app is down, so the loader stays on its offline page; a foreign
    // server listens and must never be reached.
    TestWebApp foreign(47803);
    foreign.start();
    ShellProcess probe({ "loader" }, {}, ORVIX_LOADER_PROBE);
    ASSERT_EQ(probe.wait_for_exit(60s), 0) << probe.standard_error();
    auto const found = json::parse(probe.standard_output(), nullptr, false);
    ASSERT_TRUE(found.is_object()) << probe.standard_output();
    EXPECT_EQ(found["names"], json({ "target", "origin", "channel" }));
    EXPECT_EQ(found["frozen"], true);
    EXPECT_EQ(found["writable"], false);
    EXPECT_EQ(found["configurable"], false);
    EXPECT_EQ(found["enumerable"], false);
    EXPECT_EQ(found["unchanged"], true);
    EXPECT_EQ(found["target"], kProduction);
    EXPECT_EQ(found["channel"], "production");
    EXPECT_EQ(found["desktop"], "undefined");
    EXPECT_EQ(found["inlineRan"], false) << "an inline script ran on the loader";
    EXPECT_EQ(found["foreign"], "refused");
    EXPECT_EQ(found["offlineShown"], true);
    EXPECT_EQ(found["focused"], true) << "the retry button has the focus";
    EXPECT_EQ(found["lang"], "en");
    EXPECT_EQ(found["dir"], "auto");
    EXPECT_EQ(found["heading"], "You are offline");
    EXPECT_EQ(foreign.requests(), 0) << "the loader reached a foreign origin";
}

TEST(LoaderPage, ArabicRightToLeft)
{
    ShellProcess probe({ "loader" }, { "LANGUAGE=ar_EG", "LANG=ar_EG.UTF-8" }, ORVIX_LOADER_PROBE);
    ASSERT_EQ(probe.wait_for_exit(60s), 0) << probe.standard_error();
    auto const found = json::parse(probe.standard_output(), nullptr, false);
    ASSERT_TRUE(found.is_object()) << probe.standard_output();
    EXPECT_EQ(found["lang"], "ar");
    EXPECT_EQ(found["dir"], "rtl");
    EXPECT_EQ(found["heading"], "أنت غير متصل بالإنترنت");
    EXPECT_EQ(found["retry"], "إعادة المحاولة");
}

TEST(LoaderPage, GoToLoaderReturnsToTheTarget)
{
    TestWebApp app(port_of(std::string_view(kProduction).substr(0, kProduction.rfind('/'))));
    app.start();
    ShellProcess probe({ "reconnect" }, {}, ORVIX_LOADER_PROBE);
    ASSERT_EQ(probe.wait_for_exit(90s), 0) << probe.standard_error();
    EXPECT_EQ(json::parse(probe.standard_output(), nullptr, false), json({ { "back", true } }))
        << probe.standard_output();
    // The app page loaded twice: first through the loader, then again through it.
    ASSERT_TRUE(app.wait_for_report(10s).has_value());
    ASSERT_TRUE(app.wait_for_report(10s).has_value());
}

} // namespace
