// The navigation policy in a real window. The app page is driven with
// scripts; a foreign server on another loopback address logs every request
// it gets, and a fake xdg-open first in PATH records what the shell handed
// to the system. A refused main-frame navigation must leave the app page in
// place, reach the browser when it is a web or mail link, and never reach
// the foreign server; iframes load as the page asked.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

std::string const kForeignAddress = "127.0.0.2";
constexpr std::uint16_t kForeignPort = 47804;
std::string const kForeign = "http://" + kForeignAddress + ":" + std::to_string(kForeignPort) + "/page";

class NavigationPolicy : public testing::Test {
protected:
    void SetUp() override
    {
        m_app.start();
        m_foreign.start();
        m_bin = std::filesystem::temp_directory_path() / ("orvix-open-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_bin);
        m_opened = m_bin / "opened.txt";
        {
            std::ofstream script(m_bin / "xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$ORVIX_TEST_OPENED\"\n";
        }
        ::chmod((m_bin / "xdg-open").c_str(), 0755);
        char const* inherited = std::getenv("PATH");
        std::string const path = inherited != nullptr ? inherited : "/usr/bin:/bin";
        m_shell = std::make_unique<DrivenShell>(std::vector<std::string> {
            "PATH=" + m_bin.string() + ":" + path, "ORVIX_TEST_OPENED=" + m_opened.string() });
        ASSERT_TRUE(m_shell->wait_until(
            "main", "location.href === " + quoted(kApp) + " && document.readyState === 'complete'", 60s))
            << m_shell->standard_error();
    }

    void TearDown() override
    {
        m_shell.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_bin, ignored);
    }

    // What the fake xdg-open has been given so far, one URL a line.
    std::vector<std::string> opened() const
    {
        std::ifstream file(m_opened);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::vector<std::string> opened_after(std::chrono::seconds timeout) const
    {
        auto const end = std::chrono::steady_clock::now() + timeout;
        while (opened().empty() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
        }
        // Time for anything that should not happen to happen.
        std::this_thread::sleep_for(1s);
        return opened();
    }

    // Marks the app page, so that a later check can tell it is still the same document.
    void start_case(int number)
    {
        std::filesystem::remove(m_opened);
        ASSERT_TRUE(m_shell->wait_until("main", "location.href === " + quoted(kApp), 20s));
        ASSERT_EQ(m_shell->run("main", "window.caseNumber = " + std::to_string(number) + "; return true;"), json(true));
    }

    bool app_page_stayed(int number)
    {
        return m_shell->run("main",
                   "return window.caseNumber === " + std::to_string(number) + " && location.href === " + quoted(kApp)
                       + ";")
            == json(true);
    }

    bool foreign_was_asked_for_the_page() const
    {
        auto const lines = m_foreign.request_lines();
        return std::ranges::any_of(
            lines, [](std::string const& line) { return line.find(" /page ") != std::string::npos; });
    }

    TestWebApp m_app { port_of(kApp) };
    TestWebApp m_foreign { kForeignPort, kForeignAddress };
    std::filesystem::path m_bin;
    std::filesystem::path m_opened;
    std::unique_ptr<DrivenShell> m_shell;
};

// Adds a link to the page and follows it.
std::string click_link(std::string const& href, std::string const& target = {})
{
    return "const a = document.createElement('a'); a.href = " + quoted(href) + "; a.target = " + quoted(target)
        + "; a.textContent = 'link'; document.body.append(a); a.click(); return true;";
}

TEST_F(NavigationPolicy, RefusedMainFrameNavigationsStayOutOfTheWindow)
{
    struct Case {
        char const* name;
        std::string script;
        std::vector<std::string> opened;
    };
    std::vector<Case> const cases {
        { "link", click_link(kForeign), { kForeign } },
        { "script assignment", "location.href = " + quoted(kForeign) + "; return true;", { kForeign } },
        { "form POST",
            "const f = document.createElement('form'); f.method = 'post'; f.action = " + quoted(kForeign)
                + "; const i = document.createElement('input'); i.name = 'secret'; i.value = 'cookie';"
                  " f.append(i); document.body.append(f); f.submit(); return true;",
            { kForeign } },
        { "redirect in the main frame",
            "location.href = '/redirect?to=' + encodeURIComponent(" + quoted(kForeign) + "); return true;",
            { kForeign } },
        { "iframe link to _top",
            "const frame = document.createElement('iframe'); frame.srcdoc = '<a target=_top href=" + kForeign
                + ">out</a>'; document.body.append(frame); await new Promise(done => frame.onload = done);"
                  " frame.contentDocument.querySelector('a').click(); return true;",
            { kForeign } },
        { "mailto link", click_link("mailto:someone@example.com"), { "mailto:someone@example.com" } },
        // A new window goes to the system only when the user's input asked for it.
        { "new-window link to another site, clicked by script", click_link(kForeign, "_blank"), {} },
        { "script window on another site", "window.open(" + quoted(kForeign) + "); return true;", {} },
        { "file URL", "location.href = 'file:///etc/hostname'; return true;", {} },
        { "data URL", "location.href = 'data:text/html,<p>data</p>'; return true;", {} },
        { "tel link", click_link("tel:+15550100"), {} },
    };
    int number = 0;
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        start_case(++number);
        EXPECT_EQ(m_shell->run("main", test.script), json(true));
        EXPECT_EQ(opened_after(test.opened.empty() ? 2s : 10s), test.opened);
        EXPECT_TRUE(app_page_stayed(number)) << m_shell->run("main", "return location.href;");
        EXPECT_EQ(m_shell->run("main-1", "return 1;"), json({ { "error", "no window labelled main-1" } }));
    }
    EXPECT_EQ(m_foreign.requests(), 0) << "a refused navigation reached the foreign server";
    screenshot(*m_shell, "main", "navigation-refused.png");
}

TEST_F(NavigationPolicy, IframesLoadAsThePageAsks)
{
    struct Case {
        char const* name;
        std::string frame;
        std::string check;
        bool reaches_foreign;
    };
    std::vector<Case> const cases {
        { "foreign iframe", "frame.src = " + quoted(kForeign), "true", true },
        { "redirect in an iframe", "frame.src = '/redirect?to=' + encodeURIComponent(" + quoted(kForeign) + ")", "true",
            true },
        { "srcdoc iframe", "frame.srcdoc = '<p id=inside>inside</p>'",
            "frame.contentDocument.getElementById('inside').textContent === 'inside'", false },
        { "data iframe", "frame.src = 'data:text/html,<p>data</p>'", "true", false },
        { "same-origin iframe", "frame.src = '/page'", "frame.contentDocument.getElementById('page') !== null", false },
        { "link inside an iframe", "frame.srcdoc = '<a href=" + kForeign + ">in the frame</a>'",
            "(frame.contentDocument.querySelector('a').click(), await new Promise(done => frame.onload = done), true)",
            true },
    };
    int number = 0;
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        start_case(++number);
        auto const before = m_foreign.requests();
        auto const loaded = m_shell->run("main",
            "const frame = document.createElement('iframe'); const loaded = new Promise(done => frame.onload = done); "
                + test.frame + "; document.body.append(frame); await loaded; return " + test.check + ";");
        EXPECT_EQ(loaded, json(true));
        EXPECT_EQ(opened_after(1s), std::vector<std::string> {});
        EXPECT_TRUE(app_page_stayed(number));
        EXPECT_EQ(m_foreign.requests() > before, test.reaches_foreign);
    }
    EXPECT_TRUE(foreign_was_asked_for_the_page());
}

