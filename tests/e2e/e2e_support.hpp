#pragma once

// What the real-window tests share: the test web app on loopback, a shell
// process with its output kept in files, a shell whose windows the test
// drives with scripts, and screenshots of the virtual display.
//
// Threads: each object belongs to the test thread that made it; a TestWebApp
// serves on a thread of its own and may be asked from any thread.

#include "core/src/build_config.hpp"
#include "core/src/system/unique_fd.hpp"
#include "tests/support/build_paths.hpp"
#include "tests/support/temporary_folder.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvix::e2e {

using nlohmann::json;

// The port of an http URL that names one, such as http://127.0.0.1:47801/app.
std::uint16_t port_of(std::string_view url);

// The app URL the shell starts for by default, which the test web app serves.
inline std::string const kApp { build::kProductionUrl };

// The text as a JavaScript (and JSON) string literal.
std::string quoted(std::string const& text);

// The test web app on one loopback address and port:
//   GET /app...        a page that reports what it sees with a POST to /report
//                      (1.5 s late when the query names "delay")
//   GET /redirect?to=U  a 302 redirect to the percent-encoded U
//   GET /page          a plain page
//   GET /attachment    a small file sent as an attachment ("planted.txt")
//   GET /attack        a page that looks for a way to the shell's page bridge
//                      and reports what it found
//   GET /mail-loop     a page whose script asks for mailto URLs 40 times
//   GET /web/NAME      the script or page NAME of tests/e2e/web, such as mcp_server.js
//   GET /sign-in       sets a cookie that lasts a day ("sid=kept", HttpOnly)
//                      and one for the session ("visit=now")
//   GET /cookies       answers with the request's Cookie header, as text
// Every request is logged by its request line.
class TestWebApp {
public:
    explicit TestWebApp(std::uint16_t port, std::string address = "127.0.0.1");
    TestWebApp(TestWebApp const&) = delete;
    TestWebApp& operator=(TestWebApp const&) = delete;
    TestWebApp(TestWebApp&&) = delete;
    TestWebApp& operator=(TestWebApp&&) = delete;
    ~TestWebApp();

    void start();
    void stop();

    // Header lines ("Name: value\r\n" each) that every response carries
    // from now on, such as the cross-origin policies of a strict server.
    void send_with_every_response(std::string headers);

    // Every request it has been sent, reports included.
    int requests() const { return m_requests.load(); }

    // The request lines received so far, such as "GET /page HTTP/1.1".
    std::vector<std::string> request_lines() const;

    // The first report that arrives within the time, or nothing.
    std::optional<json> wait_for_report(std::chrono::seconds timeout);

private:
    void accept_loop();
    void serve(int fd);

    std::uint16_t m_port;
    std::string m_address;
    orvix::system::UniqueFd m_listener;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<json> m_reports;
    std::vector<std::string> m_request_lines;
    std::string m_common_headers;
    std::atomic<int> m_requests { 0 };
};

// One process with its standard output and error in files, its own
// XDG_STATE_HOME and its own empty home folder; stopped when the object goes.
class ShellProcess {
public:
    ShellProcess(std::vector<std::string> const& arguments, std::vector<std::string> const& environment,
        std::string program = test_support::from_executable(ORVIX_SHELL_EXECUTABLE).string());
    ShellProcess(ShellProcess const&) = delete;
    ShellProcess& operator=(ShellProcess const&) = delete;
    ShellProcess(ShellProcess&&) = delete;
    ShellProcess& operator=(ShellProcess&&) = delete;
    ~ShellProcess();

    // The exit status, once the process has ended within the time.
    std::optional<int> wait_for_exit(std::chrono::seconds timeout);

    std::string standard_error() const;
    std::string standard_output() const;

private:
    pid_t m_pid = -1;
    std::filesystem::path m_stderr_path;
    std::filesystem::path m_stdout_path;
    std::optional<int> m_status;
    std::filesystem::path m_state_dir;
};

