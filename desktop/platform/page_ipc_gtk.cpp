// The platform's page bridge on WebKit's script message handler with reply.
// A page sends the array [key, command, args as JSON text, long strings of
// the args...]; the host answers with the reply's JSON text, which the page
// parses, or with an error message, which the page unwraps into a plain
// string. WebKitGTK does not say which frame sent a message and every frame
// reaches the handler, so only messages that carry the view's key, known to
// its top-frame scripts alone, are heard.

#include "core/src/navigation/asset_origin.hpp"
#include "core/src/system/secret_compare.hpp"
#include "core/src/system/utf8.hpp"
#include "desktop/platform/application_gtk_impl.hpp"
#include "desktop/platform/embedded_assets.hpp"
#include "desktop/platform/json_text.hpp"
#include "desktop/platform/page_arguments.hpp"
#include "desktop/platform/page_call.hpp"

#include <array>
#include <memory>
#include <string_view>

namespace orvix::platform {
namespace {

constexpr char const* kHandlerName = "orvixIpc";
constexpr std::string_view kKeyPlaceholder = "__ORVIX_IPC_KEY__";

void reject(WebKitScriptMessageReply* reply, std::string const& text)
{
    webkit_script_message_reply_return_error_message(reply, text.c_str());
}

PageCall calling_page(WindowData* window, std::string command, nlohmann::json args)
{
    PageCall call { std::move(command), std::move(args), window->label, {} };
    // A page calls many times; its URL is parsed once.
    char const* uri = webkit_web_view_get_uri(window->view);
    std::string_view const current = uri == nullptr ? "" : uri;
    if (current != window->page_uri) {
        window->page_uri = current;
        auto parsed = url::Url::parse(current);
        window->page_url = parsed ? std::optional(std::move(*parsed)) : std::nullopt;
    }
    auto const& page = window->page_url;
    if (page && page->scheme() == navigation::kAssetScheme && page->hostname() == navigation::kAssetSchemeHost) {
        call.caller.kind = CallingDocument::Kind::Local;
    } else {
        call.caller.url = page;
    }
    return call;
}

constexpr std::array kListenArguments {
    ArgumentRule { "event", ArgumentType::String },
    ArgumentRule { "handler", ArgumentType::Unsigned },
};
constexpr std::array kUnlistenArguments {
    ArgumentRule { "event", ArgumentType::String },
    ArgumentRule { "eventId", ArgumentType::Unsigned },
};

PageReply listen(WindowData* window, PageCall const& call)
{
    auto const args = decode_arguments(call.command, call.args, kListenArguments);
    if (!args) {
        return std::unexpected(args.error());
    }
    auto const event_id = window->next_event_id++;
    window->listeners[args->string(0)][event_id] = args->unsigned_integer(1);
    return nlohmann::ordered_json(event_id);
}

PageReply unlisten(WindowData* window, PageCall const& call)
{
    auto const args = decode_arguments(call.command, call.args, kUnlistenArguments);
    if (!args) {
        return std::unexpected(args.error());
    }
    if (auto const found = window->listeners.find(args->string(0)); found != window->listeners.end()) {
        found->second.erase(args->unsigned_integer(1));
    }
    return nlohmann::ordered_json(nullptr);
}

// Where an answer goes: the reply object, and the script context in which
// the answer's text becomes a value. Both are held until the answer is given.
struct ReplyTarget {
    GRefPtr<WebKitScriptMessageReply> reply;
    GRefPtr<JSCContext> context;
};

void return_reply(ReplyTarget const& target, PageReply const& answer)
{
    if (!answer) {
        webkit_script_message_reply_return_error_message(target.reply.get(), answer.error().c_str());
        return;
    }
    auto const text = answer->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    auto const value = adopt(jsc_value_new_string(target.context.get(), text.c_str()));
    webkit_script_message_reply_return_value(target.reply.get(), value.get());
}

// The call's responder: the answer reaches the page on the main thread,
// whichever thread gives it.
PageResponder responder_for(
    WindowData* window, std::string const& command, WebKitScriptMessageReply* reply, JSCValue* message)
{
    auto* main_thread = &window->impl->main_thread;
    // The target is shared by the responder and the answer on its way; the
    // last of them may end on any thread, but WebKit's objects are released
    // on the main thread only (after shutdown they are left to the process's end).
    std::shared_ptr<ReplyTarget> const target(
        std::make_unique<ReplyTarget>(
            ReplyTarget {
                GRefPtr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply)),
                GRefPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))),
            })
            .release(),
        [main_thread](ReplyTarget* ended) {
            std::unique_ptr<ReplyTarget> owned(ended);
            if (!main_thread->is_current()) {
                main_thread->post([released = owned.release()] { std::unique_ptr<ReplyTarget> const last(released); });
            }
        });
    return { command, [main_thread, target](PageReply answer) {
                auto send = [target, answer = std::move(answer)] { return_reply(*target, answer); };
                if (main_thread->is_current()) {
                    send();
                } else {
                    main_thread->post(std::move(send));
                }
            } };
}

