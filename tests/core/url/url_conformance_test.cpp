// Runs the URL parser against the web-platform-tests data for the URL
// Standard, read from the files as they stand: every parsing case of
// urltestdata.json, every host of toascii.json, the cases of
// setters_tests.json for the setters that Url has, and Unicode's IDNA test
// (IdnaTestV2.json and the cases removed from it) through the host parser.

#include "core/src/url/url.hpp"
#include "tests/support/build_paths.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

using orvix::url::Url;

std::string testdata_path(std::string const& name)
{
    if (char const* dir = std::getenv("ORVIX_URL_TESTDATA_DIR"); dir != nullptr && *dir != '\0') {
        return std::string(dir) + '/' + name;
    }
    return (orvix::test_support::from_executable(ORVIX_URL_TESTDATA_DIR) / name).string();
}

// JSON text as a JavaScript test reads it: the data holds escapes of lone
// surrogates, which JavaScript keeps in its strings and the URL API turns into
// U+FFFD. A strict JSON parser refuses them, so they become U+FFFD here.
std::string replace_lone_surrogate_escapes(std::string text)
{
    auto const surrogate_at = [&](std::size_t at, unsigned low, unsigned high) {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
            return false;
        }
        auto const value = std::stoul(text.substr(at + 2, 4), nullptr, 16);
        return value >= low && value <= high;
    };
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') {
            continue;
        }
        if (text[i + 1] != 'u') {
            ++i; // any other escape, such as an escaped backslash
            continue;
        }
        if (surrogate_at(i, 0xD800, 0xDBFF) && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
            i += 11; // a pair
        } else if (surrogate_at(i, 0xD800, 0xDFFF)) {
            text.replace(i + 2, 4, "fffd");
            i += 5;
        } else {
            i += 5;
        }
    }
    return text;
}

