// Start-up: from exec to the app page's load event, for the shell (through
// its loader) beside a bare WebKitGTK window loading the same page directly,
// in the same run, alternating; median of the runs. Then the PSS of each
// whole process tree (UI, web and network processes) once the page is loaded.
// Runs under a display (make bench starts Xvfb). The shell is the e2e
// build's, whose production URL is the page this program serves.
//
// Usage: startup_bench [RUNS]   (default 10)

#include "bench/page_server.hpp"
#include "core/src/build_config.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using orvix::bench::Clock;
using orvix::bench::PageServer;
using namespace std::chrono_literals;

pid_t spawn(std::vector<std::string> arguments, std::string const& state_dir)
{
    pid_t const pid = ::fork();
    if (pid == 0) {
        // Window state and site data go to the benchmark's folder, kept
        // across its runs as a user's are, never to the user's own.
        ::setenv("XDG_STATE_HOME", state_dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (state_dir + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (state_dir + "/cache").c_str(), 1);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Every process whose chain of parents leads to root, root included.
std::vector<pid_t> process_tree(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> parents;
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        auto const close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        parents.emplace_back(std::stoi(name), parent);
    }
    std::vector<pid_t> tree { root };
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (auto const& [pid, parent] : parents) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    return tree;
}

// The sum of the tree's proportional set sizes, in KiB.
long tree_pss_kib(pid_t root)
{
    long total = 0;
    for (auto const pid : process_tree(root)) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            if (line.starts_with("Pss:")) {
                total += std::stol(line.substr(4));
                break;
            }
        }
    }
    return total;
}

void stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

struct Sample {
    double ms;
    long pss_kib;
};

Sample measure(PageServer& server, std::vector<std::string> const& command, std::string const& state_dir)
{
    server.reset();
    auto const start = Clock::now();
    pid_t const pid = spawn(command, state_dir);
    Clock::time_point loaded;
    if (!server.wait_loaded(60s, loaded)) {
        std::fprintf(stderr, "%s never loaded the page\n", command[0].c_str());
        stop(pid);
        std::exit(1);
    }
    // Let the processes settle before their memory is counted.
    std::this_thread::sleep_for(1s);
    Sample const sample { std::chrono::duration<double, std::milli>(loaded - start).count(), tree_pss_kib(pid) };
    stop(pid);
    return sample;
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int const runs = std::max(argc > 1 ? std::atoi(argv[1]) : 10, 10);
    std::string const url(orvix::build::kProductionUrl);
    auto const port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    PageServer server(port);
    auto const state_dir = (std::filesystem::temp_directory_path() / "orvix-startup-bench").string();

    std::vector<double> shell_ms;
    std::vector<double> bare_ms;
    std::vector<double> shell_pss;
    std::vector<double> bare_pss;
    for (int run = 0; run < runs; ++run) {
        auto const shell = measure(server, { ORVIX_SHELL_EXECUTABLE }, state_dir);
        auto const bare = measure(server, { ORVIX_BARE_WEBVIEW, url }, state_dir);
        shell_ms.push_back(shell.ms);
        bare_ms.push_back(bare.ms);
        shell_pss.push_back(static_cast<double>(shell.pss_kib));
        bare_pss.push_back(static_cast<double>(bare.pss_kib));
    }
    std::filesystem::remove_all(state_dir);

    std::printf("start-up to the app page's load event, median of %d runs each\n", runs);
    std::printf("  shell (through the loader) %8.1f ms   PSS %8.1f MiB\n", median(shell_ms), median(shell_pss) / 1024);
    std::printf("  bare WebKitGTK window      %8.1f ms   PSS %8.1f MiB\n", median(bare_ms), median(bare_pss) / 1024);
    std::printf("  ratio                      %8.3f      PSS %8.3f\n", median(shell_ms) / median(bare_ms),
        median(shell_pss) / median(bare_pss));
    return 0;
}
