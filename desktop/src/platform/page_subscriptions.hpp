#pragma once

// The subscriptions of a window's documents to host events: which of the
// page's callbacks each event reaches. A window hears of its documents from
// its web process; the one it heard of last is current, and only it receives
// events. A document that goes back from the back-forward cache comes back
// with its own subscriptions, so the latest few documents keep theirs.
//
// Threads: one window's main-thread state; not thread-safe. Pure: tested
// without a window.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace orvix::platform {

class PageSubscriptions {
public:
    // How many documents keep their subscriptions: the current one and those
    // it may go back to.
    static constexpr std::size_t kRememberedDocuments = 8;

    // The document becomes the current one; the oldest beyond the bound are forgotten.
    void announce(std::uint64_t document);

    // The current document's number; 0 before the first announcement.
    std::uint64_t current() const { return m_current; }

    // Subscribes the document's callback handle to the event; gives the
    // subscription's id, unique within the window.
    std::uint64_t listen(std::uint64_t document, std::string const& event, std::uint64_t handler);

    // Ends the document's subscription to the event; one that does not exist is ignored.
    void unlisten(std::uint64_t document, std::string const& event, std::uint64_t event_id);

    // The events for which the current document has subscriptions.
    std::set<std::string> listened_events() const;

    // The message that carries the event to the current document: the JSON
    // text of a list of [callback handle, {event, id, payload}] pairs, one
    // per subscription; empty when it has none for the event.
    std::string event_message(std::string const& event, nlohmann::json const& payload) const;

private:
    // Subscription id to callback handle, by event name.
    using Subscriptions = std::map<std::string, std::map<std::uint64_t, std::uint64_t>>;

    Subscriptions& of(std::uint64_t document);
    Subscriptions const* of_current() const;

    std::uint64_t m_current = 0;
    // The latest documents first.
    std::deque<std::pair<std::uint64_t, Subscriptions>> m_documents;
    std::uint64_t m_next_event_id = 1;
};

} // namespace orvix::platform
