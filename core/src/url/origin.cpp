/*
 * Makes opaque origins from a process-wide counter, serializes tuple origins, and compares
 * origins: tuples by value, opaque ones by identifier.
 */
#include "core/src/url/origin.hpp"

#include <atomic>

namespace orvix::url {

Origin Origin::opaque()
{
    // Identifiers start at 1 and are never reused within a process.
    static std::atomic<std::uint64_t> next_id { 1 };
    return Origin(next_id.fetch_add(1, std::memory_order_relaxed));
}

std::string Origin::serialize() const
{
    if (!m_tuple) {
        return "null";
    }
    std::string output = m_tuple->scheme + "://" + m_tuple->host.serialize();
    if (m_tuple->port) {
        output += ':' + std::to_string(*m_tuple->port);
    }
    return output;
}

bool Origin::operator==(Origin const& other) const
{
    if (m_tuple && other.m_tuple) {
        return *m_tuple == *other.m_tuple;
    }
    // A tuple never equals an opaque origin; two opaque origins match only when they share an
    // identifier.
    return !m_tuple && !other.m_tuple && m_opaque_id == other.m_opaque_id;
}

} // namespace orvix::url
