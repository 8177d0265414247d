#pragma once

// The downloads that one window's app document has vouched for. WebKit says
// neither which frame a download comes from nor which document clicked the
// link that started it, so the window lets a download through only when it
// holds a ticket for its URL: one the app's top-level document issued as it
// activated a download link, or one the window issued as its main frame's
// document turned out to be a file to save. Each ticket serves one download
// and lasts a few seconds. Pure; main thread only, like its window.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace orvix::platform {

class DownloadTickets {
public:
    using Clock = std::chrono::steady_clock;

    // A download follows its link's activation within a turn or two of the
    // main loop; a ticket left unused goes after this long.
    static constexpr Clock::duration kLifetime = std::chrono::seconds(5);
    // A page that activates links in a loop keeps only the latest tickets.
    static constexpr std::size_t kMaxTickets = 32;

    void issue(std::string_view url, Clock::time_point now);

    // True, and the ticket is spent, when one for url is still valid.
    // URLs compare without their fragments, which downloads do not carry.
    bool redeem(std::string_view url, Clock::time_point now);

private:
    struct Ticket {
        std::string url;
        Clock::time_point expires;
    };

    void forget_expired(Clock::time_point now);

    std::deque<Ticket> m_tickets;
};

} // namespace orvix::platform
