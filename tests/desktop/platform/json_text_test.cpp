/*
 * Checks parse_json_text, which turns exactly one JSON text into a nlohmann::json or gives
 * nullopt. Each accepted text must equal both a hand-built value and nlohmann's own parse of it.
 * The refused texts cover broken syntax, extra texts, bad UTF-8, raw control characters, numbers
 * out of range and deep nesting.
 */
#include "desktop/src/platform/json_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using orvix::platform::parse_json_text;

TEST(JsonText, DecodesWhatJsonStringifyMakes)
{
    struct Case {
        std::string text;
        json expected;
    };
    for (auto const& test : std::vector<Case> {
             { R"({"name":"a.txt","contents":"line\n\"quoted\" \u00e9 \ud83d\ude00"})",
                 { { "name", "a.txt" }, { "contents", "line\n\"quoted\" \xC3\xA9 \xF0\x9F\x98\x80" } } },
             { R"({"port":65535,"big":18446744073709551615,"negative":-1,"fraction":200.5,"on":true,"off":null})",
                 { { "port", 65535 }, { "big", 18446744073709551615ULL }, { "negative", -1 }, { "fraction", 200.5 },
                     { "on", true }, { "off", nullptr } } },
             { R"([1,[2,[3]],{}])", json::parse("[1,[2,[3]],{}]") },
             { R"({"a":1,"a":2})", { { "a", 2 } } },
             { " \"text\" ", "text" },
         }) {
        SCOPED_TRACE(test.text);
        auto const decoded = parse_json_text(test.text);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded.value_or(json()), test.expected);
        // Every whole number from zero up is unsigned, as nlohmann's own parser makes it.
        EXPECT_EQ(decoded.value_or(json()), json::parse(test.text));
    }
    auto const numbers = parse_json_text(R"({"port":8788,"negative":-1})").value_or(json());
    EXPECT_TRUE(numbers["port"].is_number_unsigned());
    EXPECT_TRUE(numbers["negative"].is_number_integer() && !numbers["negative"].is_number_unsigned());
}

TEST(JsonText, RefusesWhatIsNotOneJsonText)
{
    for (std::string const& text : std::vector<std::string> {
             "",
             "{",
             "{} {}",
             "undefined",
             R"({"a":1,})",
             "\"\xC3\x28\"",
             "\"\x01\"",
             "1e400",
             std::string(2000, '[') + std::string(2000, ']'),
         }) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_EQ(parse_json_text(text), std::nullopt);
    }
}

} // namespace
