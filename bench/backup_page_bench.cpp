// A 128 MiB backup written from the app page: the time from the call to the
// resolved promise (the file flushed to disk) beside dd conv=fsync of the
// same number of bytes to the same disk; the time to read it back into the
// page beside a bare WebKit echo that replies with 128 MiB (bare_ipc_echo
// reply); and the longest stall of the shell's main loop while the write
// runs, with the file work on the backup worker as the shell does it, beside
// the same write done on the main thread, and while the read runs. A stall
// is seen from outside: a thread asks the main loop again and again for a
// window that does not exist, an answer that needs nothing but the main
// loop, while the page sends the text and the shell writes it.
//
// Usage: backup_page_bench [RUNS]            (default 3 of each)
//        backup_page_bench shell worker|main (one measurement, as JSON)

#include "bench/shell_bench.hpp"
#include "core/src/backup/backup.hpp"
#include "desktop/src/lib/command_table.hpp"
#include "desktop/src/lib/commands.hpp"
#include "desktop/src/platform/application.hpp"
#include "tests/support/build_paths.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// One write and read in a shell window; prints {"write": ms, "stall": ms,
// "read": ms, "read_stall": ms}.
int measure_in_shell(bool on_main_thread)
{
    auto const adjust = [on_main_thread](orvix::platform::ApplicationOptions& options) {
        if (!on_main_thread) {
            return;
        }
        // The write as a command that runs to completion on the main thread.
        options.page_calls.dispatch = [](orvix::platform::Application& app, orvix::platform::PageCall& call,
                                          orvix::platform::PageResponder& responder) {
            if (call.command != "backup_write") {
                return orvix::desktop::dispatch_command(app, call, responder);
            }
            auto const folder = orvix::desktop::backup_dir();
            auto args = orvix::platform::decode_arguments(call.command, std::move(call.args),
                orvix::desktop::find_command(call.command)->arguments, call.payload, call.long_strings);
            auto const entry = orvix::backup::write_backup(*folder, args->string(0), args->string(1));
            responder.respond(
                entry ? orvix::platform::PageReply(orvix::desktop::to_json(*entry)) : std::unexpected(entry.error()));
            return true;
        };
    };
    return orvix::bench::measure_in_shell_window(adjust, [](orvix::platform::Application& application) {
        // The text is made before the clock starts.
        if (!application.run_script(
                "main", "window.text = 'x'.repeat(134217728); return true;", orvix::bench::kScriptTimeLimit)) {
            return;
        }
        // Asks the main loop again and again, while it runs, for a window
        // that does not exist: an answer that needs nothing but the main
        // loop. Gives the longest wait.
        auto const longest_stall = [&application](auto&& work) {
            std::atomic<bool> probing { true };
            Clock::duration longest {};
            std::thread probe([&application, &probing, &longest] {
                while (probing.load()) {
                    auto const asked = Clock::now();
                    // Refused, as asked: the answer's time is what counts.
                    auto const refused
                        = application.run_script("no-such-window", "return 1;", orvix::bench::kScriptTimeLimit);
                    static_cast<void>(refused.has_value());
                    longest = std::max(longest, Clock::now() - asked);
                    std::this_thread::sleep_for(1ms);
                }
            });
            work();
            probing = false;
            probe.join();
            return longest;
        };
        std::string done = "null";
        auto const write_stall = longest_stall([&] {
            auto const started = application.run_script("main",
                "window.done = null; const start = performance.now();"
                " window.__ORVIX_DESKTOP__.backup.write('bench.orvixbackup', window.text)"
                ".then(() => { window.done = performance.now() - start; },"
                " (error) => { window.done = String(error); }); return true;",
                orvix::bench::kScriptTimeLimit);
            while (started && done == "null") {
                auto const answer
                    = application.run_script("main", "return window.done;", orvix::bench::kScriptTimeLimit);
                if (!answer) {
                    break;
                }
                done = *answer;
                std::this_thread::sleep_for(10ms);
            }
        });
        std::ifstream script(orvix::test_support::from_executable(ORVIX_IPC_MEASURE_JS));
        std::string const measure { std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>() };
        std::expected<std::string, std::string> read = std::unexpected("not run");
        auto const read_stall = longest_stall([&] {
            read = application.run_script("main",
                measure
                    + "\nreturn (await measureReply(() => "
                      "window.__ORVIX_DESKTOP__.backup.read('bench.orvixbackup'))).reply128;",
                orvix::bench::kScriptTimeLimit);
        });
        std::printf("{\"write\":%s,\"stall\":%.3f,\"read\":%s,\"read_stall\":%.3f}\n", done.c_str(),
            milliseconds(write_stall), read ? read->c_str() : "null", milliseconds(read_stall));
    });
}

