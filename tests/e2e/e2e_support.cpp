/*
 * Support for the end-to-end tests: starting programs in throwaway state and home folders, a small
 * loopback HTTP server, a driver for the loader probe, and desktop input on X11 or Wayland. Every
 * child gets its own directory from fresh_state_directory, made by spawn into its XDG_STATE_HOME
 * and home. TestWebApp serves one connection at a time on its own thread, records each request
 * line and queues the JSON that pages post to /report for wait_for_report. DrivenShell sends the
 * probe one JSON command per line and reads one answer line back, in order. Input, focus and
 * screenshots go through xdotool and ImageMagick on X11, or through one shared Python helper on
 * Wayland.
 */
#include "tests/e2e/e2e_support.hpp"

#include "core/src/url/percent_encoding.hpp"
#include "tests/support/loopback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvix::e2e {
namespace {

using namespace std::chrono_literals;

// Reads the whole file as bytes; a missing or unreadable file gives an empty string.
std::string file_text(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// Each call makes a new folder named from this process id and a counter, e.g. orvix-e2e-4242-0 and
// then orvix-e2e-4242-1. The atomic counter keeps names apart across threads, and the pid keeps
// them apart across test programs.
std::filesystem::path fresh_state_directory()
{
    static std::atomic<int> next { 0 };
    auto directory = std::filesystem::temp_directory_path()
        / ("orvix-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
    std::filesystem::create_directories(directory);
    return directory;
}

// Starts program with the given standard streams, its own XDG_STATE_HOME,
// a home folder of its own (so that no test touches the user's files), and
// the environment entries ("NAME=value") on top of ours.
pid_t spawn(std::string program, std::vector<std::string> const& arguments, std::vector<std::string> const& environment,
    std::filesystem::path const& state_dir, std::array<int, 3> const& streams)
{
    // The home folder is made in the parent before forking; a failure to make it is ignored, and
    // HOME still points at it.
    auto const home = state_dir / "home";
    std::error_code ignored;
    std::filesystem::create_directories(home, ignored);
    // The parent returns the child's pid, or -1 if fork failed; only the child goes past this
    // point.
    pid_t const pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    // The three descriptors become standard input, output and error in that order. The callers
    // open them with O_CLOEXEC, and dup2 copies lack that flag, so only these copies reach the new
    // program.
    for (int stream = 0; stream < 3; ++stream) {
        ::dup2(streams.at(static_cast<std::size_t>(stream)), stream);
    }
    ::setenv("XDG_STATE_HOME", state_dir.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    // Everything a shell keeps goes under its own home unless the test says otherwise.
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("ORVIX_DESKTOP_URL");
    ::unsetenv("ORVIX_DESKTOP_CHANNEL");
    // These entries are applied after the defaults above, so a test's HOME or XDG_CONFIG_HOME
    // wins. Each is split at its first '=': "A=b=c" sets A to "b=c".
    for (auto const& entry : environment) {
        auto const equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    // execv takes mutable pointers ending in a null. The arguments are copied so the caller's
    // strings are never handed out.
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) {
        argv.push_back(argument.data());
    }
    // If execv returns, the program did not start; the child exits with 127, which wait_for_pid
    // then reports.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// Polls every 50 ms without blocking. A normal exit gives its code, and a death by signal gives
// 128 plus the signal number, e.g. 143 for SIGTERM. Any other waitpid result just waits again, so
// the answer is nullopt once the timeout passes.
std::optional<int> wait_for_pid(pid_t pid, std::chrono::seconds timeout)
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// SIGTERM gets up to 5 s. After that, SIGKILL and a second wait reap the child, so it is not left
// behind as a zombie.
void stop_process(pid_t pid)
{
    ::kill(pid, SIGTERM);
    if (!wait_for_pid(pid, 5s)) {
        ::kill(pid, SIGKILL);
        static_cast<void>(wait_for_pid(pid, 5s));
    }
}

// Percent-decodes the text after the first "name=" up to the next '&' or the end. For
// "/redirect?to=%2Fpage&x=1" and "to" this gives "/page"; with no match the result is empty.
std::string query_value(std::string_view target, std::string_view name)
{
    auto const at = target.find(std::string(name) + "=");
    if (at == std::string_view::npos) {
        return {};
    }
    auto value = target.substr(at + name.size() + 1);
    return url::percent_decode(value.substr(0, value.find('&')));
}

} // namespace

std::uint16_t port_of(std::string_view url)
{
    auto const authority = url.substr(url.find("://") + 3);
    auto const host_port = authority.substr(0, authority.find('/'));
    return static_cast<std::uint16_t>(std::stoi(std::string(host_port.substr(host_port.rfind(':') + 1))));
}

// JSON-encodes the text so it can be spliced into a script as a quoted, escaped string literal:
// a"b becomes "a\"b".
std::string quoted(std::string const& text) { return json(text).dump(); }

// Needs an exact match of location.href and a finished load. A window that never exists also ends
// in false once the timeout passes.
bool shows(DrivenShell& shell, std::string const& window, std::string const& url, std::chrono::seconds timeout)
{
    return shell.wait_until(
        window, "location.href === " + quoted(url) + " && document.readyState === 'complete'", timeout);
}

namespace {

// The app starts serving before the shell exists, which goes to it at once.
std::vector<std::string> serving(TestWebApp& app, std::vector<std::string> environment)
{
    // Running inside the shell member's initializer makes the listener exist before the shell
    // starts. This relies on app being constructed before shell, which C++ decides by declaration
    // order, not by this list.
    app.start();
    return environment;
}

} // namespace

// m_ready records whether main loaded kApp within the timeout; the tests assert it before using
// shell or app.
AppInShell::AppInShell(std::vector<std::string> const& environment, std::vector<std::string> const& arguments,
    std::chrono::seconds timeout)
    : app(port_of(kApp))
    , shell(serving(app, environment), arguments)
    , m_ready(shows(shell, "main", kApp, timeout))
{
}

// Construction does not listen: start must come before any request.
TestWebApp::TestWebApp(std::uint16_t port, std::string address)
    : m_port(port)
    , m_address(std::move(address))
{
}

// stop joins the serving thread before the members it uses are destroyed.
TestWebApp::~TestWebApp() { stop(); }

// ASSERT_TRUE returns early from this void function when listening fails, so no thread starts and
// stop has nothing to join.
void TestWebApp::start()
{
    auto listener = orvix::test_support::listen_on_loopback(m_port, m_address);
    ASSERT_TRUE(listener.has_value()) << listener.error();
    m_listener = std::move(listener->fd);
    m_thread = std::thread([this] { accept_loop(); });
}

// Shutting the socket down makes the accept4 blocked in accept_loop fail, so that thread returns
// and the join can finish. A second call finds nothing to close or join.
void TestWebApp::stop()
{
    if (m_listener.valid()) {
        ::shutdown(m_listener.get(), SHUT_RDWR);
        m_listener.reset();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// Replaces any earlier set. serve appends the text verbatim after each route's own headers, so
// every header line must end in CRLF.
void TestWebApp::send_with_every_response(std::string headers)
{
    std::scoped_lock const lock(m_mutex);
    m_common_headers = std::move(headers);
}

// Returns a copy taken under the lock, while the serving thread may keep appending.
std::vector<std::string> TestWebApp::request_lines() const
{
    std::scoped_lock const lock(m_mutex);
    return m_request_lines;
}

// Hands out reports oldest first and wakes when serve notifies after a POST /report. A body that
// was not JSON arrives as a discarded json value; nothing comes back within the timeout gives
// nullopt.
std::optional<json> TestWebApp::wait_for_report(std::chrono::seconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_reports.empty(); })) {
        return std::nullopt;
    }
    auto report = m_reports.front();
    m_reports.erase(m_reports.begin());
    return report;
}

// accept4 fails once stop shuts the listener, which ends the loop. Connections are served one
// after another, so a delayed reply holds up the next client.
void TestWebApp::accept_loop()
{
    while (true) {
        int const fd = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        serve(fd);
    }
}

// Reads one request, records its request line, writes one reply and closes the connection.
void TestWebApp::serve(int fd)
{
    // With a five-second receive timeout, a client that stops sending ends the read with an error
    // instead of blocking the thread forever.
    timeval const timeout { 5, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string request;
    std::array<char, 8192> buffer {};
    std::size_t body_length = 0;
    std::size_t head_end = std::string::npos;
    // Reads until the blank line that ends the head and Content-Length bytes of body are in. With
    // head_end 100 and length 20, it stops at 124 bytes. A closed or timed-out connection is
    // closed without a reply.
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
        // Only a "Content-Length: " that starts before head_end counts. The match is exact in case
        // and spacing, and the value is read once, when the head is complete.
        if (head_end != std::string::npos && body_length == 0) {
            auto const at = request.find("Content-Length: ");
            body_length = at == std::string::npos || at > head_end ? 0 : std::stoul(request.substr(at + 16));
        }
    }
    ++m_requests;
    // A request line such as "GET /app/notes/42?tab=files HTTP/1.1" is what request_lines returns
    // and what requests_for counts.
    auto const request_line = request.substr(0, request.find("\r\n"));
    {
        std::scoped_lock const lock(m_mutex);
        m_request_lines.push_back(request_line);
    }
    // The target lies between the first and last spaces: "/app/notes/42?tab=files" in that
    // example.
    auto const first_space = request_line.find(' ');
    auto const target = request_line.substr(first_space + 1, request_line.rfind(' ') - first_space - 1);
    std::string status = "200 OK";
    std::string content_type = "text/html; charset=utf-8";
    std::string extra_headers;
    std::string body;
    // Routes are tried in order by prefix of the raw request, and the first match wins.
    if (request.starts_with("POST /report ")) {
        // With exceptions off, bad JSON becomes a discarded value and is still queued.
        auto report = json::parse(request.substr(head_end + 4, body_length), nullptr, false);
        {
            std::scoped_lock const lock(m_mutex);
            m_reports.push_back(std::move(report));
        }
        // Wakes wait_for_report after the lock is released.
        m_changed.notify_all();
        status = "204 No Content";
    } else if (request.starts_with("GET /app")) {
        // Any target containing "delay" is answered 1.5 s late; with one thread, so is every
        // request queued behind it.
        if (target.find("delay") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        // Each load posts its URL and the types of the shell globals it can see, so every page
        // load becomes one report.
        body = R"(<!doctype html><html><head><meta charset="utf-8"><title>Test app</title></head>)"
               R"(<body><h1>Orvix test app</h1><script>
fetch("/report", { method: "POST", body: JSON.stringify({
  href: location.href,
  shell: typeof window.__ORVIX_SHELL__,
  desktop: typeof window.__ORVIX_DESKTOP__,
  userAgent: navigator.userAgent
}) });
</script></body></html>)";
    } else if (request.starts_with("GET /attack")) {
        // A frame that tries every way it has to the shell: the bridge of its
        // own window, a message handler, and the bridge of the top window.
        body = R"(<!doctype html><html><head><meta charset="utf-8"><title>Attack</title></head><body><script>
(async () => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  let top;
  try {
    top = typeof window.top.__ORVIX_IPC__.invoke;
  } catch (error) {
    top = error.name;
  }
  fetch("/report", { method: "POST", body: JSON.stringify({
    desktop: typeof window.__ORVIX_DESKTOP__,
    ipc: typeof window.__ORVIX_IPC__,
    shell: typeof window.__ORVIX_SHELL__,
    handler: typeof (handlers && handlers.orvixIpc),
    top: top
  }) });
})();
</script></body></html>)";
    } else if (request.starts_with("GET /sign-in ")) {
        // sid lasts a day and is HttpOnly, while visit ends with the session; /cookies echoes back
        // whatever the browser sends.
        extra_headers = "Set-Cookie: sid=kept; Max-Age=86400; Path=/; HttpOnly\r\nSet-Cookie: visit=now; Path=/\r\n";
        content_type = "text/plain; charset=utf-8";
        body = "signed in";
    } else if (request.starts_with("GET /cookies ")) {
        content_type = "text/plain; charset=utf-8";
        // Echoes the Cookie header value only when it lies inside the head. Without one, the reply
        // is 200 with an empty body.
        auto const at = request.find("\r\nCookie: ");
        if (at != std::string::npos && at < head_end) {
            auto const value = at + 10;
            body = request.substr(value, request.find("\r\n", value) - value);
        }
    } else if (request.starts_with("GET /web/") && target.find("..") == std::string::npos) {
        // The test web app's scripts, such as its MCP server, and pages.
        body = file_text(test_support::from_executable(ORVIX_E2E_WEB_DIR) / target.substr(5));
        // Files come from the test web directory, found by the target minus "/web/". Targets
        // containing ".." fall through to 404. A missing file gives 200 with an empty body, typed
        // HTML only for ".html" and JavaScript otherwise.
        content_type = target.ends_with(".html") ? "text/html; charset=utf-8" : "text/javascript; charset=utf-8";
    } else if (request.starts_with("GET /mail-loop")) {
        // A page that tries, by script alone, to have the shell start the
        // mail program again and again, in every way a page has.
        body = R"(<!doctype html><html><head><meta charset="utf-8"><title>Mail loop</title></head><body><script>
let count = 0;
const ways = [
  (url) => { location.href = url; },
  (url) => { window.open(url); },
  (url) => { const a = document.createElement("a"); a.href = url; document.body.append(a); a.click(); },
  (url) => { const a = document.createElement("a"); a.href = url; a.target = "_blank"; document.body.append(a); a.click(); }
];
const timer = setInterval(() => {
  count++;
  ways[count % ways.length]("mailto:loop" + count + "@example.com");
  if (count === 40) {
    clearInterval(timer);
  }
}, 25);
</script></body></html>)";
    } else if (request.starts_with("GET /redirect?")) {
        // The Location is the decoded "to" parameter: /redirect?to=%2Fpage sends the client to
        // /page.
        status = "302 Found";
        extra_headers = "Location: " + query_value(target, "to") + "\r\n";
    } else if (request.starts_with("GET /attachment")) {
        // A file the server asks the browser to save.
        extra_headers = "Content-Disposition: attachment; filename=\"planted.txt\"\r\n";
        body = "planted";
    } else if (request.starts_with("GET /page") || request.starts_with("POST /page")) {
        // GET and POST get the same page, so a form posted here loads normally.
        body = R"(<!doctype html><html><head><meta charset="utf-8"><title>Page</title></head>)"
               R"(<body><p id="page">a plain page</p></body></html>)";
    } else {
        // A 404 keeps the HTML type and has an empty body.
        status = "404 Not Found";
    }
    {
        // The common headers come after the route's own headers and before the fixed ones.
        std::scoped_lock const lock(m_mutex);
        extra_headers += m_common_headers;
    }
    // Connection: close plus the close below means exactly one reply per connection. no-store asks
    // the client not to cache, so a repeated navigation reaches the server and request_lines
    // again.
    auto const reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + content_type + "\r\n" + extra_headers
        + "Cache-Control: no-store\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n"
        + body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(fd);
}