nlohmann::json load(std::string const& name)
{
    std::ifstream file(testdata_path(name));
    if (!file) {
        ADD_FAILURE() << "cannot open " << testdata_path(name);
        return nlohmann::json::array();
    }
    std::string const text { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    return nlohmann::json::parse(replace_lone_surrogate_escapes(text));
}

// Compares every URL API attribute that the case gives; returns the mismatches.
std::string mismatches(Url const& url, nlohmann::json const& expected)
{
    std::string report;
    auto const check = [&](char const* key, std::string const& actual) {
        if (expected.contains(key) && expected[key].get<std::string>() != actual) {
            report += std::string(key) + ": expected \"" + expected[key].get<std::string>() + "\", got \"" + actual
                + "\"\n";
        }
    };
    check("href", url.href());
    check("protocol", url.protocol());
    check("username", url.username());
    check("password", url.password());
    check("host", url.host_and_port());
    check("hostname", url.hostname());
    check("port", url.port_text());
    check("pathname", url.pathname());
    check("search", url.search());
    check("hash", url.hash());
    check("origin", url.origin().serialize());
    return report;
}

TEST(UrlConformance, UrlTestData)
{
    auto const cases = load("urltestdata.json");
    int total = 0;
    int passed = 0;
    for (auto const& test : cases) {
        if (!test.is_object()) {
            continue; // a section comment
        }
        ++total;
        auto const input = test["input"].get<std::string>();
        SCOPED_TRACE(
            "input: " + input + (test["base"].is_string() ? "  base: " + test["base"].get<std::string>() : ""));

        std::optional<Url> base;
        if (test["base"].is_string()) {
            auto parsed_base = Url::parse(test["base"].get<std::string>());
            if (parsed_base) {
                base = std::move(*parsed_base);
            } else if (test.value("failure", false)) {
                // An unparsable base makes the whole case a failure, as expected.
                ++passed;
                continue;
            } else {
                ADD_FAILURE() << "base does not parse: " << parsed_base.error();
                continue;
            }
        }

        auto const url = Url::parse(input, base ? &*base : nullptr);
        if (test.value("failure", false)) {
            EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
            passed += url.has_value() ? 0 : 1;
            continue;
        }
        if (!url) {
            ADD_FAILURE() << "failed to parse: " << url.error();
            continue;
        }
        auto const report = mismatches(*url, test);
        EXPECT_EQ(report, "");
        passed += report.empty() ? 1 : 0;
    }
    std::cout << "urltestdata.json: " << passed << " passed of " << total << '\n';
    EXPECT_EQ(total, 891);
}

TEST(UrlConformance, ToAscii)
{
    auto const cases = load("toascii.json");
    int total = 0;
    int passed = 0;
    for (auto const& test : cases) {
        if (!test.is_object()) {
            continue;
        }
        ++total;
        auto const input = test["input"].get<std::string>();
        SCOPED_TRACE("host: " + input);
        // The host is tested the way the URL API sees it: inside a special URL.
        auto const url = Url::parse("https://" + input + "/x");
        if (test["output"].is_null()) {
            EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
            passed += url.has_value() ? 0 : 1;
            continue;
        }
        auto const expected = test["output"].get<std::string>();
        if (!url) {
            ADD_FAILURE() << "failed to parse: " << url.error();
            continue;
        }
        EXPECT_EQ(url->host_and_port(), expected);
        EXPECT_EQ(url->hostname(), expected);
        EXPECT_EQ(url->pathname(), "/x");
        passed += url->hostname() == expected && url->pathname() == "/x" ? 1 : 0;
    }
    std::cout << "toascii.json: " << passed << " passed of " << total << '\n';
    EXPECT_EQ(total, 87);
}

// The setters Url has, under the URL API's names.
TEST(UrlConformance, Setters)
{
    using Setter = void (Url::*)(std::string_view);
    struct Group {
        char const* name;
        Setter setter;
    };
    auto const groups = load("setters_tests.json");
    int total = 0;
    int passed = 0;
    for (auto const& group : {
             Group { "pathname", &Url::set_pathname },
             Group { "search", &Url::set_search },
             Group { "hash", &Url::set_hash },
         }) {
        for (auto const& test : groups[group.name]) {
            ++total;
            auto const href = test["href"].get<std::string>();
            auto const value = test["new_value"].get<std::string>();
            std::string trace = group.name;
            trace += " of " + href;
            trace += " set to \"" + value + '"';
            SCOPED_TRACE(trace);
            auto url = Url::parse(href);
            if (!url) {
                ADD_FAILURE() << "failed to parse: " << url.error();
                continue;
            }
            ((*url).*group.setter)(value);
            auto const report = mismatches(*url, test["expected"]);
            EXPECT_EQ(report, "");
            passed += report.empty() ? 1 : 0;
        }
    }
    std::cout << "setters_tests.json (pathname, search, hash): " << passed << " passed of " << total << '\n';
    EXPECT_EQ(total, 75);
}

// Cases of Unicode's IDNA test that depend only on code points assigned after
// Unicode 15.0, the version of the system's ICU (72 on Debian 12): ICU knows
// nothing of them, so it refuses them as unassigned.
struct UnicodeVersionDifference {
    char const* input;
    char32_t code_point;
    char const* assigned_in;
};

constexpr std::array kUnicodeVersionDifferences {
    UnicodeVersionDifference { "\U00032931"
                               "20.\u97F3.\uA866"
                               "1.",
        0x32931, "17.0 (CJK Extension J)" },
    UnicodeVersionDifference { "\U00032B9A"
                               "9\uA369\u17D3.ss",
        0x32B9A, "17.0 (CJK Extension J)" },
    UnicodeVersionDifference { "\U00032B9A"
                               "9\uA369\u17D3.SS",
        0x32B9A, "17.0 (CJK Extension J)" },
};

bool is_unicode_version_difference(std::string const& input)
{
    return std::ranges::any_of(
        kUnicodeVersionDifferences, [&](auto const& difference) { return input == difference.input; });
}

// Unicode's IDNA test as the web-platform-tests convert it for the URL
// Standard (non-strict domain to ASCII): each input inside a special URL.
void run_idna_test(char const* name, int expected_total)
{
    auto const cases = load(name);
    int total = 0;
    int passed = 0;
    int listed = 0;
    for (auto const& test : cases) {
        if (!test.is_object()) {
            continue;
        }
        ++total;
        auto const input = test["input"].get<std::string>();
        // The empty host cannot be written inside a URL.
        if (input.empty()) {
            ++passed;
            continue;
        }
        auto const url = Url::parse("https://" + input + "/x");
        bool const ok = test["output"].is_null()
            ? !url.has_value()
            : url.has_value() && url->hostname() == test["output"].get<std::string>() && url->pathname() == "/x";
        if (ok) {
            ++passed;
            continue;
        }
        if (is_unicode_version_difference(input)) {
            ++listed;
            continue;
        }
        ADD_FAILURE() << "host: " << input << "\n  expected "
                      << (test["output"].is_null() ? "failure" : test["output"].get<std::string>()) << ", got "
                      << (url ? url->hostname() : "failure: " + url.error());
    }
    std::cout << name << ": " << passed << " passed of " << total << ", " << listed
              << " listed as Unicode version differences\n";
    EXPECT_EQ(total, expected_total);
}

TEST(UrlConformance, IdnaTest) { run_idna_test("IdnaTestV2.json", 2671); }

TEST(UrlConformance, IdnaTestRemovedCases) { run_idna_test("IdnaTestV2-removed.json", 20); }

} // namespace
