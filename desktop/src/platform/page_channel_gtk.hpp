#pragma once

// The page channel in the UI process. Its other side, the
// web-process extension's page channel, gives every top-level document of a
// window a page bridge of its own and a number, announces each document to
// the window as it becomes the current one, and sends the document's calls
// as user messages that carry its number and its URL as the web process sees
// it. Messages from one page arrive in order, so a window admits a call only
// from the document it heard of last and judges the call by that document's
// URL: a page cannot call in the name of a document that replaces it, and
// no frame has a way to call at all.
//
// Threads: the main thread; a call's answer may come from any thread and is
// carried there. A window owns its PageChannel, which ends with the window's
// entry in the registry and disconnects its signal; answers still on their
// way find the window gone and are dropped.

#include "desktop/src/platform/page_call.hpp"
#include "desktop/src/platform/page_subscriptions.hpp"
#include "desktop/src/platform/webkit_ref_ptr_gtk.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::platform {

struct ShellWindow;

class PageChannel {
public:
    explicit PageChannel(ShellWindow& window);
    PageChannel(PageChannel const&) = delete;
    PageChannel& operator=(PageChannel const&) = delete;
    PageChannel(PageChannel&&) = delete;
    PageChannel& operator=(PageChannel&&) = delete;
    ~PageChannel();

    // A message of the window's web process; false when it is not the channel's.
    bool receive(WebKitUserMessage* message);

    // Runs the callbacks that the window's current document subscribed for the event.
    void deliver_event(std::string const& event, nlohmann::json const& payload) const;

    // The call with this ticket has had its long strings checked.
    void strings_checked(std::uint64_t ticket, bool valid);

    // Answers the first waiting call if its strings have been checked; false
    // when there is none such. The answer may close the window and end the
    // channel.
    bool answer_next();

private:
    // A page call that waits its turn: a window answers its pages' calls in
    // the order they came, and one whose long strings are still being
    // checked off the main thread holds back those after it.
    struct WaitingCall {
        enum class State {
            Checking,
            Ready,
            // One of its long strings is not valid UTF-8.
            Malformed,
        };
        std::uint64_t ticket = 0;
        GRefPtr<WebKitUserMessage> message;
        PageCall call;
        // The document that made the call, and the mark of its long strings.
        std::uint64_t document = 0;
        std::string mark;
        State state = State::Ready;
    };

    void on_document(GVariant* parameters);
    void on_call(WebKitUserMessage* message);
    std::expected<WaitingCall, std::string> read_call(WebKitUserMessage* message);
    CallingDocument calling_document(std::string_view uri);
    void answer(WaitingCall& waiting);
    void answer(PageCall& call, PageResponder& responder, std::uint64_t document);
    PageReply listen(PageCall const& call, std::uint64_t document);
    PageReply unlisten(PageCall const& call, std::uint64_t document);
    PageResponder responder_for(std::string const& command, std::string const& mark, WebKitUserMessage* message) const;
    // Tells other threads which events the current document listens for.
    void publish_listened_events() const;

    ShellWindow& m_window;
    PageSubscriptions m_subscriptions;
    // The calls held back behind one whose strings are being checked, in order.
    std::deque<WaitingCall> m_waiting;
    std::uint64_t m_next_ticket = 1;
    // The URL of the document that last called, and its parse.
    std::string m_caller_uri;
    std::optional<url::Url> m_caller_url;
};

} // namespace orvix::platform
