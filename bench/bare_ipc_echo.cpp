// The IPC benchmark's baseline: the plainest WebKit message handler with
// reply, in a bare WebKitGTK window with the sandbox on, answering each
// message at once. The handler takes the message's text, as any handler
// that reads a string argument must, and echoes it back (large texts are
// answered with their length, so that only the page-to-host way is timed).
// With "reply", it measures the other way: the message "reply-128" is
// answered with a string of 128 MiB.
// Usage: bare_ipc_echo MEASURE_JS [reply]   (prints the measurement's JSON)

#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <webkit2/webkit2.h>

namespace {

gboolean on_message(
    WebKitUserContentManager* /*manager*/, JSCValue* value, WebKitScriptMessageReply* reply, gpointer /*data*/)
{
    gchar* text = jsc_value_to_string(value);
    if (std::string_view(text) == "reply-128") {
        g_free(text);
        std::string const large(std::size_t { 128 } << 20U, 'x');
        JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), large.c_str());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
        return TRUE;
    }
    auto const size = std::string_view(text).size();
    JSCValue* answer = size <= 4096 ? jsc_value_new_string(jsc_value_get_context(value), text)
                                    : jsc_value_new_number(jsc_value_get_context(value), static_cast<double>(size));
    g_free(text);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

void on_measured(GObject* source, GAsyncResult* result, gpointer /*data*/)
{
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value == nullptr) {
        std::fprintf(stderr, "measurement failed: %s\n", error->message);
        g_error_free(error);
    } else {
        gchar* json = jsc_value_to_json(value, 0);
        std::puts(json);
        g_free(json);
        g_object_unref(value);
    }
    std::fflush(stdout);
    gtk_main_quit();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    std::ifstream file(argv[1]);
    std::string const measure { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    static std::string body;
    body = argc > 2 && std::string_view(argv[2]) == "reply"
        ? measure + "\nreturn await measureReply(() => window.webkit.messageHandlers.echo.postMessage('reply-128'));"
        : measure
            + "\nreturn await measure(() => window.webkit.messageHandlers.echo.postMessage('ping'),"
              " (text) => window.webkit.messageHandlers.echo.postMessage(text));";

    gtk_init(nullptr, nullptr);
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    auto* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(on_message), nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* loaded, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_FINISHED) {
            webkit_web_view_call_async_javascript_function(
                loaded, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, on_measured, nullptr);
        }
    }),
        nullptr);
    webkit_web_view_load_html(view, "<!doctype html><title>echo</title><p>echo</p>", "http://127.0.0.1/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
