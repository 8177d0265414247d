// UTF-16 to UTF-8 against ICU's converter: every Unicode scalar value, and
// each kind of character at every place of the vector steps and the tail,
// where a fast path that misjudged a boundary would go wrong; lone
// surrogates are refused wherever they stand.

#include "core/src/system/utf16_to_utf8.hpp"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using orvix::system::max_utf8_length;
using orvix::system::utf16_piece_length;
using orvix::system::utf16_to_utf8;

std::optional<std::string> convert(std::vector<std::uint16_t> const& units)
{
    std::string out(max_utf8_length(units.size()), '\0');
    auto const written = utf16_to_utf8(units, out.data());
    if (!written) {
        return std::nullopt;
    }
    out.resize(*written);
    return out;
}

// ICU's strict conversion: nothing for unpaired surrogates.
std::optional<std::string> reference(std::vector<std::uint16_t> const& units)
{
    std::string out(max_utf8_length(units.size()) + 1, '\0');
    std::vector<UChar> source(units.begin(), units.end());
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, source.data(),
        static_cast<int32_t>(source.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

TEST(Utf16ToUtf8, EveryScalarValueAsIcuWritesIt)
{
    std::vector<std::uint16_t> units;
    for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
        if (code_point >= 0xD800 && code_point <= 0xDFFF) {
            continue;
        }
        if (code_point < 0x10000) {
            units.push_back(static_cast<std::uint16_t>(code_point));
        } else {
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((code_point - 0x10000) >> 10U)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FFU)));
        }
    }
    auto const ours = convert(units);
    EXPECT_TRUE(ours.has_value());
    EXPECT_EQ(ours, reference(units));
}

TEST(Utf16ToUtf8, EachKindOfCharacterAtEachPlaceOfTheSteps)
{
    // Each is put into ASCII at every place of strings up to three steps and
    // a tail long; the last three are lone surrogates, refused.
    std::vector<std::vector<std::uint16_t>> const kinds {
        { 0x00 },
        { 0x7F },
        { 0x80 },
        { 0xE9 },
        { 0x7FF },
        { 0x800 },
        { 0x4E00 },
        { 0xFFFF },
        { 0xD83D, 0xDE00 },
        { 0xDBFF, 0xDFFF },
        { 0xD800 },
        { 0xDC00 },
        { 0xDC00, 0xD800 },
    };
    for (std::size_t length = 0; length <= 50; ++length) {
        for (auto const& kind : kinds) {
            for (std::size_t place = 0; place <= length; ++place) {
                std::vector<std::uint16_t> units(length, 'a');
                units.insert(units.begin() + static_cast<std::ptrdiff_t>(place), kind.begin(), kind.end());
                SCOPED_TRACE(testing::Message() << "length " << length << ", unit " << kind[0] << " at " << place);
                ASSERT_EQ(convert(units), reference(units));
            }
        }
    }
}

TEST(Utf16ToUtf8, PiecesEndBetweenCodePoints)
{
    std::vector<std::uint16_t> const text { 'a', 0xD83D, 0xDE00, 'b' };
    EXPECT_EQ(utf16_piece_length(text, 1), 1U);
    // The pair is not split: the piece stops before its high surrogate.
    EXPECT_EQ(utf16_piece_length(text, 2), 1U);
    EXPECT_EQ(utf16_piece_length(text, 3), 3U);
    EXPECT_EQ(utf16_piece_length(text, 9), 4U);
    // A high surrogate at the very end stays in its piece, to be refused there.
    std::vector<std::uint16_t> const lone { 'a', 0xD83D };
    EXPECT_EQ(utf16_piece_length(lone, 2), 2U);
}

} // namespace
