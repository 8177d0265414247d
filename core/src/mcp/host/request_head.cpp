#include "core/src/mcp/host/request_head.hpp"

#include "core/src/system/ascii.hpp"

#include <limits>
#include <string_view>

namespace orvix::mcp::host {
namespace {

using system::ascii_lowercase;
using system::kAsciiWhiteSpace;
using system::trim_ascii_whitespace;
constexpr std::string_view kBearerPrefix = "Bearer ";

// The next word of text from position, skipping runs of white space.
std::optional<std::string_view> next_word(std::string_view text, std::size_t& position)
{
    auto const start = text.find_first_not_of(kAsciiWhiteSpace, position);
    if (start == std::string_view::npos) {
        position = text.size();
        return std::nullopt;
    }
    auto const end = std::min(text.find_first_of(kAsciiWhiteSpace, start), text.size());
    position = end;
    return text.substr(start, end - start);
}

// An optional "+", then one or more decimal digits and nothing else, fitting in 64 bits; else 0.
std::uint64_t parse_content_length(std::string_view value)
{
    if (value.starts_with('+')) {
        value.remove_prefix(1);
    }
    if (value.empty()) {
        return 0;
    }
    std::uint64_t result = 0;
    for (char const c : value) {
        if (c < '0' || c > '9') {
            return 0;
        }
        auto const digit = static_cast<std::uint64_t>(c - '0');
        if (result > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return 0;
        }
        result = (result * 10) + digit;
    }
    return result;
}

} // namespace

std::optional<RequestHead> parse_request_head(std::span<std::string const> lines)
{
    // No lines, no request.
    if (lines.empty()) {
        return std::nullopt;
    }

    // The method and the path are the first two words of the request line.
    RequestHead head;
    std::size_t position = 0;
    auto const method = next_word(lines.front(), position);
    auto const path = next_word(lines.front(), position);
    if (!method || !path) {
        return std::nullopt;
    }
    head.method = *method;
    head.path = *path;

    // Headers: only Content-Length, Authorization, Host and Origin matter.
    for (auto const& line : lines.subspan(1)) {
        auto const colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        auto const name = ascii_lowercase(trim_ascii_whitespace(std::string_view(line).substr(0, colon)));
        auto const value = trim_ascii_whitespace(std::string_view(line).substr(colon + 1));
        if (name == "content-length") {
            head.content_length = parse_content_length(value);
        } else if (name == "authorization" && value.size() > 6 && value.starts_with(kBearerPrefix)) {
            head.bearer_token = std::string(trim_ascii_whitespace(value.substr(kBearerPrefix.size())));
        } else if (name == "host") {
            head.hosts.emplace_back(value);
        } else if (name == "origin") {
            head.origins.emplace_back(value);
        }
    }
    return head;
}

} // namespace orvix::mcp::host
