/*
 * Parses and serializes URL hosts. Host::parse sends bracketed text to parse_ipv6 and opaque mode
 * to parse_opaque. Otherwise it percent-decodes, UTF-8-decodes and converts the text to ASCII,
 * after which a domain whose last label looks numeric must parse as IPv4. serialize() visits the
 * stored alternative and writes it back as text.
 */
#include "core/src/url/host.hpp"

#include "core/src/system/hex.hpp"
#include "core/src/url/code_points.hpp"
#include "core/src/url/idna.hpp"
#include "core/src/url/percent_encoding.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace orvix::url {
namespace {

// These are the code points no host may contain; parse_opaque refuses them, and the domain set
// builds on them.
constexpr bool is_forbidden_host_code_point(char32_t c)
{
    switch (c) {
    case 0x00:
    case U'\t':
    case U'\n':
    case U'\r':
    case U' ':
    case U'#':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'@':
    case U'[':
    case U'\\':
    case U']':
    case U'^':
    case U'|':
        return true;
    default:
        return false;
    }
}

// This adds every C0 control, '%' and DEL, and is checked on the ASCII domain after
// percent-decoding.
constexpr bool is_forbidden_domain_code_point(char32_t c)
{
    return is_forbidden_host_code_point(c) || is_c0_control(c) || c == U'%' || c == 0x7F;
}

// The result always has at least one part, empty parts included: "" gives {""}, and "a." gives
// {"a", ""}.
std::vector<std::string_view> split_on_dots(std::string_view input)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto const dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

// The IPv4 number parser. Values are clamped just above 2^32 so that a long
// run of digits cannot overflow; anything that large is refused anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input)
{
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    // "0x" or "0X" selects hex, and a leading '0' with more after it selects octal. So "0x1F" is
    // 31, "017" is 15 and "09" fails, while "0" alone stays decimal.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    if (input.empty()) {
        return 0;
    }
    constexpr std::uint64_t kClamp = std::uint64_t { 1 } << 33U;
    std::uint64_t value = 0;
    for (char const ch : input) {
        auto const c = static_cast<unsigned char>(ch);
        unsigned digit = 0;
        if (radix == 16 && is_ascii_hex_digit(c)) {
            digit = hex_digit_value(c);
        } else if ((radix == 10 && is_ascii_digit(c)) || (radix == 8 && c >= '0' && c <= '7')) {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        // Clamping at 2^33 keeps the multiply from overflowing while leaving the value above every
        // limit parse_ipv4 checks, so it still fails there.
        value = std::min((value * radix) + digit, kClamp);
    }
    return value;
}

} // namespace

bool ends_in_a_number(std::string_view domain)
{
    auto parts = split_on_dots(domain);
    // One trailing empty label is ignored, so "1.2." looks at "2"; an empty domain ends in no
    // number.
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    auto const last = parts.back();
    // Any all-digit label counts, as does anything parse_ipv4_number accepts, such as "0x1f". "1e"
    // does not, so "a.1e" stays a domain.
    if (!last.empty()
        && std::ranges::all_of(last, [](char c) { return is_ascii_digit(static_cast<unsigned char>(c)); })) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

// host parser
std::expected<Host, std::string> Host::parse(std::u32string_view input, HostParseMode mode)
{
    // 1. If input starts with "[", it must end with "]" and hold an IPv6 address.
    if (!input.empty() && input.front() == U'[') {
        // A lone "[" also fails here, since its last code point is "[" itself.
        if (input.back() != U']') {
            return std::unexpected("invalid IPv6 address");
        }
        // The brackets are stripped; "[]" passes an empty address, which parse_ipv6 fails for
        // having no pieces.
        return parse_ipv6(input.substr(1, input.size() - 2));
    }

    // 2. A URL that is not special has an opaque host.
    if (mode == HostParseMode::Opaque) {
        return parse_opaque(input);
    }

    // 3-4. Let domain be the UTF-8 decoding of the percent-decoded input.
    auto const domain = decode_utf8(percent_decode(encode_utf8(input)));

    // 5-6. Let asciiDomain be domain to ASCII of domain.
    auto ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain) {
        return std::unexpected(std::move(ascii_domain.error()));
    }

    // 7. A forbidden domain code point fails the host.
    if (std::ranges::any_of(
            *ascii_domain, [](char c) { return is_forbidden_domain_code_point(static_cast<unsigned char>(c)); })) {
        return std::unexpected("invalid domain character");
    }

    // 8. A domain that ends in a number is an IPv4 address or nothing.
    if (ends_in_a_number(*ascii_domain)) {
        // There is no fallback to a name: a numeric-looking last label that is not valid IPv4
        // fails the whole host.
        return parse_ipv4(*ascii_domain);
    }

    // 9. Return asciiDomain.
    return Host(Domain { std::move(*ascii_domain) });
}

