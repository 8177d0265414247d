#pragma once

// Which of WebKit's context-menu items a shell window shows: the editing
// items, spelling suggestions, copying links, images and media, and media
// controls, which make sense in an app window; not the browser's items
// (Back, Forward, Stop, Reload, downloads, frames and media in new
// windows), nor opening another origin's link in a new window. The
// inspector's item only with developer tools. Pure; any thread.

#include "desktop/src/platform/application.hpp"

#include <optional>
#include <string_view>
#include <webkit2/webkit2.h>

namespace orvix::platform {

// Where the link under the pointer leads.
enum class LinkTarget {
    None,
    AppOrigin,
    OtherOrigin,
};

// Whether the window keeps the item of the action.
bool keeps_context_menu_action(WebKitContextMenuAction action, LinkTarget link, DeveloperTools tools);

// A short name of the action for the shell's debug log, such as "copy-link";
// nothing for an action the shell never shows.
std::optional<std::string_view> context_menu_action_name(WebKitContextMenuAction action);

} // namespace orvix::platform
