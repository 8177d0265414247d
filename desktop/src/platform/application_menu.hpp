#pragma once

// The application menu as the application describes it: submenus of the
// application's own items, each with an identifier, a text and an
// accelerator, the platform's standard items, and separators. The platform
// shows it in every window and calls the application back with the
// identifier of an own item when the user picks it or presses its keys.
// Plain values; safe on any thread.

#include <string>
#include <vector>

namespace orvix::platform {

// The platform's standard items, each with the platform's own text, keys and action.
enum class StandardMenuItem {
    About,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    FullScreen,
    Minimize,
    Maximize,
};

struct MenuEntry {
    enum class Kind {
        Own,
        Standard,
        Separator,
    };
    Kind kind = Kind::Separator;
    // For an own item: its identifier, its text and its accelerators in
    // GTK's notation ("<Control>n"), the first one shown beside the text.
    std::string id;
    std::string text;
    std::vector<std::string> accelerators;
    StandardMenuItem standard = StandardMenuItem::About;

    static MenuEntry own(std::string id, std::string text, std::vector<std::string> accelerators)
    {
        return { Kind::Own, std::move(id), std::move(text), std::move(accelerators), StandardMenuItem::About };
    }
    static MenuEntry standard_item(StandardMenuItem item) { return { Kind::Standard, {}, {}, {}, item }; }
    static MenuEntry separator() { return {}; }
};

struct Submenu {
    std::string title;
    std::vector<MenuEntry> entries;
};

using MenuBar = std::vector<Submenu>;

} // namespace orvix::platform
