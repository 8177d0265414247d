/*
 * Keeps a window's tickets in a deque in the order they were issued, each with its expiry time.
 * Issue and redeem both first drop expired tickets from the front, and redeem spends the first
 * ticket whose URL, less its fragment, matches.
 */
#include "desktop/src/platform/download_tickets.hpp"

#include <algorithm>

namespace orvix::platform {
namespace {

// Without a '#', find gives npos and substr keeps the whole URL; "a#b#c" gives "a".
std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

} // namespace

void DownloadTickets::issue(std::string_view url, Clock::time_point now)
{
    forget_expired(now);
    if (m_tickets.size() == kMaxTickets) {
        m_tickets.pop_front();
    }
    m_tickets.push_back(Ticket { std::string(without_fragment(url)), now + kLifetime });
}

bool DownloadTickets::redeem(std::string_view url, Clock::time_point now)
{
    forget_expired(now);
    auto const wanted = without_fragment(url);
    auto const found = std::ranges::find(m_tickets, wanted, &Ticket::url);
    if (found == m_tickets.end()) {
        return false;
    }
    m_tickets.erase(found);
    return true;
}

void DownloadTickets::forget_expired(Clock::time_point now)
{
    // Tickets expire in the order they were issued.
    while (!m_tickets.empty() && m_tickets.front().expires <= now) {
        m_tickets.pop_front();
    }
}

} // namespace orvix::platform
