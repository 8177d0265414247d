/*
 * Receives a window's page calls and document announcements from the web-process extension and
 * answers each call with a reply message. A call is read from its message (document number, caller
 * URI, mark, payload kind, command and argument bytes, long-string lengths and descriptors), then
 * either answered at once or queued in m_waiting under a ticket. A call with long strings waits
 * while the string_checker thread checks their UTF-8, and the queue is answered strictly in
 * arrival order. Answering runs the admit hook, then the channel's own listen and unlisten
 * commands, then the application's dispatch. A responder may be called from any thread; its reply
 * is sent on the main thread.
 */
#include "desktop/src/platform/page_channel_gtk.hpp"

#include "core/src/navigation/embedded_asset_origin.hpp"
#include "core/src/system/startup_trace.hpp"
#include "core/src/system/utf8.hpp"
#include "desktop/src/platform/application_gtk_impl.hpp"
#include "desktop/src/platform/long_strings.hpp"
#include "desktop/src/platform/message_files.hpp"
#include "desktop/src/platform/page_arguments.hpp"
#include "desktop/src/platform/page_channel_messages.hpp"
#include "desktop/src/platform/prepared_reply.hpp"

#include <gio/gunixfdlist.h>

#include <algorithm>
#include <array>
#include <memory>
#include <type_traits>

namespace orvix::platform {
namespace {

namespace messages = page_channel_messages;

using messages::kMalformed;
using messages::kRefused;

// An empty array's data may come back as null, which becomes an empty view; the view lasts only as
// long as the variant.
std::string_view bytes_of(GVariant* bytes)
{
    gsize size = 0;
    auto const* data = static_cast<char const*>(g_variant_get_fixed_array(bytes, &size, 1));
    return { data == nullptr ? "" : data, data == nullptr ? 0 : size };
}

// event_listen's arguments: the event's name at index 0 and the page's handler number at index 1.
constexpr std::array kListenArguments {
    ArgumentRule { "event", ArgumentType::String },
    ArgumentRule { "handler", ArgumentType::Unsigned },
};
constexpr std::array kUnlistenArguments {
    ArgumentRule { "event", ArgumentType::String },
    ArgumentRule { "eventId", ArgumentType::Unsigned },
};

// A byte array that takes the text over without a copy, however long it is.
GVariant* take_bytes(std::string text)
{
    // The string moves to the heap and is deleted by the GBytes free function when the bytes' last
    // reference goes, so the variant owns the text.
    auto* owned = new std::string(std::move(text));
    GBytesPtr const bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
    return g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE);
}

// Answers the call's message.
void send_reply(WebKitUserMessage* message, PreparedReply reply)
{
    // Every reply carries a lengths array; it stays empty when no long strings go back.
    GVariantBuilder lengths;
    g_variant_builder_init(&lengths, G_VARIANT_TYPE("at"));
    GRefPtr<GUnixFDList> files;
    if (reply.long_strings) {
        for (auto const length : reply.long_strings->lengths) {
            g_variant_builder_add(&lengths, "t", length);
        }
        // release hands the descriptor over, and g_unix_fd_list_new_from_array makes the list its
        // owner.
        int const file = reply.long_strings->file.release();
        files = GRefPtr<GUnixFDList>(g_unix_fd_list_new_from_array(&file, 1));
    }
    // The reply's shape is (b, ay, at): success, the reply text and the long strings' lengths; the
    // @ arguments take the variants built above.
    auto* parameters = g_variant_new("(b@ay@at)", reply.succeeded ? TRUE : FALSE, take_bytes(std::move(reply.text)),
        g_variant_builder_end(&lengths));
    webkit_user_message_send_reply(message,
        files ? webkit_user_message_new_with_fd_list(messages::kReply, parameters, files.get())
              : webkit_user_message_new(messages::kReply, parameters));
}

// A refusal is a failed reply with its text alone, such as kMalformed or kRefused.
void refuse(WebKitUserMessage* message, std::string text) { send_reply(message, { false, std::move(text), {} }); }

gboolean on_user_message(WebKitWebView* /*view*/, WebKitUserMessage* message, gpointer data)
{
    return static_cast<PageChannel*>(data)->receive(message) ? TRUE : FALSE;
}

// Answers the calls at the front of the window's queue whose strings have
// been checked. An answer may close the window, and its channel with it, so
// the window is looked up afresh after each.
void answer_waiting(Application::Impl* impl, std::string const& label);

} // namespace

