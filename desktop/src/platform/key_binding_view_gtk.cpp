/*
 * Finds the text view among the web view's internal children and ties its unparenting to the
 * view's "destroy" signal, holding a reference to it for as long as the handler stays connected.
 */
#include "desktop/src/platform/key_binding_view_gtk.hpp"

namespace orvix::platform {

GtkWidget* key_binding_view_of(WebKitWebView* view)
{
    GtkWidget* text_view = nullptr;
    // forall, unlike foreach, also visits internal children; the exact type check skips
    // subclasses, and if several children match, the last one visited wins.
    gtk_container_forall(
        GTK_CONTAINER(view),
        +[](GtkWidget* child, gpointer found) {
            if (G_OBJECT_TYPE(child) == GTK_TYPE_TEXT_VIEW) {
                *static_cast<GtkWidget**>(found) = child;
            }
        },
        static_cast<gpointer>(&text_view));
    return text_view;
}

void unparent_key_binding_view_on_destroy(WebKitWebView* view)
{
    auto* text_view = key_binding_view_of(view);
    if (text_view == nullptr) {
        return;
    }
    // The reference taken here is the handler's data and is dropped by the destroy-notify; the
    // parent check skips a text view that WebKit has already unparented.
    g_signal_connect_data(
        view, "destroy", G_CALLBACK(+[](GtkWidget* destroyed, GtkWidget* child) {
            if (gtk_widget_get_parent(child) == destroyed) {
                gtk_widget_unparent(child);
            }
        }),
        g_object_ref(text_view), +[](gpointer child, GClosure* /*closure*/) { g_object_unref(child); },
        G_CONNECT_DEFAULT);
}

} // namespace orvix::platform
