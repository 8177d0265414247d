#pragma once

// The find bar below a window's page: Ctrl+F (when the page leaves the key
// alone) opens it with the focus in its entry; typing searches the page as
// the user types, Enter and the arrows go to the next and previous match,
// the count says how many there are, and Escape closes it and gives the
// focus back to the page. Built on WebKit's find controller. All on the main
// thread.

//
// Threads: the main thread. A window owns its find bar, which ends with the
// window's entry in the registry; the bar disconnects every signal it
// connected, so that its widgets, which GTK destroys a moment later, never
// reach it again.

#include <gtk/gtk.h>

#include <array>
#include <string>
#include <webkit2/webkit2.h>

namespace orvix::platform {

struct ShellWindow;

class FindBar {
public:
    // Builds the bar, hidden, at the end of container, and gives the window
    // its Ctrl+F.
    FindBar(ShellWindow& window, GtkWidget* container);
    FindBar(FindBar const&) = delete;
    FindBar& operator=(FindBar const&) = delete;
    FindBar(FindBar&&) = delete;
    FindBar& operator=(FindBar&&) = delete;
    ~FindBar();

    // Ctrl+F: opens the bar, or selects its text when it is open.
    void open() const;
    // Searches the page for the entry's text as the user types it.
    void search() const;
    void next() const;
    void previous() const;
    // Ends the search and gives the focus back to the page.
    void close() const;
    // The match count WebKit found, or that it found none.
    void show_count(std::string const& text) const;

private:
    WebKitFindController* controller() const;

    ShellWindow& m_window;
    GtkWidget* m_bar = nullptr;
    GtkWidget* m_entry = nullptr;
    GtkWidget* m_count = nullptr;
    // Previous, next and close.
    std::array<GtkWidget*, 3> m_buttons {};
};

} // namespace orvix::platform
