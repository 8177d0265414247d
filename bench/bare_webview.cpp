// The start-up benchmark's baseline: the plainest WebKitGTK window, with the
// web-process sandbox on as in the shell, loading one URL directly. It marks
// the start-up stages it shares with the shell in the same trace.
// Usage: bare_webview URL

#include "core/src/system/startup_trace.hpp"

#include <gtk/gtk.h>

#include <webkit2/webkit2.h>

namespace {

using orvix::system::mark_startup;
using orvix::system::StartupStage;

void trace_load(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer /*data*/)
{
    if (event == WEBKIT_LOAD_STARTED) {
        mark_startup(StartupStage::AppRequested);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        mark_startup(StartupStage::AppCommitted);
    } else if (event == WEBKIT_LOAD_FINISHED) {
        mark_startup(StartupStage::AppLoaded);
    }
}

} // namespace

int main(int argc, char** argv)
{
    mark_startup(StartupStage::MainEntered);
    if (argc < 2) {
        return 2;
    }
    gtk_init(nullptr, nullptr);
    mark_startup(StartupStage::DisplayOpened);
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    mark_startup(StartupStage::WebContextReady);
    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    auto* view = webkit_web_view_new();
    mark_startup(StartupStage::FirstViewCreated);
    if (orvix::system::startup_trace_enabled()) {
        g_signal_connect(view, "load-changed", G_CALLBACK(trace_load), nullptr);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
