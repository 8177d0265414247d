/*
 * Checks the menu tree from build() and the zoom_after stepping function. The first test walks
 * every submenu once, collecting the ids and keys of its own items and its standard items into
 * sets, so a duplicate shows up as a failed insert. It then checks that the expected standard
 * items are there, that the usual browser keys are bound, and that only ids starting with zoom_
 * step the zoom. The second test traces zoom_after from no factor up to and down to its clamps.
 */
#include "desktop/src/lib/menu.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using orvix::desktop::menu::zoom_after;
using orvix::platform::MenuEntry;
using orvix::platform::StandardMenuItem;

// The properties a user relies on, whatever the tree's order: each own item
// has an identifier and keys of its own, the items a desktop program is
// expected to have are there once each, and separators only stand between
// items.
TEST(Menu, EachItemIsThereOnceWithKeysOfItsOwnAndSeparatorsOnlyBetweenItems)
{
    std::set<std::string> ids;
    std::set<std::string> keys;
    std::set<StandardMenuItem> standard;
    std::map<std::string, std::string> key_of;
    // SCOPED_TRACE tags every failure below with the submenu's title, so a broken rule points to
    // the submenu that holds it.
    for (auto const& submenu : orvix::desktop::menu::build()) {
        SCOPED_TRACE(submenu.title);
        ASSERT_FALSE(submenu.entries.empty());
        EXPECT_NE(submenu.entries.front().kind, MenuEntry::Kind::Separator);
        EXPECT_NE(submenu.entries.back().kind, MenuEntry::Kind::Separator);
        for (std::size_t index = 0; index < submenu.entries.size(); ++index) {
            auto const& entry = submenu.entries[index];
            switch (entry.kind) {
            case MenuEntry::Kind::Own:
                EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
                EXPECT_FALSE(entry.text.empty()) << entry.id;
                ASSERT_FALSE(entry.accelerators.empty()) << entry.id;
                for (auto const& accelerator : entry.accelerators) {
                    EXPECT_TRUE(keys.insert(accelerator).second) << accelerator << " is taken twice";
                    // Only the first accelerator is kept for each id, because emplace leaves an
                    // existing key alone, so the checks below compare the primary key.
                    key_of.emplace(entry.id, entry.accelerators.front());
                }
                break;
            case MenuEntry::Kind::Standard:
                EXPECT_TRUE(standard.insert(entry.standard).second);
                break;
            case MenuEntry::Kind::Separator:
                EXPECT_NE(submenu.entries[index - 1].kind, MenuEntry::Kind::Separator);
                break;
            }
        }
    }
    for (auto const item : { StandardMenuItem::About, StandardMenuItem::Quit, StandardMenuItem::CloseWindow,
             StandardMenuItem::Copy, StandardMenuItem::Paste, StandardMenuItem::FullScreen }) {
        EXPECT_TRUE(standard.contains(item)) << static_cast<int>(item);
    }
    // The keys users know from every browser.
    EXPECT_EQ(key_of["new_window"], "<Control>n");
    EXPECT_EQ(key_of["reload"], "<Control>r");
    EXPECT_EQ(key_of["zoom_in"], "<Control>equal");
    EXPECT_EQ(key_of["zoom_out"], "<Control>minus");
    EXPECT_EQ(key_of["zoom_reset"], "<Control>0");
    // Every zoom item steps the zoom, and no other item does.
    for (auto const& id : ids) {
        // No current factor asks for a step from the default; an id that is not a zoom item must
        // give no value.
        EXPECT_EQ(zoom_after(id, std::nullopt).has_value(), id.starts_with("zoom_")) << id;
    }
}

TEST(Menu, ZoomStepsArePlainDoublesClampedToHalfAndThreeTimes)
{
    EXPECT_EQ(zoom_after("zoom_in", std::nullopt), 1.1);
    EXPECT_EQ(zoom_after("zoom_out", std::nullopt), 0.9);
    EXPECT_EQ(zoom_after("zoom_reset", std::nullopt), 1.0);
    EXPECT_EQ(zoom_after("reload", 1.5), std::nullopt);
    std::optional<double> factor;
    // The expected values fit steps of 0.1 from 1.0, so 25 steps would pass 3.0 (1.0 + 2.5), and
    // the result must be held at exactly 3.0.
    for (int step = 0; step < 25; ++step) {
        factor = zoom_after("zoom_in", factor);
    }
    EXPECT_EQ(factor, 3.0);
    // One step down from the ceiling gives 2.9, compared within a tolerance because steps of 0.1
    // are not exact in binary.
    EXPECT_NEAR(zoom_after("zoom_out", factor).value_or(0), 2.9, 1e-12);
    factor.reset();
    // Six steps down from 1.0 would go 0.9, 0.8, 0.7, 0.6, 0.5 and then 0.4, so the sixth step
    // must stop at the 0.5 floor.
    for (int step = 0; step < 6; ++step) {
        factor = zoom_after("zoom_out", factor);
    }
    EXPECT_EQ(factor, 0.5);
}

} // namespace
