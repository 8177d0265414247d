// The pure parts of the application: window labels, the shell configuration
// text and the loader's content security policy.

#include "core/src/build_config.hpp"
#include "desktop/platform/embedded_assets.hpp"
#include "desktop/src/lib/app_config.hpp"
#include "desktop/src/lib/shell_config.hpp"
#include "desktop/src/lib/window.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvix::navigation::Channel;
using orvix::navigation::ShellTarget;
using orvix::url::Url;

Url parse(std::string const& text) { return *Url::parse(text); }

TEST(WindowLabel, MainThenNumbered)
{
    EXPECT_EQ(orvix::desktop::window_label(0), "main");
    EXPECT_EQ(orvix::desktop::window_label(1), "main-1");
    EXPECT_EQ(orvix::desktop::window_label(10), "main-10");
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

TEST(ContentSecurityPolicy, OneHashSourceInScriptSrc)
{
    auto const production = parse(std::string(orvix::build::kProductionUrl)).origin().serialize();
    auto const staging = parse(std::string(orvix::build::kStagingUrl)).origin().serialize();
    auto const hashes = std::string(orvix::platform::embedded_script_hashes());
    ASSERT_TRUE(hashes.starts_with("'sha256-") && hashes.ends_with("='")) << hashes;
    EXPECT_EQ(hashes.find(' '), std::string::npos) << "exactly one script is embedded";
    EXPECT_EQ(orvix::desktop::served_content_security_policy(hashes),
        "default-src 'none'; script-src 'self' " + hashes + "; style-src 'self'; img-src 'self' data:; connect-src "
            + production + " " + staging
            + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'; object-src 'none'");
    EXPECT_NE(orvix::desktop::served_content_security_policy(hashes, "http://localhost:5173")
                  .find("connect-src " + production + " " + staging + " http://localhost:5173;"),
        std::string::npos);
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
