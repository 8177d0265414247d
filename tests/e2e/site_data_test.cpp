// What a user keeps between runs of the shell: the app's sign-in cookie,
// its local storage and its IndexedDB records, in the shell's own data and
// cache folders, however the shell ended; and a damaged cookie file that
// keeps neither the shell nor the app page from starting.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;
namespace fs = std::filesystem;

constexpr char const* kFolderName = "com.tavrel.orvix.desktop.shell";

// Signs in (a cookie for a day and one for the session), stores a value in
// local storage and a record in IndexedDB.
constexpr char const* kSignIn = R"js(
await fetch("/sign-in");
localStorage.setItem("kept", "local");
await new Promise((resolve, reject) => {
  const opening = indexedDB.open("orvix-test", 1);
  opening.onupgradeneeded = () => opening.result.createObjectStore("records");
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const transaction = opening.result.transaction("records", "readwrite");
    transaction.objectStore("records").put("indexed", "kept");
    transaction.oncomplete = () => { opening.result.close(); resolve(); };
    transaction.onerror = () => reject(transaction.error);
  };
});
return await (await fetch("/cookies")).text();
)js";

// What the app finds: the cookies its server is sent, its local storage and
// its IndexedDB record.
constexpr char const* kWhatIsKept = R"js(
const cookies = await (await fetch("/cookies")).text();
const record = await new Promise((resolve) => {
  const opening = indexedDB.open("orvix-test", 1);
  opening.onupgradeneeded = () => opening.result.createObjectStore("records");
  opening.onerror = () => resolve(null);
  opening.onsuccess = () => {
    const reading = opening.result.transaction("records").objectStore("records").get("kept");
    reading.onsuccess = () => { opening.result.close(); resolve(reading.result ?? null); };
    reading.onerror = () => resolve(null);
  };
});
return { cookies, local: localStorage.getItem("kept"), record };
)js";

// A user's home whose data and cache folders are named by XDG_DATA_HOME
// and XDG_CACHE_HOME, kept across the shells of one test.
struct UserHome {
    orvix::testing::TemporaryFolder home;
    fs::path data = home.path() / "data";
    fs::path cache = home.path() / "cache";

    std::vector<std::string> environment() const
    {
        return { "HOME=" + home.path().string(), "XDG_DATA_HOME=" + data.string(), "XDG_CACHE_HOME=" + cache.string() };
    }
};

// Every folder under root named after the process, as WebKit names its
// folders when it is given none.
std::vector<fs::path> folders_named_after_the_process(fs::path const& root)
{
    std::vector<fs::path> found;
    for (auto const& entry : fs::recursive_directory_iterator(root)) {
        auto const name = entry.path().filename().string();
        if (entry.is_directory() && (name == "orvix" || name == "loader_probe")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(SiteData, TheSignInCookieAndStorageSurviveARestartInTheShellsOwnFolders)
{
    TestWebApp app(orvix::e2e::port_of(kApp));
    app.start();
    UserHome const user;
    {
        DrivenShell shell(user.environment());
        ASSERT_TRUE(shows(shell, "main", kApp, 60s)) << shell.standard_error();
        auto const cookies = shell.run("main", kSignIn);
        ASSERT_TRUE(cookies.is_string()) << cookies.dump() << shell.standard_error();
        EXPECT_NE(cookies.get<std::string>().find("sid=kept"), std::string::npos);
        EXPECT_NE(cookies.get<std::string>().find("visit=now"), std::string::npos);
        ASSERT_EQ(shell.quit(20s), 0) << shell.standard_error();
    }
    {
        DrivenShell shell(user.environment());
        ASSERT_TRUE(shows(shell, "main", kApp, 60s)) << shell.standard_error();
        // The lasting cookie is sent again; the session cookie ended with the last run.
        EXPECT_EQ(shell.run("main", kWhatIsKept),
            json({ { "cookies", "sid=kept" }, { "local", "local" }, { "record", "indexed" } }))
            << shell.standard_error();
    }
    EXPECT_TRUE(fs::is_regular_file(user.data / kFolderName / "cookies.sqlite"));
    EXPECT_TRUE(fs::is_directory(user.cache / kFolderName));
    EXPECT_EQ(folders_named_after_the_process(user.home.path()), std::vector<fs::path> {});
}

TEST(SiteData, ACookieSetASecondBeforeSigtermIsThereOnTheNextStart)
{
    TestWebApp app(orvix::e2e::port_of(kApp));
    app.start();
    UserHome const user;
    {
        DrivenShell shell(user.environment());
        ASSERT_TRUE(shows(shell, "main", kApp, 60s)) << shell.standard_error();
        ASSERT_EQ(shell.run("main", "document.cookie = 'late=1; Max-Age=86400; Path=/'; return true;"), json(true));
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(shell.terminate(20s).has_value()) << shell.standard_error();
    }
    DrivenShell shell(user.environment());
    ASSERT_TRUE(shows(shell, "main", kApp, 60s)) << shell.standard_error();
    EXPECT_EQ(shell.run("main", "return await (await fetch('/cookies')).text();"), json("late=1"))
        << shell.standard_error();
}

TEST(SiteData, ADamagedCookieFileIsMovedAsideAndSignInWorksAgain)
{
    TestWebApp app(orvix::e2e::port_of(kApp));
    app.start();
    UserHome const user;
    auto const folder = user.data / kFolderName;
    fs::create_directories(folder);
    std::ofstream(folder / "cookies.sqlite") << std::string(4096, 'x');
    {
        DrivenShell shell(user.environment());
        ASSERT_TRUE(shows(shell, "main", kApp, 60s)) << shell.standard_error();
        ASSERT_TRUE(shell.run("main", kSignIn).is_string());
        ASSERT_EQ(shell.quit(20s), 0);
        auto const said = shell.standard_error();
        EXPECT_NE(
            said.find("the cookie file " + (folder / "cookies.sqlite").string() + " was damaged"), std::string::npos)
            << said;
    }
    // The damaged file is kept beside, for whoever wants to look at it.
    std::vector<fs::path> aside;
    for (auto const& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("cookies.sqlite.damaged-")) {
            aside.push_back(entry.path());
        }
    }
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(fs::file_size(aside.front()), 4096U);
    DrivenShell shell(user.environment());
    ASSERT_TRUE(shows(shell, "main", kApp, 60s)) << shell.standard_error();
    EXPECT_EQ(shell.run("main", "return await (await fetch('/cookies')).text();"), json("sid=kept"));
    EXPECT_EQ(shell.standard_error().find("was damaged"), std::string::npos);
}

} // namespace
