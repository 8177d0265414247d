/*
 * Tests how ShellTarget picks the page the shell loads and polices navigation. resolve chooses a
 * URL and Channel from the command line, a channel setting, a dev URL setting and the build kind.
 * is_bundled and display_origin describe URLs, and decide sorts a navigation into Allow,
 * OpenExternal or Block against the target. deep_link maps an app link onto the target's path.
 * Helpers parse test URLs and build targets directly; parse_app_url's https-or-loopback rule is
 * checked last.
 */
#include "core/src/navigation/app_url.hpp"
#include "core/src/navigation/embedded_asset_origin.hpp"
#include "core/src/navigation/shell_target.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using orvix::build::BuildKind;
using orvix::navigation::Channel;
using orvix::navigation::NavigationDecision;
using orvix::navigation::ShellTarget;
using orvix::url::Url;

// Copies of the built-in production and staging URLs, used both as expected hrefs and as targets.
std::string const kProduction(orvix::build::kProductionUrl);
std::string const kStaging(orvix::build::kStagingUrl);

// Records a test failure, with the parse error, when the text is not a URL.
Url parse(std::string const& text)
{
    auto url = Url::parse(text);
    EXPECT_TRUE(url.has_value()) << text << ": " << url.error();
    return *url;
}

// Builds a ShellTarget straight from a URL and a channel, without going through resolve.
ShellTarget target(std::string const& url, Channel channel) { return ShellTarget { parse(url), channel }; }

// The origin of a built-in URL with another path, for building test URLs.
std::string origin_of(std::string const& url) { return parse(url).origin().serialize(); }

TEST(ShellTargetResolve, ChoosesTheTargetOrGivesTheFirstError)
{
    // args is the whole command line, program path first. channel and url are the setting inputs,
    // where nullopt means unset.
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> channel;
        std::optional<std::string> url;
        BuildKind build;
        std::string expected; // the href, or the error text
        std::optional<Channel> expected_channel; // nullopt when an error is expected
    };
    auto const release = BuildKind::Release;
    auto const debug = BuildKind::Debug;
    std::vector<Case> const cases {
        { { "orvix" }, {}, {}, release, kProduction, Channel::Production },
        { {}, {}, {}, release, kProduction, Channel::Production },
        { { "orvix" }, "staging", {}, release, kStaging, Channel::Staging },
        { { "orvix" }, "STAGING", {}, release, kProduction, Channel::Production },
        { { "orvix" }, " staging", {}, release, kProduction, Channel::Production },
        { { "orvix" }, "production", {}, release, kProduction, Channel::Production },
        { { "orvix", "x", "--staging" }, "production", {}, release, kStaging, Channel::Staging },
        { { "--staging" }, {}, {}, release, kProduction, Channel::Production },
        { { "orvix", "--staging=true", "--dev-url:", "-staging", "--Staging" }, {}, {}, release, kProduction,
            Channel::Production },
        { { "orvix" }, {}, "http://localhost:3000", release, "a dev URL is only accepted by debug builds", {} },
        { { "orvix", "--staging" }, {}, "http://localhost:3000", release, "a dev URL is only accepted by debug builds",
            {} },
        { { "orvix", "--dev-url=not parsed" }, {}, {}, release, "a dev URL is only accepted by debug builds", {} },
        { { "orvix" }, {}, "", release, kProduction, Channel::Production },
        { { "orvix", "--dev-url" }, {}, {}, release, "--dev-url needs a value", {} },
        { { "orvix", "--dev-url" }, {}, {}, debug, "--dev-url needs a value", {} },
        { { "orvix", "--dev-url", "--staging" }, {}, {}, debug, "invalid dev URL: relative URL without a base", {} },
        { { "orvix", "--dev-url=" }, {}, {}, debug, "invalid dev URL: relative URL without a base", {} },
        { { "orvix", "--dev-url", "" }, {}, {}, debug, "invalid dev URL: relative URL without a base", {} },
        { { "orvix", "--dev-url=http://127.0.0.1:2/x" }, {}, "http://localhost:1", debug, "http://127.0.0.1:2/x",
            Channel::Dev },
        { { "orvix", "--dev-url", "http://localhost:1/", "--dev-url=http://localhost:2/" }, {}, {}, debug,
            "http://localhost:2/", Channel::Dev },
        { { "orvix", "--staging" }, "staging", "http://localhost:5173/app?q#f", debug, "http://localhost:5173/app?q#f",
            Channel::Dev },
        { { "orvix" }, {}, "HTTP://LOCALHOST:3000", debug, "http://localhost:3000/", Channel::Dev },
        { { "orvix" }, {}, "https://127.1/", debug, "https://127.0.0.1/", Channel::Dev },
        { { "orvix", "--dev-url=http://[::1]:8080/" }, {}, {}, debug, "http://[::1]:8080/", Channel::Dev },
        { { "orvix", "--dev-url=ftp://localhost/" }, {}, {}, debug, "the dev URL must be http(s) on localhost", {} },
        { { "orvix", "--dev-url=http://app.localhost/" }, {}, {}, debug, "the dev URL must be http(s) on localhost",
            {} },
        { { "orvix", "--dev-url=http://192.168.1.2/" }, {}, {}, debug, "the dev URL must be http(s) on localhost", {} },
        { { "orvix", "--dev-url=http://[::2]/" }, {}, {}, debug, "the dev URL must be http(s) on localhost", {} },
    };
    for (auto const& test : cases) {
        // Each argument is bracketed so that empty or space-padded arguments show in the trace.
        std::string trace = "args:";
        for (auto const& arg : test.args) {
            trace += " [" + arg + "]";
        }
        trace += " channel: " + test.channel.value_or("(unset)") + " url: " + test.url.value_or("(unset)")
            + (test.build == debug ? " debug" : " release");
        SCOPED_TRACE(trace);

        auto const result = ShellTarget::resolve(test.args, test.channel, test.url, test.build);
        // A row without an expected channel expects an error. If resolve wrongly succeeds, the
        // assertion prints the href it produced.
        if (!test.expected_channel) {
            ASSERT_FALSE(result.has_value()) << result->url.href();
            EXPECT_EQ(result.error(), test.expected);
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->url.href(), test.expected);
        EXPECT_EQ(result->channel, *test.expected_channel);
    }
}

