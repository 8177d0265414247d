// End-to-end tests in a real window: the shell built with loopback app URLs
// runs under Xvfb against a small test web app on 127.0.0.1, whose pages
// report what they see back to the test server.

#include "core/src/build_config.hpp"
#include "core/src/user_agent/user_agent.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/support/build_paths.hpp"
#include "tests/support/loopback.hpp"
#include "tests/support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

std::string const kProduction(orvix::build::kProductionUrl);
std::string const kStaging(orvix::build::kStagingUrl);

TEST(ShellWindow, LoaderMovesOnToTheTarget)
{
    TestWebApp app(port_of(kProduction));
    app.start();
    ShellProcess const shell({}, {});
    auto const report = app.wait_for_report(60s);
    ASSERT_TRUE(report.has_value()) << "the app page never reported";
    auto const seen = report.value_or(json::object());
    EXPECT_EQ(seen["href"], kProduction);
    EXPECT_EQ(seen["shell"], "undefined") << "the loader's global stays on the loader";
    EXPECT_EQ(seen["desktop"], "object") << "the app origin gets the API object";
    EXPECT_EQ(seen["userAgent"], orvix::user_agent(orvix::build::kVersion, orvix::build::kOsName));
    std::this_thread::sleep_for(1s);
    screenshot("app-page.png");
}

// WebKit now and then never answers a script that reaches the page while it
// navigates; a script that never settles stands in for that. (Its promise is
// kept reachable: WebKit answers with an error once it collects one that is not.)
TEST(ShellWindow, AScriptWithoutAnAnswerEndsAtItsTimeLimitAndTheNextIsAnsweredInStep)
{
    TestWebApp app(port_of(kProduction));
    app.start();
    DrivenShell shell({});
    ASSERT_TRUE(shell.wait_until("main", "location.href === '" + kProduction + "'", 60s)) << shell.standard_error();
    EXPECT_EQ(shell.run("main", "window.never = new Promise(() => {}); await window.never;", 1s),
        json({ { "error", "the script did not finish within 1000 ms" } }));
    EXPECT_EQ(shell.run("main", "return 2;"), json(2));
}

