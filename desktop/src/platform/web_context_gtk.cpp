// The shell's one web context: where site data is kept, the web-process
// sandbox, the user's languages, the embedded-asset scheme and the
// web-process extension that carries the page bridge and holds back the
// main-frame navigations the policy refuses.

#include "core/src/navigation/refused_navigation.hpp"
#include "core/src/system/random_key.hpp"
#include "core/src/system/startup_trace.hpp"
#include "desktop/src/platform/application_gtk_impl.hpp"
#include "desktop/src/platform/damaged_database.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace orvix::platform {
namespace {

// The module is found next to the executable in a build tree, and at its
// installed place relative to the executable otherwise, so that an install
// under any prefix finds it. WebKit loads every module in the folder, so the
// folder holds ours alone.
constexpr std::string_view kWebExtensionFile = "liborvix_web_extension.so";

std::expected<std::string, std::string> web_extensions_directory()
{
    std::vector<std::string> candidates;
    if (GCharPtr const executable(g_file_read_link("/proc/self/exe", nullptr)); executable) {
        GCharPtr const folder(g_path_get_dirname(executable.get()));
        candidates.push_back(std::string(folder.get()) + "/web-extensions");
        GCharPtr const installed(g_canonicalize_filename(ORVIX_WEB_EXTENSIONS_FROM_BINDIR, folder.get()));
        candidates.emplace_back(installed.get());
    }
    std::string looked;
    for (auto const& candidate : candidates) {
        auto const module = candidate + "/" + std::string(kWebExtensionFile);
        if (g_file_test(module.c_str(), G_FILE_TEST_IS_REGULAR) != FALSE) {
            return candidate;
        }
        looked += looked.empty() ? module : " or " + module;
    }
    return std::unexpected("the web-process extension is missing: no " + looked);
}

// Loads the web-process extension, which carries the page bridge, and hands
// it the navigation policy when there is one; must run before the first web
// view exists, or the sandbox keeps the module out.
// WebKit is about to start a web process, for the start-up trace.
void trace_web_process_launch(WebKitWebContext* /*context*/, gpointer /*data*/)
{
    system::mark_startup(system::StartupStage::WebProcessLaunching);
}

std::expected<void, std::string> install_web_extension(Application::Impl* impl, WebKitWebContext* context)
{
    auto const& target = impl->options.navigation_target;
    auto const directory = web_extensions_directory();
    if (!directory) {
        return std::unexpected(directory.error());
    }
    auto key = system::random_key();
    if (!key) {
        return std::unexpected(key.error());
    }
    impl->refused_key = std::move(*key);
    webkit_web_context_set_web_extensions_directory(context, directory->c_str());
    if (system::startup_trace_enabled()) {
        g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(trace_web_process_launch), nullptr);
    }
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new("(ss)", target ? target->url.href().c_str() : "", impl->refused_key.c_str()));
    if (target) {
        register_refused_scheme(impl, context);
    }
    return {};
}

// The user's languages from the environment, also when their locale is not
// installed, so that pages (the loader among them) see them in
// navigator.language, and the page's fields are spell-checked in them
// (those with a dictionary installed; WebKit skips the others).
void set_languages(WebKitWebContext* context)
{
    std::vector<std::string> languages;
    for (auto const* const* name = g_get_language_names(); *name != nullptr; ++name) {
        std::string language(*name);
        if (language == "C" || language == "POSIX" || language.find_first_of(".@") != std::string::npos) {
            continue;
        }
        std::ranges::replace(language, '_', '-');
        languages.push_back(std::move(language));
    }
    if (languages.empty()) {
        return;
    }
    auto const null_terminated = [&languages] {
        std::vector<gchar const*> list;
        list.reserve(languages.size() + 1);
        for (auto const& language : languages) {
            list.push_back(language.c_str());
        }
        list.push_back(nullptr);
        return list;
    };
    webkit_web_context_set_preferred_languages(context, null_terminated().data());
    // The spell checker names languages with an underscore, as locales do.
    for (auto& language : languages) {
        std::ranges::replace(language, '-', '_');
    }
    webkit_web_context_set_spell_checking_languages(context, null_terminated().data());
}

// The site data of every window in the folders the options name, cookies
// included: WebKit keeps cookies in memory unless it is given a file for
// them. Without the folders, everything lives in memory.
GRefPtr<WebKitWebContext> new_web_context(ApplicationOptions const& options)
{
    if (options.site_data_directory.empty() || options.site_cache_directory.empty()) {
        auto const ephemeral = adopt(webkit_website_data_manager_new_ephemeral());
        return adopt(webkit_web_context_new_with_website_data_manager(ephemeral.get()));
    }
    auto const manager = adopt(webkit_website_data_manager_new("base-data-directory",
        options.site_data_directory.c_str(), "base-cache-directory", options.site_cache_directory.c_str(), nullptr));
    // WebKit's cookie store goes on without persistence, and without a
    // word, when its file is damaged: every later start would sign the user
    // out. A damaged file is set aside before WebKit opens it.
    auto const cookies = options.site_data_directory + "/cookies.sqlite";
    if (auto const note = move_aside_damaged_database(cookies)) {
        std::fprintf(stderr, "orvix: %s\n", note->c_str());
    }
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
        cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
}

} // namespace

std::expected<void, std::string> set_up_web_context(Application::Impl* impl)
{
    impl->main_thread.require("set_up_web_context");
    impl->web_context = new_web_context(impl->options);
    auto* context = impl->web_context.get();
    // Set before any web process exists, or it has no effect.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    set_languages(context);
    set_up_permissions(impl, context);
    register_embedded_asset_scheme(impl, context);
    watch_downloads(impl, context);
    // The loader's first request goes to the app's host: its name is looked
    // up (by the network process, which this starts) while the first web
    // process launches, not after.
    if (auto const& target = impl->options.navigation_target) {
        if (auto const& host = target->url.host(); host && host->kind() == url::Host::Kind::Domain) {
            webkit_web_context_prefetch_dns(context, host->serialize().c_str());
        }
    }
    return install_web_extension(impl, context);
}

} // namespace orvix::platform
