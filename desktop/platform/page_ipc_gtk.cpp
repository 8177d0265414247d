// The platform's page bridge in the UI process. Its other side, the
// web-process extension's page channel, gives every top-level document of a
// window a page bridge of its own and a number, announces each document to
// the window as it becomes the current one, and sends the document's calls
// as user messages that carry its number and its URL as the web process sees
// it. Messages from one page arrive in order, so a window admits a call only
// from the document it heard of last and judges the call by that document's
// URL: a page cannot call in the name of a document that replaces it, and
// no frame has a way to call at all.

#include "core/src/navigation/asset_origin.hpp"
#include "core/src/system/startup_trace.hpp"
#include "core/src/system/utf8.hpp"
#include "desktop/platform/application_gtk_impl.hpp"
#include "desktop/platform/beside_strings.hpp"
#include "desktop/platform/json_text.hpp"
#include "desktop/platform/message_files.hpp"
#include "desktop/platform/page_arguments.hpp"
#include "desktop/platform/page_call.hpp"
#include "desktop/platform/page_messages.hpp"

#include <gio/gunixfdlist.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvix::platform {
namespace {

namespace messages = page_messages;

using messages::kMalformed;
using messages::kRefused;

// How many documents of a window keep their subscriptions: the current one
// and those it may go back to through the back-forward cache.
constexpr std::size_t kRememberedDocuments = 8;

Subscriptions& subscriptions_of(WindowData* window, std::uint64_t document)
{
    auto& remembered = window->listeners;
    auto const found = std::ranges::find(remembered, document, &std::pair<std::uint64_t, Subscriptions>::first);
    if (found != remembered.end()) {
        return found->second;
    }
    return remembered.emplace_back(document, Subscriptions {}).second;
}

// The window's current document is the one announced last; it goes to the
// front of the remembered ones, and the oldest beyond the bound are forgotten.
void on_document(WindowData* window, GVariant* parameters)
{
    if (parameters == nullptr || g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::kDocumentType)) == FALSE) {
        return;
    }
    std::uint64_t document = 0;
    g_variant_get(parameters, "(t)", &document);
    window->document = document;
    auto& remembered = window->listeners;
    auto const found = std::ranges::find(remembered, document, &std::pair<std::uint64_t, Subscriptions>::first);
    auto entry = found == remembered.end() ? std::pair(document, Subscriptions {}) : std::move(*found);
    if (found != remembered.end()) {
        remembered.erase(found);
    }
    remembered.push_front(std::move(entry));
    if (remembered.size() > kRememberedDocuments) {
        remembered.resize(kRememberedDocuments);
    }
    publish_listened_events(window);
}

std::string_view bytes_of(GVariant* bytes)
{
    gsize size = 0;
    auto const* data = static_cast<char const*>(g_variant_get_fixed_array(bytes, &size, 1));
    return { data == nullptr ? "" : data, data == nullptr ? 0 : size };
}

CallingDocument calling_document(WindowData* window, std::string_view uri)
{
    // A page calls many times; its URL is parsed once.
    if (uri != window->caller_uri) {
        window->caller_uri = uri;
        auto parsed = url::Url::parse(uri);
        window->caller_url = parsed ? std::optional(std::move(*parsed)) : std::nullopt;
    }
    auto const& page = window->caller_url;
    if (page && page->scheme() == navigation::kAssetScheme && page->hostname() == navigation::kAssetSchemeHost) {
        return { CallingDocument::Kind::Local, std::nullopt };
    }
    return { CallingDocument::Kind::Remote, page };
}

constexpr std::array kListenArguments {
    ArgumentRule { "event", ArgumentType::String },
    ArgumentRule { "handler", ArgumentType::Unsigned },
};
constexpr std::array kUnlistenArguments {
    ArgumentRule { "event", ArgumentType::String },
    ArgumentRule { "eventId", ArgumentType::Unsigned },
};

PageReply listen(WindowData* window, PageCall const& call, std::uint64_t document)
{
    auto const args = decode_arguments(call.command, call.args, kListenArguments, call.payload, call.beside);
    if (!args) {
        return std::unexpected(args.error());
    }
    auto const event_id = window->next_event_id++;
    subscriptions_of(window, document)[std::string(args->string(0))][event_id] = args->unsigned_integer(1);
    publish_listened_events(window);
    return nlohmann::ordered_json(event_id);
}

