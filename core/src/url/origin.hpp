#pragma once

// An origin in the URL Standard's sense: either a tuple (scheme, host, port)
// or opaque. Only Url::origin() makes tuple origins, so a tuple always holds
// a special scheme with a host; an opaque origin equals only its own copies,
// never another opaque origin, even one taken from the same URL.
// A plain value; safe to copy and share between threads.

#include "core/src/url/host.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvix::url {

class Origin {
public:
    // A new opaque origin, distinct from every other.
    static Origin opaque();

    bool is_opaque() const { return !m_tuple.has_value(); }

    // The ASCII serialization: "null" for an opaque origin, else scheme "://"
    // host, and ":" port when the URL had a port that is not the default.
    std::string serialize() const;

    // Same origin: equal tuples, or copies of one opaque origin.
    bool operator==(Origin const& other) const;

private:
    friend class Url;

    struct Tuple {
        std::string scheme;
        Host host;
        std::optional<std::uint16_t> port;
        bool operator==(Tuple const&) const = default;
    };

    explicit Origin(Tuple tuple)
        : m_tuple(std::move(tuple))
    {
    }
    explicit Origin(std::uint64_t opaque_id)
        : m_opaque_id(opaque_id)
    {
    }

    std::optional<Tuple> m_tuple;
    std::uint64_t m_opaque_id = 0;
};

} // namespace orvix::url
