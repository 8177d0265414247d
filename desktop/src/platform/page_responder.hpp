#pragma once

// The one answer to a page call: a success value that resolves the page's
// promise or a text that rejects it. A handler may answer at once or keep
// the responder and answer later, from any thread; the first answer is the
// one the page gets, later ones are ignored. A responder that is destroyed
// without an answer rejects the call, so that no page waits forever.
//
// Threads: any; the delivery function that the platform supplies carries the
// answer to the main thread. Moving a responder moves the duty to answer.
// The platform's responders must not outlive the Application that made them.

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace orvix::platform {

// The reply that resolves the page's promise, or the text that rejects it.
using PageReply = std::expected<nlohmann::ordered_json, std::string>;

class PageResponder {
public:
    // deliver gets the answer once, on the thread that gives it.
    PageResponder(std::string command, std::function<void(PageReply)> deliver);
    PageResponder(PageResponder&& other) noexcept;
    PageResponder& operator=(PageResponder&& other) noexcept;
    PageResponder(PageResponder const&) = delete;
    PageResponder& operator=(PageResponder const&) = delete;
    ~PageResponder();

    void respond(PageReply reply);

    // True until an answer has been given.
    bool pending() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace orvix::platform