// The child reads /dev/null and writes its output and errors to files in its fresh state folder,
// which is also its XDG_STATE_HOME and holds its home.
ShellProcess::ShellProcess(
    std::vector<std::string> const& arguments, std::vector<std::string> const& environment, std::string program)
    : m_state_dir(fresh_state_directory())
{
    m_stderr_path = m_state_dir / "stderr.txt";
    m_stdout_path = m_state_dir / "stdout.txt";
    int const out = ::open(m_stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A file rather than a pipe: a chatty toolkit can never block the shell on a full pipe.
    int const log = ::open(m_stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int const in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // If any file fails to open, no process is started.
    if (log < 0 || out < 0 || in < 0) {
        ADD_FAILURE() << "cannot create the output files in " << m_state_dir;
        return;
    }
    // After spawn the child holds its own copies, so the parent closes all three.
    m_pid = spawn(std::move(program), arguments, environment, m_state_dir, { in, out, log });
    ::close(in);
    ::close(log);
    ::close(out);
}

// Only a process not yet seen to exit is stopped, since a status from wait_for_exit means it was
// already reaped. Removing the folder deletes the logs, so standard_error is readable only while
// the object lives.
ShellProcess::~ShellProcess()
{
    if (m_pid > 0 && !m_status) {
        stop_process(m_pid);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_state_dir, ignored);
}

// The first status seen is kept and returned by every later call without waiting. A timeout leaves
// it empty, so the next call waits again.
std::optional<int> ShellProcess::wait_for_exit(std::chrono::seconds timeout)
{
    if (!m_status && m_pid > 0) {
        m_status = wait_for_pid(m_pid, timeout);
    }
    return m_status;
}

// Reads the whole log at each call, everything written so far.
std::string ShellProcess::standard_error() const { return file_text(m_stderr_path); }
std::string ShellProcess::standard_output() const { return file_text(m_stdout_path); }

// Starts the loader probe with "drive" followed by the arguments. Commands go in on its input, one
// JSON line each, and answers come back on its output.
DrivenShell::DrivenShell(std::vector<std::string> const& environment, std::vector<std::string> const& arguments)
    : m_state_dir(fresh_state_directory())
{
    // A probe that died is the test's failure to report ("the probe is
    // gone"), not a signal that ends every test of the run.
    std::signal(SIGPIPE, SIG_IGN);
    m_stderr_path = m_state_dir / "stderr.txt";
    std::array<int, 2> to_probe {};
    std::array<int, 2> from_probe {};
    int const log = ::open(m_stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0 || ::pipe2(to_probe.data(), O_CLOEXEC) != 0 || ::pipe2(from_probe.data(), O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot set up the probe's streams";
        return;
    }
    std::vector<std::string> probe_arguments { "drive" };
    probe_arguments.insert(probe_arguments.end(), arguments.begin(), arguments.end());
    m_pid = spawn(test_support::from_executable(ORVIX_LOADER_PROBE).string(), probe_arguments, environment, m_state_dir,
        { to_probe[0], from_probe[1], log });
    ::close(to_probe[0]);
    ::close(from_probe[1]);
    ::close(log);
    // The parent keeps only the command pipe's write end and the answer pipe's read end. Because
    // the child alone holds the other ends, a dead probe shows up here as end of file or a failed
    // write.
    m_to_probe = to_probe[1];
    m_from_probe = from_probe[0];
}

// Closes both pipes, then stops and reaps the probe, then removes its folder.
DrivenShell::~DrivenShell()
{
    if (m_to_probe >= 0) {
        ::close(m_to_probe);
    }
    if (m_from_probe >= 0) {
        ::close(m_from_probe);
    }
    if (m_pid > 0) {
        stop_process(m_pid);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_state_dir, ignored);
}

// These calls each send one command object, e.g. {"close":"main"}, and return the probe's value or
// its error object.
json DrivenShell::close(std::string const& window) { return exchange({ { "close", window } }); }

json DrivenShell::present(std::string const& window) { return exchange({ { "present", window } }); }

json DrivenShell::screen_windows() { return exchange({ { "screen_windows", true } }); }

// Polls the on-screen list every 200 ms until a window with this exact title is present for Shown,
// or absent for any other Presence. It checks at least once, even with a zero timeout. An answer
// that is not an array counts as no window.
bool DrivenShell::wait_for_window(std::string const& title, Presence presence, std::chrono::seconds timeout)
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    do {
        auto const windows = screen_windows();
        auto const on_screen = windows.is_array()
            && std::ranges::any_of(windows, [&title](json const& window) { return window["title"] == title; });
        if (on_screen == (presence == Presence::Shown)) {
            return true;
        }
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Asks the probe to save the window's picture to path; screenshot takes an answer with "width" as
// success.
json DrivenShell::snapshot(std::string const& window, std::filesystem::path const& path)
{
    return exchange({ { "snapshot", window }, { "path", path.string() } });
}

// m_to_probe becomes -1 so that neither exchange nor the destructor uses the closed descriptor
// again. Only a real status clears m_pid; after a timeout the destructor still stops the process.
std::optional<int> DrivenShell::quit(std::chrono::seconds timeout)
{
    // The probe quits the shell when its input ends.
    if (m_to_probe >= 0) {
        ::close(m_to_probe);
        m_to_probe = -1;
    }
    auto const status = m_pid > 0 ? wait_for_pid(m_pid, timeout) : std::nullopt;
    if (status) {
        m_pid = -1;
    }
    return status;
}

// Same bookkeeping as quit, but by SIGTERM and with both pipes left open.
std::optional<int> DrivenShell::terminate(std::chrono::seconds timeout)
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
    }
    auto const status = m_pid > 0 ? wait_for_pid(m_pid, timeout) : std::nullopt;
    if (status) {
        m_pid = -1;
    }
    return status;
}

// The body runs as a script body, so it ends with a return, e.g. "return 1;", and may use await.
json DrivenShell::run(std::string const& window, std::string const& body)
{
    return exchange({ { "window", window }, { "script", body } });
}

// seconds is the probe's own limit on this one script; wait_until passes 5 s.
json DrivenShell::run(std::string const& window, std::string const& body, std::chrono::seconds time_limit)
{
    return exchange({ { "window", window }, { "script", body }, { "seconds", time_limit.count() } });
}

json DrivenShell::emit(std::string const& window, std::string const& event, json const& payload)
{
    return exchange({ { "emit", { { "window", window }, { "event", event }, { "payload", payload } } } });
}

// Writes the command as one line, then reads until a whole answer line is buffered. Bytes after
// that newline stay in m_pending for the next call, which keeps each answer paired with its
// command.
json DrivenShell::exchange(json const& command)
{
    auto const line = command.dump() + "\n";
    if (::write(m_to_probe, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return { { "error", "the probe is gone" } };
    }
    // Every script is bounded by the probe's own time-out; this one only
    // guards against a probe that died.
    auto const end = std::chrono::steady_clock::now() + 60s;
    while (m_pending.find('\n') == std::string::npos) {
        // The time left is worked out again on each pass, so the 60 s bound covers all reads
        // together.
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready { m_from_probe, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return { { "error", "the probe did not answer" } };
        }
        std::array<char, 4096> buffer {};
        auto const count = ::read(m_from_probe, buffer.data(), buffer.size());
        if (count <= 0) {
            return { { "error", "the probe is gone" } };
        }
        m_pending.append(buffer.data(), static_cast<std::size_t>(count));
    }
    auto const newline = m_pending.find('\n');
    // A line that is not JSON becomes a discarded value, which is not an object, and is reported
    // as "something else". {"value": x} yields x; any other object, such as an error, is returned
    // whole.
    auto answer = json::parse(m_pending.substr(0, newline), nullptr, false);
    m_pending.erase(0, newline + 1);
    if (answer.is_object() && answer.contains("value")) {
        return answer["value"];
    }
    return answer.is_object() ? answer : json({ { "error", "the probe answered something else" } });
}

// Wrapping the expression in Boolean(...) counts any truthy value. Errors and false answers are
// retried every 100 ms. Since each poll may take up to 5 s, the whole wait can run past timeout by
// about one poll.
bool DrivenShell::wait_until(std::string const& window, std::string const& expression, std::chrono::seconds timeout)
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        // A poll that gets no answer within a few seconds is asked again.
        if (run(window, "return Boolean(" + expression + ");", 5s) == json(true)) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string DrivenShell::standard_error() const { return file_text(m_stderr_path); }

// Only the exact value "wayland" selects Wayland; an unset or any other value means X11.
DesktopSession desktop_session()
{
    auto const* const session = std::getenv("ORVIX_E2E_SESSION");
    return session != nullptr && std::string_view(session) == "wayland" ? DesktopSession::Wayland : DesktopSession::X11;
}

namespace {

// The keyboard and mouse of a user on GNOME's Wayland compositor: one helper
// process for the whole test program, since the compositor ends its input
// session with the client that made it.
class WaylandDesktop {
public:
    // Created on the first Wayland input or scale change and shared by every later test in the
    // program.
    static WaylandDesktop& instance()
    {
        static WaylandDesktop input;
        return input;
    }

    // Sends one command of tests/e2e/wayland_desktop.py; whether it was done.
    bool send(std::string const& command)
    {
        // m_to is null when the helper never said "ready"; every command then fails without being
        // written.
        if (m_to == nullptr) {
            return false;
        }
        std::fputs((command + "\n").c_str(), m_to);
        std::fflush(m_to);
        // The helper answers each command with one line, and only "ok" counts as done.
        return answer() == "ok";
    }

    WaylandDesktop(WaylandDesktop const&) = delete;
    WaylandDesktop& operator=(WaylandDesktop const&) = delete;
    WaylandDesktop(WaylandDesktop&&) = delete;
    WaylandDesktop& operator=(WaylandDesktop&&) = delete;

private:
    // Starts the helper and waits for its "ready" line. On any other answer it closes the command
    // stream, so every later send returns false; a pipe failure leaves both streams null.
    WaylandDesktop()
    {
        std::array<int, 2> to {};
        std::array<int, 2> from {};
        if (::pipe2(to.data(), O_CLOEXEC) != 0 || ::pipe2(from.data(), O_CLOEXEC) != 0) {
            return;
        }
        auto const state_dir = fresh_state_directory();
        int const log
            = ::open((state_dir / "wayland-desktop.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        spawn("/usr/bin/python3", { test_support::from_executable(ORVIX_WAYLAND_DESKTOP).string() }, {}, state_dir,
            { to[0], from[1], log });
        ::close(to[0]);
        ::close(from[1]);
        ::close(log);
        // stdio streams over the pipe ends let whole lines be written with fputs and read with
        // fgets.
        m_to = ::fdopen(to[1], "w");
        m_from = ::fdopen(from[0], "r");
        if (answer() != "ready") {
            ADD_FAILURE() << "the Wayland input helper did not start; see " << (state_dir / "wayland-desktop.txt");
            std::fclose(m_to);
            m_to = nullptr;
        }
    }
    // The helper ends when its input does, with the test program.
    ~WaylandDesktop() = default;

    // Reads at most 511 characters, so a longer answer arrives across several calls. End of file,
    // a stream error or a null stream give an empty string. Trailing newlines are cut, and any
    // text other than "ok" or "ready" is added as a test failure.
    std::string answer()
    {
        std::array<char, 512> line {};
        if (m_from == nullptr || std::feof(m_from) != 0 || std::ferror(m_from) != 0
            || std::fgets(line.data(), static_cast<int>(line.size()), m_from) == nullptr) {
            return {};
        }
        std::string text(line.data());
        text.erase(text.find_last_not_of('\n') + 1);
        if (text != "ok" && text != "ready") {
            ADD_FAILURE() << "Wayland input: " << text;
        }
        return text;
    }

    FILE* m_to = nullptr;
    FILE* m_from = nullptr;
};

} // namespace

namespace {

// The scale of the Wayland session's monitor when nothing changed it.
constexpr int kWaylandSessionScale = 1;

} // namespace

// On Wayland the helper changes the scale for the whole session. On X11 nothing changes here: the
// scale reaches only processes started with environment().
DisplayScale::DisplayScale(int scale)
    : m_scale(scale)
{
    if (desktop_session() == DesktopSession::Wayland) {
        EXPECT_TRUE(WaylandDesktop::instance().send("scale " + std::to_string(scale)));
        // Windows hear of the new scale as the compositor tells them.
        std::this_thread::sleep_for(1s);
    }
}

// Puts the Wayland session back to scale 1 unless this object already asked for 1.
DisplayScale::~DisplayScale()
{
    if (desktop_session() == DesktopSession::Wayland && m_scale != kWaylandSessionScale) {
        EXPECT_TRUE(WaylandDesktop::instance().send("scale " + std::to_string(kWaylandSessionScale)));
        std::this_thread::sleep_for(1s);
    }
}

// On X11, scale 2 gives "GDK_SCALE=2" for the child's environment. On Wayland the list is empty,
// since the session scale applies.
std::vector<std::string> DisplayScale::environment() const
{
    if (desktop_session() == DesktopSession::Wayland) {
        return {};
    }
    return { "GDK_SCALE=" + std::to_string(m_scale) };
}

// The helper runs under python3 with a pipe each way. If a pipe cannot be made, the constructor
// returns before anything starts.
OtherProgram::OtherProgram()
{
    std::array<int, 2> to {};
    std::array<int, 2> from {};
    if (::pipe2(to.data(), O_CLOEXEC) != 0 || ::pipe2(from.data(), O_CLOEXEC) != 0) {
        return;
    }
    auto const state_dir = fresh_state_directory();
    int const log = ::open((state_dir / "other-program.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    m_pid = spawn("/usr/bin/python3", { test_support::from_executable(ORVIX_OTHER_PROGRAM).string() }, {}, state_dir,
        { to[0], from[1], log });
    ::close(to[0]);
    ::close(from[1]);
    ::close(log);
    m_to = to[1];
    m_from = from[0];
}

// Closing the helper's input lets it end on its own within 10 s; only then is it stopped by
// signal.
OtherProgram::~OtherProgram()
{
    if (m_to >= 0) {
        ::close(m_to);
    }
    if (m_pid > 0 && !wait_for_pid(m_pid, 10s)) {
        stop_process(m_pid);
    }
    if (m_from >= 0) {
        ::close(m_from);
    }
}

// Lines other than "focused" are skipped. On X11 the 3 s first wait comes before timeout starts
// counting, and each later read waits at least 1 s, so a nearly spent timeout still gets one read.
bool OtherProgram::focused(std::chrono::seconds timeout)
{
    // A window manager on X11 may keep the focus where the user's last input
    // went: the user then picks the window, as in a task bar.
    if (desktop_session() == DesktopSession::X11) {
        if (next_line(3s) == "focused") {
            return true;
        }
        static_cast<void>(
            std::system("timeout 10 xdotool search --sync --name '^Other program$' windowactivate >/dev/null 2>&1"));
    }
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        auto const left = std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
        if (next_line(std::max(left, 1s)) == "focused") {
            return true;
        }
    }
    return false;
}

// Skips other lines until one starts with "launch ", then returns its token under both names:
// "launch abc" sets XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID to abc. An empty token, a failed
// write or 10 s of silence per line give an empty list.
std::vector<std::string> OtherProgram::launch_environment()
{
    if (m_to < 0 || ::write(m_to, "launch\n", 7) != 7) {
        return {};
    }
    for (auto line = next_line(10s); !line.empty(); line = next_line(10s)) {
        if (line.starts_with("launch ")) {
            auto const token = line.substr(std::string_view("launch ").size());
            if (token.empty()) {
                return {};
            }
            return { "XDG_ACTIVATION_TOKEN=" + token, "DESKTOP_STARTUP_ID=" + token };
        }
    }
    return {};
}

// The text travels inside one command line, so a newline in it would split the command. Succeeds
// on a "copied" line within 10 s of the last line read.
bool OtherProgram::copy(std::string const& text)
{
    auto const command = "copy " + text + "\n";
    if (m_to < 0 || ::write(m_to, command.data(), command.size()) != static_cast<ssize_t>(command.size())) {
        return false;
    }
    for (auto line = next_line(10s); !line.empty(); line = next_line(10s)) {
        if (line == "copied") {
            return true;
        }
    }
    return false;
}

// Returns one line without its newline and keeps the rest buffered. A timeout or end of file gives
// an empty string, which reads the same as an empty line from the helper and ends the callers'
// loops.
std::string OtherProgram::next_line(std::chrono::seconds timeout)
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (m_pending.find('\n') == std::string::npos) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready { m_from, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return {};
        }
        std::array<char, 256> buffer {};
        auto const count = ::read(m_from, buffer.data(), buffer.size());
        if (count <= 0) {
            return {};
        }
        m_pending.append(buffer.data(), static_cast<std::size_t>(count));
    }
    auto const newline = m_pending.find('\n');
    auto line = m_pending.substr(0, newline);
    m_pending.erase(0, newline + 1);
    return line;
}

// On X11 ImageMagick's import captures the whole screen into the artifacts folder, with the name
// inside single quotes. On Wayland only a note is printed.
void screenshot(std::string const& name)
{
    if (desktop_session() == DesktopSession::Wayland) {
        std::printf("no screenshot %s: Wayland gives no client the screen\n", name.c_str());
        return;
    }
    auto const artifacts = test_support::from_executable(ORVIX_E2E_ARTIFACTS);
    std::filesystem::create_directories(artifacts);
    auto const command = "import -window root '" + (artifacts / name).string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << "screenshot " << name;
}

// On X11 this is the whole screen. On Wayland the probe saves just this window, and an answer with
// a width counts as saved.
void screenshot(DrivenShell& shell, std::string const& window, std::string const& name)
{
    if (desktop_session() == DesktopSession::X11) {
        screenshot(name);
        return;
    }
    auto const artifacts = test_support::from_executable(ORVIX_E2E_ARTIFACTS);
    std::filesystem::create_directories(artifacts);
    auto const saved = shell.snapshot(window, artifacts / name);
    EXPECT_TRUE(saved.contains("width")) << "snapshot " << name << ": " << saved;
}

// keys use xdotool key syntax on X11, e.g. "ctrl+a Return", with 50 ms between keys. Success means
// exit status 0, or "ok" from the Wayland helper.
bool press(std::string const& keys)
{
    if (desktop_session() == DesktopSession::Wayland) {
        return WaylandDesktop::instance().send("key " + keys);
    }
    return std::system(("xdotool key --delay 50 " + keys).c_str()) == 0;
}

// On X11 characters are typed 60 ms apart, and the text is placed inside single quotes for the
// shell.
bool type_text(std::string const& text)
{
    if (desktop_session() == DesktopSession::Wayland) {
        return WaylandDesktop::instance().send("type " + text);
    }
    return std::system(("xdotool type --delay 60 '" + text + "'").c_str()) == 0;
}

// On X11 the point is relative to the focused window and the clicks come 30 ms apart. On Wayland
// the helper must answer "ok" to corner, move and click in turn. A failed ASSERT returns from this
// function only, not from the test.
void click_page(int button, int times, WindowPoint at)
{
    auto const clicks = std::to_string(button) + " " + std::to_string(times);
    if (desktop_session() == DesktopSession::Wayland) {
        auto& input = WaylandDesktop::instance();
        ASSERT_TRUE(input.send("corner") && input.send("move " + std::to_string(at.x) + " " + std::to_string(at.y))
            && input.send("click " + clicks));
        return;
    }
    auto const command = "xdotool mousemove --window \"$(xdotool getwindowfocus)\" " + std::to_string(at.x) + " "
        + std::to_string(at.y) + " click --repeat " + std::to_string(times) + " --delay 30 " + std::to_string(button);
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Polls every 200 ms for a window titled "Save File" whose number differs from other, so an
// already-known dialog can be left out. Returns its number, or 0 on timeout; error answers hold no
// such window.
std::uint64_t wait_for_save_dialog(DrivenShell& shell, std::uint64_t other, std::chrono::seconds timeout)
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    do {
        for (auto const& window : shell.screen_windows()) {
            if (window.is_object() && window["title"] == "Save File" && window["number"] != other) {
                return window["number"].get<std::uint64_t>();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

// After a one-second wait, presses the key only if the dialog is still listed; otherwise returns
// false.
bool press_in_dialog(DrivenShell& shell, std::uint64_t dialog, char const* key)
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto const windows = shell.screen_windows();
    auto const shown = windows.is_array()
        && std::ranges::any_of(windows, [dialog](json const& window) { return window["number"] == dialog; });
    return shown && press(key);
}

// Up to five Return presses, each followed by up to 3 s (30 × 100 ms) of waiting for the file. It
// stops once the file exists or the dialog is gone, and returns the contents or "(not saved)".
std::string save_with_return(DrivenShell& shell, std::uint64_t dialog, std::filesystem::path const& saved)
{
    for (int attempt = 0; attempt < 5 && !std::filesystem::exists(saved) && press_in_dialog(shell, dialog, "Return");
        ++attempt) {
        for (int i = 0; i < 30 && !std::filesystem::exists(saved); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!std::filesystem::exists(saved)) {
        return "(not saved)";
    }
    // WebKit writes the file, then closes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Read half a second after the file appears.
    std::ifstream file(saved);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// Rewrites user-dirs.dirs at each call, naming Desktop, optionally Docs, and a download folder
// with the same name as downloads, e.g. XDG_DOWNLOAD_DIR="$HOME/Downloads". The returned entries
// override spawn's defaults.
std::vector<std::string> ShellAtHome::environment(bool with_documents) const
{
    auto const config = home.path() / "config";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(downloads);
    std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                             << (with_documents ? "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n" : "")
                                             << "XDG_DOWNLOAD_DIR=\"$HOME/" << downloads.filename().string() << "\"\n";
    return { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + config.string() };
}

// Runs the command through the shell and collects only its standard output. The status is the exit
// code, or -1 after a signal. If popen fails, a default result is returned.
CommandResult run_command(std::string const& command)
{
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer {};
    while (auto const count = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        result.output.append(buffer.data(), count);
    }
    int const status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The JSON arguments go inside single quotes, and stderr is merged into the output. Output that
// does not parse comes back as {"error": output}.
json run_mcp_client(std::uint16_t port, std::string const& token, std::string const& tool, json const& arguments)
{
    auto const command = "node " + test_support::from_executable(ORVIX_MCP_CLIENT).string() + " http://127.0.0.1:"
        + std::to_string(port) + "/mcp/call " + token + " " + tool + " '" + arguments.dump() + "' 2>&1";
    auto const output = run_command(command).output;
    auto parsed = json::parse(output, nullptr, false);
    return parsed.is_discarded() ? json { { "error", output } } : parsed;
}

} // namespace orvix::e2e
