// Deep links and later launches between real processes on one session bus:
// the shell that runs first (the probe, driven by the test) and later
// launches of the real executable, which hand their links over and end.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

// How often the test web app was asked for the target: once, whether a
// window goes straight to it or through the loader, whose navigation to the
// target is its probe.
long requests_for(TestWebApp const& app, std::string const& target)
{
    auto const lines = app.request_lines();
    return std::ranges::count(lines, "GET " + target + " HTTP/1.1");
}

// A later launch of the real shell with these arguments; its exit status.
std::optional<int> launch_again(std::vector<std::string> const& arguments)
{
    ShellProcess later(arguments, {});
    auto const status = later.wait_for_exit(15s);
    EXPECT_TRUE(status.has_value()) << "the later launch did not end: " << later.standard_error();
    return status;
}

TEST(DeepLinks, ALaterLaunchTakesMainStraightToTheLinkedPage)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    auto& app = running.app;
    EXPECT_EQ(launch_again({ "orvix://app/notes/42?tab=files#top" }), 0);
    ASSERT_TRUE(shows(shell, "main", kApp + "/notes/42?tab=files")) << shell.standard_error();
    EXPECT_EQ(requests_for(app, "/app/notes/42?tab=files"), 1);

    // One launch with three links: each in turn, the last one stays.
    EXPECT_EQ(launch_again({ "orvix://app/one", "orvix://app/two", "ORVIX://app/three" }), 0);
    EXPECT_TRUE(shows(shell, "main", kApp + "/three"));
    // Links that do not map, and a dev URL, which a release build refuses
    // before anything else: main stays where it is.
    EXPECT_EQ(launch_again({ "orvix://other/x", "orvix://app/my%20notes" }), 0);
    EXPECT_EQ(launch_again({ "--dev-url=http://localhost:1/", "orvix://app/dev" }), 2);
    EXPECT_TRUE(shows(shell, "main", kApp + "/three"));
    EXPECT_EQ(shell.run("main-1", "return 1;").value("error", ""), "no window labelled main-1");
}

TEST(DeepLinks, ALaterLaunchBringsMainForwardWithTheFocus)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    // The user works in another program, then opens a link from it.
    OtherProgram other;
    ASSERT_TRUE(other.focused());
    ASSERT_TRUE(shell.wait_until("main", "!document.hasFocus()", 10s));
    ShellProcess later({ "orvix://app/forward" }, other.launch_environment());
    EXPECT_EQ(later.wait_for_exit(15s), 0) << later.standard_error();
    ASSERT_TRUE(shows(shell, "main", kApp + "/forward")) << shell.standard_error();
    EXPECT_TRUE(shell.wait_until("main", "document.hasFocus()", 20s)) << shell.screen_windows();
    if (desktop_session() == DesktopSession::X11) {
        // In front: the window manager's active window is the shell's.
        EXPECT_EQ(std::system("xprop -id \"$(xdotool getactivewindow)\" WM_CLASS | grep -q '\"Orvix\"'"), 0);
    }
}

TEST(DeepLinks, WithoutMainALinkOrALaunchOpensANewWindowThroughTheLoader)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    auto& app = running.app;
    ASSERT_EQ(shell.run("main", "window.open(" + quoted(kApp + "/kept") + "); return true;"), json(true));
    ASSERT_TRUE(shows(shell, "main-1", kApp + "/kept"));
    ASSERT_EQ(shell.close("main"), json(true));
    ASSERT_TRUE(shell.wait_until("main-1", "true", 10s));

    EXPECT_EQ(launch_again({ "orvix://app/linked" }), 0);
    ASSERT_TRUE(shows(shell, "main-2", kApp + "/linked")) << shell.standard_error();
    EXPECT_EQ(requests_for(app, "/app/linked"), 1);
    EXPECT_TRUE(shows(shell, "main-1", kApp + "/kept"));

    // Started again without links: a new window on the start target.
    EXPECT_EQ(launch_again({}), 0);
    EXPECT_TRUE(shows(shell, "main-3", kApp)) << shell.standard_error();
}

TEST(DeepLinks, TheFirstLaunchLinkThatMapsChoosesTheFirstWindowsPage)
{
    TestWebApp app(port_of(kApp));
    app.start();
    struct Case {
        std::vector<std::string> arguments;
        std::string page;
    };
    for (auto const& test :
        { Case { { "orvix://other/x", "orvix://app/second", "orvix://app/third" }, kApp + "/second" },
            Case { { "orvix://app/my%20notes" }, kApp } }) {
        SCOPED_TRACE(test.arguments.front());
        DrivenShell shell({}, test.arguments);
        EXPECT_TRUE(shows(shell, "main", test.page)) << shell.standard_error();
        // Then a plain later launch brings main forward and opens nothing.
        EXPECT_EQ(launch_again({}), 0);
        EXPECT_EQ(shell.run("main-1", "return 1;").value("error", ""), "no window labelled main-1");
    }
}

TEST(DeepLinks, AStagingShellOrOneWithoutABusRunsBesideAProductionOne)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    ShellProcess staging({ "--staging" }, {});
    EXPECT_FALSE(staging.wait_for_exit(3s).has_value()) << staging.standard_error();
    ShellProcess alone({}, { "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent" });
    EXPECT_FALSE(alone.wait_for_exit(3s).has_value()) << alone.standard_error();
    EXPECT_EQ(alone.standard_error().find("orvix"), std::string::npos) << alone.standard_error();
    EXPECT_EQ(shell.run("main-1", "return 1;").value("error", ""), "no window labelled main-1");
}

} // namespace
