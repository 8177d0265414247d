/*
 * Samples this process and every process beneath it from /proc. sample_process takes its own VmRSS
 * and Threads, counts its open descriptors, and adds the VmRSS of each descendant that
 * process_tree finds. Files that vanish or cannot be read count as 0.
 */
#include "bench/soak_support.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvix::bench {
namespace {

long status_field(std::string const& path, std::string_view field)
{
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            // stol skips the padding and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
            return std::stol(line.substr(field.size()));
        }
    }
    return 0;
}

long entries(std::string const& path)
{
    std::error_code error;
    long count = 0;
    // Stops at the first error, so an unreadable folder counts 0.
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        ++count;
    }
    return count;
}

pid_t parent_of(std::string const& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may hold spaces or ')', so the fields are found after the
    // last ')'; close + 2 skips ") " to the state letter, then the parent.
    auto const close = line.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

} // namespace

ProcessSample sample_process()
{
    ProcessSample sample;
    sample.rss_kib = status_field("/proc/self/status", "VmRSS:");
    sample.threads = status_field("/proc/self/status", "Threads:");
    sample.descriptors = entries("/proc/self/fd");
    // Every process below this one: the web processes run inside their
    // sandbox's wrapper, so the children alone would miss them.
    auto const tree = process_tree(::getpid());
    // Starts at 1 because tree[0] is this process, already counted in rss_kib.
    for (std::size_t i = 1; i < tree.size(); ++i) {
        sample.children_rss_kib += status_field("/proc/" + std::to_string(tree[i]) + "/status", "VmRSS:");
    }
    return sample;
}

std::vector<pid_t> process_tree(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> parents;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        auto const name = it->path().filename().string();
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) != 0) {
            parents.emplace_back(std::stoi(name), parent_of(name));
        }
    }
    std::vector<pid_t> tree { root };
    // tree grows while it is walked by index, so each added pid is searched for children in turn:
    // root, its children, then theirs.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (auto const& [pid, parent] : parents) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    return tree;
}

} // namespace orvix::bench