// With the real kBuildKind, resolve must accept a dev URL exactly when NDEBUG is not defined,
// which ties that constant to the build's debug setting.
TEST(ShellTargetResolve, DevUrlsAreAcceptedExactlyInDebugBuilds)
{
    std::vector<std::string> const args { "orvix", "--dev-url=http://localhost:5173/" };
    auto const result = ShellTarget::resolve(args, std::nullopt, std::nullopt, orvix::build::kBuildKind);
#ifdef NDEBUG
    EXPECT_FALSE(result.has_value());
#else
    EXPECT_TRUE(result.has_value());
#endif
}

// Each channel has a lower-case name, and debug_name gives a capitalised one.
TEST(Channel, Names)
{
    EXPECT_EQ(lower_case_name(Channel::Production), "production");
    EXPECT_EQ(lower_case_name(Channel::Staging), "staging");
    EXPECT_EQ(lower_case_name(Channel::Dev), "dev");
    EXPECT_EQ(debug_name(Channel::Staging), "Staging");
}

TEST(ShellTarget, IsBundledAndDisplayOrigin)
{
    struct Case {
        char const* url;
        bool bundled;
    };
    for (auto const& test : std::initializer_list<Case> {
             { "about:blank", true },
             { "about:blank#x", false },
             { "about:blank?x", false },
             { "about:srcdoc", false },
             { "shell://localhost/index.html", true },
             { "shell://localhost/any/path?q#f", true },
             { "shell://localhost:99/", true },
             { "shell://other/index.html", false },
             // This platform does not serve the "localhost" sub-domain: a
             // foreign server there must never count as the embedded pages.
             { "http://shell.localhost/index.html", false },
             { "https://shell.localhost:8443/x", false },
             { "https://localhost/", false },
             { "https://x.shell.localhost/", false },
             { "ftp://shell.localhost/", false },
         }) {
        SCOPED_TRACE(test.url);
        EXPECT_EQ(ShellTarget::is_bundled(parse(test.url)), test.bundled);
    }
    for (auto const origin : orvix::navigation::kBundledOrigins) {
        EXPECT_TRUE(ShellTarget::is_bundled(parse(std::string(origin) + "/index.html"))) << origin;
    }
    EXPECT_TRUE(ShellTarget::is_bundled(parse(std::string(orvix::navigation::kLoaderUrl))));

    // display_origin drops the scheme's default port (443 for https, 80 for http) and keeps the
    // others, with IPv6 hosts in brackets.
    EXPECT_EQ(target("https://app.example/app", Channel::Production).display_origin(), "https://app.example");
    EXPECT_EQ(target("https://app.example:443/app", Channel::Production).display_origin(), "https://app.example");
    EXPECT_EQ(target("http://localhost:5173/app", Channel::Dev).display_origin(), "http://localhost:5173");
    EXPECT_EQ(target("http://[::1]:80/", Channel::Dev).display_origin(), "http://[::1]");
}

