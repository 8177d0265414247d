#include "core/src/url/url_parser.hpp"

#include "core/src/url/code_points.hpp"
#include "core/src/url/percent_encoding.hpp"

#include <algorithm>

namespace orvix::url {
namespace {

constexpr bool is_windows_drive_letter(std::u32string_view text)
{
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == U':' || text[1] == U'|');
}

bool is_normalized_windows_drive_letter(std::string_view text)
{
    return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

bool equals_ignoring_ascii_case(std::u32string_view text, std::u32string_view lower)
{
    return text.size() == lower.size()
        && std::ranges::equal(text, lower, [](char32_t a, char32_t b) { return to_ascii_lower(a) == b; });
}

bool is_single_dot_segment(std::u32string_view text)
{
    return text == U"." || equals_ignoring_ascii_case(text, U"%2e");
}

bool is_double_dot_segment(std::u32string_view text)
{
    return text == U".." || equals_ignoring_ascii_case(text, U".%2e") || equals_ignoring_ascii_case(text, U"%2e.")
        || equals_ignoring_ascii_case(text, U"%2e%2e");
}

// Step 1 of the basic URL parser, when no URL is given: trim leading and
// trailing C0 controls and spaces. Step 2: remove every tab and newline.
std::u32string preprocess(std::string_view input, bool trim)
{
    auto code_points = decode_utf8(input);
    if (trim) {
        auto const first = std::ranges::find_if_not(code_points, is_c0_control_or_space);
        code_points.erase(code_points.begin(), first);
        while (!code_points.empty() && is_c0_control_or_space(code_points.back())) {
            code_points.pop_back();
        }
    }
    std::erase_if(code_points, is_ascii_tab_or_newline);
    return code_points;
}

} // namespace

UrlParser::UrlParser(std::u32string input, Url const* base, Url& url, std::optional<State> state_override)
    : m_input(std::move(input))
    , m_base(base)
    , m_url(url)
    , m_state_override(state_override)
    , m_state(state_override.value_or(State::SchemeStart))
{
}

std::expected<Url, std::string> UrlParser::parse(std::string_view input, Url const* base)
{
    Url url;
    UrlParser parser(preprocess(input, true), base, url, std::nullopt);
    if (auto result = parser.run(); !result) {
        return std::unexpected(std::move(result.error()));
    }
    return url;
}

void UrlParser::parse_into(std::string_view input, Url& url, State state_override)
{
    // The states that setters use never fail.
    UrlParser parser(preprocess(input, false), nullptr, url, state_override);
    [[maybe_unused]] auto const result = parser.run();
}

char32_t UrlParser::at(std::ptrdiff_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_input.size()) {
        return kEndOfInput;
    }
    return m_input[static_cast<std::size_t>(index)];
}

// A string starts with a Windows drive letter when its first two code points
// are one and the third, if any, is "/", "\", "?" or "#".
bool UrlParser::starts_with_windows_drive_letter(std::ptrdiff_t from) const
{
    if (from < 0 || static_cast<std::size_t>(from) + 2 > m_input.size()) {
        return false;
    }
    auto const rest = std::u32string_view(m_input).substr(static_cast<std::size_t>(from));
    if (!is_windows_drive_letter(rest.substr(0, 2))) {
        return false;
    }
    return rest.size() == 2 || rest[2] == U'/' || rest[2] == U'\\' || rest[2] == U'?' || rest[2] == U'#';
}

