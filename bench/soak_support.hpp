#pragma once

// What the soak runs sample: the resident memory, threads and open
// descriptors of this process, and the resident memory of every process
// below it (the web and network processes and their sandbox's wrappers).
// Reads /proc; any thread.

#include <sys/types.h>
#include <vector>

namespace orvix::bench {

struct ProcessSample {
    long rss_kib = 0;
    long threads = 0;
    long descriptors = 0;
    long children_rss_kib = 0;
};

ProcessSample sample_process();

// The process and every process below it, root first.
std::vector<pid_t> process_tree(pid_t root);

} // namespace orvix::bench
