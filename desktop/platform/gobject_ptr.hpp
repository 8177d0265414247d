#pragma once

// RAII handles for GObject references and GLib allocations, so that no call
// site has to pair a g_object_unref or g_free by hand. Not thread-safe in
// themselves: a handle belongs to the thread that holds it.

#include <glib-object.h>
#include <glib.h>
#include <memory>
#include <utility>

namespace orvix::platform {

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};

// Owns one reference to a GObject.
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference that the caller already owns (a "transfer full" return).
template <typename T> GObjectPtr<T> adopt(T* object) { return GObjectPtr<T>(object); }

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};

// Owns memory from g_malloc, such as a "transfer full" string.
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

} // namespace orvix::platform
