// The application menu in real windows, driven by real key events: the page
// sees every key first, the menu acts on the focused window, zoom is per window.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

std::string const kApp(orvix::build::kProductionUrl);

std::string quoted(std::string const& text) { return json(text).dump(); }

bool shows_app(DrivenShell& shell, std::string const& window, std::string const& href = kApp)
{
    return shell.wait_until(
        window, "location.href === " + quoted(href) + " && document.readyState === 'complete'", 30s);
}

// Presses keys, as a user does, in the window that has the focus.
void press(DrivenShell& shell, std::string const& window, char const* keys)
{
    ASSERT_EQ(shell.present(window), json(true));
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(std::system((std::string("xdotool key --delay 50 ") + keys).c_str()), 0);
    std::this_thread::sleep_for(500ms);
}

// The page's zoom factor, from its layout width against the window's width.
double zoom_of(DrivenShell& shell, std::string const& window)
{
    auto const width = shell.run(window, "return innerWidth;");
    return width.is_number() ? 1280.0 / width.get<double>() : 0;
}

TEST(Menu, ZoomKeysActOnTheFocusedWindowOnlyAndNewWindowsStartAtOne)
{
    TestWebApp app(port_of(kApp));
    app.start();
    DrivenShell shell({});
    ASSERT_TRUE(shows_app(shell, "main")) << shell.standard_error();
    press(shell, "main", "ctrl+n");
    ASSERT_TRUE(shows_app(shell, "main-1")) << shell.standard_error();
    press(shell, "main-1", "ctrl+equal");
    EXPECT_NEAR(zoom_of(shell, "main-1"), 1.1, 0.01);
    EXPECT_NEAR(zoom_of(shell, "main"), 1.0, 0.01);
    press(shell, "main", "ctrl+KP_Add");
    EXPECT_NEAR(zoom_of(shell, "main"), 1.1, 0.01);
    press(shell, "main", "ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus");
    EXPECT_NEAR(zoom_of(shell, "main"), 0.5, 0.01);
    press(shell, "main", "ctrl+0");
    EXPECT_NEAR(zoom_of(shell, "main"), 1.0, 0.01);
    // Reconnect goes through the loader, which asks the app once more before going on.
    auto const before = app.request_lines().size();
    press(shell, "main-1", "ctrl+shift+r");
    EXPECT_TRUE(shows_app(shell, "main-1"));
    EXPECT_GE(app.request_lines().size(), before + 2);
    // The standard keys: Close Window closes the focused window, Quit ends the shell.
    press(shell, "main-1", "ctrl+w");
    EXPECT_EQ(shell.run("main-1", "return 1;").value("error", ""), "no window labelled main-1");
    ASSERT_EQ(shell.present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(std::system("xdotool key ctrl+q"), 0);
    EXPECT_EQ(shell.quit(20s), 0);
}

TEST(Menu, ThePageSeesEveryKeyFirst)
{
    TestWebApp app(port_of(kApp));
    app.start();
    DrivenShell shell({});
    ASSERT_TRUE(shows_app(shell, "main")) << shell.standard_error();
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
    EXPECT_EQ(shell.run("main", "return [document.getElementById('field').value, window.kept, window.taken];"),
        json::array({ "copiedcopied", true, 1 }));
}

} // namespace
