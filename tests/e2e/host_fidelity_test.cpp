// The shell hosts a web app as faithfully as a bare WebKitGTK window, in real
// windows driven by real keys and clicks: closing and quitting let a page
// with unsaved work ask, the page's dialogs answer Enter and Escape, full
// screen belongs to the page, and a download's save dialog is titled and
// starts in the user's Download folder.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/support/build_paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

// Presses keys, as a user does, in the window that has the focus.
void press(char const* keys) { ASSERT_TRUE(orvix::e2e::press(keys)) << keys; }

// Gives the page unsaved work: a "beforeunload" handler that asks, and a
// click of the user's, without which WebKit never lets a page ask.
void make_unsaved_work(DrivenShell& shell, std::string const& window)
{
    ASSERT_EQ(shell.run(window,
                  "addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = ''; });"
                  " window.kept = true; return true;"),
        json(true));
    ASSERT_EQ(shell.present(window), json(true));
    std::this_thread::sleep_for(500ms);
    click_page();
    std::this_thread::sleep_for(300ms);
}

// Whether the window is still open on the page it had.
bool still_open(DrivenShell& shell, std::string const& window)
{
    return shell.run(window, "return window.kept === true;") == json(true);
}

// Answers the question about leaving the page, once it shows.
void answer_leave_question(DrivenShell& shell, char const* key)
{
    ASSERT_TRUE(shell.wait_for_window("Leave Page", DrivenShell::Presence::Shown)) << "the page did not ask";
    std::this_thread::sleep_for(300ms);
    press(key);
}

TEST(HostFidelity, ClosingAPageWithUnsavedWorkAsksAndTheUserMayKeepIt)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    make_unsaved_work(shell, "main");
    // Close Window, then the window manager's close: Escape keeps the page, Enter leaves it.
    press("ctrl+w");
    answer_leave_question(shell, "Escape");
    EXPECT_TRUE(still_open(shell, "main"));
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    press("alt+F4");
    answer_leave_question(shell, "Escape");
    EXPECT_TRUE(still_open(shell, "main"));
    // Reconnect leaves the page for the loader: the page asks too.
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    press("ctrl+shift+r");
    answer_leave_question(shell, "Escape");
    EXPECT_TRUE(still_open(shell, "main"));
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    press("ctrl+w");
    answer_leave_question(shell, "Return");
    // The last window closed: the shell ends.
    EXPECT_EQ(shell.quit(20s), 0);
}

TEST(HostFidelity, QuitAsksTheFocusedWindowFirstAndAnAnswerToStayEndsIt)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    press("ctrl+n");
    ASSERT_TRUE(shell.wait_until("main-1", "document.readyState === 'complete' && location.protocol === 'http:'", 30s));
    ASSERT_EQ(shell.run("main-1", "window.kept = true; return true;"), json(true));
    make_unsaved_work(shell, "main");
    press("ctrl+q");
    answer_leave_question(shell, "Escape");
    EXPECT_TRUE(still_open(shell, "main"));
    EXPECT_TRUE(still_open(shell, "main-1")) << "the quit ended at the window the user kept";
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    press("ctrl+q");
    answer_leave_question(shell, "Return");
    // main-1 has nothing to save and closes at once; then the shell ends.
    EXPECT_EQ(shell.quit(20s), 0);
}

TEST(HostFidelity, ThePagesDialogsAnswerEnterAndEscape)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    ASSERT_EQ(shell.present("main"), json(true));
    struct Case {
        char const* dialog;
        char const* key;
        json answer;
    };
    // The dialog holds the page's script until it closes, so each opens once
    // the script that asks for it has answered.
    for (auto const& test :
        { Case { "confirm('Go on?')", "Return", true }, Case { "confirm('Go on?')", "Escape", false },
            Case { "prompt('Name?', 'Ada')", "Return", "Ada" }, Case { "prompt('Name?', 'Ada')", "Escape", nullptr },
            Case { "(alert('Saved'), 'closed')", "Return", "closed" } }) {
        ASSERT_EQ(shell.run("main",
                      std::string("window.answer = 'open'; setTimeout(() => { window.answer = ") + test.dialog
                          + "; }, 300); return true;"),
            json(true));
        std::this_thread::sleep_for(1500ms);
        press(test.key);
        EXPECT_TRUE(shell.wait_until("main", "window.answer === " + test.answer.dump(), 20s))
            << test.dialog << " with " << test.key << ": " << shell.run("main", "return window.answer;");
    }
}

TEST(HostFidelity, FullScreenIsThePagesAloneWithoutTheMenuBar)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(500ms);
    // F11, the menu's Full Screen.
    press("F11");
    EXPECT_TRUE(shell.wait_until("main", "innerHeight === screen.height", 20s))
        << shell.run("main", "return [innerHeight, screen.height];");
    press("F11");
    EXPECT_TRUE(shell.wait_until("main", "innerHeight < screen.height", 20s));
    // The page's own Fullscreen API, after a click of the user's.
    ASSERT_EQ(shell.run("main",
                  "document.body.style.margin = '0';"
                  " const button = document.createElement('button'); button.textContent = 'Full screen';"
                  " button.style.cssText = 'display: block; width: 100vw; height: 100vh';"
                  " button.onclick = () => document.documentElement.requestFullscreen();"
                  " document.body.prepend(button); return true;"),
        json(true));
    click_page();
    EXPECT_TRUE(shell.wait_until("main", "document.fullscreenElement !== null && innerHeight === screen.height", 20s))
        << shell.run("main", "return [innerHeight, screen.height, String(document.fullscreenElement)];");
    press("Escape");
    EXPECT_TRUE(shell.wait_until("main", "document.fullscreenElement === null && innerHeight < screen.height", 20s));
}

