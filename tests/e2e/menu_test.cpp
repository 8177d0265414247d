// The application menu in real windows, driven by real key events: the page
// sees every key first, the menu acts on the focused window, zoom is per window.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

// Presses keys, as a user does, in the window that has the focus.
void press(DrivenShell& shell, std::string const& window, char const* keys)
{
    ASSERT_EQ(shell.present(window), json(true));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(orvix::e2e::press(keys)) << keys;
    std::this_thread::sleep_for(500ms);
}

// Activates one of the application's actions as the desktop does, over its
// D-Bus action group, whichever window has the focus.
void activate(char const* action, char const* target)
{
    auto const command = std::string("gdbus call --session --dest ") + std::string(orvix::build::kApplicationId)
        + " --object-path /com/tavrel/orvix/desktop/shell --method org.gtk.Actions.Activate " + action + " \"["
        + (target != nullptr ? std::string("<'") + target + "'>" : std::string()) + "]\" {} > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::this_thread::sleep_for(500ms);
}

std::string clipboard() { return run_command("xclip -selection clipboard -o").output; }

// The page's zoom factor, from its layout width against the window's width.
double zoom_of(DrivenShell& shell, std::string const& window)
{
    auto const width = shell.run(window, "return innerWidth;");
    return width.is_number() ? 1280.0 / width.get<double>() : 0;
}

TEST(Menu, ZoomKeysActOnTheFocusedWindowOnlyAndNewWindowsStartAtOne)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    auto& app = running.app;
    // A new window opens on the start target at zoom 1.0, whatever the focused window shows.
    press(shell, "main", "ctrl+equal");
    ASSERT_EQ(shell.run("main", "location.href = '/app/elsewhere'; return true;"), json(true));
    ASSERT_TRUE(shows(shell, "main", kApp + "/elsewhere"));
    press(shell, "main", "ctrl+n");
    ASSERT_TRUE(shows(shell, "main-1", kApp)) << shell.standard_error();
    EXPECT_NEAR(zoom_of(shell, "main-1"), 1.0, 0.01);
    press(shell, "main", "ctrl+0");
    press(shell, "main-1", "ctrl+equal");
    EXPECT_NEAR(zoom_of(shell, "main-1"), 1.1, 0.01);
    EXPECT_NEAR(zoom_of(shell, "main"), 1.0, 0.01);
    press(shell, "main", "ctrl+KP_Add");
    EXPECT_NEAR(zoom_of(shell, "main"), 1.1, 0.01);
    press(shell, "main", "ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus");
    EXPECT_NEAR(zoom_of(shell, "main"), 0.5, 0.01);
    press(shell, "main", "ctrl+0");
    EXPECT_NEAR(zoom_of(shell, "main"), 1.0, 0.01);
    // Reconnect goes through the loader, which goes on to the app, whose page reports again.
    auto const before = app.request_lines().size();
    press(shell, "main-1", "ctrl+shift+r");
    // The window shows the app all along: what tells that it went through
    // the loader is the app's two requests, the probe's and the page's.
    auto const deadline = std::chrono::steady_clock::now() + 20s;
    while (app.request_lines().size() < before + 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(app.request_lines().size(), before + 2);
    EXPECT_TRUE(shows(shell, "main-1", kApp));
    // The standard keys: Close Window closes the focused window, Quit ends the shell.
    press(shell, "main-1", "ctrl+w");
    EXPECT_EQ(shell.run("main-1", "return 1;").value("error", ""), "no window labelled main-1");
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(orvix::e2e::press("ctrl+q"));
    EXPECT_EQ(shell.quit(20s), 0);
}