PageReply unlisten(WindowData* window, PageCall const& call, std::uint64_t document)
{
    auto const args = decode_arguments(call.command, call.args, kUnlistenArguments, call.payload, call.beside);
    if (!args) {
        return std::unexpected(args.error());
    }
    auto& subscriptions = subscriptions_of(window, document);
    if (auto const found = subscriptions.find(std::string(args->string(0))); found != subscriptions.end()) {
        found->second.erase(args->unsigned_integer(1));
        if (found->second.empty()) {
            subscriptions.erase(found);
        }
    }
    publish_listened_events(window);
    return nlohmann::ordered_json(nullptr);
}

// A byte array that takes the text over without a copy, however long it is.
GVariant* take_bytes(std::string text)
{
    auto* owned = new std::string(std::move(text));
    GBytesPtr const bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
    return g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE);
}

// Whether a UTF-8 text holds at least kBesideCharacters UTF-16 code units,
// and so travels beside the reply's JSON text,
// as the page counts a string's length. No character takes more than four
// bytes, nor more than two code units.
bool long_enough_to_travel_beside(std::string const& text)
{
    if (text.size() < messages::kBesideCharacters) {
        return false;
    }
    if (text.size() >= 4 * messages::kBesideCharacters) {
        return true;
    }
    std::size_t units = 0;
    for (auto const byte : text) {
        auto const lead = static_cast<unsigned char>(byte);
        // Continuation bytes add nothing; a four-byte lead is a surrogate pair.
        if ((lead & 0xC0U) != 0x80U) {
            units += lead >= 0xF0U ? 2 : 1;
        }
    }
    return units >= messages::kBesideCharacters;
}

// Moves the long strings of value into beside, leaving marks in their places.
void take_beside_strings(nlohmann::ordered_json& value, std::string const& mark, std::vector<std::string>& beside)
{
    if (value.is_string()) {
        if (auto& text = value.get_ref<std::string&>(); long_enough_to_travel_beside(text)) {
            beside.push_back(std::move(text));
            value = nlohmann::ordered_json::object({ { mark, beside.size() - 1 } });
        }
        return;
    }
    if (value.is_object() || value.is_array()) {
        for (auto& item : value) {
            take_beside_strings(item, mark, beside);
        }
    }
}

// A reply made ready to send, on the thread that answered: the main thread
// only sends it, however long its strings are.
struct PreparedReply {
    bool succeeded = false;
    // The reply's JSON text, with the call's mark for the strings beside
    // it, or the text of the refusal.
    std::string text;
    std::optional<SealedStrings> beside;
};

PreparedReply prepare_reply(std::string const& mark, PageReply answer)
{
    if (!answer) {
        return { false, std::move(answer.error()), std::nullopt };
    }
    std::vector<std::string> beside;
    take_beside_strings(*answer, mark, beside);
    auto text = answer->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (beside.empty()) {
        return { true, std::move(text), std::nullopt };
    }
    auto writer = BesideStringsWriter::create();
    for (auto const& string : beside) {
        if (!writer) {
            break;
        }
        if (auto appended = writer->append(string); !appended) {
            writer = std::unexpected(appended.error());
        }
    }
    auto sealed = writer ? std::move(*writer).seal() : std::unexpected(writer.error());
    if (!sealed) {
        g_warning("a reply's long strings found no memory file to travel in");
        return { false, kRefused, std::nullopt };
    }
    return { true, std::move(text), std::move(*sealed) };
}

// Answers the call's message.
void send_reply(WebKitUserMessage* message, PreparedReply reply)
{
    GVariantBuilder lengths;
    g_variant_builder_init(&lengths, G_VARIANT_TYPE("at"));
    GRefPtr<GUnixFDList> files;
    if (reply.beside) {
        for (auto const length : reply.beside->lengths) {
            g_variant_builder_add(&lengths, "t", length);
        }
        int const file = reply.beside->file.release();
        files = GRefPtr<GUnixFDList>(g_unix_fd_list_new_from_array(&file, 1));
    }
    auto* parameters = g_variant_new("(b@ay@at)", reply.succeeded ? TRUE : FALSE, take_bytes(std::move(reply.text)),
        g_variant_builder_end(&lengths));
    webkit_user_message_send_reply(message,
        files ? webkit_user_message_new_with_fd_list(messages::kReply, parameters, files.get())
              : webkit_user_message_new(messages::kReply, parameters));
}

void refuse(WebKitUserMessage* message, std::string text) { send_reply(message, { false, std::move(text), {} }); }

