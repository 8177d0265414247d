// Runs the URL parser against the web-platform-tests data for the URL
// Standard: every parsing case of urltestdata.json and every host of
// toascii.json, read from the files as they stand.

#include "core/src/url/url.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace {

using orvix::url::Url;

std::string testdata_path(std::string const& name)
{
    if (char const* dir = std::getenv("ORVIX_URL_TESTDATA_DIR"); dir != nullptr && *dir != '\0') {
        return std::string(dir) + '/' + name;
    }
    return std::string(ORVIX_URL_TESTDATA_DIR) + '/' + name;
}

nlohmann::json load(std::string const& name)
{
    std::ifstream file(testdata_path(name));
    if (!file) {
        ADD_FAILURE() << "cannot open " << testdata_path(name);
        return nlohmann::json::array();
    }
    return nlohmann::json::parse(file);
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
    EXPECT_EQ(total, 866);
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
    EXPECT_EQ(total, 47);
}

} // namespace
