// A window's context menu: WebKit's menu without the items that belong to a
// browser rather than an app window (see context_menu_rules.hpp), and with
// no separators left dangling. All on the main thread.

#include "desktop/src/platform/application_gtk_impl.hpp"
#include "desktop/src/platform/context_menu_rules.hpp"

#include <string>
#include <vector>

namespace orvix::platform {
namespace {

LinkTarget link_target(ShellWindow const* window, WebKitHitTestResult* hit)
{
    if (webkit_hit_test_result_context_is_link(hit) == FALSE) {
        return LinkTarget::None;
    }
    auto const& target = window->impl->options.navigation_target;
    auto const link = url::Url::parse(webkit_hit_test_result_get_link_uri(hit));
    bool const app = target && link && !link->origin().is_opaque() && link->origin() == target->url.origin();
    return app ? LinkTarget::AppOrigin : LinkTarget::OtherOrigin;
}

gboolean on_context_menu(
    WebKitWebView* /*view*/, WebKitContextMenu* menu, GdkEvent* /*event*/, WebKitHitTestResult* hit, gpointer data)
{
    auto const* window = static_cast<ShellWindow const*>(data);
    auto const link = link_target(window, hit);
    auto const tools = window->impl->options.developer_tools;
    // Items first, then the separators between kept groups only.
    std::vector<WebKitContextMenuItem*> dropped;
    std::string shown;
    bool separator_pending = false;
    bool anything_kept = false;
    for (auto* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
        if (webkit_context_menu_item_is_separator(item) != FALSE) {
            if (!anything_kept || separator_pending) {
                dropped.push_back(item);
            }
            separator_pending = anything_kept;
            continue;
        }
        auto const action = webkit_context_menu_item_get_stock_action(item);
        if (!keeps_context_menu_action(action, link, tools)) {
            dropped.push_back(item);
            continue;
        }
        separator_pending = false;
        anything_kept = true;
        shown += shown.empty() ? "" : " ";
        shown += context_menu_action_name(action).value_or("?");
    }
    for (auto* item : dropped) {
        webkit_context_menu_remove(menu, item);
    }
    // A separator left at the end.
    auto const count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        auto* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        if (webkit_context_menu_item_is_separator(last) != FALSE) {
            webkit_context_menu_remove(menu, last);
        }
    }
    g_debug("context menu: %s", shown.empty() ? "(none)" : shown.c_str());
    // An empty menu is not shown at all.
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

} // namespace

void filter_context_menus(ShellWindow* window)
{
    g_signal_connect(window->view, "context-menu", G_CALLBACK(on_context_menu), window);
}

} // namespace orvix::platform
