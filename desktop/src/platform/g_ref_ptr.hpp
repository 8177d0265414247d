#pragma once

// Typed RAII for GLib references, for both processes: GRefPtr<T> owns one
// reference to a T and drops it the way T's own library says. Each type we
// hold is named with its way of dropping a reference, here for GLib, GIO and
// JavaScriptCore, and for the toolkit's and WebKit's types in the header of
// each process (webkit_ref_ptr_gtk.hpp in the UI process,
// web_process/webkit_ref_ptr.hpp in the web process); a type that is not
// named does not compile, so that a boxed type can never be released as a
// GObject or the other way round. Not thread-safe in itself: a handle belongs
// to the thread that holds it.

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>

#include <memory>
#include <utility>

namespace orvix::platform {

template <typename T> struct GRefTraits;

// A GObject type: g_object_unref.
template <typename T> struct GObjectRefTraits {
    static void unref(T* object) { g_object_unref(object); }
};

template <> struct GRefTraits<GDBusConnection> : GObjectRefTraits<GDBusConnection> { };
template <> struct GRefTraits<GInputStream> : GObjectRefTraits<GInputStream> { };
template <> struct GRefTraits<GMenu> : GObjectRefTraits<GMenu> { };
template <> struct GRefTraits<GMenuItem> : GObjectRefTraits<GMenuItem> { };
template <> struct GRefTraits<GNotification> : GObjectRefTraits<GNotification> { };
template <> struct GRefTraits<GSimpleAction> : GObjectRefTraits<GSimpleAction> { };
template <> struct GRefTraits<GUnixFDList> : GObjectRefTraits<GUnixFDList> { };
template <> struct GRefTraits<JSCContext> : GObjectRefTraits<JSCContext> { };
template <> struct GRefTraits<JSCValue> : GObjectRefTraits<JSCValue> { };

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

// Owns memory from g_malloc that holds Ts, such as the array of a "transfer
// full" return.
struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};
template <typename T> using GMallocPtr = std::unique_ptr<T, GFreeDeleter>;

using GCharPtr = GRefPtr<gchar>;
using GErrorPtr = GRefPtr<GError>;
using GBytesPtr = GRefPtr<GBytes>;
using GVariantPtr = GRefPtr<GVariant>;

// Owns a GList and one reference to each of its elements, which are Ts.
template <typename T> class GListPtr {
public:
    GListPtr() = default;
    GListPtr(GListPtr const&) = delete;
    GListPtr& operator=(GListPtr const&) = delete;
    GListPtr(GListPtr&& other) noexcept
        : m_list(std::exchange(other.m_list, nullptr))
    {
    }
    GListPtr& operator=(GListPtr&&) = delete;
    ~GListPtr()
    {
        g_list_free_full(m_list, [](gpointer element) { GRefTraits<T>::unref(static_cast<T*>(element)); });
    }

    // Puts an element, whose reference the list takes over, at the front.
    void prepend(GRefPtr<T> element) { m_list = g_list_prepend(m_list, element.release()); }

    GList* get() const { return m_list; }

private:
    GList* m_list = nullptr;
};

} // namespace orvix::platform