TEST_F(NavigationPolicy, TheAppOriginLoadsInTheWindow)
{
    start_case(1);
    EXPECT_EQ(m_shell->run("main", click_link(kApp + "?second#part")), json(true));
    EXPECT_TRUE(m_shell->wait_until("main", "location.href === " + quoted(kApp + "?second#part"), 20s));
    EXPECT_TRUE(m_shell->run("main",
                    "location.href = URL.createObjectURL(new Blob(['<p id=blob>blob</p>'],"
                    " { type: 'text/html' })); return true;")
        == json(true));
    EXPECT_TRUE(
        m_shell->wait_until("main", "location.protocol === 'blob:' && document.getElementById('blob') !== null", 20s));
    EXPECT_EQ(opened(), std::vector<std::string> {});
    EXPECT_EQ(m_foreign.requests(), 0);
}

TEST_F(NavigationPolicy, NewWindowsOnTheAppOriginAreShellWindows)
{
    EXPECT_EQ(m_shell->run("main", "window.open(" + quoted(kApp + "?new") + "); return true;"), json(true));
    EXPECT_TRUE(m_shell->wait_until("main-1", "location.href === " + quoted(kApp + "?new"), 60s))
        << "no shell window main-1 on the requested page";
    // An empty window has no app origin: its loader falls back to the production app.
    EXPECT_EQ(m_shell->run("main", "window.open('about:blank'); return true;"), json(true));
    EXPECT_TRUE(m_shell->wait_until("main-2", "location.href === " + quoted(kApp), 60s))
        << "no shell window main-2 on the app";
    EXPECT_EQ(m_shell->run("main", "return location.href;"), json(kApp));
    EXPECT_EQ(opened(), std::vector<std::string> {});
    EXPECT_EQ(m_foreign.requests(), 0);
    screenshot(*m_shell, "main-2", "navigation-new-windows.png");
}