// decide gives Allow for the target's own origin (scheme, host and port after default-port
// normalisation), about:blank, blobs of that origin and the shell origin. It gives OpenExternal
// for other http(s) origins and mailto. It blocks the rest, including about:srcdoc, data,
// javascript, tel, file, ftp on the app host and blobs of other origins. IPv6 hosts compare after
// normalisation, so "[0:0::1]:8080" matches "[::1]:8080", but a different port does not.
TEST(ShellTargetDecide, RulesInOrder)
{
    auto const production = target(kProduction, Channel::Production);
    auto const staging = target(kStaging, Channel::Staging);
    auto const dev = target("http://localhost:5173/", Channel::Dev);
    auto const ipv6_dev = target("http://[::1]:8080/", Channel::Dev);
    auto const app = origin_of(kProduction);
    // The production host, used to build URLs that differ from the app's only by scheme or port.
    auto const app_host = production.url.hostname();

    struct Case {
        ShellTarget const* target;
        std::string url;
        NavigationDecision expected;
    };
    std::vector<Case> const cases {
        { &production, app + "/", NavigationDecision::Allow },
        { &production, app + "/other/path?x=1#frag", NavigationDecision::Allow },
        { &production, "https://" + app_host + ":443/x", NavigationDecision::Allow },
        { &production, "https://" + app_host + ":444/x", NavigationDecision::OpenExternal },
        { &production, "http://" + app_host + "/app", NavigationDecision::OpenExternal },
        { &production, origin_of(kStaging) + "/app", NavigationDecision::OpenExternal },
        { &staging, app + "/app", NavigationDecision::OpenExternal },
        { &staging, origin_of(kStaging) + "/elsewhere", NavigationDecision::Allow },
        { &production, "https://example.org/", NavigationDecision::OpenExternal },
        { &production, "mailto:someone@example.org", NavigationDecision::OpenExternal },
        { &production, "about:blank", NavigationDecision::Allow },
        { &production, "about:srcdoc", NavigationDecision::Block },
        { &production, "data:text/html,<p>x</p>", NavigationDecision::Block },
        { &production, "javascript:alert(1)", NavigationDecision::Block },
        { &production, "tel:+15555550100", NavigationDecision::Block },
        { &production, "file:///etc/passwd", NavigationDecision::Block },
        { &production, "ftp://" + app_host + "/", NavigationDecision::Block },
        { &production, "blob:" + app + "/0c5d1a2e", NavigationDecision::Allow },
        { &production, "blob:https://example.org/0c5d1a2e", NavigationDecision::Block },
        { &production, "shell://localhost/index.html", NavigationDecision::Allow },
        { &production, "https://shell.localhost/index.html", NavigationDecision::OpenExternal },
        { &production, "http://shell.localhost:8080/index.html", NavigationDecision::OpenExternal },
        { &dev, "http://localhost:5173/app", NavigationDecision::Allow },
        { &dev, "http://localhost:3000/", NavigationDecision::OpenExternal },
        { &dev, "http://127.0.0.1:5173/", NavigationDecision::OpenExternal },
        { &ipv6_dev, "http://[0:0::1]:8080/x", NavigationDecision::Allow },
        { &ipv6_dev, "http://[::1]/x", NavigationDecision::OpenExternal },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE("target: " + test.target->url.href() + "  url: " + test.url);
        EXPECT_EQ(test.target->decide(parse(test.url)), test.expected);
    }
}

