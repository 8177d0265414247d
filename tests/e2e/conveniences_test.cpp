// What the shell adds around the web app, in real windows: notifications
// behind a prompt whose answer lasts, every other permission denied, the
// find bar, printing, the context menu with spelling suggestions. The shell
// runs with its debug messages on (G_MESSAGES_DEBUG), which say what it
// showed; desktop notifications are watched on the test's session bus.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

std::string const kAppOrigin = kApp.substr(0, kApp.find('/', kApp.find("//") + 2));

std::vector<std::string> debug_environment(std::vector<std::string> environment)
{
    environment.emplace_back("G_MESSAGES_DEBUG=Orvix");
    environment.emplace_back("LANGUAGE=en_US");
    return environment;
}

// Waits until the shell's output has the text, after the given point in it.
bool logged(
    DrivenShell const& shell, std::string const& text, std::size_t after = 0, std::chrono::seconds timeout = 10s)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto const output = shell.standard_error();
        if (output.size() > after && output.find(text, after) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

void press(DrivenShell& shell, char const* keys)
{
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(orvix::e2e::press(keys));
    std::this_thread::sleep_for(500ms);
}

// Answers the window's permission prompt as its buttons do, through the
// window's actions on the session bus (the first window of a run is 1).
void answer_prompt(char const* choice)
{
    auto const command = std::string("gdbus call --session --dest ") + std::string(orvix::build::kApplicationId)
        + " --object-path /com/tavrel/orvix/desktop/shell/window/1 --method org.gtk.Actions.Activate permission"
        + " \"[<'" + choice + "'>]\" {} > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Watches the test's session bus for desktop notifications.
class NotificationWatch {
public:
    NotificationWatch()
        : m_pid(::fork())
    {
        if (m_pid == 0) {
            auto const out = std::string(m_log.path() / "bus.log");
            std::freopen(out.c_str(), "w", stdout);
            ::execlp("dbus-monitor", "dbus-monitor", "--session",
                "interface='org.freedesktop.Notifications',member='Notify'",
                "interface='org.gtk.Notifications',member='AddNotification'", nullptr);
            ::_exit(127);
        }
        std::this_thread::sleep_for(500ms);
    }
    NotificationWatch(NotificationWatch const&) = delete;
    NotificationWatch& operator=(NotificationWatch const&) = delete;
    NotificationWatch(NotificationWatch&&) = delete;
    NotificationWatch& operator=(NotificationWatch&&) = delete;
    ~NotificationWatch()
    {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }

    bool saw(std::string const& text, std::chrono::seconds timeout) const
    {
        auto const deadline = std::chrono::steady_clock::now() + timeout;
        do {
            std::stringstream contents;
            contents << std::ifstream(m_log.path() / "bus.log").rdbuf();
            if (contents.str().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

private:
    orvix::testing::TemporaryFolder m_log;
    pid_t m_pid;
};

TEST(Conveniences, NotificationsAskOnceAndTheAnswerIsKept)
{
    TestWebApp app(port_of(kApp));
    app.start();
    NotificationWatch const bus;
    auto const* const ask = "window.answer = undefined; Notification.requestPermission().then((answer) => {"
                            " window.answer = answer; }); return Notification.permission;";
    {
        ShellAtHome home;
        DrivenShell shell(debug_environment(home.environment()));
        ASSERT_TRUE(shows(shell, "main", kApp)) << shell.standard_error();
        ASSERT_EQ(shell.run("main", ask), json("default"));
        ASSERT_TRUE(logged(shell, "notification permission prompt for " + kAppOrigin)) << shell.standard_error();
        answer_prompt("allow");
        ASSERT_TRUE(shell.wait_until("main", "window.answer === 'granted'", 10s));
        ASSERT_EQ(shell.run("main",
                      "window.clicked = false; const shown = new Notification('Build finished', { body: 'All green' });"
                      " shown.onclick = () => { window.clicked = true; }; return true;"),
            json(true));
        EXPECT_TRUE(bus.saw("Build finished", 10s));
        EXPECT_TRUE(bus.saw("All green", 1s));
        // A click on it, as the desktop reports one: the page hears of it.
        ASSERT_TRUE(logged(shell, "shown: Build finished"));
        auto const output = shell.standard_error();
        auto const line = output.substr(0, output.find(" shown: Build finished"));
        auto const id = line.substr(line.rfind(' ') + 1);
        auto const command = std::string("gdbus call --session --dest ") + std::string(orvix::build::kApplicationId)
            + " --object-path /com/tavrel/orvix/desktop/shell --method org.gtk.Actions.Activate notification-clicked"
            + " \"[<('main', uint64 " + id + ")>]\" {} > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(shell.wait_until("main", "window.clicked === true", 10s));
    }
    // Blocked: no notification, and the answer holds in the next run without a prompt.
    ShellAtHome home;
    {
        DrivenShell shell(debug_environment(home.environment()));
        ASSERT_TRUE(shows(shell, "main", kApp)) << shell.standard_error();
        ASSERT_EQ(shell.run("main", ask), json("default"));
        ASSERT_TRUE(logged(shell, "notification permission prompt for " + kAppOrigin)) << shell.standard_error();
        answer_prompt("block");
        ASSERT_TRUE(shell.wait_until("main", "window.answer === 'denied'", 10s));
        ASSERT_EQ(shell.run("main", "new Notification('Blocked news'); return true;"), json(true));
        EXPECT_FALSE(bus.saw("Blocked news", 3s));
        EXPECT_EQ(shell.quit(20s), 0);
    }
    DrivenShell shell(debug_environment(home.environment()));
    ASSERT_TRUE(shows(shell, "main", kApp)) << shell.standard_error();
    EXPECT_EQ(shell.run("main", ask), json("denied"));
    ASSERT_TRUE(shell.wait_until("main", "window.answer === 'denied'", 10s));
    EXPECT_EQ(shell.standard_error().find("notification permission prompt"), std::string::npos);
}

// Only the app's own documents may ask: other kinds of permission, frames of
// other origins and documents that are not the app's are denied, without a
// prompt. (WebKit itself denies the frames' and the insecure documents'
// requests before the shell sees them; the shell judges the rest by the
// window's committed document.)
TEST(Conveniences, PermissionRequestsOfOtherDocumentsAndOtherKindsAreDeniedWithoutAPrompt)
{
    AppInShell running(debug_environment({}));
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    auto& app = running.app;
    // A kind of permission the shell never grants.
    ASSERT_EQ(
        shell.run("main",
            "window.located = undefined; navigator.geolocation.getCurrentPosition(() => { window.located = 'yes'; },"
            " (error) => { window.located = error.code; }); return true;"),
        json(true));
    EXPECT_TRUE(shell.wait_until("main", "window.located === GeolocationPositionError.PERMISSION_DENIED", 10s));
    EXPECT_TRUE(logged(shell, "permission request denied: WebKitGeolocationPermissionRequest"));
    // A frame of another origin (the app's server under its other loopback
    // name) asks in the app's page: WebKit denies it without asking the shell.
    auto const frame = "http://localhost:" + std::to_string(port_of(kApp)) + "/web/ask_notifications.html";
    ASSERT_EQ(shell.run("main",
                  "window.answer = undefined; addEventListener('message', (event) => { window.answer = event.data; });"
                  " const frame = document.createElement('iframe'); frame.src = "
                      + quoted(frame)
                      + ";"
                        " document.body.append(frame); return true;"),
        json(true));
    EXPECT_TRUE(shell.wait_until("main", "window.answer === 'denied'", 10s));
    // A document that is not the app's: the window's page once the app has gone.
    app.stop();
    ASSERT_EQ(shell.run("main", "location.reload(); return true;"), json(true));
    ASSERT_TRUE(shell.wait_until(
        "main", "!location.href.startsWith(" + quoted(kAppOrigin) + ") && document.readyState === 'complete'", 30s));
    ASSERT_EQ(shell.run("main",
                  "window.answer = undefined; Notification.requestPermission().then((answer) => {"
                  " window.answer = answer; }); return true;"),
        json(true));
    EXPECT_TRUE(shell.wait_until("main", "window.answer === 'denied'", 10s));
    EXPECT_EQ(shell.standard_error().find("notification permission prompt"), std::string::npos);
}

TEST(Conveniences, FindBarCountsMatchesAndThePageMayKeepCtrlF)
{
    AppInShell running(debug_environment({}));
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    ASSERT_EQ(shell.run("main",
                  "document.body.insertAdjacentHTML('beforeend', '<p>apple pie</p><p>Apple tart</p><p>an apple</p>');"
                  " return true;"),
        json(true));
    press(shell, "ctrl+f");
    ASSERT_TRUE(logged(shell, "find bar opened")) << shell.standard_error();
    ASSERT_TRUE(type_text("apple"));
    EXPECT_TRUE(logged(shell, "find bar: 3 matches")) << shell.standard_error();
    ASSERT_TRUE(orvix::e2e::press("Escape"));
    EXPECT_TRUE(logged(shell, "find bar closed"));
    // The page's keys come first: a page that takes Ctrl+F keeps it.
    ASSERT_EQ(shell.run("main",
                  "window.taken = 0; addEventListener('keydown', (event) => { if (event.ctrlKey && event.key === 'f') {"
                  " event.preventDefault(); window.taken += 1; } }); return true;"),
        json(true));
    auto const before = shell.standard_error().size();
    press(shell, "ctrl+f");
    EXPECT_EQ(shell.run("main", "return window.taken;"), json(1));
    EXPECT_FALSE(logged(shell, "find bar opened", before, 2s));
}

TEST(Conveniences, PrintingOpensTheStandardDialogFromTheMenuAndThePage)
{
    AppInShell running(debug_environment({}));
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    // Shown, and a moment later ready for keys.
    auto const dialog_shown = [&shell] {
        auto const shown = shell.wait_for_window("Print", DrivenShell::Presence::Shown);
        std::this_thread::sleep_for(1s);
        return shown;
    };
    auto const dialog_gone = [&shell] { return shell.wait_for_window("Print", DrivenShell::Presence::Gone); };
    press(shell, "ctrl+p");
    ASSERT_TRUE(dialog_shown());
    ASSERT_TRUE(orvix::e2e::press("Escape"));
    ASSERT_TRUE(dialog_gone());
    // The page's print() holds its web process until the dialog closes, so
    // the script asks for it once its own answer is on its way.
    ASSERT_EQ(shell.run("main", "setTimeout(() => print(), 500); return true;"), json(true));
    ASSERT_TRUE(dialog_shown());
    ASSERT_TRUE(orvix::e2e::press("Escape"));
    EXPECT_TRUE(dialog_gone());
    EXPECT_EQ(shell.run("main", "return 1;"), json(1));
}

// Right-clicks the middle of the focused window's page, whose element under
// the pointer the test made fill it, and gives back the menu the shell showed.
std::string context_menu(DrivenShell& shell, std::string const& setup)
{
    EXPECT_EQ(shell.run("main", setup + " return true;"), json(true));
    EXPECT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    auto const before = shell.standard_error().size();
    // On the word at the start of the element.
    click_page(3, 1, { 160, 160 });
    if (!logged(shell, "context menu: ", before)) {
        return "(no menu)";
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(orvix::e2e::press("Escape"));
    auto const output = shell.standard_error();
    auto const start = output.find("context menu: ", before) + std::string_view("context menu: ").size();
    return output.substr(start, output.find('\n', start) - start);
}

TEST(Conveniences, TheContextMenuKeepsEditingLinksAndSpellingOnly)
{
    AppInShell running(debug_environment({}));
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    auto const fill = std::string("document.body.innerHTML = '';"
                                  " const style = 'display:block;position:fixed;inset:0;font-size:120px;margin:0';");
    EXPECT_EQ(context_menu(shell,
                  fill
                      + " document.body.insertAdjacentHTML('beforeend', `<a style='${style}' "
                        "href='https://example.com/'>elsewhere</a>`);"),
        "copy-link");
    EXPECT_EQ(
        context_menu(shell,
            fill + " document.body.insertAdjacentHTML('beforeend', `<a style='${style}' href='/app/other'>ours</a>`);"),
        "open-link open-link-in-new-window copy-link");
    // Plain text: nothing without a selection (Back, Reload and the like are gone), Copy with one.
    EXPECT_EQ(context_menu(shell,
                  fill + " document.body.insertAdjacentHTML('beforeend', `<p style='${style}'>plain words</p>`);"),
        "(none)");
    EXPECT_EQ(context_menu(shell,
                  fill
                      + " document.body.insertAdjacentHTML('beforeend', `<p style='${style}'>plain words</p>`);"
                        " getSelection().selectAllChildren(document.querySelector('p'));"),
        "copy");
    // A misspelled word typed into a field: the dictionary's guesses, then the editing items.
    ASSERT_EQ(shell.run("main",
                  fill
                      + " document.body.insertAdjacentHTML('beforeend', `<textarea style='${style}'></textarea>`);"
                        " document.querySelector('textarea').focus(); return true;"),
        json(true));
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(type_text("helo "));
    auto const editable = context_menu(shell, "");
    EXPECT_TRUE(editable.starts_with("spelling-guess")) << editable;
    EXPECT_NE(editable.find("paste"), std::string::npos) << editable;
    EXPECT_EQ(editable.find("inspect-element"), std::string::npos) << editable;
}

} // namespace
