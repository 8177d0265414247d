#pragma once

// Gathers the head of one bridge request from its bytes as they arrive, in
// pieces of any size, with the bounds on the head's size and number of
// lines. Pure: it reads no socket, so the listener can feed many waiting
// connections from one thread and a test can feed it byte by byte.
// One per connection, used by one thread at a time; lines() and rest() stay
// valid until the reader is moved or destroyed.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::mcp::host {

class RequestHeadReader {
public:
    enum class Progress {
        // The head has not ended yet.
        NeedMore,
        // The blank line, or the end of the stream, ended the head.
        Complete,
        // The head passed its bound on bytes or lines.
        TooLarge,
        // A line of the head is not UTF-8.
        NotUtf8,
    };

    RequestHeadReader(std::size_t max_bytes, std::size_t max_lines);

    // Takes the next bytes of the stream. Once the head is complete, the
    // bytes after it are kept as the start of the body; once the reader has
    // reached any result but NeedMore, further bytes change nothing.
    Progress feed(std::string_view bytes);

    // The stream ended: a last line without its line end still counts, and
    // the head is complete unless that line breaks a rule.
    Progress finish();

    Progress progress() const { return m_progress; }

    // The head's lines without their line ends, request line first.
    std::span<std::string const> lines() const { return m_lines; }

    // The bytes that followed the head.
    std::string_view rest() const { return m_rest; }

private:
    // Ends the line gathered so far (its line end included).
    Progress end_line();

    std::size_t m_max_bytes;
    std::size_t m_max_lines;
    std::size_t m_head_bytes = 0;
    std::string m_line;
    std::vector<std::string> m_lines;
    std::string m_rest;
    Progress m_progress = Progress::NeedMore;
};

} // namespace orvix::mcp::host