TEST_F(NavigationPolicy, PagesCannotStartProgramsByScript)
{
    // A script of a cross-origin frame, of a frame of the app's origin and of
    // the main frame asks for mail links in a loop: none reaches the system.
    auto const foreign_loop = "http://" + kForeignAddress + ":" + std::to_string(kForeignPort) + "/mail-loop";
    start_case(1);
    EXPECT_EQ(m_shell->run("main",
                  "for (const src of [" + quoted(foreign_loop)
                      + ", '/mail-loop']) { const frame = document.createElement('iframe');"
                        " frame.src = src; document.body.append(frame); } return true;"),
        json(true));
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(opened(), std::vector<std::string> {});
    EXPECT_TRUE(app_page_stayed(1));

    ASSERT_EQ(m_shell->run("main", "location.href = '/mail-loop'; return true;"), json(true));
    ASSERT_TRUE(m_shell->wait_until("main", "location.pathname === '/mail-loop'", 20s));
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(opened(), std::vector<std::string> {});
}

TEST_F(NavigationPolicy, ClickedMailLinksOpenAFewTimesASecondAtMost)
{
    // The user's clicks, real ones from the display server, on the app's mail link
    // reach the mail program; a burst of them only a few times in any second.
    start_case(1);
    ASSERT_EQ(m_shell->run("main", R"js(
document.body.style.margin = "0";
const a = document.createElement("a");
a.href = "mailto:one@example.com";
a.textContent = "write to us";
a.style.cssText = "display: block; width: 100vw; height: 100vh; font-size: 30px";
document.body.prepend(a);
return true;
)js"),
        json(true));
    ASSERT_EQ(m_shell->present("main"), json(true));
    std::this_thread::sleep_for(300ms);
    click_page();
    EXPECT_EQ(opened_after(10s), std::vector<std::string> { "mailto:one@example.com" });
    std::this_thread::sleep_for(1s);
    std::filesystem::remove(m_opened);
    click_page(1, 10);
    auto const burst = opened_after(10s);
    EXPECT_GE(burst.size(), 1U);
    EXPECT_LE(burst.size(), 3U);
}

TEST_F(NavigationPolicy, OneClickOpensOneBrowserWindowAtMost)
{
    // A cross-origin frame over the whole page asks for a hundred windows on
    // one click of the user's: the browser gets the first.
    auto const frame_page = "http://" + kForeignAddress + ":" + std::to_string(kForeignPort);
    start_case(1);
    ASSERT_EQ(
        m_shell->run("main",
            "document.body.style.margin = '0'; addEventListener('message', (event) => { window.frame = event.data; });"
            " const frame = document.createElement('iframe'); frame.src = "
                + quoted(frame_page + "/web/open_loop_frame.html")
                + "; frame.style.cssText = 'display: block; border: 0; width: 100vw; height: 100vh';"
                  " document.body.append(frame); await new Promise((done) => { frame.onload = done; });"
                  " return true;"),
        json(true));
    ASSERT_EQ(m_shell->present("main"), json(true));
    std::this_thread::sleep_for(500ms);
    click_page();
    ASSERT_TRUE(m_shell->wait_until("main", "window.frame === 'opened'", 20s));
    EXPECT_EQ(opened_after(10s), std::vector<std::string> { frame_page + "/page?window=0" });
    EXPECT_TRUE(app_page_stayed(1));

    // The app's own link to another site in a new window, clicked by the user, opens.
    start_case(2);
    ASSERT_EQ(m_shell->run("main",
                  "document.body.innerHTML = ''; const a = document.createElement('a'); a.href = " + quoted(kForeign)
                      + "; a.target = '_blank'; a.textContent = 'elsewhere';"
                        " a.style.cssText = 'display: block; width: 100vw; height: 100vh'; document.body.append(a);"
                        " return true;"),
        json(true));
    std::this_thread::sleep_for(300ms);
    click_page();
    EXPECT_EQ(opened_after(10s), std::vector<std::string> { kForeign });
    EXPECT_EQ(m_foreign.requests(), 1) << "only the frame's page was fetched";
}

TEST_F(NavigationPolicy, TheAppCannotOpenTheBrowserInALoop)
{
    // The app's own document may leave for another site without a click, but
    // a loop of it reaches the browser only a few times in any second.
    start_case(1);
    ASSERT_EQ(m_shell->run("main",
                  "let count = 0; const timer = setInterval(() => { location.href = " + quoted(kForeign)
                      + " + '?n=' + (++count); if (count === 40) { clearInterval(timer); window.done = true; } }, 25);"
                        " return true;"),
        json(true));
    ASSERT_TRUE(m_shell->wait_until("main", "window.done === true", 20s));
    auto const handed = opened_after(5s);
    EXPECT_GE(handed.size(), 1U);
    EXPECT_LE(handed.size(), 6U) << "40 navigations over a second, at most 3 in any one second";
    EXPECT_TRUE(app_page_stayed(1));
}