// IPv4 parser
std::expected<Host, std::string> Host::parse_ipv4(std::string_view input)
{
    constexpr std::string_view kInvalid = "invalid IPv4 address";

    // 1-2. Split on dots; one trailing empty part is dropped.
    auto parts = split_on_dots(input);
    // Only one trailing empty part is dropped, and only when other parts exist, so "1.2.3.4." has
    // four parts.
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }

    // 3. More than four parts fail.
    if (parts.size() > 4) {
        return std::unexpected(std::string(kInvalid));
    }

    // 4-5. Parse every part as a number.
    std::vector<std::uint64_t> numbers;
    // An empty part, as in "1..2", is refused by parse_ipv4_number.
    for (auto const part : parts) {
        auto const number = parse_ipv4_number(part);
        if (!number) {
            return std::unexpected(std::string(kInvalid));
        }
        numbers.push_back(*number);
    }

    // 7. Every number but the last must fit in one byte.
    if (std::any_of(numbers.begin(), numbers.end() - 1, [](std::uint64_t n) { return n > 255; })) {
        // numbers is never empty here, because split_on_dots gives at least one part, so end() - 1
        // is valid.
        return std::unexpected(std::string(kInvalid));
    }

    // 8. The last number fills the remaining bytes.
    if (numbers.back() >= (std::uint64_t { 1 } << (8U * (5 - numbers.size())))) {
        return std::unexpected(std::string(kInvalid));
    }

    // 9-12. Combine the numbers into one 32-bit value.
    auto ipv4 = numbers.back();
    for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
        ipv4 += numbers[counter] << (8U * (3 - counter));
    }
    return Host(Ipv4Address { static_cast<std::uint32_t>(ipv4) });
}

// IPv6 parser
std::expected<Host, std::string> Host::parse_ipv6(std::u32string_view input)
{
    auto const failure = [] { return std::unexpected(std::string("invalid IPv6 address")); };

    // 1-4. The address starts as eight zero pieces.
    std::array<std::uint16_t, 8> address {};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    // Reading past the end yields kEndOfInput, which no test below accepts as a digit, ':' or '.'.
    auto const at = [&input](std::size_t index) { return index < input.size() ? input[index] : kEndOfInput; };

    // 5. A leading "::" compresses from the first piece.
    if (at(pointer) == U':') {
        if (at(pointer + 1) != U':') {
            return failure();
        }
        pointer += 2;
        ++piece_index;
        // Piece 0 is skipped and stays zero, with compression after it, so "::1" ends with its
        // piece 1 moved to piece 7.
        compress = piece_index;
    }

    // 6. Read the pieces.
    while (at(pointer) != kEndOfInput) {
        if (piece_index == 8) {
            return failure();
        }
        // A ':' where a piece should start is the second colon of "::", because the first was
        // consumed after the previous piece; a second "::" fails.
        if (at(pointer) == U':') {
            if (compress) {
                return failure();
            }
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }

        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits are read; a fifth is neither ':', '.' nor the end, so it fails
        // below.
        while (length < 4 && is_ascii_hex_digit(at(pointer))) {
            value = (value * 0x10) + hex_digit_value(at(pointer));
            ++pointer;
            ++length;
        }

        if (at(pointer) == U'.') {
            // An IPv4 address in the last two pieces.
            if (length == 0) {
                return failure();
            }
            // The digits just read were decimal, so they are reread as the first IPv4 number. That
            // number needs pieces piece_index and piece_index + 1, hence the limit of 6.
            pointer -= length;
            if (piece_index > 6) {
                return failure();
            }
            unsigned numbers_seen = 0;
            while (at(pointer) != kEndOfInput) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == U'.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return failure();
                    }
                }
                if (!is_ascii_digit(at(pointer))) {
                    return failure();
                }
                while (is_ascii_digit(at(pointer))) {
                    unsigned const number = at(pointer) - U'0';
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return failure();
                    } else {
                        ipv4_piece = (*ipv4_piece * 10) + number;
                    }
                    if (*ipv4_piece > 255) {
                        return failure();
                    }
                    ++pointer;
                }
                // Two numbers make one piece, high byte first, so "1.2" gives 0x0102.
                address[piece_index] = static_cast<std::uint16_t>((address[piece_index] * 0x100) + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            if (numbers_seen != 4) {
                return failure();
            }
            // The inner loop ran to the end of input, so the IPv4 part always ends the address.
            break;
        }
        if (at(pointer) == U':') {
            ++pointer;
            // A single trailing ':' fails, as in "1:2:", while "1::" continues as compression.
            if (at(pointer) == kEndOfInput) {
                return failure();
            }
        } else if (at(pointer) != kEndOfInput) {
            return failure();
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }

    // 7-8. Move the pieces after the compression to the end.
    if (compress) {
        auto swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            // The pieces read after the compression point move to the end, last first, so "1::2"
            // goes from [1,2,0,0,0,0,0,0] to [1,0,0,0,0,0,0,2].
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return failure();
    }
    return Host(Ipv6Address { address });
}