// Only the orvix scheme (any case) with the exact host "app" maps. User, password and port are
// dropped. The path is joined after the target's path, with leading empty segments dropped and dot
// segments resolved, even as "%2e%2e". The query is kept, even when empty, and the fragment
// dropped. The target's own query and fragment are discarded. For example, "/app" with
// "/notes/42?tab=files#top" gives "/app/notes/42?tab=files". Paths holding non-ASCII text, spaces
// or backslashes, raw or percent-encoded, are refused.
TEST(ShellTargetDeepLink, MapsOntoTheTargetPathOrRefuses)
{
    auto const production = target("https://app.example/app", Channel::Production);
    auto const with_query = target("https://app.example/app/?from=target#f", Channel::Production);
    auto const dev = target("http://localhost:5173/", Channel::Dev);

    struct Case {
        ShellTarget const* target;
        char const* link;
        std::optional<std::string> expected;
    };
    std::vector<Case> const cases {
        { &production, "orvix://app", "https://app.example/app" },
        { &production, "orvix://app/", "https://app.example/app" },
        { &production, "orvix://app///", "https://app.example/app" },
        { &production, "orvix://app/notes/42?tab=files#top", "https://app.example/app/notes/42?tab=files" },
        { &production, "orvix://app//a", "https://app.example/app/a" },
        { &production, "orvix://app/a//b", "https://app.example/app/a//b" },
        { &production, "orvix://app/a/../b", "https://app.example/app/b" },
        { &production, "orvix://app/x?q=%20a%2Fb&r", "https://app.example/app/x?q=%20a%2Fb&r" },
        { &production, "orvix://app/x?", "https://app.example/app/x?" },
        { &production, "ORVIX://app/x", "https://app.example/app/x" },
        { &production, "orvix://user:pw@app:9/x", "https://app.example/app/x" },
        { &production, "orvix://app/caf%C3%A9", std::nullopt },
        { &production, "orvix://app/café", std::nullopt },
        { &production, "orvix://app/my%20notes", std::nullopt },
        { &production, "orvix://app/my notes", std::nullopt },
        { &production, "orvix://app/a%5Cb", std::nullopt },
        { &production, "orvix://app/a\\b", std::nullopt },
        { &production, "orvix://app/a/%2e%2e/b", "https://app.example/app/b" },
        { &production, "orvix://other/x", std::nullopt },
        { &production, "orvix:app/x", std::nullopt },
        { &production, "orvix:/x", std::nullopt },
        { &production, "orvix://APP/x", std::nullopt },
        { &production, "https://app/x", std::nullopt },
        { &with_query, "orvix://app/x", "https://app.example/app/x" },
        { &dev, "orvix://app/x", "http://localhost:5173/x" },
        { &dev, "orvix://app", "http://localhost:5173/" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(std::string("target: ") + test.target->url.href() + "  link: " + test.link);
        // A link that fails to parse stops the row, so each row tests deep_link rather than
        // parsing.
        auto const link = Url::parse(test.link);
        ASSERT_TRUE(link.has_value()) << link.error();
        auto const result = test.target->deep_link(*link);
        // The result is reduced to its href, so a refused link compares equal to an expected
        // nullopt.
        EXPECT_EQ(result ? std::optional(result->href()) : std::nullopt, test.expected);
    }
}

} // namespace

namespace {

TEST(AppUrl, HttpsAnywherePlainHttpOnlyOnLoopback)
{
    struct Case {
        char const* url;
        bool accepted;
    };
    for (auto const& test : std::initializer_list<Case> {
             { "https://app.orvix.example/app", true },
             { "https://app.orvix.example:8443/", true },
             { "http://127.0.0.1:47801/app", true },
             { "http://127.1.2.3/", true },
             { "http://localhost:5173/", true },
             { "http://LOCALHOST/", true },
             { "http://[::1]:8080/", true },
             { "http://app.orvix.example/app", false },
             { "http://128.0.0.1/", false },
             { "http://localhost.example/", false },
             { "http://[::2]/", false },
             { "ftp://127.0.0.1/", false },
             { "shell://localhost/index.html", false },
             { "not a url", false },
         }) {
        SCOPED_TRACE(test.url);
        auto const parsed = orvix::navigation::parse_app_url(test.url);
        EXPECT_EQ(parsed.has_value(), test.accepted) << (parsed ? parsed->href() : parsed.error());
    }
    // The error names the refused URL and states the rule it broke.
    EXPECT_EQ(orvix::navigation::parse_app_url("http://app.orvix.example/app").error(),
        "the app URL http://app.orvix.example/app must be https (plain http only on this machine's loopback)");
}

} // namespace
