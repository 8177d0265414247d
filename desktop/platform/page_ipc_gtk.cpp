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
#include "desktop/platform/page_call.hpp"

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
    PageCall call { std::move(command), std::move(args), window->label, PageCall::Source::Remote, std::nullopt };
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
        call.source = PageCall::Source::Local;
    } else {
        call.page_url = page;
    }
    return call;
}

std::string argument_error(std::string_view key, std::string_view command, std::string_view reason)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// The string or unsigned integer under key, or the argument error.
template <typename T>
std::expected<T, std::string> argument(nlohmann::json const& args, std::string_view key, std::string_view command)
{
    if (!args.is_object() || !args.contains(key)) {
        return std::unexpected(argument_error(
            key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
    }
    auto const& value = args.at(key);
    if constexpr (std::is_same_v<T, std::string>) {
        if (value.is_string()) {
            return value.get<std::string>();
        }
        return std::unexpected(argument_error(key, command, "invalid type: expected a string"));
    } else {
        if (value.is_number_unsigned()) {
            return value.get<T>();
        }
        return std::unexpected(argument_error(key, command, "invalid type: expected an unsigned integer"));
    }
}

PageReply listen(WindowData* window, PageCall const& call)
{
    auto const event = argument<std::string>(call.args, "event", call.command);
    if (!event) {
        return std::unexpected(event.error());
    }
    auto const handler = argument<std::uint64_t>(call.args, "handler", call.command);
    if (!handler) {
        return std::unexpected(handler.error());
    }
    auto const event_id = window->next_event_id++;
    window->listeners[*event][event_id] = *handler;
    return nlohmann::ordered_json(event_id);
}

PageReply unlisten(WindowData* window, PageCall const& call)
{
    auto const event = argument<std::string>(call.args, "event", call.command);
    if (!event) {
        return std::unexpected(event.error());
    }
    auto const event_id = argument<std::uint64_t>(call.args, "eventId", call.command);
    if (!event_id) {
        return std::unexpected(event_id.error());
    }
    if (auto const found = window->listeners.find(*event); found != window->listeners.end()) {
        found->second.erase(*event_id);
    }
    return nlohmann::ordered_json(nullptr);
}

PageReply answer(WindowData* window, PageCall const& call)
{
    auto const& handlers = window->impl->options.page_calls;
    if (!handlers.admit) {
        return std::unexpected("Command " + call.command + " not allowed by ACL");
    }
    if (auto admitted = handlers.admit(call); !admitted) {
        return std::unexpected(std::move(admitted.error()));
    }
    if (call.command == kEventListenCommand) {
        return listen(window, call);
    }
    if (call.command == kEventUnlistenCommand) {
        return unlisten(window, call);
    }
    if (handlers.dispatch) {
        if (auto reply = handlers.dispatch(*window->impl->owner, call)) {
            return std::move(*reply);
        }
    }
    return std::unexpected("Command " + call.command + " not found");
}

// The text of the message's element at index, or nullopt when it is not a string.
std::optional<std::string> element_text(JSCValue* message, unsigned index)
{
    auto element = adopt(jsc_value_object_get_property_at_index(message, index));
    if (!element || jsc_value_is_string(element.get()) == FALSE) {
        return std::nullopt;
    }
    GCharPtr const text(jsc_value_to_string(element.get()));
    return std::string(text.get());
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
    if (!command || !args) {
        reject(reply, "IPC message malformed");
        return TRUE;
    }
    auto const call = calling_page(window, std::move(*command), std::move(*args));
    auto const result = answer(window, call);
    if (!result) {
        reject(reply, result.error());
        return TRUE;
    }
    auto const reply_text = result->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    auto value_text = adopt(jsc_value_new_string(jsc_value_get_context(value), reply_text.c_str()));
    webkit_script_message_reply_return_value(reply, value_text.get());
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