// The call's responder: the answer reaches the page on the main thread,
// whichever thread gives it.
PageResponder responder_for(
    WindowData* window, std::string const& command, std::string const& mark, WebKitUserMessage* message)
{
    auto* main_thread = &window->impl->main_thread;
    // The message is shared by the responder and the answer on its way; the
    // last of them may end on any thread, but WebKit's objects are released
    // on the main thread only (after shutdown they are left to the process's end).
    std::shared_ptr<WebKitUserMessage> const target(
        WEBKIT_USER_MESSAGE(g_object_ref(message)), [main_thread](WebKitUserMessage* ended) {
            GRefPtr<WebKitUserMessage> owned(ended);
            if (!main_thread->is_current()) {
                main_thread->post([released = owned.release()] { GRefPtr<WebKitUserMessage> const last(released); });
            }
        });
    return { command, [main_thread, target, mark](PageReply answer) {
                auto reply = std::make_shared<PreparedReply>(prepare_reply(mark, std::move(answer)));
                if (main_thread->is_current()) {
                    send_reply(target.get(), std::move(*reply));
                } else {
                    main_thread->post([target, reply] { send_reply(target.get(), std::move(*reply)); });
                }
            } };
}

void answer(WindowData* window, PageCall& call, PageResponder& responder, std::uint64_t document)
{
    auto const& handlers = window->impl->options.page_calls;
    if (!handlers.admit) {
        responder.respond(std::unexpected(not_allowed(call.command)));
        return;
    }
    if (auto admitted = handlers.admit(call); !admitted) {
        responder.respond(std::unexpected(std::move(admitted.error())));
        return;
    }
    if (call.command == kEventListenCommand) {
        responder.respond(listen(window, call, document));
        return;
    }
    if (call.command == kEventUnlistenCommand) {
        responder.respond(unlisten(window, call, document));
        return;
    }
    if (handlers.dispatch && handlers.dispatch(*window->impl->owner, call, responder)) {
        return;
    }
    responder.respond(std::unexpected("Command " + call.command + " not found"));
}

void answer(WindowData* window, WaitingCall& waiting)
{
    if (waiting.state == WaitingCall::State::Malformed) {
        refuse(waiting.message.get(), kMalformed);
        return;
    }
    auto responder = responder_for(window, waiting.call.command, waiting.mark, waiting.message.get());
    answer(window, waiting.call, responder, waiting.document);
}

// A call as its message gives it, or the text of its refusal. Its long
// strings are yet to be checked.
std::expected<WaitingCall, std::string> read_call(WindowData* window, WebKitUserMessage* message)
{
    auto* parameters = webkit_user_message_get_parameters(message);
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
    std::array<std::unique_ptr<GVariant, void (*)(GVariant*)>, 3> const held { {
        { command_bytes, g_variant_unref },
        { args_bytes, g_variant_unref },
        { lengths, g_variant_unref },
    } };
    if (document != window->document) {
        return std::unexpected(kRefused);
    }
    std::string command(bytes_of(command_bytes));
    auto args = parse_json_text(bytes_of(args_bytes));
    static_assert(std::is_same_v<guint64, std::uint64_t>);
    gsize count = 0;
    auto const* sizes = static_cast<guint64 const*>(g_variant_get_fixed_array(lengths, &count, sizeof(guint64)));
    auto strings
        = BesideStrings::receive(take_files(webkit_user_message_get_fd_list(message)), std::span(sizes, count));
    if (!strings) {
        g_debug("a call of window %s is malformed: %s", window->label.c_str(), strings.error().c_str());
    }
    // No command has U+0000 in its name; one that does would be matched on
    // the text before it wherever the name becomes a C string.
    auto beside = strings ? BesideText { mark, std::move(*strings) } : BesideText {};
    if (command.find('\0') != std::string::npos || !system::is_valid_utf8(command) || !args || !strings
        || (beside.strings && !marks_are_in_range(*args, beside))) {
        return std::unexpected(kMalformed);
    }
    bool const checking = beside.strings != nullptr;
    return WaitingCall {
        .ticket = 0,
        .message = GRefPtr<WebKitUserMessage>(WEBKIT_USER_MESSAGE(g_object_ref(message))),
        .call = PageCall { std::move(command), std::move(*args), std::move(beside), window->label,
            calling_document(window, uri), bytes_payload != FALSE ? ArgumentsPayload::Bytes : ArgumentsPayload::Json },
        .document = document,
        .mark = mark,
        .state = checking ? WaitingCall::State::Checking : WaitingCall::State::Ready,
    };
}

