#include "core/src/url/idna.hpp"

#include "core/src/system/ascii.hpp"
#include "core/src/url/code_points.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>

namespace orvix::url {
namespace {

constexpr std::string_view kInvalidDomain = "invalid international domain name";

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

std::unique_ptr<UIDNA, IdnaCloser> open_uts46(std::uint32_t options)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaCloser> idna(uidna_openUTS46(options, &status));
    return U_SUCCESS(status) ? std::move(idna) : nullptr;
}

// ICU documents a UTS #46 object as safe to share between threads once built.
// Nontransitional processing and CheckJoiners; no STD3 rules (forbidden code
// points are checked after mapping instead).
UIDNA const* uts46()
{
    static auto const instance = open_uts46(UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII);
    return instance.get();
}

// CheckBidi is applied label by label: a label of digits beside a
// right-to-left label is accepted, as current UTS #46 and browsers do, where
// ICU's whole-name check would refuse it.
UIDNA const* uts46_bidi()
{
    static auto const instance = open_uts46(UIDNA_CHECK_BIDI | UIDNA_NONTRANSITIONAL_TO_ASCII);
    return instance.get();
}

std::uint32_t run_to_ascii(UIDNA const* idna, std::string_view input, std::string& output,
    int32_t (*convert)(UIDNA const*, char const*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*))
{
    output.resize((input.size() * 4) + 64);
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    auto length = convert(idna, input.data(), static_cast<int32_t>(input.size()), output.data(),
        static_cast<int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        output.resize(static_cast<std::size_t>(length));
        length = convert(idna, input.data(), static_cast<int32_t>(input.size()), output.data(),
            static_cast<int32_t>(output.size()), &info, &status);
    }
    if (U_FAILURE(status)) {
        output.clear();
        return ~std::uint32_t { 0 };
    }
    output.resize(static_cast<std::size_t>(length));
    return info.errors;
}

bool passes_bidi_rule(std::string_view ascii_domain)
{
    UIDNA const* idna = uts46_bidi();
    std::string scratch;
    std::size_t label_start = 0;
    while (label_start <= ascii_domain.size()) {
        auto const label_end = std::min(ascii_domain.find('.', label_start), ascii_domain.size());
        auto const label = ascii_domain.substr(label_start, label_end - label_start);
        // Only Punycode labels can hold right-to-left characters here.
        if (label.starts_with("xn--")
            && (run_to_ascii(idna, label, scratch, uidna_labelToASCII_UTF8) & UIDNA_ERROR_BIDI) != 0) {
            return false;
        }
        label_start = label_end + 1;
    }
    return true;
}

// CheckHyphens and VerifyDnsLength are off for URL hosts, so the errors ICU
// reports for them (and for empty labels, a DNS length rule) do not count.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
    | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
    | UIDNA_ERROR_HYPHEN_3_4;

bool needs_uts46(std::u32string_view domain)
{
    if (std::ranges::any_of(domain, [](char32_t c) { return c > 0x7F; })) {
        return true;
    }
    // Any label that starts with "xn--", in any case, must be checked as Punycode.
    std::size_t label_start = 0;
    while (label_start <= domain.size()) {
        auto const label_end = std::min(domain.find(U'.', label_start), domain.size());
        auto const label = domain.substr(label_start, label_end - label_start);
        if (label.size() >= 4 && to_ascii_lower(label[0]) == U'x' && to_ascii_lower(label[1]) == U'n'
            && label[2] == U'-' && label[3] == U'-') {
            return true;
        }
        label_start = label_end + 1;
    }
    return false;
}

// UTS #46 (from Unicode 15.1) refuses an "xn--" label that holds anything but
// ASCII; the ICU on older systems predates that rule, so it is checked here.
bool has_non_ascii_punycode_label(std::u32string_view domain)
{
    std::size_t label_start = 0;
    while (label_start <= domain.size()) {
        auto const label_end = std::min(domain.find(U'.', label_start), domain.size());
        auto const label = domain.substr(label_start, label_end - label_start);
        if (label.size() >= 4 && label.substr(0, 4) == U"xn--"
            && std::ranges::any_of(label, [](char32_t c) { return c > 0x7F; })) {
            return true;
        }
        label_start = label_end + 1;
    }
    return false;
}

} // namespace

std::expected<std::string, std::string> domain_to_ascii(std::u32string_view domain)
{
    std::string result;
    if (!needs_uts46(domain)) {
        result = system::ascii_lowercase(encode_utf8(domain));
    } else {
        UIDNA const* idna = uts46();
        if (idna == nullptr || uts46_bidi() == nullptr) {
            return std::unexpected("international domain names are not available");
        }
        // Mapping first catches a non-ASCII "xn--" label whatever case it was written in.
        std::u32string mapped;
        mapped.reserve(domain.size());
        for (char32_t const c : domain) {
            mapped.push_back(to_ascii_lower(c));
        }
        if (has_non_ascii_punycode_label(mapped)) {
            return std::unexpected(std::string(kInvalidDomain));
        }

        std::string const input = encode_utf8(domain);
        if (input.size() > static_cast<std::size_t>(INT32_MAX / 8)) {
            return std::unexpected(std::string(kInvalidDomain));
        }
        auto const errors = run_to_ascii(idna, input, result, uidna_nameToASCII_UTF8);
        if ((errors & ~kIgnoredErrors) != 0 || !passes_bidi_rule(result)) {
            return std::unexpected(std::string(kInvalidDomain));
        }
    }

    if (result.empty()) {
        return std::unexpected("empty host");
    }
    return result;
}

} // namespace orvix::url