// The handler's data is this channel, which lets the destructor disconnect exactly this channel's
// handlers.
PageChannel::PageChannel(ShellWindow& window)
    : m_window(window)
{
    g_signal_connect(m_window.view, "user-message-received", G_CALLBACK(on_user_message), this);
}

PageChannel::~PageChannel() { g_signal_handlers_disconnect_by_data(m_window.view, this); }

bool PageChannel::receive(WebKitUserMessage* message)
{
    // Only the call and document messages belong to the channel; false lets the view's other
    // user-message-received handlers see any other name.
    std::string_view const name = webkit_user_message_get_name(message);
    if (name == messages::kCall) {
        on_call(message);
        return true;
    }
    if (name == messages::kDocument) {
        system::mark_startup(system::StartupStage::FirstDocumentAnnounced);
        on_document(webkit_user_message_get_parameters(message));
        return true;
    }
    return false;
}

// The window's current document is the one announced last.
void PageChannel::on_document(GVariant* parameters)
{
    // A message of any other shape is ignored, and the current document stays as it was.
    if (parameters == nullptr || g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::kDocumentType)) == FALSE) {
        return;
    }
    std::uint64_t document = 0;
    g_variant_get(parameters, "(t)", &document);
    // From here on, calls that carry an older document number are refused in read_call; the
    // listened events are then republished.
    m_subscriptions.announce(document);
    publish_listened_events();
}

CallingDocument PageChannel::calling_document(std::string_view uri)
{
    // A page calls many times; its URL is parsed once.
    if (uri != m_caller_uri) {
        m_caller_uri = uri;
        auto parsed = url::Url::parse(uri);
        m_caller_url = parsed ? std::optional(std::move(*parsed)) : std::nullopt;
    }
    auto const& page = m_caller_url;
    // Only the embedded-asset scheme with its own host counts as an embedded page, whose URL is
    // dropped; a remote page keeps its parsed URL, or none when the URI does not parse.
    if (page && page->scheme() == navigation::kEmbeddedAssetScheme
        && page->hostname() == navigation::kEmbeddedAssetSchemeHost) {
        return { CallingDocument::Kind::EmbeddedAsset, std::nullopt };
    }
    return { CallingDocument::Kind::Remote, page };
}

PageReply PageChannel::listen(PageCall const& call, std::uint64_t document)
{
    // The arguments are copied out of the call, which is const here; a decoding failure becomes
    // the reply's error text.
    auto const args = decode_arguments(call.command, call.args, kListenArguments, call.payload, call.long_strings);
    if (!args) {
        return std::unexpected(args.error());
    }
    // The reply is the new subscription's event id.
    auto const event_id = m_subscriptions.listen(document, std::string(args->string(0)), args->unsigned_integer(1));
    publish_listened_events();
    return nlohmann::ordered_json(event_id);
}

PageReply PageChannel::unlisten(PageCall const& call, std::uint64_t document)
{
    auto const args = decode_arguments(call.command, call.args, kUnlistenArguments, call.payload, call.long_strings);
    if (!args) {
        return std::unexpected(args.error());
    }
    m_subscriptions.unlisten(document, std::string(args->string(0)), args->unsigned_integer(1));
    publish_listened_events();
    // The page gets JSON null once its subscription is removed.
    return nlohmann::ordered_json(nullptr);
}

// The call's responder: the answer reaches the page on the main thread,
// whichever thread gives it.
PageResponder PageChannel::responder_for(
    std::string const& command, std::string const& mark, WebKitUserMessage* message) const
{
    auto* main_thread = &m_window.impl->main_thread;
    // The message is shared by the responder and the answer on its way; the
    // last of them may end on any thread, but WebKit's objects are released
    // on the main thread only (after shutdown they are left to the process's end).
    std::shared_ptr<WebKitUserMessage> const target(
        WEBKIT_USER_MESSAGE(g_object_ref(message)), [main_thread](WebKitUserMessage* ended) {
            // On the main thread owned drops the reference as the block ends; elsewhere the
            // pointer is released from owned and posted, to be dropped on the main thread.
            GRefPtr<WebKitUserMessage> owned(ended);
            if (!main_thread->is_current()) {
                main_thread->post([released = owned.release()] { GRefPtr<WebKitUserMessage> const last(released); });
            }
        });
    return { command, [main_thread, target, mark](PageReply answer) {
                // The reply is prepared on the answering thread and held in a shared_ptr, so the
                // posted task carries it by a copyable handle and moves it out only when sending.
                auto reply = std::make_shared<PreparedReply>(prepare_reply(mark, std::move(answer)));
                if (main_thread->is_current()) {
                    send_reply(target.get(), std::move(*reply));
                } else {
                    main_thread->post([target, reply] { send_reply(target.get(), std::move(*reply)); });
                }
            } };
}

