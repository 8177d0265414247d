// Downloads: nothing is ever written without the user choosing where, in the
// toolkit's standard save dialog, one dialog at a time. A download that
// arrives while a dialog is open, or whose window is gone, is cancelled.

#include "desktop/platform/application_gtk_impl.hpp"
#include "desktop/platform/user_folders.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvix::platform {
namespace {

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

struct PendingDownload {
    Application::Impl* impl;
    GRefPtr<WebKitDownload> download;
    GRefPtr<GtkFileChooserNative> dialog;
};

void on_dialog_response(GtkNativeDialog* /*dialog*/, gint response, gpointer data)
{
    std::unique_ptr<PendingDownload> const pending(static_cast<PendingDownload*>(data));
    pending->impl->download_dialog_open = false;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr const uri(gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(pending->dialog.get())));
        if (uri) {
            webkit_download_set_destination(pending->download.get(), uri.get());
            return;
        }
    }
    webkit_download_cancel(pending->download.get());
}

// Answered later, from the dialog: WebKit holds the download until then.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer data)
{
    auto* impl = static_cast<Application::Impl*>(data);
    auto* view = webkit_download_get_web_view(download);
    auto const* window = window_of(view);
    if (impl->download_dialog_open || window == nullptr) {
        webkit_download_cancel(download);
        return TRUE;
    }
    impl->download_dialog_open = true;
    auto* dialog = gtk_file_chooser_native_new(
        "Save File", GTK_WINDOW(window->window), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (auto const folder = starting_folder()) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder->c_str());
    }
    if (suggested_filename != nullptr) {
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested_filename);
    }
    auto pending = std::make_unique<PendingDownload>(
        PendingDownload { impl, GRefPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download))), adopt(dialog) });
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return TRUE;
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer data)
{
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

} // namespace

void watch_downloads(Application::Impl* impl, WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), impl);
}

} // namespace orvix::platform