TEST(HostFidelity, TheSaveDialogIsTitledAndStartsInTheDownloadFolder)
{
    TestWebApp app(port_of(kApp));
    app.start();
    ShellAtHome at_home;
    at_home.downloads = at_home.home.path() / "Téléchargements";
    auto const& downloads = at_home.downloads;
    DrivenShell shell(at_home.environment());
    ASSERT_TRUE(shows(shell, "main", kApp)) << shell.standard_error();
    ASSERT_EQ(shell.run("main", "location.href = '/attachment'; return true;"), json(true));
    auto const dialog = wait_for_save_dialog(shell);
    ASSERT_NE(dialog, 0U) << "no save dialog titled Save File";
    // The suggested name in the folder the dialog starts in.
    EXPECT_EQ(save_with_return(shell, dialog, downloads / "planted.txt"), "planted");
}

TEST(HostFidelity, TheAppReadsTheClipboardAfterAClickAndAForeignFrameCannot)
{
    TestWebApp app(port_of(kApp));
    app.start();
    TestWebApp foreign(47803, "127.0.0.2");
    foreign.start();
    DrivenShell shell({});
    ASSERT_TRUE(shows(shell, "main", kApp)) << shell.standard_error();
    // Text another program put on the clipboard, as text/plain among the
    // types that desktop programs offer (WebKit reads no other for readText).
    OtherProgram other;
    ASSERT_TRUE(other.focused());
    ASSERT_TRUE(other.copy("from outside"));
    ASSERT_EQ(shell.run("main",
                  "document.body.style.margin = '0';"
                  " const button = document.createElement('button'); button.textContent = 'Paste';"
                  " button.style.cssText = 'display: block; width: 100vw; height: 100vh';"
                  " button.onclick = () => navigator.clipboard.readText().then((text) => { window.read = text; },"
                  " (error) => { window.read = 'refused: ' + error.name; });"
                  " document.body.prepend(button); return true;"),
        json(true));
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(500ms);
    click_page();
    EXPECT_TRUE(shell.wait_until("main", "window.read === 'from outside'", 20s))
        << shell.run("main", "return String(window.read);");
    // A frame of another origin, clicked by the user, is refused.
    ASSERT_EQ(
        shell.run("main",
            "document.body.innerHTML = ''; addEventListener('message', (event) => { window.frame = event.data; });"
            " const frame = document.createElement('iframe');"
            " frame.src = 'http://127.0.0.2:47803/web/clipboard_frame.html';"
            " frame.style.cssText = 'display: block; border: 0; width: 100vw; height: 100vh';"
            " document.body.append(frame); await new Promise((done) => { frame.onload = done; }); return true;"),
        json(true));
    std::this_thread::sleep_for(500ms);
    click_page();
    ASSERT_TRUE(shell.wait_until("main", "window.frame !== undefined", 20s));
    EXPECT_EQ(shell.run("main", "return window.frame;"), json({ { "result", "no readText" }, { "paste", false } }));
}

// The desktop's settings portal, faked on the test's session bus.
class SettingsPortal {
public:
    explicit SettingsPortal(int scheme)
    {
        auto const command = "/usr/bin/python3 "
            + orvix::test_support::from_executable(ORVIX_FAKE_SETTINGS_PORTAL).string() + " " + std::to_string(scheme);
        m_input = ::popen(command.c_str(), "w");
        for (int i = 0; i < 100 && !answers(); ++i) {
            std::this_thread::sleep_for(100ms);
        }
    }
    SettingsPortal(SettingsPortal const&) = delete;
    SettingsPortal& operator=(SettingsPortal const&) = delete;
    SettingsPortal(SettingsPortal&&) = delete;
    SettingsPortal& operator=(SettingsPortal&&) = delete;
    ~SettingsPortal()
    {
        if (m_input != nullptr) {
            ::pclose(m_input);
        }
    }

    static bool answers()
    {
        return std::system("gdbus call --session --dest org.freedesktop.portal.Desktop"
                           " --object-path /org/freedesktop/portal/desktop"
                           " --method org.freedesktop.portal.Settings.Read org.freedesktop.appearance color-scheme"
                           " >/dev/null 2>&1")
            == 0;
    }

    void change_to(int scheme)
    {
        std::fprintf(m_input, "%d\n", scheme);
        std::fflush(m_input);
    }

private:
    FILE* m_input = nullptr;
};

TEST(HostFidelity, TheDesktopsDarkPreferenceIsFollowedWithoutARestart)
{
    SettingsPortal portal(1);
    ASSERT_TRUE(SettingsPortal::answers());
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    auto const dark = std::string("matchMedia('(prefers-color-scheme: dark)').matches");
    EXPECT_TRUE(shell.wait_until("main", dark, 20s));
    portal.change_to(2);
    EXPECT_TRUE(shell.wait_until("main", "!" + dark, 20s));
    portal.change_to(1);
    EXPECT_TRUE(shell.wait_until("main", dark, 20s));
    portal.change_to(0);
    EXPECT_TRUE(shell.wait_until("main", "!" + dark, 20s));
}

} // namespace
