// The window-state facility's storage: geometry kept per label across runs.

#include "desktop/platform/window_state.hpp"
#include "tests/support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using orvix::platform::WindowGeometry;
using orvix::platform::WindowStateStore;

TEST(WindowStateStore, KeepsGeometryPerLabelAcrossRuns)
{
    orvix::testing::TemporaryFolder const folder;
    auto const path = (folder.path() / "state" / "window-state.json").string();
    {
        WindowStateStore store(path);
        EXPECT_FALSE(store.find("main").has_value());
        store.update("main", WindowGeometry { 10, 20, 1280, 800, false, false });
        store.update("main-1", WindowGeometry { 30, 40, 900, 600, true, false });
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
    EXPECT_FALSE(reloaded.find("main-2").has_value());
}

TEST(WindowStateStore, ADamagedFileMeansNoSavedState)
{
    orvix::testing::TemporaryFolder const folder;
    auto const path = (folder.path() / "window-state.json").string();
    std::ofstream(path) << "{ not json";
    EXPECT_FALSE(WindowStateStore(path).find("main").has_value());
    std::ofstream(path) << R"({"main":{"x":1,"y":2,"width":0,"height":0}})";
    EXPECT_FALSE(WindowStateStore(path).find("main").has_value()) << "an empty size is no geometry";
}

} // namespace
