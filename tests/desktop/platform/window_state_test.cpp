// The window-state facility's storage: geometry kept per label across runs.

#include "desktop/src/platform/window_state.hpp"
#include "tests/support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <vector>

namespace {

using orvix::platform::ScreenArea;
using orvix::platform::WindowGeometry;
using orvix::platform::WindowStateStore;

TEST(WindowStateStore, KeepsGeometryPerLabelAcrossRuns)
{
    orvix::testing::TemporaryFolder const folder;
    // The state folder does not exist yet; the reload shows save created it.
    auto const path = (folder.path() / "state" / "window-state.json").string();
    {
        WindowStateStore store(path);
        EXPECT_FALSE(store.find("main").has_value());
        // The fields run x, y, width, height, maximized, fullscreen, then visible and decorated,
        // as the later test fills all eight.
        store.update("main", WindowGeometry { 10, 20, 1280, 800, false, false });
        store.update("main-1", WindowGeometry { 30, 40, 900, 600, true, false });
        // The reloaded store below sees both labels, so this save wrote the whole map.
        store.save();
    }
    WindowStateStore const reloaded(path);
    ASSERT_TRUE(reloaded.find("main").has_value());
    auto const main = reloaded.find("main").value_or(WindowGeometry {});
    EXPECT_EQ(main.x, 10);
    EXPECT_EQ(main.y, 20);
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 800);
    EXPECT_TRUE(reloaded.find("main-1").value_or(WindowGeometry {}).maximized);
    // A label never saved gives no geometry.
    EXPECT_FALSE(reloaded.find("main-2").has_value());
}

TEST(WindowStateStore, KeepsVisibilityAndDecorationsAndAnOlderFileMeansShownAndDecorated)
{
    orvix::testing::TemporaryFolder const folder;
    auto const path = (folder.path() / "window-state.json").string();
    {
        WindowStateStore store(path);
        // Fullscreen is set while visible and decorated are cleared, so each flag is checked
        // against a value other than its default.
        store.update("main", WindowGeometry { 0, 0, 800, 600, false, true, false, false });
        store.save();
    }
    auto const main = WindowStateStore(path).find("main").value_or(WindowGeometry {});
    EXPECT_TRUE(main.fullscreen);
    EXPECT_FALSE(main.visible);
    EXPECT_FALSE(main.decorated);
    // The stream truncates the file; this entry has no flags at all.
    std::ofstream(path) << R"({"main":{"x":1,"y":2,"width":300,"height":200}})";
    auto const older = WindowStateStore(path).find("main").value_or(WindowGeometry {});
    // Missing flags read as shown and decorated.
    EXPECT_TRUE(older.visible);
    EXPECT_TRUE(older.decorated);
}

TEST(WindowPlacement, AWindowComesBackWhereTheUserCanReachItAtASizeThatFits)
{
    // Two monitors side by side: the first spans x 0 to 1920, the second x 1920 to 3200 and y 0 to
    // 1024.
    std::vector<ScreenArea> const two { { 0, 0, 1920, 1080 }, { 1920, 0, 1280, 1024 } };
    struct Case {
        char const* name;
        WindowGeometry saved;
        std::size_t primary;
        WindowGeometry expected;
    };
    // A window placed off every monitor is centred on the primary: (1920 - 800) / 2 = 560 and
    // (1080 - 600) / 2 = 240, or, with the second as primary, 1920 + (1280 - 800) / 2 = 2160 and
    // (1024 - 600) / 2 = 212. The barely on screen case overlaps the first monitor by only 30 by
    // 20 pixels and is still centred. A window too large for its monitor is shrunk to fill it, and
    // when it is also off screen it fills the primary.
    for (auto const& test : std::vector<Case> {
             { "on the first monitor", { 100, 50, 800, 600 }, 0, { 100, 50, 800, 600 } },
             { "across both monitors", { 1500, 100, 800, 600 }, 0, { 1500, 100, 800, 600 } },
             { "on a monitor that is gone", { 4000, 100, 800, 600 }, 0, { 560, 240, 800, 600 } },
             { "on a monitor that is gone, the second primary", { -3000, -50, 800, 600 }, 1, { 2160, 212, 800, 600 } },
             { "barely on screen", { 1890, 1060, 800, 600 }, 0, { 560, 240, 800, 600 } },
             { "larger than its monitor", { 1950, 10, 2000, 1500 }, 0, { 1920, 0, 1280, 1024 } },
             { "larger than every monitor, off screen", { 9000, 9000, 5000, 4000 }, 0, { 0, 0, 1920, 1080 } },
         }) {
        SCOPED_TRACE(test.name);
        auto const placed = orvix::platform::fit_on_screen(test.saved, two, test.primary);
        EXPECT_EQ((std::array { placed.x, placed.y, placed.width, placed.height }),
            (std::array { test.expected.x, test.expected.y, test.expected.width, test.expected.height }));
    }
    // With no monitors at all the saved position is returned unchanged.
    auto const alone = orvix::platform::fit_on_screen(WindowGeometry { 9000, 9000, 10, 10 }, {}, 0);
    EXPECT_EQ(alone.x, 9000);
}

TEST(WindowStateStore, ADamagedFileMeansNoSavedState)
{
    orvix::testing::TemporaryFolder const folder;
    auto const path = (folder.path() / "window-state.json").string();
    // The stream truncates the file on each write, so every store reads only the last text.
    std::ofstream(path) << "{ not json";
    EXPECT_FALSE(WindowStateStore(path).find("main").has_value());
    std::ofstream(path) << R"({"main":{"x":1,"y":2,"width":0,"height":0}})";
    // A zero width and height count as no saved geometry.
    EXPECT_FALSE(WindowStateStore(path).find("main").has_value()) << "an empty size is no geometry";
}

TEST(WindowStateStore, ADamagedEntryMeansNoSavedStateForItsLabelOnly)
{
    orvix::testing::TemporaryFolder const folder;
    auto const path = (folder.path() / "window-state.json").string();
    // In order: not an object, a string coordinate, a fractional size, a number where a boolean is
    // expected, a null flag, a width and an x beyond the accepted range, and a size given as an
    // array.
    for (auto const* damaged : {
             R"("a")",
             R"({"x":"a","width":10,"height":10})",
             R"({"width":10.5,"height":10})",
             R"({"width":10,"height":10,"maximized":1})",
             R"({"width":10,"height":10,"fullscreen":null})",
             R"({"width":4294967296,"height":10})",
             R"({"x":-4294967296,"width":10,"height":10})",
             R"({"width":[10],"height":10})",
         }) {
        SCOPED_TRACE(damaged);
        // The sound main-1 entry after each damaged one shows that a bad entry does not spoil its
        // neighbours, including a negative x.
        std::ofstream(path) << R"({"main":)" << damaged << R"(,"main-1":{"x":-5,"y":7,"width":640,"height":480}})";
        WindowStateStore const store(path);
        EXPECT_FALSE(store.find("main").has_value());
        auto const kept = store.find("main-1").value_or(WindowGeometry {});
        EXPECT_EQ(kept.x, -5);
        EXPECT_EQ(kept.width, 640);
    }
}

} // namespace
