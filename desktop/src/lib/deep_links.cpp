#include "desktop/src/lib/deep_links.hpp"

#include "desktop/src/lib/shell_state.hpp"
#include "desktop/src/lib/window.hpp"

#include <optional>

namespace orvix::desktop {

void handle_deep_link(platform::Application& app, url::Url const& link)
{
    auto const page = app.state<ShellState>().target.deep_link(link);
    if (!page) {
        return;
    }
    // Showing, focusing and navigating are tried in turn; present does the first two.
    if (app.present(std::string(kMainWindow))) {
        app.navigate(std::string(kMainWindow), page->href());
        return;
    }
    // A window that cannot be built is dropped, as every failure here is.
    [[maybe_unused]] auto const opened = open_window(app, page);
}

void handle_later_launch(platform::Application& app, std::vector<std::string> const& links)
{
    if (links.empty()) {
        if (!app.present(std::string(kMainWindow))) {
            [[maybe_unused]] auto const opened = open_window(app, std::nullopt);
        }
        return;
    }
    for (auto const& text : links) {
        if (auto const link = url::Url::parse(text)) {
            handle_deep_link(app, *link);
        }
    }
}

} // namespace orvix::desktop
