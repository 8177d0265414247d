#pragma once

// What pages may ask of the user beyond the page itself. The app origin's
// top-level document may ask to show notifications: the first request puts a
// bar above the page that asks the user, the answer is kept per origin
// across runs, and allowed notifications go to the desktop through the
// application, a click bringing their window forward. It may read the
// clipboard after the user's input, without a prompt. Every other
// permission request (camera, microphone, location, MIDI, pointer lock, ...)
// is denied. All on the main thread.
//
// WebKit's requests do not say which document asked, so they are judged by
// the window's committed top-level document: a request while it is another
// origin's is denied without asking.
//
// Threads: the main thread. A window owns its PermissionPrompt, which ends
// with the window's entry in the registry: it denies a question still
// waiting, withdraws the window's notifications from the desktop and
// disconnects every signal it connected.

#include "desktop/src/platform/webkit_ref_ptr_gtk.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace orvix::platform {

struct ShellWindow;

class PermissionPrompt {
public:
    // Puts the prompt, hidden, at the start of container, and takes the
    // view's permission requests and notifications.
    PermissionPrompt(ShellWindow& window, GtkWidget* container);
    PermissionPrompt(PermissionPrompt const&) = delete;
    PermissionPrompt& operator=(PermissionPrompt const&) = delete;
    PermissionPrompt(PermissionPrompt&&) = delete;
    PermissionPrompt& operator=(PermissionPrompt&&) = delete;
    ~PermissionPrompt();

    // WebKit's question; true when it is handled (always).
    bool request(WebKitPermissionRequest* request);
    // The user's answer, "allow" or "block".
    void answer(std::string_view choice);
    // A new document commits: a question of the one before is withdrawn.
    void document_committed();
    // The page shows a notification on the desktop.
    void show(WebKitNotification* notification);
    // The page or the desktop closed the notification.
    void closed(WebKitNotification* notification);
    // The user clicked the notification: its window comes forward and the page hears of it.
    void clicked(std::uint64_t id);

private:
    // The origin of the window's committed top-level document when it is the
    // app's, the one origin that may ask; nothing otherwise.
    std::optional<std::string> asking_app_origin() const;
    std::string desktop_id(std::uint64_t id) const;
    void hide();

    ShellWindow& m_window;
    // The bar above the page that asks the user, and its text.
    GtkWidget* m_prompt = nullptr;
    GtkWidget* m_text = nullptr;
    // The request it asks about; null when none is waiting.
    GRefPtr<WebKitPermissionRequest> m_pending;
    // The page's notifications on the desktop, by their WebKit identifier,
    // until they close or the user clicks them.
    std::map<std::uint64_t, GRefPtr<WebKitNotification>> m_notifications;
};

} // namespace orvix::platform
