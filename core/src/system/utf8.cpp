#include "core/src/system/utf8.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <future>
#include <simdjson.h>
#include <system_error>

namespace orvix::system {
namespace {

constexpr std::uint64_t kHighBits = 0x8080'8080'8080'8080ULL;

// Backups are mostly ASCII: skip 32 bytes at a time while no byte has its
// high bit set, then 8 at a time up to the first byte that has it.
std::size_t skip_ascii(std::string_view bytes, std::size_t index)
{
    while (index + 32 <= bytes.size()) {
        std::array<std::uint64_t, 4> words {};
        std::memcpy(words.data(), bytes.data() + index, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) {
            break;
        }
        index += 32;
    }
    while (index + 8 <= bytes.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + index, sizeof word);
        auto const high = word & kHighBits;
        if (high != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                index += static_cast<std::size_t>(std::countr_zero(high)) / 8;
            }
            break;
        }
        index += 8;
    }
    return index;
}

// The byte-by-byte check, for the few bytes at the end of a piece and for
// finding where invalid text goes wrong.
Utf8Prefix check_utf8_prefix_scalar(std::string_view bytes)
{
    std::size_t index = 0;
    while (index < bytes.size()) {
        index = skip_ascii(bytes, index);
        if (index >= bytes.size()) {
            break;
        }
        auto const lead = static_cast<std::uint8_t>(bytes[index]);
        if (lead < 0x80) {
            ++index;
            continue;
        }
        auto const shape = utf8_lead(lead);
        if (!shape) {
            return { index, true };
        }
        auto const length = shape->length;
        auto const available = std::min(length, bytes.size() - index);
        if (available >= 2) {
            auto const second = static_cast<std::uint8_t>(bytes[index + 1]);
            if (second < shape->second_min || second > shape->second_max) {
                return { index, true };
            }
        }
        for (std::size_t i = 2; i < available; ++i) {
            if ((static_cast<std::uint8_t>(bytes[index + i]) & 0xC0U) != 0x80U) {
                return { index, true };
            }
        }
        if (available < length) {
            return { index, false };
        }
        index += length;
    }
    return { bytes.size(), false };
}

// Where the last sequence that may still be incomplete begins: the bytes
// before it are checked all at once, the few after it one by one.
std::size_t complete_length(std::string_view bytes)
{
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        auto const byte = static_cast<std::uint8_t>(bytes[bytes.size() - back]);
        if ((byte & 0xC0U) == 0x80U) {
            continue;
        }
        auto const shape = utf8_lead(byte);
        return shape && shape->length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

} // namespace

Utf8Prefix check_utf8_prefix(std::string_view bytes)
{
    auto const complete = complete_length(bytes);
    // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage): the length goes with the pointer.
    if (!simdjson::validate_utf8(bytes.data(), complete)) {
        return check_utf8_prefix_scalar(bytes);
    }
    auto const tail = check_utf8_prefix_scalar(bytes.substr(complete));
    return { complete + tail.valid_length, tail.invalid };
}

bool is_valid_utf8(std::string_view bytes)
{
    // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage): the length goes with the pointer.
    return simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::size_t utf8_halfway(std::string_view bytes)
{
    auto const middle = bytes.size() / 2;
    for (auto at = middle; at < bytes.size() && at <= middle + 3; ++at) {
        if ((static_cast<std::uint8_t>(bytes[at]) & 0xC0U) != 0x80U) {
            return at;
        }
    }
    return bytes.size();
}

bool is_valid_utf8_in_halves(std::string_view bytes)
{
    // Below this, a thread costs more than it saves.
    constexpr std::size_t kWorthAThread = 1 << 20;
    if (bytes.size() < kWorthAThread) {
        return is_valid_utf8(bytes);
    }
    auto const halfway = utf8_halfway(bytes);
    std::future<bool> second;
    try {
        second = std::async(std::launch::async, [rest = bytes.substr(halfway)] { return is_valid_utf8(rest); });
    } catch (std::system_error const&) {
        return is_valid_utf8(bytes);
    }
    bool const first = is_valid_utf8(bytes.substr(0, halfway));
    return second.get() && first;
}

std::string to_valid_utf8(std::string_view bytes)
{
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        auto const checked = check_utf8_prefix(bytes);
        text.append(bytes.substr(0, checked.valid_length));
        bytes.remove_prefix(checked.valid_length);
        if (bytes.empty()) {
            break;
        }
        // The subpart: the lead byte and the continuation bytes that fit its shape.
        std::size_t subpart = 1;
        if (auto const shape = utf8_lead(static_cast<std::uint8_t>(bytes[0]))) {
            if (bytes.size() > 1) {
                auto const second = static_cast<std::uint8_t>(bytes[1]);
                if (second >= shape->second_min && second <= shape->second_max) {
                    subpart = 2;
                    while (subpart < shape->length && subpart < bytes.size()
                        && (static_cast<std::uint8_t>(bytes[subpart]) & 0xC0U) == 0x80U) {
                        ++subpart;
                    }
                }
            }
        }
        text.append(kReplacement);
        bytes.remove_prefix(subpart);
    }
    return text;
}

} // namespace orvix::system
