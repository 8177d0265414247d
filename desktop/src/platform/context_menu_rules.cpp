/*
 * Decides, from one table of the actions a shell window may show, whether a WebKit context-menu
 * action is kept and what short name it has in the debug log. Both public functions look the
 * action up in that table. An action absent from it is dropped and has no name. A listed action is
 * kept by its rule: always, only when the link under the pointer has the app's origin, or only
 * when developer tools are enabled.
 */
#include "desktop/src/platform/context_menu_rules.hpp"

#include <array>

namespace orvix::platform {
namespace {

// When a listed action is kept; keeps_context_menu_action turns each value into a yes or no.
enum class Shown {
    Always,
    ForAppLinks,
    WithDeveloperTools,
};

// One row of the table: the WebKit action, its log name and its rule; the name views a string
// literal, so it stays valid for the whole process.
struct KeptAction {
    WebKitContextMenuAction action;
    std::string_view name;
    Shown shown;
};

// Every item a shell window may show; WebKit's others, and any it adds in a
// later version, are left out.
constexpr std::array kKept {
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_CUT, "cut", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_COPY, "copy", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_PASTE, "paste", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, "paste-as-plain-text", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_DELETE, "delete", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "select-all", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, "input-methods", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_UNICODE, "unicode", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, "insert-emoji", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, "spelling-guess", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, "no-guesses-found", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, "ignore-spelling", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, "learn-spelling", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, "ignore-grammar", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, "font", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_BOLD, "bold", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_ITALIC, "italic", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, "underline", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, "outline", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "copy-link", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, "copy-image", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, "copy-image-address", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, "copy-video-address", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, "copy-audio-address", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, "play", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, "pause", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, "mute", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, "media-controls", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, "media-loop", Shown::Always },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, "video-fullscreen", Shown::Always },
    // The window's own link opens like a click; a new window of the app is a shell window.
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "open-link", Shown::ForAppLinks },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, "open-link-in-new-window", Shown::ForAppLinks },
    KeptAction { WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, "inspect-element", Shown::WithDeveloperTools },
};

// Scans the table in order and returns a pointer to the first matching row, or null for an
// unlisted action.
KeptAction const* kept(WebKitContextMenuAction action)
{
    for (auto const& entry : kKept) {
        if (entry.action == action) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

bool keeps_context_menu_action(WebKitContextMenuAction action, LinkTarget link, DeveloperTools tools)
{
    auto const* entry = kept(action);
    // An unlisted action is never kept, whatever the link or the developer tools setting.
    if (entry == nullptr) {
        return false;
    }
    // For example, OPEN_LINK is kept for LinkTarget::AppOrigin and dropped for OtherOrigin and
    // None; INSPECT_ELEMENT depends only on tools and ignores the link.
    switch (entry->shown) {
    case Shown::Always:
        return true;
    case Shown::ForAppLinks:
        return link == LinkTarget::AppOrigin;
    case Shown::WithDeveloperTools:
        return tools == DeveloperTools::Enabled;
    }
    // Reached only if a row's rule holds a value outside the three enumerators; such a row is
    // dropped.
    return false;
}

std::optional<std::string_view> context_menu_action_name(WebKitContextMenuAction action)
{
    auto const* entry = kept(action);
    // A listed action has its name even when the current link or tools setting drops it.
    return entry == nullptr ? std::nullopt : std::optional(entry->name);
}

} // namespace orvix::platform