TEST(Menu, ThePageSeesEveryKeyFirst)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    // A key the page leaves alone reaches the menu: Ctrl+R reloads.
    ASSERT_EQ(shell.run("main", "window.kept = true; return true;"), json(true));
    press(shell, "main", "ctrl+r");
    EXPECT_TRUE(shell.wait_until("main", "window.kept === undefined && document.readyState === 'complete'", 30s));
    // A text field that the page's own keys edit, and a page that takes Ctrl+R for itself.
    ASSERT_EQ(shell.run("main",
                  "const field = document.createElement('input'); field.id = 'field'; field.value = 'copied';"
                  " document.body.append(field); field.focus(); field.select();"
                  " window.kept = true; window.taken = 0;"
                  " addEventListener('keydown', (event) => { if (event.ctrlKey && event.key === 'r') {"
                  " event.preventDefault(); window.taken += 1; } }); return true;"),
        json(true));
    press(shell, "main", "ctrl+c End ctrl+v ctrl+r");
    // Wayland gives the clipboard only to the program with the focus: the
    // paste below shows it there.
    if (desktop_session() == DesktopSession::X11) {
        EXPECT_EQ(clipboard(), "copied");
    }
    EXPECT_EQ(shell.run("main", "return [document.getElementById('field').value, window.kept, window.taken];"),
        json::array({ "copiedcopied", true, 1 }));
}

TEST(Menu, WithNoWindowFocusedTheMenuActsOnMainAndOnNothingOnceMainIsClosed)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    press(shell, "main", "ctrl+n");
    ASSERT_TRUE(shows(shell, "main-1", kApp)) << shell.standard_error();
    for (auto const* window : { "main", "main-1" }) {
        ASSERT_EQ(shell.run(window, "window.kept = true; return true;"), json(true));
    }
    // Another program has the focus: no shell window has it.
    OtherProgram other;
    ASSERT_TRUE(other.focused());
    ASSERT_TRUE(shell.wait_until("main-1", "!document.hasFocus()", 10s));
    activate("own", "reload");
    EXPECT_TRUE(shell.wait_until("main", "window.kept === undefined && document.readyState === 'complete'", 30s));
    EXPECT_EQ(shell.run("main-1", "return window.kept === true;"), json(true));
    // Without "main" the menu's window items do nothing, and the shell goes on.
    ASSERT_EQ(shell.close("main"), json(true));
    activate("own", "reload");
    activate("own", "zoom_in");
    EXPECT_EQ(shell.run("main-1", "return window.kept === true;"), json(true));
    EXPECT_NEAR(zoom_of(shell, "main-1"), 1.0, 0.01);
    // About shows the toolkit's dialog with the product's name.
    activate("about", nullptr);
    EXPECT_TRUE(shell.wait_for_window("About Orvix", DrivenShell::Presence::Shown));
    EXPECT_EQ(shell.quit(20s), 0);
}

TEST(Menu, AboutShowsItsDialogOverTheFocusedWindow)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    press(shell, "main", "ctrl+n");
    ASSERT_TRUE(shows(shell, "main-1", kApp)) << shell.standard_error();
    for (auto const* window : { "main-1", "main" }) {
        SCOPED_TRACE(window);
        ASSERT_EQ(shell.present(window), json(true));
        ASSERT_TRUE(shell.wait_until(window, "document.hasFocus()", 10s));
        activate("about", nullptr);
        ASSERT_TRUE(shell.wait_for_window("About Orvix", DrivenShell::Presence::Shown));
        std::this_thread::sleep_for(500ms);
        auto const windows = shell.screen_windows();
        auto const about
            = std::ranges::find_if(windows, [](json const& each) { return each["title"] == "About Orvix"; });
        ASSERT_NE(about, windows.end()) << windows;
        EXPECT_EQ((*about)["over"], window) << windows;
        // The desktop gives the dialog the focus, and Escape closes it.
        EXPECT_EQ((*about)["focused"], true) << windows;
        ASSERT_TRUE(orvix::e2e::press("Escape"));
        EXPECT_TRUE(shell.wait_for_window("About Orvix", DrivenShell::Presence::Gone));
    }
}

} // namespace
