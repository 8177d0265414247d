// The pure parts of the application: window labels, the shell configuration
// text and the loader's content security policy.

#include "core/src/build_config.hpp"
#include "desktop/src/lib/app_config.hpp"
#include "desktop/src/lib/shell_config.hpp"
#include "desktop/src/lib/window.hpp"
#include "desktop/src/platform/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvix::navigation::Channel;
using orvix::navigation::ShellTarget;
using orvix::url::Url;

Url parse(std::string const& text) { return *Url::parse(text); }

// Deep links go to the first window; every window has a label of its own
// (the access rules grant each, access_rules_test.cpp).
TEST(WindowLabel, TheFirstIsMainAndNoTwoWindowsShareOne)
{
    EXPECT_EQ(orvix::desktop::window_label(0), orvix::desktop::kMainWindow);
    std::set<std::string> labels;
    for (std::uint32_t number = 0; number < 1000; ++number) {
        EXPECT_TRUE(labels.insert(orvix::desktop::window_label(number)).second) << number;
    }
    EXPECT_TRUE(labels.insert(orvix::desktop::window_label(4294967295U)).second);
}

TEST(ShellConfig, CompactSortedAndEscaped)
{
    ShellTarget const target { parse("https://app.example/app"), Channel::Production };
    auto const version = std::string(orvix::build::kVersion);
    auto const os = std::string(orvix::build::kOsName);
    EXPECT_EQ(orvix::desktop::shell_config_text(target, target.url),
        R"({"bundledOrigins":["shell://localhost"],)"
        R"("channel":"production","mcpEvent":"mcp://bridge-request","origin":"https://app.example","os":")"
            + os + R"(","target":"https://app.example/app","version":")" + version + R"("})");

    // A deep-link window keeps the shell's origin; "</" never reaches the script.
    ShellTarget const dev { parse("http://localhost:5173/"), Channel::Dev };
    auto const text = orvix::desktop::shell_config_text(dev, parse("http://localhost:5173/a?q=</script>"));
    EXPECT_NE(text.find(R"("origin":"http://localhost:5173")"), std::string::npos);
    EXPECT_NE(text.find(R"("channel":"dev")"), std::string::npos);
    EXPECT_EQ(text.find("</"), std::string::npos);

    EXPECT_EQ(orvix::desktop::page_bridge_with_config("var cfg = __ORVIX_SHELL_CONFIG__;", "{}"), "var cfg = {};");
}

// A policy's directives by name, each with its sources.
std::map<std::string, std::vector<std::string>> directives_of(std::string const& policy)
{
    std::map<std::string, std::vector<std::string>> directives;
    std::istringstream parts(policy);
    for (std::string part; std::getline(parts, part, ';');) {
        std::istringstream words(part);
        std::string name;
        words >> name;
        auto& sources = directives[name];
        for (std::string source; words >> source;) {
            sources.push_back(source);
        }
    }
    return directives;
}

// The loader's policy lets its own files and its one embedded script run,
// lets it reach the app's origins and nothing else, and allows no plug-in,
// frame, form or base URL.
TEST(ContentSecurityPolicy, TheLoaderRunsOnlyItsOwnScriptsAndReachesOnlyTheApp)
{
    auto const production = parse(std::string(orvix::build::kProductionUrl)).origin().serialize();
    auto const staging = parse(std::string(orvix::build::kStagingUrl)).origin().serialize();
    auto const hashes = std::string(orvix::platform::embedded_script_hashes());
    ASSERT_TRUE(hashes.starts_with("'sha256-") && hashes.ends_with("='")) << hashes;
    EXPECT_EQ(hashes.find(' '), std::string::npos) << "exactly one script is embedded";

    using Sources = std::vector<std::string>;
    for (std::string const dev_origin : { "", "http://localhost:5173" }) {
        SCOPED_TRACE(dev_origin);
        auto directives = directives_of(orvix::desktop::served_content_security_policy(hashes, dev_origin));
        EXPECT_EQ(directives["default-src"], Sources { "'none'" });
        EXPECT_EQ(directives["script-src"], (Sources { "'self'", hashes }));
        EXPECT_EQ(directives["style-src"], Sources { "'self'" });
        auto expected_connect = Sources { production, staging };
        if (!dev_origin.empty()) {
            expected_connect.push_back(dev_origin);
        }
        EXPECT_EQ(directives["connect-src"], expected_connect);
        for (auto const* closed : { "object-src", "frame-ancestors", "base-uri", "form-action" }) {
            EXPECT_EQ(directives[closed], Sources { "'none'" }) << closed;
        }
    }
}

TEST(EmbeddedAssets, LoaderFilesWithTheBuildsUrls)
{
    auto const assets = orvix::platform::embedded_assets();
    ASSERT_EQ(assets.size(), 3U);
    EXPECT_EQ(assets[0].path, "/index.html");
    EXPECT_EQ(assets[1].path, "/offline.js");
    EXPECT_EQ(assets[2].path, "/offline.css");
    EXPECT_EQ(assets[0].mime_type, "text/html; charset=utf-8");
    EXPECT_EQ(orvix::platform::default_window_icon_rgba().size(), 4096U);
    EXPECT_NE(orvix::platform::page_bridge_script().find("__ORVIX_SHELL_CONFIG__"), std::string::npos);
}

} // namespace
