/*
 * Command, delivery function and answered flag live behind one heap pointer, so a move hands over
 * the whole duty and leaves the source with none. The destructor and move assignment both answer
 * through respond, where an atomic exchange lets only the first answer reach deliver.
 */
#include "desktop/src/platform/page_responder.hpp"

#include <atomic>

namespace orvix::platform {

struct PageResponder::State {
    std::string command;
    std::function<void(PageReply)> deliver;
    std::atomic<bool> answered = false;
};

PageResponder::PageResponder(std::string command, std::function<void(PageReply)> deliver)
    : m_state(std::make_unique<State>())
{
    m_state->command = std::move(command);
    m_state->deliver = std::move(deliver);
}

PageResponder::PageResponder(PageResponder&& other) noexcept = default;

// Taking another responder's duty answers the one this responder still had.
PageResponder& PageResponder::operator=(PageResponder&& other) noexcept
{
    if (this != &other) {
        if (pending()) {
            respond(std::unexpected("Command " + m_state->command + " gave no reply"));
        }
        m_state = std::move(other.m_state);
    }
    return *this;
}

PageResponder::~PageResponder()
{
    if (pending()) {
        respond(std::unexpected("Command " + m_state->command + " gave no reply"));
    }
}

void PageResponder::respond(PageReply reply)
{
    // A moved-from responder has no state, so its answers are dropped.
    if (m_state && !m_state->answered.exchange(true)) {
        m_state->deliver(std::move(reply));
    }
}

bool PageResponder::pending() const { return m_state && !m_state->answered.load(); }

} // namespace orvix::platform
