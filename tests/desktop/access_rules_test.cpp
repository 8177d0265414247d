// The access capability: who may call what.

#include "core/src/build_config.hpp"
#include "desktop/src/lib/access_rules.hpp"
#include "desktop/src/lib/window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvix::desktop::CallingPage;
using orvix::desktop::check_access;
using orvix::url::Url;

// The parse result is dereferenced at once, so each caller passes a URL that parses; the case
// without a URL builds CallingPage {} directly.
CallingPage remote(std::string const& url)
{
    return CallingPage { orvix::platform::CallingDocument::Kind::Remote, *Url::parse(url) };
}
// The embedded asset page carries no URL, so access for it rests on its kind alone.
CallingPage embedded_asset_page()
{
    return CallingPage { orvix::platform::CallingDocument::Kind::EmbeddedAsset, std::nullopt };
}

// "*" matches any run, including an empty one ("main-"). Matching is case-sensitive and the
// pattern must cover the whole name, so "a*b*c" fails on a text that does not end in c.
TEST(GlobMatches, StarMatchesAnyRun)
{
    using orvix::desktop::glob_matches;
    EXPECT_TRUE(glob_matches("main", "main"));
    EXPECT_FALSE(glob_matches("main", "main-1"));
    EXPECT_TRUE(glob_matches("main-*", "main-1"));
    EXPECT_TRUE(glob_matches("main-*", "main-27"));
    EXPECT_TRUE(glob_matches("main-*", "main-"));
    EXPECT_TRUE(glob_matches("main-*", "main-x"));
    EXPECT_FALSE(glob_matches("main-*", "Main-1"));
    EXPECT_FALSE(glob_matches("main-*", "other"));
    EXPECT_TRUE(glob_matches("a*b*c", "aXbYbZc"));
    EXPECT_FALSE(glob_matches("a*b*c", "aXbYbZ"));
}

TEST(AccessRules, WhoMayCallWhat)
{
    // The expected origins are taken from the build's configured URLs, so the table holds for
    // whichever production and staging addresses the build uses.
    auto const production = Url::parse(orvix::build::kProductionUrl)->origin().serialize();
    auto const staging = Url::parse(orvix::build::kStagingUrl)->origin().serialize();
    auto const production_url = *Url::parse(orvix::build::kProductionUrl);
    auto const& production_scheme = production_url.scheme();
    auto const production_host = production_url.hostname();

    struct Case {
        std::string label;
        std::string operation;
        std::string window;
        CallingPage page;
        bool allowed;
    };
    // Grants need the exact origin: a non-default port, the other of http and https, a host that
    // only starts with the production host, a blob URL and a local development origin are all
    // refused. So are a framework operation, a differently cased or unknown operation, a window
    // outside the patterns, and a remote page with no URL.
    std::vector<Case> const cases {
        { "production page in main-3", "backup_list", "main-3", remote(production + "/app/notes?x#y"), true },
        { "production page in main", "mcp_bridge_start", "main", remote(production + "/"), true },
        { "staging page", "desktop_info", "main", remote(staging + "/anything"), true },
        { "event listen on production", "event_listen", "main-1", remote(production + "/app"), true },
        { "event unlisten on staging", "event_unlisten", "main", remote(staging + "/app"), true },
        { "loader page", "desktop_info", "main", embedded_asset_page(), true },
        { "framework window operation", "window_set_title", "main", remote(production + "/app"), false },
        { "case differs", "Desktop_Info", "main", remote(production + "/app"), false },
        { "unknown command", "no_such_command", "main", embedded_asset_page(), false },
        { "explicit non-default port", "backup_list", "main", remote(production + ":8443/app"), false },
        { "another scheme at the production host", "backup_list", "main",
            remote((production_scheme == "https" ? "http://" : "https://") + production_host + "/app"), false },
        { "a host that begins with the production host", "backup_list", "main",
            remote(production_scheme + "://" + production_host + ".evil.example/app"), false },
        { "local development origin", "backup_list", "main", remote("http://localhost:5173/"), false },
        { "blob page", "backup_list", "main", remote("blob:" + production + "/0c5d"), false },
        { "window outside the patterns", "backup_list", "settings", remote(production + "/app"), false },
        { "window label main-", "backup_list", "main-", remote(production + "/app"), true },
        { "remote page without a URL", "backup_list", "main", CallingPage {}, false },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.label);
        auto const result = check_access(test.operation, test.window, test.page);
        EXPECT_EQ(result.has_value(), test.allowed);
        // Every refusal carries the same message, naming the operation whatever the reason.
        if (!result) {
            EXPECT_EQ(result.error(), "Command " + test.operation + " not allowed by ACL");
        }
    }
}

// Every window the shell opens may call, whatever its number.
TEST(AccessRules, EveryShellWindowsLabelIsGranted)
{
    auto const app = remote(Url::parse(orvix::build::kProductionUrl)->origin().serialize() + "/app");
    // The numbers reach both ends of the uint32 range, so every label window_label makes must fall
    // inside the granted patterns.
    for (std::uint32_t const number : { 0U, 1U, 2U, 10U, 4294967295U }) {
        auto const label = orvix::desktop::window_label(number);
        EXPECT_TRUE(check_access("desktop_info", label, app).has_value()) << label;
    }
}

} // namespace
