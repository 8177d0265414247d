// A reply made ready for the page: strings of 65,536 UTF-16 code units and
// more, as the page counts them, leave the JSON text for the sealed file, in
// the order they stand, and arrive there whole.

#include "desktop/src/platform/page_channel_messages.hpp"
#include "desktop/src/platform/prepared_reply.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvix::platform::is_long_string;
using orvix::platform::LongStrings;
using orvix::platform::prepare_reply;

// Concatenates count copies of one UTF-8 character; a count of zero gives an empty string.
std::string repeated(std::string const& character, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += character;
    }
    return text;
}

// Each case sits on either side of the length in UTF-16 units, not bytes. For example, the pairs
// case one short holds (kLength / 2) - 1 four-byte characters, two units each, plus one "a", which
// is kLength - 1 units.
TEST(PreparedReply, ALongStringIsCountedInTheUnitsOfThePage)
{
    constexpr auto kLength = orvix::platform::page_channel_messages::kLongStringLength;
    struct Case {
        char const* label;
        std::string text;
        bool long_string;
    };
    for (auto const& test : std::vector<Case> {
             { "ASCII one short", repeated("a", kLength - 1), false },
             { "ASCII at the length", repeated("a", kLength), true },
             // Two bytes, one unit each.
             { "Latin one short", repeated("\xC3\xA9", kLength - 1), false },
             { "Latin at the length", repeated("\xC3\xA9", kLength), true },
             // Four bytes, a surrogate pair each.
             { "pairs one short", repeated("\xF0\x9F\x98\x80", (kLength / 2) - 1) + "a", false },
             { "pairs at the length", repeated("\xF0\x9F\x98\x80", kLength / 2), true },
         }) {
        EXPECT_EQ(is_long_string(test.text), test.long_string) << test.label;
    }
}

TEST(PreparedReply, LongStringsTravelInTheFileInTheirOrderAndShortOnesStay)
{
    // 70000 ASCII units and 66000 three-byte characters that are one unit each, so both are over
    // the length; the second is 198000 bytes.
    auto const first = repeated("x", 70000);
    auto const second = repeated("\xE4\xB8\xAD", 66000);
    // ordered_json keeps the keys in insertion order, which the expected text relies on.
    nlohmann::ordered_json answer { { "a", first }, { "b", "short" }, { "c", { second, 1 } } };
    auto reply = prepare_reply("M", answer);
    ASSERT_TRUE(reply.succeeded);
    // Each long string becomes an object whose key is the marker given as the first argument and
    // whose value is the string's index in the file, numbered in the order they appear, including
    // inside the array.
    EXPECT_EQ(reply.text, R"({"a":{"M":0},"b":"short","c":[{"M":1},1]})");
    if (!reply.long_strings.has_value()) {
        ADD_FAILURE() << "the long strings have no file";
        return;
    }
    std::vector<orvix::system::UniqueFd> files;
    files.push_back(std::move(reply.long_strings->file));
    // The lengths from the reply tell receive where each string ends within the one file.
    auto const strings = LongStrings::receive(std::move(files), reply.long_strings->lengths);
    ASSERT_TRUE(strings.has_value()) << strings.error();
    ASSERT_EQ((*strings)->size(), 2U);
    EXPECT_EQ((**strings)[0], first);
    EXPECT_EQ((**strings)[1], second);

    // A reply with no long string carries no file at all.
    auto const plain = prepare_reply("M", nlohmann::ordered_json("short"));
    EXPECT_EQ(plain.text, R"("short")");
    EXPECT_FALSE(plain.long_strings.has_value());

    // On an error the reply's text is the message itself, not a JSON string.
    auto const refusal = prepare_reply("M", std::unexpected(std::string("no such backup")));
    EXPECT_FALSE(refusal.succeeded);
    EXPECT_EQ(refusal.text, "no such backup");
}

} // namespace