TEST(ShellWindow, OfflineUntilTheOriginAnswersThenMovesOnByItself)
{
    TestWebApp app(port_of(kProduction));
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

TEST(ShellWindow, AnAppThatKeepsItsResponsesFromOtherOriginsIsUp)
{
    // Strict servers send these on every response; a page of another origin
    // cannot tell such a response from a network failure, so the loader must
    // not judge the app by what such a page would see.
    TestWebApp app(port_of(kProduction));
    app.send_with_every_response("Cross-Origin-Resource-Policy: same-origin\r\n"
                                 "Cross-Origin-Opener-Policy: same-origin\r\n"
                                 "Cross-Origin-Embedder-Policy: require-corp\r\n");
    app.start();
    ShellProcess const shell({}, {});
    auto const report = app.wait_for_report(60s);
    ASSERT_TRUE(report.has_value()) << "the loader did not move on to an app that answers";
    EXPECT_EQ(report.value_or(json::object())["href"], kProduction);
}

TEST(ShellWindow, ATargetThatNeverAnswersIsOfflineAfterTheTimeLimitAndTheLoaderStays)
{
    // The kernel takes the connections of a listener that nobody accepts:
    // the request goes out, and no response head ever comes back.
    auto const silent = orvix::test_support::listen_on_loopback(port_of(kProduction));
    ASSERT_TRUE(silent.has_value()) << silent.error();
    DrivenShell shell({});
    ASSERT_TRUE(shell.wait_until("main", "!document.getElementById('offline').hidden", 40s)) << shell.standard_error();
    EXPECT_EQ(shell.run("main", "return [location.href, document.activeElement.id];"),
        json({ "shell://localhost/index.html", "retry" }));
}

TEST(ShellWindow, StagingFlagShowsTheStagingTarget)
{
    TestWebApp staging(port_of(kStaging));
    staging.start();
    ShellProcess const shell({ "--staging" }, {});
    auto const report = staging.wait_for_report(60s);
    ASSERT_TRUE(report.has_value()) << "the staging page never reported";
    auto const seen = report.value_or(json::object());
    EXPECT_EQ(seen["href"], kStaging);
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

TEST(ShellWindow, HelpAndVersionNeedNeitherDisplayNorBusAndNoDisplayIsOneClearLine)
{
    std::vector<std::string> const nowhere { "DISPLAY=:4711", "WAYLAND_DISPLAY=", "GDK_BACKEND=x11",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent" };
    std::string const version = "Orvix " + std::string(orvix::build::kVersion) + "\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
        std::string error;
    };
    for (auto const& test : std::vector<Case> {
             { { "--help" }, 0, "Usage: orvix [--staging] [orvix://app/PATH ...]", "" },
             { { "--dev-url", "http://localhost:1/", "--version", "--help" }, 0, version, "" },
             { { "--dev-url", "--help" }, 0, "Usage: orvix [--staging] [orvix://app/PATH ...]", "" },
             { {}, 101, "",
                 "orvix: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY names one that answers\n" },
         }) {
        SCOPED_TRACE(test.arguments.empty() ? "no arguments" : test.arguments.back());
        ShellProcess shell(test.arguments, nowhere);
        EXPECT_EQ(shell.wait_for_exit(20s), test.status);
        EXPECT_TRUE(shell.standard_output().starts_with(test.output)) << shell.standard_output();
        EXPECT_EQ(shell.standard_error(), test.error);
    }
}

TEST(ShellWindow, MissingWebExtensionStopsStartUp)
{
    // A copy of the shell away from its build tree finds no web-process
    // extension beside it, nor at the installed place relative to it.
    auto const folder = std::filesystem::temp_directory_path() / ("orvix-alone-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto const alone = folder / "orvix_desktop_shell";
    std::filesystem::copy_file(orvix::test_support::from_executable(ORVIX_SHELL_EXECUTABLE), alone,
        std::filesystem::copy_options::overwrite_existing);
    ShellProcess shell({}, {}, alone.string());
    EXPECT_EQ(shell.wait_for_exit(30s), 101);
    EXPECT_EQ(shell.standard_error(),
        "error while running Orvix: the web-process extension is missing: no " + folder.string()
            + "/web-extensions/liborvix_web_extension.so or "
            + (folder / ORVIX_WEB_EXTENSIONS_FROM_BINDIR).lexically_normal().string() + "/liborvix_web_extension.so\n");
    std::filesystem::remove_all(folder);
}

TEST(LoaderPage, GlobalIsExactAndFrozenAndThePolicyHolds)
{
    // The app is down, so the loader stays on its offline page; a foreign
    // server listens and must never be reached.
    TestWebApp foreign(47803);
    foreign.start();
    ShellProcess probe({ "loader" }, {}, orvix::test_support::from_executable(ORVIX_LOADER_PROBE).string());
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
    DrivenShell shell({ "LANGUAGE=ar_EG", "LANG=ar_EG.UTF-8" });
    ASSERT_TRUE(shell.wait_until(
        "main", "location.href === 'shell://localhost/index.html' && !document.getElementById('offline').hidden", 30s))
        << shell.standard_error();
    auto const found = shell.run("main",
        "return { lang: document.documentElement.lang, dir: document.documentElement.dir,"
        " heading: document.getElementById('heading').textContent,"
        " retry: document.getElementById('retry').textContent };");
    EXPECT_EQ(found["lang"], "ar");
    EXPECT_EQ(found["dir"], "rtl");
    EXPECT_EQ(found["heading"], "أنت غير متصل بالإنترنت");
    EXPECT_EQ(found["retry"], "إعادة المحاولة");
    // The page as a person sees it, for the artifacts.
    screenshot(shell, "main", "offline-page-ar.png");
}

TEST(LoaderPage, GoToLoaderReturnsToTheTarget)
{
    TestWebApp app(port_of(kProduction));
    app.start();
    ShellProcess probe({ "reconnect" }, {}, orvix::test_support::from_executable(ORVIX_LOADER_PROBE).string());
    ASSERT_EQ(probe.wait_for_exit(90s), 0) << probe.standard_error();
    EXPECT_EQ(json::parse(probe.standard_output(), nullptr, false), json({ { "back", true } }))
        << probe.standard_output();
    // The app page loaded twice: first through the loader, then again through it.
    ASSERT_TRUE(app.wait_for_report(10s).has_value());
    ASSERT_TRUE(app.wait_for_report(10s).has_value());
}

} // namespace

namespace {

// The place and size of the visible shell window's own area (inside the
// window manager's frame), as the X server has them.
struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(Geometry const&) const = default;
};

std::ostream& operator<<(std::ostream& out, Geometry const& geometry)
{
    return out << geometry.x << "," << geometry.y << " " << geometry.width << "x" << geometry.height;
}

Geometry visible_window_geometry()
{
    auto* pipe
        = ::popen("timeout 20 xdotool search --sync --onlyvisible --class '^Orvix$' getwindowgeometry --shell", "r");
    if (pipe == nullptr) {
        return {};
    }
    std::map<std::string, std::string> values;
    std::array<char, 256> line {};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
        std::string const text(line.data());
        auto const equals = text.find('=');
        if (equals != std::string::npos) {
            values[text.substr(0, equals)] = text.substr(equals + 1, text.find('\n') - equals - 1);
        }
    }
    ::pclose(pipe);
    auto const number = [&values](char const* name) { return std::atoi(values[name].c_str()); };
    return { number("X"), number("Y"), number("WIDTH"), number("HEIGHT") };
}

} // namespace

