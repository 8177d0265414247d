#include "core/src/url/url.hpp"

#include "core/src/url/url_parser.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace orvix::url {
namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> kSpecialSchemes { {
    { "ftp", 21 },
    { "file", std::nullopt },
    { "http", 80 },
    { "https", 443 },
    { "ws", 80 },
    { "wss", 443 },
} };

} // namespace

bool is_special_scheme(std::string_view scheme)
{
    return std::ranges::any_of(kSpecialSchemes, [scheme](auto const& special) { return special.name == scheme; });
}

std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    for (auto const& special : kSpecialSchemes) {
        if (special.name == scheme) {
            return special.port;
        }
    }
    return std::nullopt;
}

std::expected<Url, std::string> Url::parse(std::string_view input, Url const* base)
{
    return UrlParser::parse(input, base);
}

bool Url::is_special() const { return is_special_scheme(m_scheme); }

// URL serializer
std::string Url::serialize(FragmentMode mode) const
{
    // 1. The scheme and a colon.
    std::string output = m_scheme + ':';

    // 2. The authority, when there is a host.
    if (m_host) {
        output += "//";
        if (includes_credentials()) {
            output += m_username;
            if (!m_password.empty()) {
                output += ':' + m_password;
            }
            output += '@';
        }
        output += m_host->serialize();
        if (m_port) {
            output += ':' + std::to_string(*m_port);
        }
    }

    // 3. Without a host, "/." keeps a path that starts with an empty segment
    //    from being read back as an authority.
    if (!m_host && !m_has_opaque_path && m_path.size() > 1 && m_path.front().empty()) {
        output += "/.";
    }

    // 4-6. The path, the query and the fragment.
    output += serialize_path();
    if (m_query) {
        output += '?' + *m_query;
    }
    if (mode == FragmentMode::Include && m_fragment) {
        output += '#' + *m_fragment;
    }
    return output;
}

// URL path serializer
std::string Url::serialize_path() const
{
    if (m_has_opaque_path) {
        return m_path.front();
    }
    std::string output;
    for (auto const& segment : m_path) {
        output += '/';
        output += segment;
    }
    return output;
}

// origin
Origin Url::origin() const
{
    // A blob URL has the origin of the http or https URL in its path.
    if (m_scheme == "blob") {
        auto const path_url = Url::parse(serialize_path());
        if (path_url && (path_url->m_scheme == "http" || path_url->m_scheme == "https")) {
            return path_url->origin();
        }
        return Origin::opaque();
    }
    bool const tuple_scheme
        = m_scheme == "ftp" || m_scheme == "http" || m_scheme == "https" || m_scheme == "ws" || m_scheme == "wss";
    // The parser never leaves these schemes without a host.
    if (tuple_scheme && m_host) {
        return Origin(Origin::Tuple { m_scheme, *m_host, m_port });
    }
    // file, and every scheme that is not special, has an opaque origin.
    return Origin::opaque();
}

std::string Url::host_and_port() const
{
    if (!m_host) {
        return {};
    }
    if (!m_port) {
        return m_host->serialize();
    }
    return m_host->serialize() + ':' + std::to_string(*m_port);
}

std::string Url::hostname() const { return m_host ? m_host->serialize() : std::string(); }

std::string Url::port_text() const { return m_port ? std::to_string(*m_port) : std::string(); }

std::string Url::search() const { return m_query && !m_query->empty() ? '?' + *m_query : std::string(); }

std::string Url::hash() const { return m_fragment && !m_fragment->empty() ? '#' + *m_fragment : std::string(); }

// pathname setter
void Url::set_pathname(std::string_view value)
{
    // 1. An opaque path cannot be changed.
    if (m_has_opaque_path) {
        return;
    }
    // 2-3. Empty the path and parse the value from the path start state.
    m_path.clear();
    UrlParser::parse_into(value, *this, UrlParser::State::PathStart);
}

void Url::set_query(std::optional<std::string_view> value)
{
    if (!value) {
        m_query.reset();
        return;
    }
    m_query = std::string();
    UrlParser::parse_into(*value, *this, UrlParser::State::Query);
}

void Url::set_fragment(std::optional<std::string_view> value)
{
    if (!value) {
        m_fragment.reset();
        return;
    }
    m_fragment = std::string();
    UrlParser::parse_into(*value, *this, UrlParser::State::Fragment);
}

// search setter
void Url::set_search(std::string_view value)
{
    // 1-2. The empty string removes the query.
    if (value.empty()) {
        set_query(std::nullopt);
        return;
    }
    // 3-5. One leading "?" is not part of the query.
    if (value.starts_with('?')) {
        value.remove_prefix(1);
    }
    set_query(value);
}

// hash setter
void Url::set_hash(std::string_view value)
{
    // 1. The empty string removes the fragment.
    if (value.empty()) {
        set_fragment(std::nullopt);
        return;
    }
    // 2-4. One leading "#" is not part of the fragment.
    if (value.starts_with('#')) {
        value.remove_prefix(1);
    }
    set_fragment(value);
}

// shorten a URL's path
void Url::shorten_path()
{
    // 3. A file URL keeps a lone normalised drive letter.
    if (m_scheme == "file" && m_path.size() == 1 && m_path.front().size() == 2
        && ((m_path.front()[0] >= 'a' && m_path.front()[0] <= 'z')
            || (m_path.front()[0] >= 'A' && m_path.front()[0] <= 'Z'))
        && m_path.front()[1] == ':') {
        return;
    }
    // 4. Remove the last segment, if any.
    if (!m_path.empty()) {
        m_path.pop_back();
    }
}

} // namespace orvix::url
