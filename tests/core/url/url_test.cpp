// What the conformance data does not show: origins as values, the setters
// that deep links use, and the parser's error texts.

#include "core/src/url/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using orvix::url::Url;

// Parses with no base and records a failure naming the text when parsing fails; each caller in
// this file passes an absolute URL expected to parse.
Url parse(std::string const& text)
{
    auto url = Url::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    return *url;
}

TEST(Origin, TupleOriginsCompareByValueAndOpaqueOnesNeverMatch)
{
    // Scheme and host are compared after normalising: an upper-case scheme, a mixed-case host and
    // the default port 443 give the same tuple, and path and query never enter the origin.
    EXPECT_EQ(parse("https://app.example/a").origin(), parse("HTTPS://APP.example:443/b?c").origin());
    // A non-default port or another scheme makes a different tuple.
    EXPECT_NE(parse("https://app.example/").origin(), parse("https://app.example:8443/").origin());
    EXPECT_NE(parse("https://app.example/").origin(), parse("http://app.example/").origin());

    auto const data = parse("data:text/plain,x");
    // Each call to origin() on a data URL yields a fresh opaque origin, so two calls never compare
    // equal even for one URL.
    EXPECT_NE(data.origin(), data.origin()) << "two opaque origins of one URL";
    auto const opaque = data.origin();
    auto const copy = opaque; // NOLINT(performance-unnecessary-copy-initialization): the copy is under test.
    EXPECT_EQ(opaque, copy) << "an opaque origin equals its own copy";
    // Whatever its identity, an opaque origin serializes as "null".
    EXPECT_EQ(opaque.serialize(), "null");
}

TEST(Origin, BlobTakesTheOriginOfTheWrappedHttpUrlOnly)
{
    struct Case {
        char const* url;
        char const* origin;
    };
    // Only a blob URL wrapping an http or https URL takes the inner origin, with the default port
    // dropped (443) and a non-default one kept (8080); another inner scheme, or an inner text that
    // does not parse, gives an opaque origin.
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
    // The path goes through the parser's rules: the empty segment in "a//b" stays, ".." removes
    // "b", and the space becomes %20, giving "/app/a//c%20d".
    url.set_pathname("/app/a//b/../c d");
    // For this special URL the query's quotes and space are percent-encoded; nullopt on the
    // fragment drops it together with its "#".
    url.set_query("x='1 2'");
    url.set_fragment(std::nullopt);
    EXPECT_EQ(url.href(), "https://app.example/app/a//c%20d?x=%271%202%27");

    url.set_query(std::nullopt);
    // Absence and emptiness differ: nullopt removes the query and its "?", while an empty fragment
    // keeps a bare "#".
    url.set_fragment("");
    EXPECT_EQ(url.href(), "https://app.example/app/a//c%20d#");

    url.set_pathname("");
    EXPECT_EQ(url.pathname(), "/") << "a special URL always keeps a path";

    // "sc" is not a special scheme, so "text  " is an opaque path, and its last space before the
    // "#" is encoded as %20.
    auto opaque = parse("sc:text  #frag");
    EXPECT_EQ(opaque.pathname(), "text %20") << "a space before the fragment is kept, encoded";
    opaque.set_pathname("/other");
    opaque.set_fragment(std::nullopt);
    // The pathname setter leaves the opaque path as it was; only the fragment removal takes
    // effect, and the encoded final space stays.
    EXPECT_EQ(opaque.href(), "sc:text %20") << "an opaque path cannot be set";
}

TEST(UrlParse, FollowsTheCurrentStandardOnRealisticInputs)
{
    struct Case {
        char const* input;
        char const* href; // nullptr: the input does not parse
    };
    for (auto const& test : std::initializer_list<Case> {
             // A space ending an opaque path before a query or a fragment.
             { "about:blank ?a", "about:blank%20?a" },
             { "data:text/plain,a b #x", "data:text/plain,a b%20#x" },
             { "orvix:x ?q", "orvix:x%20?q" },
             // Mapping removes the ignored soft hyphen before the "xn--" label is checked.
             { "https://xn--zca\u00AD.com/", "https://xn--zca.com/" },
             // An ASCII domain is only lower-cased, whatever its "xn--" labels hold.
             { "http://XN--A.example/", "http://xn--a.example/" },
             // The Bidi rule holds for every label once one label is right-to-left.
             { "https://a.\u064A/", "https://a.xn--mhb/" },
             { "https://1.\u064A/", nullptr },
             { "https://\u064A.1/", nullptr },
             // Mapping data newer than the system's ICU.
             { "https://\u1E9E.com/", "https://xn--zca.com/" },
             { "https://look\u180Eout.net/", "https://lookout.net/" },
             { "https://\u10A0.ge/", "https://xn--rkj.ge/" },
         }) {
        SCOPED_TRACE(test.input);
        auto const url = Url::parse(test.input);
        if (test.href == nullptr) {
            // The streamed message is built only when the expectation fails, that is when url
            // holds a value, so url->href() is reached only then.
            EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
        } else {
            // ASSERT ends the test on a failed parse before url-> is used on an empty result.
            ASSERT_TRUE(url.has_value()) << url.error();
            EXPECT_EQ(url->href(), test.href);
        }
    }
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
             { "http://xn--a.\u00DF/", "invalid international domain name" },
         }) {
        SCOPED_TRACE(test.input);
        auto const url = Url::parse(test.input);
        ASSERT_FALSE(url.has_value());
        // Reasons are fixed texts compared exactly; an empty input and a path-only input both fail
        // for lacking a base.
        EXPECT_EQ(url.error(), test.error);
    }
}

} // namespace