TEST(WindowState, AMovedWindowComesBackThereAndASavedOneComesBackOnScreenAndVisible)
{
    if (desktop_session() == DesktopSession::Wayland) {
        GTEST_SKIP() << "not on Wayland: Wayland lets no program place a window or learn where it is";
    }
    TestWebApp app(port_of(kProduction));
    app.start();
    orvix::testing::TemporaryFolder const state;
    std::vector<std::string> const environment { "XDG_STATE_HOME=" + state.path().string() };
    auto const wait_for_app = [](DrivenShell& shell) {
        return shell.wait_until("main", "location.href === " + json(kProduction).dump(), 60s);
    };
    Geometry moved;
    {
        DrivenShell shell(environment);
        ASSERT_TRUE(wait_for_app(shell)) << shell.standard_error();
        // The window manager puts the frame at 120, 80; the window's own
        // area is inside it.
        ASSERT_EQ(std::system("timeout 20 xdotool search --sync --onlyvisible --class '^Orvix$'"
                              " windowmove 120 80 windowsize 900 640"),
            0);
        std::this_thread::sleep_for(1s);
        moved = visible_window_geometry();
        ASSERT_EQ(shell.quit(20s), 0);
    }
    EXPECT_EQ(moved.width, 900);
    EXPECT_EQ(moved.height, 640);
    EXPECT_GE(moved.x, 120);
    EXPECT_GE(moved.y, 80);
    {
        DrivenShell shell(environment);
        ASSERT_TRUE(wait_for_app(shell)) << shell.standard_error();
        EXPECT_EQ(visible_window_geometry(), moved);
        ASSERT_EQ(shell.quit(20s), 0);
    }
    // Saved far off every monitor, larger than the screen, and hidden: it
    // comes back on the screen (2800x1800), fitted to it, and visible.
    std::ofstream(state.path() / ORVIX_APPLICATION_ID / "window-state.json")
        << R"({"main":{"x":9000,"y":9000,"width":5000,"height":4000,"visible":false}})";
    DrivenShell shell(environment);
    ASSERT_TRUE(wait_for_app(shell)) << shell.standard_error();
    auto const fitted = visible_window_geometry();
    EXPECT_TRUE(fitted.x >= 0 && fitted.y >= 0 && fitted.x < 2800 && fitted.y < 1800 && fitted.width <= 2800
        && fitted.height <= 1800)
        << fitted;
}

namespace {

// The colour of one pixel of a PNG image, as ImageMagick names it, such as "srgb(255,0,0)".
std::string pixel(std::filesystem::path const& image, int x, int y)
{
    return run_command("convert '" + image.string() + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y)
        + " -format '%[pixel:p{0,0}]' info:- 2>/dev/null")
        .output;
}

} // namespace

