#pragma once

// A call from a page to the host through the platform's page bridge, and
// what the application supplies to answer it: the access decision, which
// comes first, and the command handler. The handlers run on the main
// thread; a PageCall lives for the duration of one handler call.

#include "core/src/url/url.hpp"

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

struct PageCall {
    enum class Source {
        // A page served from the embedded assets.
        Local,
        Remote,
    };
    std::string command;
    nlohmann::json args;
    std::string window_label;
    Source source = Source::Remote;
    // The page's URL, for remote pages.
    std::optional<url::Url> page_url;
};

// The reply that resolves the page's promise, or the text that rejects it.
using PageReply = std::expected<nlohmann::ordered_json, std::string>;

struct PageCallHandlers {
    // Admits the call or gives the refusal text. Without it, every call is refused.
    std::function<std::expected<void, std::string>(PageCall const&)> admit;
    // Answers an admitted call, or gives nullopt for a command it does not have.
    std::function<std::optional<PageReply>(Application&, PageCall const&)> dispatch;
};

} // namespace orvix::platform
