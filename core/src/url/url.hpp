#pragma once

// An absolute URL as the URL Standard's basic parser produces it, with the
// serializer, the origin and the getters and setters of the URL API that the
// shell needs. A plain value: safe to copy, and safe to share between threads
// as long as nobody calls a setter on a shared instance.

#include "core/src/url/host.hpp"
#include "core/src/url/origin.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::url {

enum class FragmentMode {
    Include,
    Exclude,
};

class Url {
public:
    // The basic URL parser. Without a base, input must be an absolute URL.
    // The error is a short English reason, such as "relative URL without a base".
    static std::expected<Url, std::string> parse(std::string_view input, Url const* base = nullptr);

    std::string const& scheme() const { return m_scheme; }
    std::string const& username() const { return m_username; }
    std::string const& password() const { return m_password; }
    std::optional<Host> const& host() const { return m_host; }
    std::optional<std::uint16_t> port() const { return m_port; }
    std::optional<std::string> const& query() const { return m_query; }
    std::optional<std::string> const& fragment() const { return m_fragment; }

    bool is_special() const;
    bool has_opaque_path() const { return m_has_opaque_path; }
    bool includes_credentials() const { return !m_username.empty() || !m_password.empty(); }

    // The URL serializer.
    std::string serialize(FragmentMode mode = FragmentMode::Include) const;
    std::string href() const { return serialize(); }
    // The URL path serializer.
    std::string serialize_path() const;

    Origin origin() const;

    // Getters of the URL API, named after it ("host" there is host_and_port here).
    std::string protocol() const { return m_scheme + ':'; }
    std::string host_and_port() const;
    std::string hostname() const;
    std::string port_text() const;
    std::string pathname() const { return serialize_path(); }
    std::string search() const;
    std::string hash() const;

    // The pathname setter of the URL API, following its steps.
    void set_pathname(std::string_view value);
    // Set the query or the fragment, as the URL API's search and hash setters
    // do but without their handling of a leading "?" or "#" and of the empty
    // string: an empty value gives an empty query or fragment, nullopt none.
    void set_query(std::optional<std::string_view> value);
    void set_fragment(std::optional<std::string_view> value);
    // The search and hash setters of the URL API, following its steps: the
    // empty string removes the query or fragment, and one leading "?" or "#"
    // is dropped.
    void set_search(std::string_view value);
    void set_hash(std::string_view value);

    bool operator==(Url const& other) const { return href() == other.href(); }

private:
    friend class UrlParser;

    Url() = default;

    void shorten_path();

    std::string m_scheme;
    std::string m_username;
    std::string m_password;
    std::optional<Host> m_host;
    std::optional<std::uint16_t> m_port;
    // An opaque path is kept as the single element of m_path.
    std::vector<std::string> m_path;
    bool m_has_opaque_path = false;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

} // namespace orvix::url