// opaque-host parser
std::expected<Host, std::string> Host::parse_opaque(std::u32string_view input)
{
    // 1. A forbidden host code point fails the host.
    if (std::ranges::any_of(input, is_forbidden_host_code_point)) {
        return std::unexpected("invalid host character");
    }
    // 3. Percent-encode with the C0 control percent-encode set.
    std::string output;
    for (char32_t const c : input) {
        append_percent_encoded(output, c, PercentEncodeSet::C0Control);
    }
    // An empty input gives no output and becomes the empty host rather than an empty opaque host.
    if (output.empty()) {
        return Host::empty();
    }
    return Host(OpaqueHost { std::move(output) });
}

// host serializer
std::string Host::serialize() const
{
    struct Serializer {
        std::string operator()(Domain const& domain) const { return domain.name; }
        std::string operator()(OpaqueHost const& host) const { return host.text; }
        std::string operator()(EmptyHost const& /*empty*/) const { return {}; }
        std::string operator()(Ipv4Address const& address) const
        {
            std::string output;
            for (int shift = 24; shift >= 0; shift -= 8) {
                output += std::to_string((address.value >> static_cast<unsigned>(shift)) & 0xFFU);
                if (shift != 0) {
                    output.push_back('.');
                }
            }
            return output;
        }
        std::string operator()(Ipv6Address const& address) const
        {
            // 2. Compress the first longest run of two or more zero pieces.
            std::optional<std::size_t> compress;
            // Starting longest at 1 means a single zero piece is never compressed. The strict '>'
            // keeps the first of equally long runs, so [1,0,0,2,0,0,3,4] compresses the run at
            // index 1.
            std::size_t longest = 1;
            for (std::size_t i = 0; i < 8;) {
                if (address.pieces[i] != 0) {
                    ++i;
                    continue;
                }
                std::size_t end = i;
                while (end < 8 && address.pieces[end] == 0) {
                    ++end;
                }
                if (end - i > longest) {
                    longest = end - i;
                    compress = i;
                }
                i = end;
            }

            std::string output = "[";
            bool ignore_zero = false;
            for (std::size_t i = 0; i < 8; ++i) {
                if (ignore_zero && address.pieces[i] == 0) {
                    continue;
                }
                ignore_zero = false;
                if (compress == i) {
                    // The previous piece already wrote its ':', so one more makes "::", while at
                    // index 0 both are written. [1,0,0,0,0,0,0,2] becomes "[1::2]", and a trailing
                    // run gives "[1::]".
                    output += i == 0 ? "::" : ":";
                    ignore_zero = true;
                    continue;
                }
                std::string piece;
                unsigned value = address.pieces[i];
                do {
                    // Digits are made lowest first and inserted at the front, so leading zeros
                    // never appear: 0x00AB becomes "ab".
                    piece.insert(piece.begin(), system::hex_digit(value, system::HexCase::Lower));
                    value >>= 4U;
                } while (value != 0);
                output += piece;
                if (i != 7) {
                    output.push_back(':');
                }
            }
            output.push_back(']');
            return output;
        }
    };
    return std::visit(Serializer {}, m_value);
}

} // namespace orvix::url
