/*
 * Lets GRefPtr hold the GTK and WebKit objects of the UI process by naming, for each type, how a
 * reference is released. GObject types reuse GObjectRefTraits; three WebKit boxed types, which are
 * not GObjects, get their own unref. A type with no traits here or in g_ref_ptr.hpp cannot be held
 * in a GRefPtr.
 */
#pragma once

// The typed references of GTK's and WebKit's types in the UI process, beside
// those of GLib that g_ref_ptr.hpp names.

#include "desktop/src/platform/g_ref_ptr.hpp"

#include <gtk/gtk.h>

#include <webkit2/webkit2.h>

namespace orvix::platform {

// Every type in this group is a GObject subclass, so the shared GObject traits apply to it
// unchanged.
template <> struct GRefTraits<GdkPixbuf> : GObjectRefTraits<GdkPixbuf> { };
template <> struct GRefTraits<GtkApplication> : GObjectRefTraits<GtkApplication> { };
template <> struct GRefTraits<GtkFileChooserNative> : GObjectRefTraits<GtkFileChooserNative> { };
template <> struct GRefTraits<WebKitDownload> : GObjectRefTraits<WebKitDownload> { };
template <> struct GRefTraits<WebKitNotification> : GObjectRefTraits<WebKitNotification> { };
template <> struct GRefTraits<WebKitPermissionRequest> : GObjectRefTraits<WebKitPermissionRequest> { };
template <> struct GRefTraits<WebKitPrintOperation> : GObjectRefTraits<WebKitPrintOperation> { };
template <> struct GRefTraits<WebKitURISchemeResponse> : GObjectRefTraits<WebKitURISchemeResponse> { };
template <> struct GRefTraits<WebKitUserContentManager> : GObjectRefTraits<WebKitUserContentManager> { };
template <> struct GRefTraits<WebKitUserMessage> : GObjectRefTraits<WebKitUserMessage> { };
template <> struct GRefTraits<WebKitWebContext> : GObjectRefTraits<WebKitWebContext> { };
template <> struct GRefTraits<WebKitWebsiteDataManager> : GObjectRefTraits<WebKitWebsiteDataManager> { };

// Boxed types with their own reference count: only unref is given, so new references are taken
// with adopt, as content_manager does with each new user script.
template <> struct GRefTraits<WebKitUserScript> {
    static void unref(WebKitUserScript* script) { webkit_user_script_unref(script); }
};
template <> struct GRefTraits<WebKitFeatureList> {
    static void unref(WebKitFeatureList* features) { webkit_feature_list_unref(features); }
};
template <> struct GRefTraits<WebKitSecurityOrigin> {
    static void unref(WebKitSecurityOrigin* origin) { webkit_security_origin_unref(origin); }
};

} // namespace orvix::platform
