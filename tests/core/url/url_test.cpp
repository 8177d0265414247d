// What the conformance data does not show: origins as values, the setters
// that deep links use, and the parser's error texts.

#include "core/src/url/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using orvix::url::Url;

Url parse(std::string const& text)
{
    auto url = Url::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    return *url;
}

TEST(Origin, TupleOriginsCompareByValueAndOpaqueOnesNeverMatch)
{
    EXPECT_EQ(parse("https://app.example/a").origin(), parse("HTTPS://APP.example:443/b?c").origin());
    EXPECT_NE(parse("https://app.example/").origin(), parse("https://app.example:8443/").origin());
    EXPECT_NE(parse("https://app.example/").origin(), parse("http://app.example/").origin());

    auto const data = parse("data:text/plain,x");
    EXPECT_NE(data.origin(), data.origin()) << "two opaque origins of one URL";
    auto const opaque = data.origin();
    auto const copy = opaque; // NOLINT(performance-unnecessary-copy-initialization): the copy is under test.
    EXPECT_EQ(opaque, copy) << "an opaque origin equals its own copy";
    EXPECT_EQ(opaque.serialize(), "null");
}

TEST(Origin, BlobTakesTheOriginOfTheWrappedHttpUrlOnly)
{
    struct Case {
        char const* url;
        char const* origin;
    };
    for (auto const& test : std::initializer_list<Case> {
             { "blob:https://app.example:443/uuid", "https://app.example" },
             { "blob:http://[::1]:8080/uuid", "http://[::1]:8080" },
             { "blob:ftp://host/path", "null" },
             { "blob:file:///x", "null" },
             { "blob:not a url", "null" },
         }) {
        SCOPED_TRACE(test.url);
        EXPECT_EQ(parse(test.url).origin().serialize(), test.origin);
    }
}

TEST(UrlSetters, PathQueryAndFragmentFollowTheParserRules)
{
    auto url = parse("https://app.example/app?old=1#top");
    url.set_pathname("/app/a//b/../c d");
    url.set_query("x='1 2'");
    url.set_fragment(std::nullopt);
    EXPECT_EQ(url.href(), "https://app.example/app/a//c%20d?x=%271%202%27");

    url.set_query(std::nullopt);
    url.set_fragment("");
    EXPECT_EQ(url.href(), "https://app.example/app/a//c%20d#");

    url.set_pathname("");
    EXPECT_EQ(url.pathname(), "/") << "a special URL always keeps a path";

    auto opaque = parse("sc:text  #frag");
    EXPECT_EQ(opaque.pathname(), "text");
    opaque.set_pathname("/other");
    EXPECT_EQ(opaque.pathname(), "text") << "an opaque path cannot be set";
}

TEST(UrlParse, FailuresCarryAReason)
{
    struct Case {
        char const* input;
        char const* error;
    };
    for (auto const& test : std::initializer_list<Case> {
             { "", "relative URL without a base" },
             { "/relative", "relative URL without a base" },
             { "http://", "missing host" },
             { "http://host:65536/", "port out of range" },
             { "http://host:8a/", "invalid port" },
             { "http://[::1/", "invalid IPv6 address" },
             { "http://1.2.3.256/", "invalid IPv4 address" },
             { "http://a<b/", "invalid domain character" },
             { "sc://a b/", "invalid host character" },
             { "http://xn--a/", "invalid international domain name" },
         }) {
        SCOPED_TRACE(test.input);
        auto const url = Url::parse(test.input);
        ASSERT_FALSE(url.has_value());
        EXPECT_EQ(url.error(), test.error);
    }
}

} // namespace