// The loader probe in its "drive" mode: a shell whose windows run the
// scripts the test sends, one line of JSON each way.
class DrivenShell {
public:
    explicit DrivenShell(std::vector<std::string> const& environment, std::vector<std::string> const& arguments = {});
    DrivenShell(DrivenShell const&) = delete;
    DrivenShell& operator=(DrivenShell const&) = delete;
    DrivenShell(DrivenShell&&) = delete;
    DrivenShell& operator=(DrivenShell&&) = delete;
    ~DrivenShell();

    // Runs body as an async function in the window's page; its result, or
    // {"error": ...} when the window is missing, the script threw or it did
    // not finish within the probe's time limit.
    json run(std::string const& window, std::string const& body);
    // The same, with a time limit of its own in place of the probe's.
    json run(std::string const& window, std::string const& body, std::chrono::seconds time_limit);

    // Waits until the expression is true in the window's page.
    bool wait_until(std::string const& window, std::string const& expression, std::chrono::seconds timeout);

    // Sends a host event to the window's page; true, or {"error": ...}.
    json emit(std::string const& window, std::string const& event, json const& payload);

    // Closes the window as its user does; true, or {"error": ...}.
    json close(std::string const& window);

    // Brings the window forward with the input focus; whether it is open.
    json present(std::string const& window);

    // Saves WebKit's image of the window's page as a PNG file; its size in
    // device pixels ({"width", "height"}), or {"error": ...}.
    json snapshot(std::string const& window, std::filesystem::path const& path);

    // The shell's windows on screen, dialogs included, as [{"number",
    // "title", "label", "over", "focused"}]: a number no other window had, a
    // shell window's label, the label of the shell window that a dialog
    // belongs to.
    json screen_windows();

    // Whether, within the time, a window of the shell titled title is on
    // screen (Shown) or none is (Gone).
    enum class Presence { Shown, Gone };
    bool wait_for_window(
        std::string const& title, Presence presence, std::chrono::seconds timeout = std::chrono::seconds(10));

    // Ends the shell as a user does, by quitting it, or as the system does,
    // with SIGTERM; its exit status, once it has ended within the time.
    std::optional<int> quit(std::chrono::seconds timeout);
    std::optional<int> terminate(std::chrono::seconds timeout);

    std::string standard_error() const;

    // The process of the shell's windows.
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_to_probe = -1;
    int m_from_probe = -1;
    json exchange(json const& command);

    std::string m_pending;
    std::filesystem::path m_state_dir;
    std::filesystem::path m_stderr_path;
};

// Whether the window shows the page at url, loaded, within the time.
bool shows(DrivenShell& shell, std::string const& window, std::string const& url,
    std::chrono::seconds timeout = std::chrono::seconds(30));

// The set-up most real-window tests share: the test web app serving kApp,
// and a driven shell, started with the environment and arguments, whose main
// window has gone through the loader to the app (ready() says whether it got
// there in time). The shell ends before the app.
class AppInShell {
public:
    explicit AppInShell(std::vector<std::string> const& environment = {},
        std::vector<std::string> const& arguments = {}, std::chrono::seconds timeout = std::chrono::seconds(30));

    bool ready() const { return m_ready; }

    TestWebApp app;
    DrivenShell shell;

private:
    bool m_ready = false;
};

// A shell whose home and configuration folders are the test's; Documents is
// "Docs" in the user-dirs file unless the test says otherwise, and Download
// is the downloads folder below the home, which exists.
struct ShellAtHome {
    orvix::testing::TemporaryFolder home;
    std::filesystem::path documents = home.path() / "Docs";
    std::filesystem::path backups = documents / "Orvix Backups";
    std::filesystem::path downloads = home.path() / "Downloads";

    // The shell's environment; writes the user-dirs file.
    std::vector<std::string> environment(bool with_documents = true) const;
};

// What a command line run through the shell gave: its exit status (-1 when
// it did not exit by itself) and its standard output.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult run_command(std::string const& command);

