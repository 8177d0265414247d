// The desktop's light or dark preference, from the settings portal
// (org.freedesktop.appearance color-scheme: 1 prefers dark, 2 prefers light,
// 0 states none), followed while the shell runs. GTK 3 reads only GNOME's own
// settings, so the shell sets GTK's dark preference itself: for 1 it is on,
// for 0 and 2 it is back at the value it had at start-up. WebKit's
// prefers-color-scheme follows GTK's, so the pages, the loader, the menu bar
// and the shell's bars change together. Everything is asynchronous and never
// delays start-up; without a portal the GTK theme decides alone. All on the
// main thread.

#include "desktop/src/platform/application_gtk_impl.hpp"

#include <cstdint>
#include <optional>

namespace orvix::platform {
namespace {

constexpr char const* kPortalName = "org.freedesktop.portal.Desktop";
constexpr char const* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr char const* kSettings = "org.freedesktop.portal.Settings";
constexpr char const* kAppearance = "org.freedesktop.appearance";
constexpr char const* kColorScheme = "color-scheme";

constexpr std::uint32_t kPrefersDark = 1;

// What follows the portal: GTK's own setting at start-up, restored when the
// desktop stops preferring dark. It lives as long as the process.
struct ColorSchemeFollower {
    GDBusConnection* bus;
    gboolean initial_prefer_dark;
};

// The setting's value, unwrapped from as many variants as the portal's
// version wraps it in.
std::optional<std::uint32_t> scheme_of(GVariant* value)
{
    GVariantPtr current(g_variant_ref(value));
    while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT) != FALSE) {
        current.reset(g_variant_get_variant(current.get()));
    }
    if (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_UINT32) == FALSE) {
        return std::nullopt;
    }
    return g_variant_get_uint32(current.get());
}

void apply(ColorSchemeFollower const* follower, std::uint32_t scheme)
{
    gboolean const dark = scheme == kPrefersDark ? TRUE : follower->initial_prefer_dark;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
    g_debug("color scheme %u from the settings portal: %s", scheme, dark != FALSE ? "dark" : "as the theme says");
}

void on_setting_changed(GDBusConnection* /*bus*/, char const* /*sender*/, char const* /*path*/,
    char const* /*interface*/, char const* /*signal*/, GVariant* parameters, gpointer data)
{
    char const* name_space = nullptr;
    char const* key = nullptr;
    GVariant* value = nullptr;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")) == FALSE) {
        return;
    }
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    GVariantPtr const owned(value);
    if (std::string_view(name_space) == kAppearance && std::string_view(key) == kColorScheme) {
        if (auto const scheme = scheme_of(value)) {
            apply(static_cast<ColorSchemeFollower const*>(data), *scheme);
        }
    }
}

// The answer of ReadOne or Read: (v), whose variant holds the value (Read
// wraps it in one more).
void on_read(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariantPtr const reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    if (!reply) {
        GErrorPtr const owned(error);
        g_debug("no color scheme from the settings portal: %s", owned->message);
        return;
    }
    GVariantPtr const value(g_variant_get_child_value(reply.get(), 0));
    if (auto const scheme = scheme_of(value.get())) {
        apply(static_cast<ColorSchemeFollower const*>(data), *scheme);
    }
}

// ReadOne where the interface has it (version 2 and later), else Read.
void on_version(GObject* source, GAsyncResult* result, gpointer data)
{
    auto const* follower = static_cast<ColorSchemeFollower const*>(data);
    GError* error = nullptr;
    GVariantPtr const reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    if (!reply) {
        GErrorPtr const owned(error);
        g_debug("no settings portal: %s", owned->message);
        return;
    }
    GVariantPtr const version(g_variant_get_child_value(reply.get(), 0));
    auto const number = scheme_of(version.get()).value_or(1);
    g_dbus_connection_call(follower->bus, kPortalName, kPortalPath, kSettings, number >= 2 ? "ReadOne" : "Read",
        g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        on_read, data);
}

} // namespace

void follow_color_scheme(Application::Impl* impl)
{
    auto* bus = g_application_get_dbus_connection(G_APPLICATION(impl->application.get()));
    if (bus == nullptr) {
        return;
    }
    auto* follower = new ColorSchemeFollower { bus, FALSE };
    g_object_get(
        gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &follower->initial_prefer_dark, nullptr);
    g_dbus_connection_signal_subscribe(bus, kPortalName, kSettings, "SettingChanged", kPortalPath, kAppearance,
        G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, follower, nullptr);
    g_dbus_connection_call(bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kSettings, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        on_version, follower);
}

} // namespace orvix::platform