std::expected<void, std::string> UrlParser::run()
{
    auto const failure = [](char const* reason) { return std::unexpected(std::string(reason)); };
    auto const length = static_cast<std::ptrdiff_t>(m_input.size());

    while (true) {
        char32_t const c = at(m_pointer);

        switch (m_state) {
        // scheme start state
        case State::SchemeStart:
            // 1. An ASCII alpha starts the scheme.
            if (is_ascii_alpha(c)) {
                m_buffer.push_back(to_ascii_lower(c));
                m_state = State::Scheme;
            }
            // 2. Otherwise, without a state override, the input has no scheme.
            else if (!m_state_override) {
                m_state = State::NoScheme;
                --m_pointer;
            }
            // 3. Otherwise, fail.
            else {
                return failure("invalid scheme");
            }
            break;

        // scheme state
        case State::Scheme:
            // 1. Scheme code points go to the buffer.
            if (is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {
                m_buffer.push_back(to_ascii_lower(c));
            }
            // 2. A colon ends the scheme.
            else if (c == U':') {
                m_url.m_scheme = encode_utf8(m_buffer);
                m_buffer.clear();
                if (m_url.m_scheme == "file") {
                    m_state = State::File;
                } else if (m_url.is_special() && m_base != nullptr && m_base->m_scheme == m_url.m_scheme) {
                    m_state = State::SpecialRelativeOrAuthority;
                } else if (m_url.is_special()) {
                    m_state = State::SpecialAuthoritySlashes;
                } else if (remaining_starts_with(U'/')) {
                    m_state = State::PathOrAuthority;
                    ++m_pointer;
                } else {
                    m_url.m_path = { std::string() };
                    m_url.m_has_opaque_path = true;
                    m_state = State::OpaquePath;
                }
            }
            // 3. Otherwise start over from the beginning in the no scheme state.
            else if (!m_state_override) {
                m_buffer.clear();
                m_state = State::NoScheme;
                m_pointer = -1;
            }
            // 4. Otherwise, fail.
            else {
                return failure("invalid scheme");
            }
            break;

        // no scheme state
        case State::NoScheme:
            // 1. Without a usable base there is nothing to resolve against.
            if (m_base == nullptr || (m_base->m_has_opaque_path && c != U'#')) {
                return failure("relative URL without a base");
            }
            // 2. A fragment on a base with an opaque path.
            if (m_base->m_has_opaque_path && c == U'#') {
                m_url.m_scheme = m_base->m_scheme;
                m_url.m_path = m_base->m_path;
                m_url.m_has_opaque_path = true;
                m_url.m_query = m_base->m_query;
                m_url.m_fragment = std::string();
                m_state = State::Fragment;
            }
            // 3-4. Otherwise relative to the base, file or not.
            else {
                m_state = m_base->m_scheme != "file" ? State::Relative : State::File;
                --m_pointer;
            }
            break;

        // special relative or authority state
        case State::SpecialRelativeOrAuthority:
            if (c == U'/' && remaining_starts_with(U'/')) {
                m_state = State::SpecialAuthorityIgnoreSlashes;
                ++m_pointer;
            } else {
                m_state = State::Relative;
                --m_pointer;
            }
            break;

        // path or authority state
        case State::PathOrAuthority:
            if (c == U'/') {
                m_state = State::Authority;
            } else {
                m_state = State::Path;
                --m_pointer;
            }
            break;

        // relative state
        case State::Relative:
            // 2. The scheme comes from the base.
            m_url.m_scheme = m_base->m_scheme;
            // 3-4. A slash (or a backslash in a special URL) starts a new path.
            if (c == U'/' || (m_url.is_special() && c == U'\\')) {
                m_state = State::RelativeSlash;
            }
            // 5. Otherwise take everything up to the query from the base.
            else {
                m_url.m_username = m_base->m_username;
                m_url.m_password = m_base->m_password;
                m_url.m_host = m_base->m_host;
                m_url.m_port = m_base->m_port;
                m_url.m_path = m_base->m_path;
                m_url.m_query = m_base->m_query;
                if (c == U'?') {
                    m_url.m_query = std::string();
                    m_state = State::Query;
                } else if (c == U'#') {
                    m_url.m_fragment = std::string();
                    m_state = State::Fragment;
                } else if (c != kEndOfInput) {
                    m_url.m_query.reset();
                    m_url.shorten_path();
                    m_state = State::Path;
                    --m_pointer;
                }
            }
            break;

        // relative slash state
        case State::RelativeSlash:
            // 1. A second slash in a special URL starts the authority.
            if (m_url.is_special() && (c == U'/' || c == U'\\')) {
                m_state = State::SpecialAuthorityIgnoreSlashes;
            }
            // 2. Likewise in any other URL.
            else if (c == U'/') {
                m_state = State::Authority;
            }
            // 3. Otherwise an absolute path on the base's authority.
            else {
                m_url.m_username = m_base->m_username;
                m_url.m_password = m_base->m_password;
                m_url.m_host = m_base->m_host;
                m_url.m_port = m_base->m_port;
                m_state = State::Path;
                --m_pointer;
            }
            break;

        // special authority slashes state
        case State::SpecialAuthoritySlashes:
            m_state = State::SpecialAuthorityIgnoreSlashes;
            if (c == U'/' && remaining_starts_with(U'/')) {
                ++m_pointer;
            } else {
                --m_pointer;
            }
            break;

        // special authority ignore slashes state
        case State::SpecialAuthorityIgnoreSlashes:
            if (c != U'/' && c != U'\\') {
                m_state = State::Authority;
                --m_pointer;
            }
            break;

        // authority state
        case State::Authority:
            // 1. An at sign ends the credentials.
            if (c == U'@') {
                if (m_at_sign_seen) {
                    m_buffer.insert(0, U"%40");
                }
                m_at_sign_seen = true;
                for (char32_t const code_point : m_buffer) {
                    if (code_point == U':' && !m_password_token_seen) {
                        m_password_token_seen = true;
                        continue;
                    }
                    auto& target = m_password_token_seen ? m_url.m_password : m_url.m_username;
                    append_percent_encoded(target, code_point, PercentEncodeSet::Userinfo);
                }
                m_buffer.clear();
            }
            // 2. The end of the authority: go back and parse the host.
            else if (c == kEndOfInput || c == U'/' || c == U'?' || c == U'#' || (m_url.is_special() && c == U'\\')) {
                if (m_at_sign_seen && m_buffer.empty()) {
                    return failure("missing host");
                }
                m_pointer -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
                m_buffer.clear();
                m_state = State::Host;
            }
            // 3. Otherwise collect.
            else {
                m_buffer.push_back(c);
            }
            break;

        // host state and hostname state
        case State::Host:
        case State::Hostname:
            // 1. A file URL's host has a state of its own.
            if (m_state_override && m_url.m_scheme == "file") {
                --m_pointer;
                m_state = State::FileHost;
            }
            // 2. A colon outside brackets ends the host before a port.
            else if (c == U':' && !m_inside_brackets) {
                if (m_buffer.empty()) {
                    return failure("missing host");
                }
                if (m_state_override == State::Hostname) {
                    return {};
                }
                auto host = Host::parse(m_buffer, m_url.is_special() ? HostParseMode::Special : HostParseMode::Opaque);
                if (!host) {
                    return std::unexpected(std::move(host.error()));
                }
                m_url.m_host = std::move(*host);
                m_buffer.clear();
                m_state = State::Port;
            }
            // 3. The end of the host.
            else if (c == kEndOfInput || c == U'/' || c == U'?' || c == U'#' || (m_url.is_special() && c == U'\\')) {
                --m_pointer;
                if (m_url.is_special() && m_buffer.empty()) {
                    return failure("missing host");
                }
                if (m_state_override && m_buffer.empty() && (m_url.includes_credentials() || m_url.m_port)) {
                    return {};
                }
                auto host = Host::parse(m_buffer, m_url.is_special() ? HostParseMode::Special : HostParseMode::Opaque);
                if (!host) {
                    return std::unexpected(std::move(host.error()));
                }
                m_url.m_host = std::move(*host);
                m_buffer.clear();
                m_state = State::PathStart;
                if (m_state_override) {
                    return {};
                }
            }
            // 4. Otherwise collect, tracking brackets of an IPv6 address.
            else {
                if (c == U'[') {
                    m_inside_brackets = true;
                }
                if (c == U']') {
                    m_inside_brackets = false;
                }
                m_buffer.push_back(c);
            }
            break;

        // port state
        case State::Port:
            // 1. Digits go to the buffer.
            if (is_ascii_digit(c)) {
                m_buffer.push_back(c);
            }
            // 2. The end of the port.
            else if (c == kEndOfInput || c == U'/' || c == U'?' || c == U'#' || (m_url.is_special() && c == U'\\')
                || m_state_override) {
                if (!m_buffer.empty()) {
                    std::uint32_t port = 0;
                    for (char32_t const digit : m_buffer) {
                        port = port * 10 + (digit - U'0');
                        if (port > 65535) {
                            return failure("port out of range");
                        }
                    }
                    auto const value = static_cast<std::uint16_t>(port);
                    m_url.m_port = default_port(m_url.m_scheme) == value ? std::nullopt : std::optional(value);
                    m_buffer.clear();
                }
                if (m_state_override) {
                    return {};
                }
                m_state = State::PathStart;
                --m_pointer;
            }
            // 3. Anything else is not a port.
            else {
                return failure("invalid port");
            }
            break;

        // file state
        case State::File:
            // 1-2. The scheme is "file" and the host empty.
            m_url.m_scheme = "file";
            m_url.m_host = Host::empty();
            // 3. A slash or backslash goes on to the file slash state.
            if (c == U'/' || c == U'\\') {
                m_state = State::FileSlash;
            }
            // 4. Relative to a file base.
            else if (m_base != nullptr && m_base->m_scheme == "file") {
                m_url.m_host = m_base->m_host;
                m_url.m_path = m_base->m_path;
                m_url.m_query = m_base->m_query;
                if (c == U'?') {
                    m_url.m_query = std::string();
                    m_state = State::Query;
                } else if (c == U'#') {
                    m_url.m_fragment = std::string();
                    m_state = State::Fragment;
                } else if (c != kEndOfInput) {
                    m_url.m_query.reset();
                    if (!starts_with_windows_drive_letter(m_pointer)) {
                        m_url.shorten_path();
                    } else {
                        m_url.m_path.clear();
                    }
                    m_state = State::Path;
                    --m_pointer;
                }
            }
            // 5. Otherwise a path.
            else {
                m_state = State::Path;
                --m_pointer;
            }
            break;

        // file slash state
        case State::FileSlash:
            // 1. A second slash starts the host.
            if (c == U'/' || c == U'\\') {
                m_state = State::FileHost;
            }
            // 2. Otherwise a path, keeping the base's host and drive letter.
            else {
                if (m_base != nullptr && m_base->m_scheme == "file") {
                    m_url.m_host = m_base->m_host;
                    if (!starts_with_windows_drive_letter(m_pointer) && !m_base->m_path.empty()
                        && is_normalized_windows_drive_letter(m_base->m_path.front())) {
                        m_url.m_path.push_back(m_base->m_path.front());
                    }
                }
                m_state = State::Path;
                --m_pointer;
            }
            break;

        // file host state
        case State::FileHost:
            // 1. The end of the host.
            if (c == kEndOfInput || c == U'/' || c == U'\\' || c == U'?' || c == U'#') {
                --m_pointer;
                // 1.1. A drive letter is a path, not a host.
                if (!m_state_override && is_windows_drive_letter(m_buffer)) {
                    m_state = State::Path;
                }
                // 1.2. An empty host.
                else if (m_buffer.empty()) {
                    m_url.m_host = Host::empty();
                    if (m_state_override) {
                        return {};
                    }
                    m_state = State::PathStart;
                }
                // 1.3. A real host; "localhost" means the empty host.
                else {
                    auto host = Host::parse(m_buffer, HostParseMode::Special);
                    if (!host) {
                        return std::unexpected(std::move(host.error()));
                    }
                    if (host->serialize() == "localhost") {
                        *host = Host::empty();
                    }
                    m_url.m_host = std::move(*host);
                    if (m_state_override) {
                        return {};
                    }
                    m_buffer.clear();
                    m_state = State::PathStart;
                }
            }
            // 2. Otherwise collect.
            else {
                m_buffer.push_back(c);
            }
            break;

        // path start state
        case State::PathStart:
            // 1. A special URL always has a path.
            if (m_url.is_special()) {
                m_state = State::Path;
                if (c != U'/' && c != U'\\') {
                    --m_pointer;
                }
            }
            // 2-3. A query or fragment right after the authority.
            else if (!m_state_override && c == U'?') {
                m_url.m_query = std::string();
                m_state = State::Query;
            } else if (!m_state_override && c == U'#') {
                m_url.m_fragment = std::string();
                m_state = State::Fragment;
            }
            // 4. Otherwise a path.
            else if (c != kEndOfInput) {
                m_state = State::Path;
                if (c != U'/') {
                    --m_pointer;
                }
            }
            // 5. A setter that empties the path of a URL without a host.
            else if (m_state_override && !m_url.m_host) {
                m_url.m_path.emplace_back();
            }
            break;

        // path state
        case State::Path: {
            bool const is_slash = c == U'/' || (m_url.is_special() && c == U'\\');
            // 1. The end of a segment.
            if (c == kEndOfInput || is_slash || (!m_state_override && (c == U'?' || c == U'#'))) {
                // 1.2. ".." removes the last segment.
                if (is_double_dot_segment(m_buffer)) {
                    m_url.shorten_path();
                    if (!is_slash) {
                        m_url.m_path.emplace_back();
                    }
                }
                // 1.3. "." at the end leaves an empty segment.
                else if (is_single_dot_segment(m_buffer) && !is_slash) {
                    m_url.m_path.emplace_back();
                }
                // 1.4. Any other segment is appended, a drive letter normalised.
                else if (!is_single_dot_segment(m_buffer)) {
                    if (m_url.m_scheme == "file" && m_url.m_path.empty() && is_windows_drive_letter(m_buffer)) {
                        m_buffer[1] = U':';
                    }
                    m_url.m_path.push_back(encode_utf8(m_buffer));
                }
                // 1.5-1.7.
                m_buffer.clear();
                if (c == U'?') {
                    m_url.m_query = std::string();
                    m_state = State::Query;
                }
                if (c == U'#') {
                    m_url.m_fragment = std::string();
                    m_state = State::Fragment;
                }
            }
            // 2. Otherwise percent-encode into the buffer.
            else {
                std::string encoded;
                append_percent_encoded(encoded, c, PercentEncodeSet::Path);
                m_buffer.append(encoded.begin(), encoded.end());
            }
            break;
        }

        // opaque path state
        case State::OpaquePath:
            // 1-2. A query or a fragment ends the path.
            if (c == U'?') {
                m_url.m_query = std::string();
                m_state = State::Query;
            } else if (c == U'#') {
                m_url.m_fragment = std::string();
                m_state = State::Fragment;
            }
            // 3. A space right before a query or a fragment is written "%20",
            //    so that the path cannot end in a space that would be lost when
            //    the query or the fragment is removed.
            else if (c == U' ') {
                auto const next = at(m_pointer + 1);
                m_url.m_path.front() += next == U'?' || next == U'#' ? "%20" : " ";
            }
            // 4. Otherwise percent-encode into the path.
            else if (c != kEndOfInput) {
                append_percent_encoded(m_url.m_path.front(), c, PercentEncodeSet::C0Control);
            }
            break;

        // query state
        case State::Query:
            // 2. The end of the query: encode what was collected.
            if ((!m_state_override && c == U'#') || c == kEndOfInput) {
                auto const set = m_url.is_special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query;
                auto& query = *m_url.m_query;
                for (char32_t const code_point : m_buffer) {
                    append_percent_encoded(query, code_point, set);
                }
                m_buffer.clear();
                if (c == U'#') {
                    m_url.m_fragment = std::string();
                    m_state = State::Fragment;
                }
            }
            // 3. Otherwise collect.
            else if (c != kEndOfInput) {
                m_buffer.push_back(c);
            }
            break;

        // fragment state
        case State::Fragment:
            if (c != kEndOfInput) {
                append_percent_encoded(*m_url.m_fragment, c, PercentEncodeSet::Fragment);
            }
            break;
        }

        if (m_pointer >= length) {
            return {};
        }
        ++m_pointer;
    }
}

} // namespace orvix::url