// Runs the official SDK's MCP client against the bridge on the port to its
// end: it lists the tools and calls one. Its one line of JSON output, or
// {"error": ...}.
json run_mcp_client(std::uint16_t port, std::string const& token, std::string const& tool, json const& arguments);

// The desktop the real-window tests run in, as tests/e2e/desktop_session.sh
// set it up: an X display with GNOME's window manager, or GNOME's compositor
// as a headless Wayland session. Both manage windows as a user's desktop does.
enum class DesktopSession { X11, Wayland };
DesktopSession desktop_session();

// The display at a scale of the test's for as long as the object lives: on
// X11, GTK's GDK_SCALE in the environment of the shells started with
// environment(); on Wayland, the monitor's own scale, as the desktop's
// display settings set it (1 is the session's).
class DisplayScale {
public:
    explicit DisplayScale(int scale);
    DisplayScale(DisplayScale const&) = delete;
    DisplayScale& operator=(DisplayScale const&) = delete;
    DisplayScale(DisplayScale&&) = delete;
    DisplayScale& operator=(DisplayScale&&) = delete;
    ~DisplayScale();

    std::vector<std::string> environment() const;

private:
    int m_scale;
};

// Another program's window on the desktop, which takes the input focus as
// it opens (tests/e2e/other_program.py); it closes when the object goes.
class OtherProgram {
public:
    OtherProgram();
    OtherProgram(OtherProgram const&) = delete;
    OtherProgram& operator=(OtherProgram const&) = delete;
    OtherProgram(OtherProgram&&) = delete;
    OtherProgram& operator=(OtherProgram&&) = delete;
    ~OtherProgram();

    // Whether the desktop gave its window the focus within the time.
    bool focused(std::chrono::seconds timeout = std::chrono::seconds(20));

    // The environment of a program it launches, as the desktop's launchers
    // set it: the startup notification id and Wayland activation token that
    // let the launched program take the focus.
    std::vector<std::string> launch_environment();

    // Puts the text on the clipboard as a user's Copy in it does; whether it did.
    bool copy(std::string const& text);

private:
    // The next line it prints, without its newline; "" after the time.
    std::string next_line(std::chrono::seconds timeout);

    std::string m_pending;
    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
};

// Saves a screenshot of the virtual display as a test artifact; on Wayland,
// which gives no client the screen, WebKit's image of the window's page when
// the test has a driven shell, and nothing otherwise.
void screenshot(std::string const& name);
void screenshot(DrivenShell& shell, std::string const& window, std::string const& name);

// A user's keys, in xdotool's names ("ctrl+f Escape"), pressed one chord
// after the other in the focused window; whether they could be sent.
bool press(std::string const& keys);

// A user typing the text into the focused window; whether it could be sent.
bool type_text(std::string const& text);

// A place in the focused window's page, in logical pixels from the top left
// corner of its window (on Wayland, which tells no program where a window
// is, of the monitor, which a new window fills).
struct WindowPoint {
    int x = 200;
    int y = 300;
};

// Clicks, as a user does, times times in quick succession, with the mouse
// button (1 left, 3 right) at the point of the focused window's page.
void click_page(int button = 1, int times = 1, WindowPoint at = {});

// The number (in DrivenShell::screen_windows) of a save dialog of the shell
// on screen other than the one given; waits up to the timeout for one, and
// gives 0 when none came.
std::uint64_t wait_for_save_dialog(
    DrivenShell& shell, std::uint64_t other = 0, std::chrono::seconds timeout = std::chrono::seconds(20));

// Presses the key in the save dialog, which has the focus, a second after it
// appeared; whether the key could be sent while the dialog was on screen.
bool press_in_dialog(DrivenShell& shell, std::uint64_t dialog, char const* key);

// Accepts the save dialog's suggestion with Return until the file is there
// (a busy machine may show a dialog before it takes keys); what the file
// holds once it is written, or "(not saved)".
std::string save_with_return(DrivenShell& shell, std::uint64_t dialog, std::filesystem::path const& saved);

} // namespace orvix::e2e
