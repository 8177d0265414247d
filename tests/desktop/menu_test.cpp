#include "desktop/src/lib/menu.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using orvix::desktop::menu::zoom_after;
using orvix::platform::MenuEntry;
using orvix::platform::StandardMenuItem;

// One line per entry: "own id text accelerator", "standard N" or "-".
std::vector<std::string> lines_of(orvix::platform::MenuBar const& bar)
{
    std::vector<std::string> lines;
    for (auto const& submenu : bar) {
        lines.push_back("[" + submenu.title + "]");
        for (auto const& entry : submenu.entries) {
            switch (entry.kind) {
            case MenuEntry::Kind::Own:
                lines.push_back(entry.id + " " + entry.text + " " + entry.accelerators.front());
                break;
            case MenuEntry::Kind::Standard:
                lines.push_back("standard " + std::to_string(static_cast<int>(entry.standard)));
                break;
            case MenuEntry::Kind::Separator:
                lines.emplace_back("-");
                break;
            }
        }
    }
    return lines;
}

TEST(Menu, TheTreeInItsOrderWithTheOwnItemsAndTheirKeys)
{
    auto const standard = [](StandardMenuItem item) { return "standard " + std::to_string(static_cast<int>(item)); };
    EXPECT_EQ(lines_of(orvix::desktop::menu::build()),
        (std::vector<std::string> { "[Orvix]", standard(StandardMenuItem::About), "-", standard(StandardMenuItem::Quit),
            "[File]", "new_window New Window <Control>n", "-", "print Print… <Control>p", "-",
            standard(StandardMenuItem::CloseWindow), "[Edit]", standard(StandardMenuItem::Undo),
            standard(StandardMenuItem::Redo), "-", standard(StandardMenuItem::Cut), standard(StandardMenuItem::Copy),
            standard(StandardMenuItem::Paste), standard(StandardMenuItem::SelectAll), "[View]",
            "reload Reload <Control>r", "reconnect Reconnect <Control><Shift>r", "-", "zoom_in Zoom In <Control>equal",
            "zoom_out Zoom Out <Control>minus", "zoom_reset Actual Size <Control>0", "-",
            standard(StandardMenuItem::FullScreen), "[Window]", standard(StandardMenuItem::Minimize),
            standard(StandardMenuItem::Maximize) }));
}

TEST(Menu, ZoomStepsArePlainDoublesClampedToHalfAndThreeTimes)
{
    EXPECT_EQ(zoom_after("zoom_in", std::nullopt), 1.1);
    EXPECT_EQ(zoom_after("zoom_out", std::nullopt), 0.9);
    EXPECT_EQ(zoom_after("zoom_reset", std::nullopt), 1.0);
    EXPECT_EQ(zoom_after("reload", 1.5), std::nullopt);
    std::optional<double> factor;
    for (int step = 0; step < 25; ++step) {
        factor = zoom_after("zoom_in", factor);
    }
    EXPECT_EQ(factor, 3.0);
    EXPECT_NEAR(zoom_after("zoom_out", factor).value_or(0), 2.9, 1e-12);
    factor.reset();
    for (int step = 0; step < 6; ++step) {
        factor = zoom_after("zoom_out", factor);
    }
    EXPECT_EQ(factor, 0.5);
}

} // namespace
