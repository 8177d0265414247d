// Windows and page calls over a long run: 500 windows opened and closed one
// after another, then 100,000 page calls (info()) in one window. The
// resident memory of the shell (UI process) and of the processes it started
// (web and network) is sampled along the way; after the warm-up (the first
// tenth) it must grow by less than 5 %.
//
// Usage: window_soak [WINDOWS] [CALLS]   (defaults 500 and 100000)

#include "bench/shell_bench.hpp"
#include "bench/soak_support.hpp"
#include "desktop/src/lib/window.hpp"
#include "desktop/src/platform/application.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Growth {
    long ui_kib = 0;
    long children_kib = 0;
};

void print(char const* what, int done, orvix::bench::ProcessSample const& sample)
{
    std::printf("%-8s %7d   UI %8.1f MiB   web and network %8.1f MiB\n", what, done,
        static_cast<double>(sample.rss_kib) / 1024, static_cast<double>(sample.children_rss_kib) / 1024);
    std::fflush(stdout);
}

bool within(char const* what, orvix::bench::ProcessSample const& warm, orvix::bench::ProcessSample const& end)
{
    auto const growth = [](long from, long to) {
        return from > 0 ? static_cast<double>(to - from) / static_cast<double>(from) : 0.0;
    };
    double const ui = growth(warm.rss_kib, end.rss_kib);
    double const children = growth(warm.children_rss_kib, end.children_rss_kib);
    bool const ok = ui < 0.05 && children < 0.05;
    std::printf("%s: after the warm-up, UI %+.1f %%, web and network %+.1f %%: %s\n", what, ui * 100, children * 100,
        ok ? "pass" : "FAIL");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    int const windows = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    int const calls = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 100000;
    bool passed = false;
    int const status = orvix::bench::measure_in_shell_window(nullptr, [&](orvix::platform::Application& app) {
        // Windows: each opens on the app, and closes once its page has loaded.
        orvix::bench::ProcessSample warm {};
        orvix::bench::ProcessSample last {};
        for (int done = 1; done <= windows; ++done) {
            auto const label = orvix::desktop::open_window(app, std::nullopt);
            if (!label) {
                std::fprintf(stderr, "window %d did not open: %s\n", done, label.error().c_str());
                return;
            }
            for (int attempt = 0; attempt < 300; ++attempt) {
                auto const ready = app.run_script(*label,
                    "return location.protocol.startsWith('http') "
                    "&& document.readyState === 'complete';",
                    orvix::bench::kScriptTimeLimit);
                if (ready && *ready == "true") {
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
            app.close_window(*label);
            if (done % (windows / 10) == 0) {
                std::this_thread::sleep_for(500ms);
                last = orvix::bench::sample_process();
                if (done == windows / 10) {
                    warm = last;
                }
                print("windows", done, last);
            }
        }
        bool const windows_ok = within("windows", warm, last);

        // Page calls in the main window, in batches that the page runs back to back.
        constexpr int kBatch = 1000;
        for (int done = kBatch; done <= calls; done += kBatch) {
            auto const ran = app.run_script("main",
                "for (let i = 0; i < " + std::to_string(kBatch)
                    + "; ++i) { await window.__ORVIX_DESKTOP__.info(); } return true;",
                orvix::bench::kScriptTimeLimit);
            if (!ran || *ran != "true") {
                std::fprintf(stderr, "page calls failed: %s\n", ran ? ran->c_str() : ran.error().c_str());
                return;
            }
            if (done % (calls / 10) == 0) {
                last = orvix::bench::sample_process();
                if (done == calls / 10) {
                    warm = last;
                }
                print("calls", done, last);
            }
        }
        passed = within("page calls", warm, last) && windows_ok;
    });
    if (status != 0) {
        return status;
    }
    return passed ? 0 : 1;
}
