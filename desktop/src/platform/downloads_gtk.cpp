// Downloads: nothing is ever written without the user choosing where, in the
// toolkit's standard save dialog. A window lets a download through only when
// it holds a ticket for its URL (download_tickets.hpp): one its app document
// issued for a download link it activated, or one the window issued for its
// main frame's document. Any other download, a frame's of any origin by any
// means, is cancelled before it asks anything. One save dialog is open at a
// time; downloads that arrive meanwhile wait their turn, and one whose window
// has closed by then is cancelled. All on the main thread.

#include "desktop/src/platform/application_gtk_impl.hpp"
#include "desktop/src/platform/user_folders.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvix::platform {
namespace {

// The file name WebKit suggested for a waiting download.
constexpr char const* kSuggestedNameKey = "orvix-suggested-name";

// Where the save dialog starts: the user's Download folder as the XDG
// user-dirs file names it, when it exists, else the home folder.
std::optional<std::string> starting_folder()
{
    for (auto const& folder : { user_folder(UserFolder::Download), home_folder() }) {
        std::error_code error;
        if (folder && std::filesystem::is_directory(*folder, error)) {
            return folder;
        }
    }
    return std::nullopt;
}

void ask_for_next(Application::Impl* impl);

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    auto* impl = static_cast<Application::Impl*>(data);
    // The dialog's own reference, taken when it was shown.
    GRefPtr<GtkFileChooserNative> const owned = adopt(GTK_FILE_CHOOSER_NATIVE(dialog));
    auto const download = std::move(impl->downloads_waiting.front());
    impl->downloads_waiting.pop_front();
    GCharPtr const uri(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog)) : nullptr);
    if (uri) {
        webkit_download_set_destination(download.get(), uri.get());
    } else {
        webkit_download_cancel(download.get());
    }
    ask_for_next(impl);
}

// Opens the save dialog of the first waiting download whose window is still
// there, over that window; cancels those whose window has gone.
void ask_for_next(Application::Impl* impl)
{
    auto& waiting = impl->downloads_waiting;
    while (!waiting.empty()) {
        auto* download = waiting.front().get();
        auto const* window = window_of(webkit_download_get_web_view(download));
        if (window != nullptr) {
            auto* dialog = gtk_file_chooser_native_new(
                "Save File", GTK_WINDOW(window->window), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
            gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
            if (auto const folder = starting_folder()) {
                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder->c_str());
            }
            if (auto const* name = static_cast<char const*>(g_object_get_data(G_OBJECT(download), kSuggestedNameKey))) {
                gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name);
            }
            g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), impl);
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
            return;
        }
        webkit_download_cancel(download);
        waiting.pop_front();
    }
}

// Answered later, from the dialog: WebKit holds the download until then.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer data)
{
    auto* impl = static_cast<Application::Impl*>(data);
    if (suggested_filename != nullptr) {
        g_object_set_data_full(G_OBJECT(download), kSuggestedNameKey, g_strdup(suggested_filename), g_free);
    }
    impl->downloads_waiting.emplace_back(WEBKIT_DOWNLOAD(g_object_ref(download)));
    if (impl->downloads_waiting.size() == 1) {
        ask_for_next(impl);
    }
    return TRUE;
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer data)
{
    auto* window = window_of(webkit_download_get_web_view(download));
    auto* request = webkit_download_get_request(download);
    char const* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (window == nullptr || uri == nullptr || !window->download_tickets.redeem(uri, DownloadTickets::Clock::now())) {
        webkit_download_cancel(download);
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

} // namespace

void watch_downloads(Application::Impl* impl, WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), impl);
}

} // namespace orvix::platform
