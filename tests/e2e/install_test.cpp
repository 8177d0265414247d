// The shell as a user's desktop meets it: installed under a prefix of the
// test's own, with its desktop entry claiming orvix links, and as the Debian
// package, unpacked and started.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/support/build_paths.hpp"
#include "tests/support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;
namespace fs = std::filesystem;

// The application ID names the desktop entry, the metainfo file and the icons below, so every path
// built from it follows the ID the build was configured with.
std::string const kId(ORVIX_APPLICATION_ID);

// Wraps a path in single quotes so that the shell takes it as one word, even when the temporary
// folder's path holds spaces.
std::string quoted(fs::path const& path) { return "'" + path.string() + "'"; }

// Asks the app for its request log every 100 ms until the exact request line is there or the
// timeout has passed. With 30 s that is at most about 300 checks, and it returns false if none of
// them matched.
bool requested_within(TestWebApp const& app, std::string const& line, std::chrono::seconds timeout)
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        auto const lines = app.request_lines();
        if (std::ranges::find(lines, line) != lines.end()) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

TEST(Installation, TheInstalledShellValidatesClaimsOrvixLinksAndTakesThemWhileRunning)
{
    orvix::testing::TemporaryFolder const root;
    auto const prefix = root.path() / "prefix";
    // Installs the build tree into a prefix inside the temporary folder, so nothing lands in the
    // system's own directories. Every later step reads from this prefix, so a failed install stops
    // the test.
    ASSERT_EQ(run_command("cmake --install " + quoted(orvix::test_support::from_executable(ORVIX_BINARY_DIR))
                  + " --prefix " + quoted(prefix) + " >/dev/null")
                  .status,
        0);
    auto const share = prefix / "share";
    for (auto const& file :
        { prefix / "bin/orvix", prefix / "bin" / ORVIX_WEB_EXTENSIONS_FROM_BINDIR / "liborvix_web_extension.so",
            share / "applications" / (kId + ".desktop"), share / "metainfo" / (kId + ".metainfo.xml"),
            share / "icons/hicolor/32x32/apps" / (kId + ".png"), share / "icons/hicolor/128x128/apps" / (kId + ".png"),
            share / "icons/hicolor/256x256/apps" / (kId + ".png"), share / "man/man1/orvix.1.gz" }) {
        // Streaming the path names the missing file in the failure. EXPECT lets the loop go on, so
        // every missing file is reported, not just the first.
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    auto const entry = share / "applications" / (kId + ".desktop");
    // Standard error is merged into the output so that the validator's complaints show in the
    // failure message.
    auto const validated = run_command("desktop-file-validate " + quoted(entry) + " 2>&1");
    EXPECT_EQ(validated.status, 0) << validated.output;
    auto const metainfo
        = run_command("appstreamcli validate --no-net " + quoted(share / "metainfo" / (kId + ".metainfo.xml")));
    EXPECT_EQ(metainfo.status, 0) << metainfo.output;

    // A desktop of the test's own, without a desktop environment, so that
    // the xdg tools take their generic way through the desktop entries.
    ASSERT_EQ(run_command("update-desktop-database " + quoted(share / "applications")).status, 0);
    // These variables point the xdg tools at the temporary home, config and data folders. They put
    // the installed prefix first in the data and binary search paths, so the tools find the
    // installed entry rather than a system one. The trailing space lets a command be appended.
    std::string const desktop
        = "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID"
          " HOME="
        + quoted(root.path()) + " XDG_CONFIG_HOME=" + quoted(root.path() / "config")
        + " XDG_DATA_HOME=" + quoted(root.path() / "data") + " XDG_DATA_DIRS=" + quoted(share) + ":/usr/share"
        + " PATH=" + quoted(prefix / "bin") + ":/usr/bin:/bin ";
    auto const handler = run_command(desktop + "xdg-mime query default x-scheme-handler/orvix");
    // xdg-mime prints the name of the desktop file followed by a newline, hence the expected
    // trailing "\n".
    EXPECT_EQ(handler.output, kId + ".desktop\n");

    TestWebApp app(port_of(kApp));
    app.start();
    ShellProcess shell({}, {}, (prefix / "bin/orvix").string());
    // The shell runs from the installed binary. The app's report shows that the shell loaded its
    // page, and the shell's standard error is shown if no report comes within 60 s.
    ASSERT_TRUE(app.wait_for_report(60s).has_value()) << shell.standard_error();
    // The window class that the desktop entry's StartupWMClass names (an X
    // window's class; Wayland shows no client another's windows).
    if (desktop_session() == DesktopSession::X11) {
        EXPECT_EQ(run_command("timeout 10 xdotool search --sync --class '^Orvix$' >/dev/null").status, 0);
    }

    // The real xdg-open, through the desktop entry, to the running shell.
    EXPECT_EQ(run_command(desktop + "xdg-open 'orvix://app/opened?from=xdg' 2>&1").status, 0);
    // The link's path and query reach the app as an HTTP request line. Seeing that exact line
    // shows that xdg-open handed the link to the running shell.
    EXPECT_TRUE(requested_within(app, "GET /app/opened?from=xdg HTTP/1.1", 30s)) << shell.standard_error();
}

TEST(Installation, TheDebianPackageHasItsFilesAndDependenciesAndStartsUnpacked)
{
    orvix::testing::TemporaryFolder const root;
    auto const packaged = run_command("cpack --config "
        + quoted(orvix::test_support::from_executable(ORVIX_BINARY_DIR) / "CPackConfig.cmake") + " -B "
        + quoted(root.path() / "out") + " 2>&1");
    ASSERT_EQ(packaged.status, 0) << packaged.output;
    // The file name is built from the build's version and amd64, and the assertion stops the test
    // if cpack wrote no file by that name.
    auto const package = root.path() / "out" / ("orvix_" + std::string(orvix::build::kVersion) + "_amd64.deb");
    ASSERT_TRUE(fs::exists(package));

    // Each dependency is matched as a substring of the Depends field, so version constraints or
    // alternatives written next to it do not change the result.
    auto const depends = run_command("dpkg-deb -f " + quoted(package) + " Depends").output;
    for (auto const* dependency : { "xdg-utils", "libwebkit2gtk-4.1-0", "libgtk-3-0", "libsqlite3-0" }) {
        EXPECT_NE(depends.find(dependency), std::string::npos) << depends;
    }
    auto const contents = run_command("dpkg-deb -c " + quoted(package)).output;
    for (auto const& file : { std::string("./usr/bin/orvix"), "./usr/share/applications/" + kId + ".desktop",
             "./usr/share/icons/hicolor/256x256/apps/" + kId + ".png", std::string("./usr/share/man/man1/orvix.1.gz"),
             std::string("./usr/share/doc/orvix/copyright") }) {
        EXPECT_NE(contents.find(file), std::string::npos) << file;
    }
    // Lintian's standard error is dropped, and the test fails only on error-level findings.
    auto const lint = run_command("lintian --fail-on error " + quoted(package) + " 2>/dev/null");
    EXPECT_EQ(lint.status, 0) << lint.output;

    auto const unpacked = root.path() / "root";
    // dpkg -x unpacks the files without installing the package, so the binary runs from the
    // unpacked tree.
    ASSERT_EQ(run_command("dpkg -x " + quoted(package) + " " + quoted(unpacked)).status, 0);
    TestWebApp app(port_of(kApp));
    app.start();
    ShellProcess shell({}, {}, (unpacked / "usr/bin/orvix").string());
    EXPECT_TRUE(app.wait_for_report(60s).has_value()) << shell.standard_error();
}

} // namespace
