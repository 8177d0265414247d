#pragma once

// A call from a page to the host through the page channel, and
// what the application supplies to answer it: the access decision, which
// comes first, and the command handler. The handlers run on the main thread;
// a PageCall lives for the duration of one handler call, and a handler that
// answers later keeps the responder, not the call.

#include "core/src/url/url.hpp"
#include "desktop/src/platform/page_arguments.hpp"
#include "desktop/src/platform/page_responder.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::platform {

class Application;

// The platform's own commands, through which a page subscribes to host events.
inline constexpr std::string_view kEventListenCommand = "event_listen";
inline constexpr std::string_view kEventUnlistenCommand = "event_unlisten";

// The text that rejects a call the access decision refuses.
inline std::string not_allowed(std::string_view command)
{
    return "Command " + std::string(command) + " not allowed by ACL";
}

// The document that made a call.
struct CallingDocument {
    enum class Kind {
        // A page served from the embedded assets.
        EmbeddedAsset,
        Remote,
    };
    Kind kind = Kind::Remote;
    // The page's URL, for remote pages.
    std::optional<url::Url> url;
};

struct PageCall {
    std::string command;
    // The JSON arguments; null for a bytes payload.
    nlohmann::json args;
    // The long strings that travelled outside the arguments' text, if any.
    LongStringText long_strings;
    std::string window_label;
    CallingDocument caller;
    ArgumentsPayload payload = ArgumentsPayload::Json;
};

struct PageCallHandlers {
    // Admits the call or gives the refusal text. Without it, every call is refused.
    std::function<std::expected<void, std::string>(PageCall const&)> admit;
    // Answers an admitted call through the responder, now or later, and says
    // true; false, with the responder untouched, for a command it does not have.
    // The call is the handler's to take its arguments from.
    std::function<bool(Application&, PageCall&, PageResponder&)> dispatch;
};

} // namespace orvix::platform
