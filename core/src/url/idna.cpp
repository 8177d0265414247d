#include "core/src/url/idna.hpp"

#include "core/src/system/ascii.hpp"
#include "core/src/url/code_points.hpp"
#include "core/src/url/punycode.hpp"

#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <memory>

namespace orvix::url {
namespace {

constexpr std::string_view kInvalidDomain = "invalid international domain name";
constexpr std::string_view kUnavailable = "international domain names are not available";

// UTS #46 mapping data that changed after Unicode 15.0, the version of the ICU
// that Debian 12 ships (72). Each entry maps a range of code points that ICU 72
// still calls disallowed (or maps differently) to what the current table says:
// the range's first code point maps to `mapped_first` and the others follow it
// one by one; an entry without `mapped_first` is ignored (removed). Code points
// that were first assigned after Unicode 15.0 are not here: ICU 72 knows
// nothing else of them (their normalization, their Bidi class), so they stay
// disallowed until the system's ICU is newer. One older code point is not
// here either: U+1806 MONGOLIAN TODO SOFT HYPHEN became valid in Unicode 16.0,
// but ICU 72 validates the labels and refuses it, so a domain that holds it
// is refused, as it was before.
struct MappingChange {
    char32_t first;
    char32_t last;
    char32_t mapped_first;
};

constexpr auto kMappingChanges = std::to_array<MappingChange>({
    // Unicode 15.1: capital sharp s maps to the small sharp s, not to "ss".
    { 0x1E9E, 0x1E9E, 0x00DF },
    // Unicode 16.0: letters disallowed only for compatibility with IDNA2003
    // now map to their lower-case forms (palochka, Georgian capitals, turned
    // F, reversed C) or, for five compatibility ideographs, to the ideograph.
    { 0x04C0, 0x04C0, 0x04CF },
    { 0x10A0, 0x10C5, 0x2D00 },
    { 0x2132, 0x2132, 0x214E },
    { 0x2183, 0x2183, 0x2184 },
    { 0x2F868, 0x2F868, 0x36FC },
    { 0x2F874, 0x2F874, 0x5F53 },
    { 0x2F91F, 0x2F91F, 0x243AB },
    { 0x2F95F, 0x2F95F, 0x7AEE },
    { 0x2F9BF, 0x2F9BF, 0x45D7 },
    // Unicode 16.0: default ignorable code points are ignored, as the other
    // invisible characters always were (Hangul fillers, Khmer inherent
    // vowels, the Mongolian vowel separator, invisible operators, deprecated
    // format characters, musical symbol formatting).
    { 0x115F, 0x1160, 0 },
    { 0x17B4, 0x17B5, 0 },
    { 0x180E, 0x180E, 0 },
    { 0x2061, 0x2063, 0 },
    { 0x206A, 0x206F, 0 },
    { 0x3164, 0x3164, 0 },
    { 0xFFA0, 0xFFA0, 0 },
    { 0x1D173, 0x1D17A, 0 },
});

std::optional<MappingChange> mapping_change(char32_t c)
{
    for (auto const& change : kMappingChanges) {
        if (c >= change.first && c <= change.last) {
            return change;
        }
    }
    return std::nullopt;
}

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// ICU documents a UTS #46 object as safe to share between threads once built.
// The URL Standard's flags: CheckBidi, CheckJoiners, nontransitional
// processing; CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off (ICU
// reports hyphen and length errors anyway, and they are ignored below).
UIDNA const* uts46()
{
    static auto const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UIDNA, IdnaCloser> idna(
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
        return U_SUCCESS(status) ? std::move(idna) : nullptr;
    }();
    return instance.get();
}

// ICU's own UTS #46 mapping and NFC in one normalizer; owned by ICU.
UNormalizer2 const* uts46_normalizer()
{
    static UNormalizer2 const* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto const* normalizer = unorm2_getInstance(nullptr, "uts46", UNORM2_COMPOSE, &status);
        return U_SUCCESS(status) ? normalizer : nullptr;
    }();
    return instance;
}

// The errors that do not count when CheckHyphens and VerifyDnsLength are off
// (an empty label is one of the DNS length rules).
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
    | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
    | UIDNA_ERROR_HYPHEN_3_4;

std::u16string to_utf16(std::u32string_view text)
{
    std::u16string output;
    output.reserve(text.size());
    for (char32_t const c : text) {
        if (c <= 0xFFFF) {
            output.push_back(static_cast<char16_t>(c));
        } else {
            output.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10U)));
            output.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FFU)));
        }
    }
    return output;
}

