#include "core/src/mcp/host/request_head_reader.hpp"

#include "core/src/system/utf8.hpp"

namespace orvix::mcp::host {

RequestHeadReader::RequestHeadReader(std::size_t max_bytes, std::size_t max_lines)
    : m_max_bytes(max_bytes)
    , m_max_lines(max_lines)
{
}

RequestHeadReader::Progress RequestHeadReader::feed(std::string_view bytes)
{
    while (m_progress == Progress::NeedMore && !bytes.empty()) {
        // A line is the bytes up to and including the next "\n"; the whole
        // head, line ends included, must fit in its bound, even a line that
        // has not ended yet.
        auto const newline = bytes.find('\n');
        auto const take = newline == std::string_view::npos ? bytes.size() : newline + 1;
        if (m_head_bytes + m_line.size() + take > m_max_bytes) {
            m_progress = Progress::TooLarge;
            return m_progress;
        }
        m_line.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (newline != std::string_view::npos) {
            m_progress = end_line();
        }
    }
    if (m_progress == Progress::Complete) {
        m_rest.append(bytes);
    }
    return m_progress;
}

RequestHeadReader::Progress RequestHeadReader::finish()
{
    if (m_progress == Progress::NeedMore) {
        m_progress = m_line.empty() ? Progress::Complete : end_line();
        // The stream ended, so a head still waiting for its blank line is complete.
        if (m_progress == Progress::NeedMore) {
            m_progress = Progress::Complete;
        }
    }
    return m_progress;
}

RequestHeadReader::Progress RequestHeadReader::end_line()
{
    m_head_bytes += m_line.size();
    if (!system::is_valid_utf8(m_line)) {
        return Progress::NotUtf8;
    }
    // Every trailing "\r" and "\n" goes; a line with nothing else is the
    // blank line that ends the head.
    while (!m_line.empty() && (m_line.back() == '\r' || m_line.back() == '\n')) {
        m_line.pop_back();
    }
    if (m_line.empty()) {
        return Progress::Complete;
    }
    if (m_lines.size() == m_max_lines) {
        return Progress::TooLarge;
    }
    m_lines.push_back(std::move(m_line));
    m_line = std::string();
    return Progress::NeedMore;
}

} // namespace orvix::mcp::host
