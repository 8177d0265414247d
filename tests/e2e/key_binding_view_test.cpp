// The hidden text view that WebKitGTK parents to each web view goes with the
// view: without the platform's repair it stayed alive, with its buffer,
// layout and styles, for every window ever closed.

#include "desktop/src/platform/key_binding_view_gtk.hpp"

#include <gtest/gtest.h>

namespace {

TEST(KeyBindingView, GoesWithItsWebViewWhenTheWindowCloses)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gpointer text_view = orvix::platform::key_binding_view_of(view);
    // A WebKit that no longer has one needs the repair no more.
    ASSERT_NE(text_view, nullptr) << "this WebKit has no hidden text view";
    // Cleared when the text view is disposed, which never happened before.
    g_object_add_weak_pointer(G_OBJECT(text_view), &text_view);
    orvix::platform::unparent_key_binding_view_on_destroy(view);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);

    gtk_widget_destroy(window);

    EXPECT_EQ(text_view, nullptr);
    if (text_view != nullptr) {
        g_object_remove_weak_pointer(G_OBJECT(text_view), &text_view);
    }
}

} // namespace
