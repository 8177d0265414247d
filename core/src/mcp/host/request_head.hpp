#pragma once

// The parsed head of one bridge request, and the parser. Pure; safe on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvix::mcp::host {

struct RequestHead {
    // The request line's first two words, as sent.
    std::string method;
    std::string path;
    // From the last valid "Authorization: Bearer <token>" header.
    std::optional<std::string> bearer_token;
    // From the last "Content-Length" header; 0 when absent or not a number.
    std::uint64_t content_length = 0;
    // The value of every "Host" and every "Origin" header, in order; the
    // bridge answers only when all of them name the loopback host.
    std::vector<std::string> hosts;
    std::vector<std::string> origins;

    bool operator==(RequestHead const&) const = default;
};

// lines are the head's lines without their line ends, request line first.
// Gives nothing when there are no lines or the request line has fewer than two words.
std::optional<RequestHead> parse_request_head(std::span<std::string const> lines);

} // namespace orvix::mcp::host