TEST(WindowState, AtTwiceTheScaleThePageHasTwiceThePixelsAndTheWindowItsSavedSize)
{
    if (desktop_session() == DesktopSession::Wayland) {
        GTEST_SKIP() << "not yet on Wayland: the session's virtual monitor of 1280x800 has scale 1 only";
    }
    TestWebApp app(port_of(kProduction));
    app.start();
    orvix::testing::TemporaryFolder const state;
    auto const state_file = state.path() / ORVIX_APPLICATION_ID / "window-state.json";
    std::filesystem::create_directories(state_file.parent_path());
    std::ofstream(state_file) << R"({"main":{"x":40,"y":30,"width":880,"height":600,"visible":true}})";
    auto const saved_size = [&state_file] {
        auto const saved = json::parse(std::ifstream(state_file), nullptr, false);
        return saved.is_object() ? json::array({ saved["main"]["width"], saved["main"]["height"] }) : saved;
    };
    auto const* const window_size = "return [outerWidth, outerHeight, devicePixelRatio];";
    auto const environment = [&state](DisplayScale const& scale) {
        auto entries = scale.environment();
        entries.push_back("XDG_STATE_HOME=" + state.path().string());
        return entries;
    };
    json at_scale_one;
    {
        DisplayScale const one(1);
        DrivenShell shell(environment(one));
        ASSERT_TRUE(shows(shell, "main", kProduction)) << shell.standard_error();
        at_scale_one = shell.run("main", window_size);
        ASSERT_EQ(shell.quit(20s), 0);
    }
    ASSERT_EQ(saved_size(), json::array({ 880, 600 }));
    DisplayScale const two(2);
    DrivenShell shell(environment(two));
    ASSERT_TRUE(shows(shell, "main", kProduction)) << shell.standard_error();
    auto const at_scale_two = shell.run("main", window_size);
    ASSERT_TRUE(at_scale_one.is_array() && at_scale_two.is_array()) << at_scale_one << at_scale_two;
    EXPECT_EQ(at_scale_one[2], 1);
    EXPECT_EQ(at_scale_two[2], 2);
    EXPECT_EQ(at_scale_two[0], at_scale_one[0]) << "the same logical width";
    EXPECT_EQ(at_scale_two[1], at_scale_one[1]) << "the same logical height";

    // WebKit's image of the page: twice its size in CSS pixels, and a 1-px
    // border two device pixels wide.
    ASSERT_EQ(shell.run("main",
                  "document.body.innerHTML = ''; document.body.style.cssText = 'margin: 0; background: white';"
                  " const box = document.createElement('div');"
                  " box.style.cssText = 'position: fixed; left: 10px; top: 10px; width: 100px; height: 50px;"
                  " border: 1px solid red; background: white';"
                  " document.body.append(box); await new Promise(requestAnimationFrame);"
                  " await new Promise(requestAnimationFrame); return true;"),
        json(true));
    orvix::testing::TemporaryFolder const images;
    auto const image = images.path() / "scaled.png";
    auto const size = shell.snapshot("main", image);
    auto const css = shell.run("main", "return [innerWidth, innerHeight];");
    ASSERT_TRUE(css.is_array()) << css;
    EXPECT_EQ(size, json({ { "width", css[0].get<int>() * 2 }, { "height", css[1].get<int>() * 2 } }));
    // The border's left edge: CSS pixel 10, device pixels 20 and 21.
    EXPECT_EQ(pixel(image, 19, 60), "srgb(255,255,255)");
    EXPECT_EQ(pixel(image, 20, 60), "srgb(255,0,0)");
    EXPECT_EQ(pixel(image, 21, 60), "srgb(255,0,0)");
    EXPECT_EQ(pixel(image, 22, 60), "srgb(255,255,255)");
    ASSERT_EQ(shell.quit(20s), 0);
    EXPECT_EQ(saved_size(), json::array({ 880, 600 })) << "saved in logical pixels at scale 2 too";
    if (desktop_session() == DesktopSession::Wayland) {
        // Wayland tells no program where its window is: the saved place stays.
        auto const saved = json::parse(std::ifstream(state_file), nullptr, false);
        EXPECT_EQ(json::array({ saved["main"]["x"], saved["main"]["y"] }), json::array({ 40, 30 })) << saved;
    }
}