void PageChannel::answer(PageCall& call, PageResponder& responder, std::uint64_t document)
{
    auto const& handlers = m_window.impl->options.page_calls;
    // Admission comes first for every command, the channel's own included; with no admit hook
    // every call gets the ACL refusal.
    if (!handlers.admit) {
        responder.respond(std::unexpected(not_allowed(call.command)));
        return;
    }
    if (auto admitted = handlers.admit(call); !admitted) {
        responder.respond(std::unexpected(std::move(admitted.error())));
        return;
    }
    if (call.command == kEventListenCommand) {
        responder.respond(listen(call, document));
        return;
    }
    if (call.command == kEventUnlistenCommand) {
        responder.respond(unlisten(call, document));
        return;
    }
    // A dispatch that returns false, or no dispatch at all, makes the command unknown: "Command x
    // not found".
    if (handlers.dispatch && handlers.dispatch(*m_window.impl->owner, call, responder)) {
        return;
    }
    responder.respond(std::unexpected("Command " + call.command + " not found"));
}

void PageChannel::answer(WaitingCall& waiting)
{
    // A call whose long strings failed the check is refused only when its turn in the queue comes.
    if (waiting.state == WaitingCall::State::Malformed) {
        refuse(waiting.message.get(), kMalformed);
        return;
    }
    auto responder = responder_for(waiting.call.command, waiting.mark, waiting.message.get());
    answer(waiting.call, responder, waiting.document);
}

// A call as its message gives it, or the text of its refusal. Its long
// strings are yet to be checked.
std::expected<PageChannel::WaitingCall, std::string> PageChannel::read_call(WebKitUserMessage* message)
{
    auto* parameters = webkit_user_message_get_parameters(message);
    // A message whose parameters are missing or of another type is refused as malformed before
    // anything is read.
    if (parameters == nullptr || g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::kCallType)) == FALSE) {
        return std::unexpected(kMalformed);
    }
    std::uint64_t document = 0;
    char const* uri = nullptr;
    char const* mark = nullptr;
    gboolean bytes_payload = FALSE;
    GVariant* command_bytes = nullptr;
    GVariant* args_bytes = nullptr;
    GVariant* lengths = nullptr;
    g_variant_get(
        parameters, "(t&s&sb@ay@ay@at)", &document, &uri, &mark, &bytes_payload, &command_bytes, &args_bytes, &lengths);
    // Held until the call is read.
    auto const held_command = adopt(command_bytes);
    auto const held_args = adopt(args_bytes);
    auto const held_lengths = adopt(lengths);
    // A call from a document other than the one announced last is refused, so calls an earlier
    // page sent after the next announcement get no answer.
    if (document != m_subscriptions.current()) {
        return std::unexpected(kRefused);
    }
    static_assert(std::is_same_v<guint64, std::uint64_t>);
    gsize count = 0;
    auto const* sizes = static_cast<guint64 const*>(g_variant_get_fixed_array(lengths, &count, sizeof(guint64)));
    // count is the number of long strings; their lengths go to LongStrings::receive with the
    // descriptors taken from the message.
    auto strings = LongStrings::receive(take_files(webkit_user_message_get_fd_list(message)), std::span(sizes, count));
    if (!strings) {
        g_debug("a call of window %s is malformed: %s", m_window.label.c_str(), strings.error().c_str());
        return std::unexpected(kMalformed);
    }
    // The command bytes are copied, then read_call_arguments refuses a name with U+0000 or invalid
    // UTF-8.
    std::string command(bytes_of(command_bytes));
    LongStringText long_strings { mark, std::move(*strings) };
    auto args = read_call_arguments(command, bytes_of(args_bytes), long_strings);
    if (!args) {
        return std::unexpected(kMalformed);
    }
    // Only a call with long strings needs the off-thread check; ticket stays 0 until on_call
    // queues the call.
    bool const checking = long_strings.strings != nullptr;
    return WaitingCall {
        .ticket = 0,
        .message = GRefPtr<WebKitUserMessage>(WEBKIT_USER_MESSAGE(g_object_ref(message))),
        .call = PageCall { std::move(command), std::move(*args), std::move(long_strings), m_window.label,
            calling_document(uri), bytes_payload != FALSE ? ArgumentsPayload::Bytes : ArgumentsPayload::Json },
        .document = document,
        .mark = mark,
        .state = checking ? WaitingCall::State::Checking : WaitingCall::State::Ready,
    };
}

