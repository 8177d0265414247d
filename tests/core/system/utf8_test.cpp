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

} // namespace