TEST(Downloads, NothingIsSavedWithoutTheUserChoosingWhere)
{
    // Attachments in a cross-origin frame, in a frame of the app's origin and
    // in the main frame: none may land in the user's folders unasked. The
    // main frame's waits for the save dialog, which nobody answers here.
    TestWebApp app(port_of(kApp));
    app.start();
    TestWebApp foreign(kForeignPort, kForeignAddress);
    foreign.start();
    auto const home = std::filesystem::temp_directory_path() / ("orvix-home-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "Downloads");
    {
        DrivenShell shell({ "HOME=" + home.string() });
        ASSERT_TRUE(shell.wait_until(
            "main", "location.href === " + quoted(kApp) + " && document.readyState === 'complete'", 60s))
            << shell.standard_error();
        auto const foreign_attachment
            = "http://" + kForeignAddress + ":" + std::to_string(kForeignPort) + "/attachment";
        EXPECT_EQ(shell.run("main",
                      "for (const src of [" + quoted(foreign_attachment)
                          + ", '/attachment']) { const frame = document.createElement('iframe');"
                            " frame.src = src; document.body.append(frame); } return true;"),
            json(true));
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(shell.run("main", "location.href = '/attachment'; return true;"), json(true));
        std::this_thread::sleep_for(3s);
        EXPECT_TRUE(shell.wait_until("main", "location.href === " + quoted(kApp), 5s)) << "the app page stays";
    }
    auto const asked = [](TestWebApp const& server) {
        auto const lines = server.request_lines();
        return std::ranges::count(lines, std::string("GET /attachment HTTP/1.1"));
    };
    EXPECT_EQ(asked(foreign), 1) << "the frame's request was made, so its refusal is what is tested";
    EXPECT_EQ(asked(app), 2);
    std::vector<std::string> saved;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (entry.path().filename().string().starts_with("planted")) {
            saved.push_back(entry.path().string());
        }
    }
    EXPECT_EQ(saved, std::vector<std::string> {});
    std::filesystem::remove_all(home);
}

TEST(Downloads, OnlyTheAppsDocumentMayAskAndItsDownloadsWaitTheirTurn)
{
    TestWebApp app(port_of(kApp));
    app.start();
    TestWebApp foreign(kForeignPort, kForeignAddress);
    foreign.start();
    ShellAtHome const at_home;
    auto const& downloads = at_home.downloads;
    DrivenShell shell(at_home.environment());
    ASSERT_TRUE(
        shell.wait_until("main", "location.href === " + quoted(kApp) + " && document.readyState === 'complete'", 60s))
        << shell.standard_error();

    // A frame of another origin clicks download links of every kind: no
    // dialog, nothing saved.
    ASSERT_EQ(
        shell.run("main",
            "addEventListener('message', (event) => { window.frame = event.data; });"
            " const frame = document.createElement('iframe'); frame.src = "
                + quoted("http://" + kForeignAddress + ":" + std::to_string(kForeignPort) + "/web/download_frame.html")
                + "; document.body.append(frame); return true;"),
        json(true));
    ASSERT_TRUE(shell.wait_until("main", "window.frame === 'clicked'", 20s));
    EXPECT_EQ(wait_for_save_dialog(shell, 0, 3s), 0U) << "a frame raised a save dialog";

    // The app's own downloads: the second waits while the first one's dialog is open.
    ASSERT_EQ(shell.run("main",
                  "window.download = (href, name) => { const a = document.createElement('a'); a.href = href;"
                  " a.download = name; a.click(); }; download(URL.createObjectURL(new Blob(['first'])), 'one.txt');"
                  " return true;"),
        json(true));
    auto const first = wait_for_save_dialog(shell);
    ASSERT_NE(first, 0U) << "no dialog for the app's download";
    ASSERT_EQ(shell.run("main", "download('data:text/plain,second', 'two.txt'); return true;"), json(true));
    // A busy machine may show a dialog before it takes keys: then the key is pressed again.
    std::uint64_t second = 0;
    for (int attempt = 0; attempt < 5 && second == 0 && press_in_dialog(shell, first, "Escape"); ++attempt) {
        second = wait_for_save_dialog(shell, first, 3s);
    }
    ASSERT_NE(second, 0U) << "the waiting download got no dialog";
    EXPECT_EQ(save_with_return(shell, second, downloads / "two.txt"), "second");

    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(at_home.home.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(std::ranges::count_if(names, [](std::string const& name) { return name.starts_with("frame-"); }), 0);
    EXPECT_EQ(std::ranges::count(names, std::string("one.txt")), 0);
}

} // namespace