void answer(WindowData* window, PageCall const& call, PageResponder& responder)
{
    auto const& handlers = window->impl->options.page_calls;
    if (!handlers.admit) {
        responder.respond(std::unexpected("Command " + call.command + " not allowed by ACL"));
        return;
    }
    if (auto admitted = handlers.admit(call); !admitted) {
        responder.respond(std::unexpected(std::move(admitted.error())));
        return;
    }
    if (call.command == kEventListenCommand) {
        responder.respond(listen(window, call));
        return;
    }
    if (call.command == kEventUnlistenCommand) {
        responder.respond(unlisten(window, call));
        return;
    }
    if (handlers.dispatch && handlers.dispatch(*window->impl->owner, call, responder)) {
        return;
    }
    responder.respond(std::unexpected("Command " + call.command + " not found"));
}

// The text of the message's element at index, or nullopt when it is not a
// string. Read as bytes with their length: a string may hold U+0000.
std::optional<std::string> element_text(JSCValue* message, unsigned index)
{
    auto element = adopt(jsc_value_object_get_property_at_index(message, index));
    if (!element || jsc_value_is_string(element.get()) == FALSE) {
        return std::nullopt;
    }
    GBytesPtr const bytes(jsc_value_to_string_as_bytes(element.get()));
    if (!bytes) {
        return std::nullopt;
    }
    gsize size = 0;
    auto const* data = static_cast<char const*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data == nullptr ? "" : data, data == nullptr ? 0 : size);
}

// Puts the strings that travelled beside the arguments' text back in their
// places; false when a place is not one of the message's strings or a string
// is not valid Unicode.
bool restore_beside_strings(nlohmann::json& value, JSCValue* message, std::string const& key, std::size_t count)
{
    if (value.is_object()) {
        if (value.size() == 1 && value.contains(key)) {
            auto const& place = value[key];
            if (!place.is_number_unsigned() || place.get<std::size_t>() < 3 || place.get<std::size_t>() >= count) {
                return false;
            }
            auto text = element_text(message, place.get<unsigned>());
            if (!text || !system::is_valid_utf8(*text)) {
                return false;
            }
            value = std::move(*text);
            return true;
        }
    }
    if (value.is_object() || value.is_array()) {
        // Iterating an object visits its members' values.
        for (auto& item : value) {
            if (!restore_beside_strings(item, message, key, count)) {
                return false;
            }
        }
    }
    return true;
}

std::size_t length_of(JSCValue* array)
{
    auto length = adopt(jsc_value_object_get_property(array, "length"));
    return length && jsc_value_is_number(length.get()) != FALSE
        ? static_cast<std::size_t>(jsc_value_to_double(length.get()))
        : 0;
}

gboolean on_message(
    WebKitUserContentManager* /*manager*/, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    // The key comes first: nothing else of a message without it is read.
    auto const key = jsc_value_is_array(value) != FALSE ? element_text(value, 0) : std::nullopt;
    if (!key || !system::secrets_match(window->ipc_key, *key)) {
        reject(reply, "IPC message refused");
        return TRUE;
    }
    auto command = element_text(value, 1);
    auto const args_text = element_text(value, 2);
    auto args = args_text ? parse_json_text(*args_text) : std::nullopt;
    auto const count = length_of(value);
    if (args && count > 3 && !restore_beside_strings(*args, value, window->ipc_key, count)) {
        args.reset();
    }
    // No command has U+0000 in its name; one that does would be matched on
    // the text before it wherever the name becomes a C string.
    if (!command || command->find('\0') != std::string::npos || !args) {
        reject(reply, "IPC message malformed");
        return TRUE;
    }
    auto const call = calling_page(window, std::move(*command), std::move(*args));
    auto responder = responder_for(window, call.command, reply, value);
    answer(window, call, responder);
    return TRUE;
}

} // namespace

std::string page_ipc_script_for(std::string const& key)
{
    std::string script(page_ipc_script());
    auto const at = script.find(kKeyPlaceholder);
    if (at != std::string::npos) {
        script.replace(at, kKeyPlaceholder.size(), "\"" + key + "\"");
    }
    return script;
}

void attach_page_ipc(WindowData* window, WebKitUserContentManager* manager)
{
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::orvixIpc", G_CALLBACK(on_message), window);
}

void deliver_event(WindowData* window, std::string const& event, nlohmann::json const& payload)
{
    window->impl->main_thread.require("deliver_event");
    auto const found = window->listeners.find(event);
    if (found == window->listeners.end() || found->second.empty()) {
        return;
    }
    std::string script;
    for (auto const& [event_id, handler] : found->second) {
        nlohmann::ordered_json message;
        message["event"] = event;
        message["id"] = event_id;
        message["payload"] = payload;
        script += "window.__ORVIX_IPC__.runCallback(" + std::to_string(handler) + ", "
            + message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + ");\n";
    }
    webkit_web_view_evaluate_javascript(
        window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace orvix::platform
