/*
 * Both inspections are called off the main thread and do their GTK and WebKit work on it.
 * save_snapshot posts a task and waits on a shared one-shot result, which the snapshot callback,
 * the shutdown answer or a 30-second timeout fills. screen_windows hands a synchronous call to
 * main_thread.call.
 */
#include "desktop/src/platform/application.hpp"
#include "desktop/src/platform/application_gtk_impl.hpp"
#include "desktop/src/platform/g_ref_ptr.hpp"

#include <cairo.h>
#include <chrono>
#include <cstdint>
#include <memory>

// What a test or a diagnosis sees of the shell's windows on every display
// server, where Wayland shows no program the screen or another's windows:
// WebKit's image of a page, and the windows on screen.

namespace orvix::platform {

std::expected<Application::ImageSize, std::string> Application::save_snapshot(
    std::string const& label, std::string const& path)
{
    // The posted task could not run while this thread blocks on the future, so it answers at once
    // instead.
    if (m_impl->main_thread.is_current()) {
        return std::unexpected("save_snapshot would wait for its own thread");
    }
    using Result = std::expected<ImageSize, std::string>;
    // The context of WebKit's C callback, passed as a raw pointer and taken back by a unique_ptr
    // in the callback, which frees it.
    struct Request {
        std::string path;
        std::shared_ptr<OnceResult<Result>> result;
    };
    // Shared by the waiter, both posted lambdas and the snapshot callback, so a result that comes
    // after a timeout still has somewhere to go.
    auto result = std::make_shared<OnceResult<Result>>();
    auto future = result->future();
    auto* impl = m_impl.get();
    impl->main_thread.post(
        [impl, label, path, result] {
            // Looked up when the task runs, since the window may have closed after the call.
            auto const* window = impl->find_window(label);
            if (window == nullptr) {
                result->give(std::unexpected("no window labelled " + label));
                return;
            }
            // WebKit calls back also when the view goes away, with an error.
            webkit_web_view_get_snapshot(
                window->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                [](GObject* source, GAsyncResult* async_result, gpointer data) {
                    // Taken first so that every return below frees the request.
                    std::unique_ptr<Request> const request(static_cast<Request*>(data));
                    GError* error = nullptr;
                    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> const surface(
                        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), async_result, &error),
                        cairo_surface_destroy);
                    if (!surface) {
                        GErrorPtr const owned(error);
                        request->result->give(std::unexpected(std::string(owned->message)));
                        return;
                    }
                    // The size is read before the write is checked, but it is returned only when
                    // the PNG was written.
                    auto const written = cairo_surface_write_to_png(surface.get(), request->path.c_str());
                    ImageSize const size { cairo_image_surface_get_width(surface.get()),
                        cairo_image_surface_get_height(surface.get()) };
                    if (written != CAIRO_STATUS_SUCCESS) {
                        request->result->give(std::unexpected(std::string(cairo_status_to_string(written))));
                        return;
                    }
                    request->result->give(size);
                },
                new Request { path, result });
        },
        [result] { result->give(std::unexpected(std::string(kShuttingDown))); });
    // On a timeout the error is given here; a callback that comes later still finds the shared
    // result alive.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        result->give(std::unexpected(std::string("the snapshot did not come within 30 s")));
    }
    return future.get();
}

std::expected<std::vector<Application::ScreenWindow>, std::string> Application::screen_windows()
{
    auto* impl = m_impl.get();
    return impl->main_thread.call<std::vector<ScreenWindow>>(
        [impl]() -> std::expected<std::vector<ScreenWindow>, std::string> {
            // Scans the registry; returns an empty label for a null window or one the shell did
            // not create, such as a dialog.
            auto const label_of = [impl](GtkWindow* window) {
                for (auto const& [label, shell_window] : impl->windows) {
                    if (window != nullptr && GTK_WINDOW(shell_window->window) == window) {
                        return label;
                    }
                }
                return std::string();
            };
            // Each window is numbered the first time it is listed.
            static std::uint64_t last_number = 0;
            // The number is kept on the window as object data, where a missing entry reads as 0.
            // The counter is pre-incremented, so numbering starts at 1: windows A and B listed
            // first get 1 and 2, a window mapped later gets 3, and A keeps 1 on every later call.
            auto const number_of = [](GtkWindow* window) {
                auto const* const key = "orvix-screen-window-number";
                auto number = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(window), key));
                if (number == 0) {
                    number = ++last_number;
                    g_object_set_data(G_OBJECT(window), key, GSIZE_TO_POINTER(number));
                }
                return static_cast<std::uint64_t>(number);
            };
            std::vector<ScreenWindow> windows;
            // The list is ours, its windows are not.
            std::unique_ptr<GList, void (*)(GList*)> const toplevels(gtk_window_list_toplevels(), g_list_free);
            for (auto* item = toplevels.get(); item != nullptr; item = item->next) {
                auto* window = GTK_WINDOW(item->data);
                // Hidden windows are skipped and stay unnumbered until they are listed while
                // mapped.
                if (gtk_widget_get_mapped(GTK_WIDGET(window)) == FALSE) {
                    continue;
                }
                auto const* title = gtk_window_get_title(window);
                windows.push_back({ number_of(window), title != nullptr ? title : "", label_of(window),
                    label_of(gtk_window_get_transient_for(window)), gtk_window_is_active(window) == TRUE });
            }
            return windows;
        });
}

} // namespace orvix::platform