json run_child(std::string const& command) { return json::parse(orvix::bench::child_output(command), nullptr, false); }

// dd of the same number of bytes, flushed, into the folder; in milliseconds.
double dd_milliseconds(std::filesystem::path const& folder)
{
    std::filesystem::create_directories(folder);
    auto const command
        = "dd if=/dev/zero of='" + (folder / "dd.bin").string() + "' bs=1M count=128 conv=fsync status=none";
    auto const start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        return 0;
    }
    return milliseconds(Clock::now() - start);
}

using orvix::bench::median;

int run(int argc, char** argv)
{
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "shell") {
        return measure_in_shell(argc > 2 && std::string(argv[2]) == "main");
    }
    int const runs = mode.empty() ? 3 : std::max(1, std::atoi(mode.c_str()));
    // The page's backups and dd's file go to one temporary home, on one disk.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvix-backup-page-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    std::filesystem::path const home = pattern;
    auto const child = [&](char const* where) {
        return "HOME='" + home.string() + "' XDG_CONFIG_HOME='" + home.string() + "/config' " + argv[0] + " shell "
            + where + " 2>/dev/null";
    };
    std::vector<double> writes;
    std::vector<double> reads;
    std::vector<double> echoes;
    std::vector<double> dds;
    std::vector<double> worker_stalls;
    std::vector<double> main_stalls;
    std::vector<double> read_stalls;
    for (int i = 0; i < runs; ++i) {
        auto const worker = run_child(child("worker"));
        auto const main = run_child(child("main"));
        if (!worker.is_object() || !main.is_object() || !worker["write"].is_number()) {
            std::fputs("a measurement failed\n", stderr);
            return 1;
        }
        writes.push_back(worker["write"].get<double>());
        reads.push_back(worker.value("read", 0.0));
        auto const echo = run_child(orvix::test_support::from_executable(ORVIX_BARE_IPC_ECHO).string() + " "
            + orvix::test_support::from_executable(ORVIX_IPC_MEASURE_JS).string() + " reply 2>/dev/null");
        echoes.push_back(echo.is_object() ? echo.value("reply128", 0.0) : 0.0);
        worker_stalls.push_back(worker.value("stall", 0.0));
        main_stalls.push_back(main.value("stall", 0.0));
        read_stalls.push_back(worker.value("read_stall", 0.0));
        dds.push_back(dd_milliseconds(home / "dd"));
    }
    std::filesystem::remove_all(home);
    std::printf("128 MiB backup from the page, median of %d runs, in ms\n", runs);
    std::printf("%-44s %10.1f   dd conv=fsync %10.1f   ratio %.2f\n", "write: call to resolved promise", median(writes),
        median(dds), median(dds) > 0 ? median(writes) / median(dds) : 0.0);
    std::printf("%-44s %10.1f   bare echo     %10.1f   ratio %.2f\n", "read: call to the text in the page",
        median(reads), median(echoes), median(echoes) > 0 ? median(reads) / median(echoes) : 0.0);
    std::printf("%-44s %10.1f   on the main thread %7.1f\n", "longest main-loop stall: on the backup worker",
        median(worker_stalls), median(main_stalls));
    std::printf("%-44s %10.1f\n", "longest main-loop stall while reading", median(read_stalls));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (std::exception const& error) {
        std::fprintf(stderr, "backup_page_bench: %s\n", error.what());
        return 1;
    }
}
