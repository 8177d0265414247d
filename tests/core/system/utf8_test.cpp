// UTF-8 checks: a piece is valid up to where it goes wrong or stops short,
// and lossy conversion turns each maximal invalid subpart into one U+FFFD,
// as the Encoding Standard's decoder does.

#include "core/src/system/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvix::system::to_valid_utf8;

TEST(Utf8, InvalidSubpartsBecomeOneReplacementEach)
{
    std::string const r = "\xEF\xBF\xBD";
    struct Case {
        std::string input;
        std::string expected;
    };
    std::vector<Case> const cases {
        { "plain /home/u", "plain /home/u" },
        { "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80" },
        { "a\xFF"
          "b",
            "a" + r + "b" },
        // A truncated sequence is one subpart; the byte after it starts anew.
        { "a\xE2\x82"
          "b",
            "a" + r + "b" },
        { "\xF0\x9F\x98", r },
        // A surrogate's second byte is out of range: the lead alone, then two stray continuations.
        { "\xED\xA0\x80", r + r + r },
        // Overlong forms and stray continuation bytes.
        { "\xC0\xAF", r + r },
        { "\x80\x80", r + r },
        { "", "" },
    };
    for (auto const& test : cases) {
        EXPECT_EQ(to_valid_utf8(test.input), test.expected) << test.input;
    }
}

TEST(Utf8, APieceIsValidUpToWhereItGoesWrongOrStopsShort)
{
    // Long enough that the whole-block check does the work before the tail.
    std::string const ascii(200, 'a');
    struct Case {
        std::string input;
        std::size_t valid_length;
        bool invalid;
    };
    std::vector<Case> const cases {
        { ascii, 200, false },
        { ascii + "\xC3\xA9", 202, false },
        // An incomplete sequence at the end may still be completed.
        { ascii + "\xE2\x82", 200, false },
        { ascii + "\xF0\x9F\x98", 200, false },
        // A tail that can never become valid, and an error inside the block.
        { ascii + "\xE0\x80", 200, true },
        { ascii + "\xFF" + ascii, 200, true },
        { "\xC3\xA9" + ascii + "\xED\xA0\x80" + ascii, 202, true },
    };
    for (auto const& test : cases) {
        auto const prefix = orvix::system::check_utf8_prefix(test.input);
        EXPECT_EQ(prefix.valid_length, test.valid_length) << test.input.size();
        EXPECT_EQ(prefix.invalid, test.invalid) << test.input.size();
        EXPECT_EQ(orvix::system::is_valid_utf8(test.input), test.valid_length == test.input.size() && !test.invalid);
    }
}

TEST(Utf8, TextsCutHalfwayAreValidExactlyWhenWhole)
{
    // Every kind of sequence, and every kind of fault, at each place around
    // the middle of a text: cut where utf8_halfway says, the two halves are
    // valid exactly when the whole is.
    std::vector<std::string> const pieces { "\xC3\xA9", "\xE4\xB8\x80", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xC3",
        "\xE4\xB8", "\xF0\x9F\x98", "\xED\xA0\x80", "\x80\x80\x80\x80" };
    for (std::size_t length = 0; length <= 24; ++length) {
        for (auto const& piece : pieces) {
            for (std::size_t place = 0; place <= length; ++place) {
                std::string text(length, 'a');
                text.insert(place, piece);
                auto const halfway = orvix::system::utf8_halfway(text);
                bool const halves = orvix::system::is_valid_utf8(std::string_view(text).substr(0, halfway))
                    && orvix::system::is_valid_utf8(std::string_view(text).substr(halfway));
                EXPECT_EQ(halves, orvix::system::is_valid_utf8(text)) << length << " " << place;
            }
        }
    }
    // And on two threads, for a text long enough to use them.
    std::string long_text(3 << 20, 'a');
    long_text.insert(long_text.size() / 2, "\xE4\xB8\x80");
    EXPECT_TRUE(orvix::system::is_valid_utf8_in_halves(long_text));
    long_text[(long_text.size() / 2) + 1] = 'a';
    EXPECT_FALSE(orvix::system::is_valid_utf8_in_halves(long_text));
}

} // namespace