// Answers the calls at the front of the window's queue whose strings have
// been checked. An answer may close the window, so it is looked up afresh.
void answer_waiting(Application::Impl* impl, std::string const& label)
{
    for (auto* window = impl->find_window(label); window != nullptr && !window->calls_waiting.empty()
        && window->calls_waiting.front().state != WaitingCall::State::Checking;
        window = impl->find_window(label)) {
        auto waiting = std::move(window->calls_waiting.front());
        window->calls_waiting.pop_front();
        answer(window, waiting);
    }
}

// Checks a call's long strings on the checking thread, where the hundreds
// of mebibytes a page may send hold no window still.
void check_strings(
    Application::Impl* impl, std::string label, std::uint64_t ticket, std::shared_ptr<BesideStrings const> strings)
{
    impl->string_checker.post([impl, label = std::move(label), ticket, strings = std::move(strings)] {
        bool valid = true;
        for (std::size_t i = 0; valid && i < strings->size(); ++i) {
            valid = system::is_valid_utf8_in_halves((*strings)[i]);
        }
        impl->main_thread.post([impl, label, ticket, valid] {
            auto* window = impl->find_window(label);
            if (window == nullptr) {
                return;
            }
            auto const found = std::ranges::find(window->calls_waiting, ticket, &WaitingCall::ticket);
            if (found == window->calls_waiting.end()) {
                return;
            }
            found->state = valid ? WaitingCall::State::Ready : WaitingCall::State::Malformed;
            answer_waiting(impl, label);
        });
    });
}

void on_call(WindowData* window, WebKitUserMessage* message)
{
    auto received = read_call(window, message);
    if (!received) {
        refuse(message, std::move(received.error()));
        return;
    }
    if (received->state == WaitingCall::State::Ready && window->calls_waiting.empty()) {
        answer(window, *received);
        return;
    }
    auto* impl = window->impl;
    received->ticket = impl->next_call_ticket++;
    if (received->state == WaitingCall::State::Checking) {
        check_strings(impl, window->label, received->ticket, received->call.beside.strings);
    }
    window->calls_waiting.push_back(std::move(*received));
}

gboolean on_user_message(WebKitWebView* /*view*/, WebKitUserMessage* message, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    std::string_view const name = webkit_user_message_get_name(message);
    if (name == messages::kCall) {
        on_call(window, message);
        return TRUE;
    }
    if (name == messages::kDocument) {
        system::mark_startup(system::StartupStage::FirstDocumentAnnounced);
        on_document(window, webkit_user_message_get_parameters(message));
        return TRUE;
    }
    return FALSE;
}

} // namespace

void attach_page_ipc(WindowData* window)
{
    g_signal_connect(window->view, "user-message-received", G_CALLBACK(on_user_message), window);
}

void publish_listened_events(WindowData* window)
{
    std::set<std::string> events;
    if (!window->listeners.empty() && window->listeners.front().first == window->document) {
        for (auto const& [event, subscriptions] : window->listeners.front().second) {
            if (!subscriptions.empty()) {
                events.insert(event);
            }
        }
    }
    auto* impl = window->impl;
    std::scoped_lock const lock(impl->labels_mutex);
    impl->listened_events[window->label] = std::move(events);
}

void deliver_event(WindowData* window, std::string const& event, nlohmann::json const& payload)
{
    window->impl->main_thread.require("deliver_event");
    if (window->listeners.empty() || window->listeners.front().first != window->document) {
        return;
    }
    auto const& subscriptions = window->listeners.front().second;
    auto const found = subscriptions.find(event);
    if (found == subscriptions.end() || found->second.empty()) {
        return;
    }
    auto events = nlohmann::ordered_json::array();
    for (auto const& [event_id, handler] : found->second) {
        nlohmann::ordered_json message;
        message["event"] = event;
        message["id"] = event_id;
        message["payload"] = payload;
        events.push_back(nlohmann::ordered_json::array({ handler, std::move(message) }));
    }
    auto* parameters = g_variant_new("(t@ay)", window->document,
        take_bytes(events.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
    webkit_web_view_send_message_to_page(
        window->view, webkit_user_message_new(messages::kEvent, parameters), nullptr, nullptr, nullptr);
}

} // namespace orvix::platform
