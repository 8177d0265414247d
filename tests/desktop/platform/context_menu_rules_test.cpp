/*
 * Checks keeps_context_menu_action, which decides from a WebKit action, the kind of link under the
 * pointer and whether developer tools are on whether an app window's context menu keeps that item.
 * A table pairs each combination with the expected answer. Editing, copying and spelling items
 * stay. Navigation and download items go, and so do new windows for images and frames. Opening a
 * link in a new window stays only for the app's own origin, and the inspector needs developer
 * tools.
 */
#include "desktop/src/platform/context_menu_rules.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using orvix::platform::DeveloperTools;
using orvix::platform::keeps_context_menu_action;
using orvix::platform::LinkTarget;

TEST(ContextMenuRules, AppWindowsKeepEditingAndCopyingAndDropTheBrowsersItems)
{
    struct Case {
        WebKitContextMenuAction action;
        LinkTarget link;
        DeveloperTools tools;
        bool kept;
    };
    // Short names for the two tool settings, so each row reads as a release build or a debug
    // build.
    constexpr auto kRelease = DeveloperTools::Disabled;
    constexpr auto kDebug = DeveloperTools::Enabled;
    // std::to_array takes its size from the rows, so a case can be added without changing a count.
    auto const cases = std::to_array<Case>({
        { WEBKIT_CONTEXT_MENU_ACTION_CUT, LinkTarget::None, kRelease, true },
        { WEBKIT_CONTEXT_MENU_ACTION_PASTE, LinkTarget::None, kRelease, true },
        { WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, LinkTarget::None, kRelease, true },
        { WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, LinkTarget::None, kRelease, true },
        { WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, LinkTarget::OtherOrigin, kRelease, true },
        { WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, LinkTarget::None, kRelease, false },
        { WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, LinkTarget::None, kDebug, false },
        { WEBKIT_CONTEXT_MENU_ACTION_STOP, LinkTarget::None, kRelease, false },
        { WEBKIT_CONTEXT_MENU_ACTION_RELOAD, LinkTarget::None, kDebug, false },
        { WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, LinkTarget::AppOrigin, kRelease, false },
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, LinkTarget::None, kRelease, false },
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, LinkTarget::None, kRelease, false },
        // A link of the app opens in a shell window; another origin's does not get the item.
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, LinkTarget::AppOrigin, kRelease, true },
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, LinkTarget::OtherOrigin, kRelease, false },
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, LinkTarget::OtherOrigin, kDebug, false },
        // The inspector only for web developers' builds.
        { WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, LinkTarget::None, kRelease, false },
        { WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, LinkTarget::None, kDebug, true },
        // Items WebKit adds that the shell does not know are left out.
        { WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, LinkTarget::None, kDebug, false },
        { WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, LinkTarget::None, kDebug, false },
    });
    // Each row is unpacked by a structured binding. The message casts the enums to int so that a
    // failure shows their numeric values.
    for (auto const& [action, link, tools, kept] : cases) {
        EXPECT_EQ(keeps_context_menu_action(action, link, tools), kept)
            << "action " << action << ", link " << static_cast<int>(link) << ", tools " << static_cast<int>(tools);
    }
}

} // namespace
