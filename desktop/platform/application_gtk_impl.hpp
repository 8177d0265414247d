#pragma once

// The GTK side of the Application that its source files share: the
// application's toolkit state and each window's. Everything here is touched
// on the main thread only, except the set of live labels, which has a lock.

#include "desktop/platform/application.hpp"
#include "desktop/platform/gobject_ptr.hpp"
#include "desktop/platform/window_state.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <webkit2/webkit2.h>

namespace orvix::platform {

struct Application::Impl {
    Application* owner;
    ApplicationOptions options;
    GObjectPtr<GtkApplication> application;
    WindowStateStore window_state;
    SetupHook setup;
    std::string setup_error;
    bool setup_done = false;
    // Windows by label.
    std::map<std::string, GtkWidget*> windows;
    std::map<std::string, WebKitWebView*> views;
    // The key of this run that the web-process extension puts into the URLs
    // of refused navigations; written before the first web view exists.
    std::string refused_key;
    // The labels of the open windows, for callers on other threads.
    std::mutex labels_mutex;
    std::set<std::string> live_labels;

    Impl(Application* application_owner, ApplicationOptions given)
        : owner(application_owner)
        , options(std::move(given))
        , window_state(options.window_state_file)
    {
    }
};

// One window's hooks and page-bridge state; freed when the window is destroyed.
struct WindowData {
    Application::Impl* impl;
    std::string label;
    WebKitWebView* view;
    std::function<bool(url::Url const&)> on_navigation;
    std::function<void(url::Url const&)> on_new_window;
    // The secret that only the view's top-frame scripts know.
    std::string ipc_key;
    // The current page's subscriptions: event name, then event id, then the page's callback handle.
    std::map<std::string, std::map<std::uint64_t, std::uint64_t>> listeners;
    std::uint64_t next_event_id = 1;
    // The view's URI when a page last called, and its parse.
    std::string page_uri;
    std::optional<url::Url> page_url;
};

// The platform's page bridge (page_ipc_gtk.cpp).
// The bridge script for a view with this key.
std::string page_ipc_script_for(std::string const& key);
// Connects the view's message handler; the manager is the view's own.
void attach_page_ipc(WindowData* window, WebKitUserContentManager* manager);
// Runs the page's callbacks for an event; the window's page bridge state
// ends with its page, so a committed load forgets the subscriptions.
void deliver_event(WindowData* window, std::string const& event, nlohmann::json const& payload);

} // namespace orvix::platform