namespace {

void answer_waiting(Application::Impl* impl, std::string const& label)
{
    // The window is looked up by label before each answer; the loop stops once it is gone or its
    // queue front is empty or still checking.
    for (auto* window = impl->find_window(label); window != nullptr && window->page_channel->answer_next();
        window = impl->find_window(label)) { }
}

} // namespace

bool PageChannel::answer_next()
{
    // A call still checking at the front holds back every ready call behind it, which keeps the
    // answers in arrival order.
    if (m_waiting.empty() || m_waiting.front().state == WaitingCall::State::Checking) {
        return false;
    }
    // The call is moved out and popped before it is answered, so nothing of the queue is left to
    // touch if the answer ends the channel.
    auto waiting = std::move(m_waiting.front());
    m_waiting.pop_front();
    // The answer may close the window and end this channel: nothing of it is
    // touched after.
    answer(waiting);
    return true;
}

void PageChannel::strings_checked(std::uint64_t ticket, bool valid)
{
    // A ticket that is not in the queue is ignored.
    auto const found = std::ranges::find(m_waiting, ticket, &WaitingCall::ticket);
    if (found == m_waiting.end()) {
        return;
    }
    found->state = valid ? WaitingCall::State::Ready : WaitingCall::State::Malformed;
    // Copied: the answers may end the window, and this channel with it.
    auto* impl = m_window.impl;
    auto const label = m_window.label;
    answer_waiting(impl, label);
}

void PageChannel::on_call(WebKitUserMessage* message)
{
    auto received = read_call(message);
    if (!received) {
        refuse(message, std::move(received.error()));
        return;
    }
    // A ready call is answered at once only when nothing waits before it; otherwise it would
    // overtake the queue.
    if (received->state == WaitingCall::State::Ready && m_waiting.empty()) {
        answer(*received);
        return;
    }
    // Each queued call gets the next ticket, even a ready one, so strings_checked can find calls
    // by ticket.
    received->ticket = m_next_ticket++;
    if (received->state == WaitingCall::State::Checking) {
        // The long strings are checked on the checking thread, where the
        // hundreds of mebibytes a page may send hold no window still.
        auto* impl = m_window.impl;
        // The task captures the label and impl, not the channel, since the window may close during
        // the check; the result goes back to the main thread, where the window is looked up again
        // and nothing is done if it is gone.
        impl->string_checker.post(
            [impl, label = m_window.label, ticket = received->ticket, strings = received->call.long_strings.strings] {
                bool valid = true;
                // The check stops at the first invalid string, and the whole call then counts as
                // malformed.
                for (std::size_t i = 0; valid && i < strings->size(); ++i) {
                    valid = system::is_valid_utf8_in_halves((*strings)[i]);
                }
                impl->main_thread.post([impl, label, ticket, valid] {
                    if (auto* window = impl->find_window(label)) {
                        window->page_channel->strings_checked(ticket, valid);
                    }
                });
            });
    }
    m_waiting.push_back(std::move(*received));
}

void PageChannel::publish_listened_events() const
{
    auto* impl = m_window.impl;
    // listened_events is read under labels_mutex elsewhere too; this window's entry is replaced
    // whole.
    std::scoped_lock const lock(impl->labels_mutex);
    impl->listened_events[m_window.label] = m_subscriptions.listened_events();
}

void PageChannel::deliver_event(std::string const& event, nlohmann::json const& payload) const
{
    m_window.impl->main_thread.require("deliver_event");
    auto text = m_subscriptions.event_message(event, payload);
    // With an empty text no message is sent.
    if (text.empty()) {
        return;
    }
    // The event carries the current document's number with its text.
    auto* parameters = g_variant_new("(t@ay)", m_subscriptions.current(), take_bytes(std::move(text)));
    webkit_web_view_send_message_to_page(
        m_window.view, webkit_user_message_new(messages::kEvent, parameters), nullptr, nullptr, nullptr);
}

} // namespace orvix::platform
