// The start-up benchmark's baseline: the plainest WebKitGTK window, with the
// web-process sandbox on as in the shell, loading one URL directly.
// Usage: bare_webview URL

#include <gtk/gtk.h>

#include <webkit2/webkit2.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    gtk_init(nullptr, nullptr);
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    auto* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
