// Lossy UTF-8: each maximal invalid subpart becomes one U+FFFD, as the
// Encoding Standard's decoder does, and valid text passes unchanged.

#include "core/src/system/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvix::system::to_valid_utf8;

TEST(Utf8, InvalidSubpartsBecomeOneReplacementEach)
{
    std::string const r = "\xEF\xBF\xBD";
    struct Case {
        std::string input;
        std::string expected;
    };
    Case const cases[] = {
        { "plain /home/u", "plain /home/u" },
        { "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80" },
        { "a\xFF" "b", "a" + r + "b" },
        // A truncated sequence is one subpart; the byte after it starts anew.
        { "a\xE2\x82" "b", "a" + r + "b" },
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

} // namespace
