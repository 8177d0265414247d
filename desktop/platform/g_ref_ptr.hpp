#pragma once

// Typed RAII for GLib, GObject, GTK and WebKit references: GRefPtr<T> owns one
// reference to a T and drops it the way T's own library says. Each type we
// hold is named below with its way of dropping a reference; a type that is
// not named does not compile, so that a boxed type can never be released as
// a GObject or the other way round. Not thread-safe in itself: a handle
// belongs to the thread that holds it.

#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>

#include <memory>
#include <webkit2/webkit2.h>

namespace orvix::platform {

template <typename T> struct GRefTraits;

// A GObject type: g_object_unref.
template <typename T> struct GObjectRefTraits {
    static void unref(T* object) { g_object_unref(object); }
};

template <> struct GRefTraits<GDBusConnection> : GObjectRefTraits<GDBusConnection> { };
template <> struct GRefTraits<GdkPixbuf> : GObjectRefTraits<GdkPixbuf> { };
template <> struct GRefTraits<GInputStream> : GObjectRefTraits<GInputStream> { };
template <> struct GRefTraits<GMenu> : GObjectRefTraits<GMenu> { };
template <> struct GRefTraits<GMenuItem> : GObjectRefTraits<GMenuItem> { };
template <> struct GRefTraits<GNotification> : GObjectRefTraits<GNotification> { };
template <> struct GRefTraits<GSimpleAction> : GObjectRefTraits<GSimpleAction> { };
template <> struct GRefTraits<GUnixFDList> : GObjectRefTraits<GUnixFDList> { };
template <> struct GRefTraits<GtkApplication> : GObjectRefTraits<GtkApplication> { };
template <> struct GRefTraits<GtkFileChooserNative> : GObjectRefTraits<GtkFileChooserNative> { };
template <> struct GRefTraits<JSCContext> : GObjectRefTraits<JSCContext> { };
template <> struct GRefTraits<JSCValue> : GObjectRefTraits<JSCValue> { };
template <> struct GRefTraits<WebKitDownload> : GObjectRefTraits<WebKitDownload> { };
template <> struct GRefTraits<WebKitNotification> : GObjectRefTraits<WebKitNotification> { };
template <> struct GRefTraits<WebKitPermissionRequest> : GObjectRefTraits<WebKitPermissionRequest> { };
template <> struct GRefTraits<WebKitPrintOperation> : GObjectRefTraits<WebKitPrintOperation> { };
template <> struct GRefTraits<WebKitURISchemeResponse> : GObjectRefTraits<WebKitURISchemeResponse> { };
template <> struct GRefTraits<WebKitUserContentManager> : GObjectRefTraits<WebKitUserContentManager> { };
template <> struct GRefTraits<WebKitUserMessage> : GObjectRefTraits<WebKitUserMessage> { };
template <> struct GRefTraits<WebKitWebContext> : GObjectRefTraits<WebKitWebContext> { };
template <> struct GRefTraits<WebKitWebsiteDataManager> : GObjectRefTraits<WebKitWebsiteDataManager> { };

// Memory from g_malloc, such as a "transfer full" string.
template <> struct GRefTraits<gchar> {
    static void unref(gchar* memory) { g_free(memory); }
};
template <> struct GRefTraits<GError> {
    static void unref(GError* error) { g_error_free(error); }
};
template <> struct GRefTraits<GBytes> {
    static void unref(GBytes* bytes) { g_bytes_unref(bytes); }
};
template <> struct GRefTraits<GVariant> {
    static void unref(GVariant* value) { g_variant_unref(value); }
};
template <> struct GRefTraits<WebKitUserScript> {
    static void unref(WebKitUserScript* script) { webkit_user_script_unref(script); }
};
template <> struct GRefTraits<WebKitFeatureList> {
    static void unref(WebKitFeatureList* features) { webkit_feature_list_unref(features); }
};

template <typename T> struct GRefDeleter {
    void operator()(T* reference) const
    {
        if (reference != nullptr) {
            GRefTraits<T>::unref(reference);
        }
    }
};

// Owns one reference to a T.
template <typename T> using GRefPtr = std::unique_ptr<T, GRefDeleter<T>>;

// Takes over a reference that the caller already owns (a "transfer full" return).
template <typename T> GRefPtr<T> adopt(T* reference) { return GRefPtr<T>(reference); }

using GCharPtr = GRefPtr<gchar>;
using GErrorPtr = GRefPtr<GError>;
using GBytesPtr = GRefPtr<GBytes>;
using GVariantPtr = GRefPtr<GVariant>;

} // namespace orvix::platform
