/*
 * Keeps each remembered document's subscriptions in a deque, the latest announced first, trimmed
 * to the bound on each announcement. Event reads go through of_current, which looks only at the
 * front; listen and unlisten use of, which finds the document anywhere or appends it.
 */
#include "desktop/src/platform/page_subscriptions.hpp"

#include <algorithm>

namespace orvix::platform {

void PageSubscriptions::announce(std::uint64_t document)
{
    m_current = document;
    // A known document moves to the front with its subscriptions; a new one starts empty, e.g.
    // announcing 3 over 5,3,1 gives 3,5,1.
    auto const found = std::ranges::find(m_documents, document, &std::pair<std::uint64_t, Subscriptions>::first);
    auto entry = found == m_documents.end() ? std::pair(document, Subscriptions {}) : std::move(*found);
    if (found != m_documents.end()) {
        m_documents.erase(found);
    }
    m_documents.push_front(std::move(entry));
    if (m_documents.size() > kRememberedDocuments) {
        m_documents.resize(kRememberedDocuments);
    }
}

PageSubscriptions::Subscriptions& PageSubscriptions::of(std::uint64_t document)
{
    auto const found = std::ranges::find(m_documents, document, &std::pair<std::uint64_t, Subscriptions>::first);
    if (found != m_documents.end()) {
        return found->second;
    }
    // A document never announced, or already forgotten, gets an entry at the back, which a later
    // announcement may trim off.
    return m_documents.emplace_back(document, Subscriptions {}).second;
}

PageSubscriptions::Subscriptions const* PageSubscriptions::of_current() const
{
    // Announcing always puts the current document at the front, so only the front needs checking.
    if (m_documents.empty() || m_documents.front().first != m_current) {
        return nullptr;
    }
    return &m_documents.front().second;
}

std::uint64_t PageSubscriptions::listen(std::uint64_t document, std::string const& event, std::uint64_t handler)
{
    // One counter serves all documents, so an id given to another document or event finds nothing
    // to erase there.
    auto const event_id = m_next_event_id++;
    of(document)[event][event_id] = handler;
    return event_id;
}

void PageSubscriptions::unlisten(std::uint64_t document, std::string const& event, std::uint64_t event_id)
{
    auto& subscriptions = of(document);
    if (auto const found = subscriptions.find(event); found != subscriptions.end()) {
        found->second.erase(event_id);
        if (found->second.empty()) {
            subscriptions.erase(found);
        }
    }
}

std::set<std::string> PageSubscriptions::listened_events() const
{
    std::set<std::string> events;
    if (auto const* subscriptions = of_current()) {
        for (auto const& [event, handlers] : *subscriptions) {
            if (!handlers.empty()) {
                events.insert(event);
            }
        }
    }
    return events;
}

std::string PageSubscriptions::event_message(std::string const& event, nlohmann::json const& payload) const
{
    auto const* subscriptions = of_current();
    if (subscriptions == nullptr) {
        return {};
    }
    auto const found = subscriptions->find(event);
    if (found == subscriptions->end() || found->second.empty()) {
        return {};
    }
    auto events = nlohmann::ordered_json::array();
    for (auto const& [event_id, handler] : found->second) {
        nlohmann::ordered_json message;
        message["event"] = event;
        message["id"] = event_id;
        message["payload"] = payload;
        events.push_back(nlohmann::ordered_json::array({ handler, std::move(message) }));
    }
    // Invalid UTF-8 in names or payload strings is replaced rather than thrown on.
    return events.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace orvix::platform