// Calls an ICU function that writes UTF-16 into a buffer, growing the buffer
// once if ICU asks for more.
template <typename Convert> std::optional<std::u16string> run_icu(Convert const& convert, std::size_t size_hint)
{
    std::u16string output(size_hint, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    auto length = convert(output, status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        output.resize(static_cast<std::size_t>(length));
        length = convert(output, status);
    }
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    output.resize(static_cast<std::size_t>(length));
    return output;
}

// UTS #46 processing, steps 1 and 2: map every code point, then normalize to
// NFC. The changes above are applied first; ICU's normalizer does the rest,
// writing U+FFFD for every disallowed code point.
std::optional<std::u16string> map_and_normalize(UNormalizer2 const* normalizer, std::u32string_view domain)
{
    std::u32string changed;
    changed.reserve(domain.size());
    for (char32_t const c : domain) {
        if (auto const change = mapping_change(c)) {
            if (change->mapped_first != 0) {
                changed.push_back(change->mapped_first + (c - change->first));
            }
        } else {
            changed.push_back(c);
        }
    }
    auto const input = to_utf16(changed);
    if (input.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    return run_icu(
        [&](std::u16string& output, UErrorCode& status) {
            return unorm2_normalize(normalizer, input.data(), static_cast<int32_t>(input.size()), output.data(),
                static_cast<int32_t>(output.size()), &status);
        },
        input.size() + 16);
}

bool starts_with_ace_prefix(std::u16string_view label) { return label.starts_with(u"xn--"); }

// UTS #46 processing, step 4, for a label that starts with "xn--": the rules
// added in Unicode 15.1, which ICU 72 predates. The label must be ASCII, its
// Punycode must decode to something that is neither empty nor ASCII only,
// and (validity criterion 4, as CheckHyphens is off) the decoded label must
// not start with "xn--" itself.
bool is_valid_ace_label(std::u16string_view label)
{
    std::string ascii;
    ascii.reserve(label.size());
    for (char16_t const c : label.substr(4)) {
        if (c > 0x7F) {
            return false;
        }
        ascii.push_back(static_cast<char>(c));
    }
    auto const decoded = punycode_decode(ascii);
    return decoded && std::ranges::any_of(*decoded, [](char32_t c) { return c > 0x7F; })
        && !decoded->starts_with(U"xn--");
}

bool ace_labels_are_valid(std::u16string_view domain)
{
    std::size_t label_start = 0;
    while (label_start <= domain.size()) {
        auto const label_end = std::min(domain.find(u'.', label_start), domain.size());
        auto const label = domain.substr(label_start, label_end - label_start);
        if (starts_with_ace_prefix(label) && !is_valid_ace_label(label)) {
            return false;
        }
        label_start = label_end + 1;
    }
    return true;
}

// UTS #46 ToASCII of a domain that holds a code point beyond ASCII.
std::expected<std::string, std::string> uts46_to_ascii(std::u32string_view domain)
{
    UIDNA const* idna = uts46();
    UNormalizer2 const* normalizer = uts46_normalizer();
    if (idna == nullptr || normalizer == nullptr) {
        return std::unexpected(std::string(kUnavailable));
    }
    auto const mapped = map_and_normalize(normalizer, domain);
    if (!mapped) {
        return std::unexpected(std::string(kInvalidDomain));
    }
    if (!ace_labels_are_valid(*mapped)) {
        return std::unexpected(std::string(kInvalidDomain));
    }
    // ICU maps again, which changes nothing in a string that is already
    // mapped and normalized, and then validates, applies the Bidi and joiner
    // rules across the domain and encodes the labels.
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    auto const ascii = run_icu(
        [&](std::u16string& output, UErrorCode& status) {
            info = UIDNA_INFO_INITIALIZER;
            return uidna_nameToASCII(idna, mapped->data(), static_cast<int32_t>(mapped->size()), output.data(),
                static_cast<int32_t>(output.size()), &info, &status);
        },
        (mapped->size() * 2) + 64);
    if (!ascii || (info.errors & ~kIgnoredErrors) != 0) {
        return std::unexpected(std::string(kInvalidDomain));
    }
    std::string result;
    result.reserve(ascii->size());
    for (char16_t const c : *ascii) {
        result.push_back(static_cast<char>(c));
    }
    return result;
}

} // namespace

// domain to ASCII
std::expected<std::string, std::string> domain_to_ascii(std::u32string_view domain)
{
    // 1. An ASCII domain is only lower-cased: browsers never ran ToASCII on
    //    one, so it may hold "xn--" labels that are not valid Punycode.
    //    Any other domain goes through ToASCII, and its failure is the host's.
    std::string result;
    if (std::ranges::all_of(domain, [](char32_t c) { return c <= 0x7F; })) {
        result = system::ascii_lowercase(encode_utf8(domain));
    } else {
        auto ascii = uts46_to_ascii(domain);
        if (!ascii) {
            return ascii;
        }
        result = std::move(*ascii);
    }

    // 2. The empty string is no domain.
    if (result.empty()) {
        return std::unexpected("empty host");
    }
    return result;
}

} // namespace orvix::url
