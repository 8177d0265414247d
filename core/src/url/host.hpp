#pragma once

// A URL's host: a domain, an IPv4 or IPv6 address, an opaque host (the host
// of a URL whose scheme is not special) or the empty host. A plain value;
// safe to copy and share between threads.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvix::url {

// Whether the host belongs to a URL with a special scheme (parsed as a domain
// or an IP address) or to any other URL (kept as an opaque host).
enum class HostParseMode {
    Special,
    Opaque,
};

class Host {
public:
    enum class Kind {
        Domain,
        Ipv4,
        Ipv6,
        Opaque,
        Empty,
    };

    // The host parser: input is the host's text as it stands in the URL.
    static std::expected<Host, std::string> parse(std::u32string_view input, HostParseMode mode);
    static Host empty() { return Host(EmptyHost {}); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool is_empty() const { return kind() == Kind::Empty; }
    // The address of an IPv4 host, or nothing for any other kind.
    std::optional<std::uint32_t> ipv4_address() const
    {
        auto const* address = std::get_if<Ipv4Address>(&m_value);
        return address != nullptr ? std::optional(address->value) : std::nullopt;
    }

    // The host serializer: IPv6 addresses in brackets and compressed form.
    std::string serialize() const;

    bool operator==(Host const&) const = default;

private:
    struct Domain {
        std::string name;
        bool operator==(Domain const&) const = default;
    };
    struct Ipv4Address {
        std::uint32_t value = 0;
        bool operator==(Ipv4Address const&) const = default;
    };
    struct Ipv6Address {
        std::array<std::uint16_t, 8> pieces {};
        bool operator==(Ipv6Address const&) const = default;
    };
    struct OpaqueHost {
        std::string text;
        bool operator==(OpaqueHost const&) const = default;
    };
    struct EmptyHost {
        bool operator==(EmptyHost const&) const = default;
    };
    // The order of the alternatives follows Kind.
    using Value = std::variant<Domain, Ipv4Address, Ipv6Address, OpaqueHost, EmptyHost>;

    explicit Host(Value value)
        : m_value(std::move(value))
    {
    }

    static std::expected<Host, std::string> parse_ipv6(std::u32string_view input);
    static std::expected<Host, std::string> parse_ipv4(std::string_view input);
    static std::expected<Host, std::string> parse_opaque(std::u32string_view input);

    Value m_value;
};

// The URL Standard's "ends in a number" test on an ASCII domain.
bool ends_in_a_number(std::string_view domain);

} // namespace orvix::url
