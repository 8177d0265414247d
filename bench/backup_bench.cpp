// Times the backup store against the plainest code that does the same I/O,
// in the same folder and the same run:
//   write_backup  vs  the same durability by hand: a temporary file written,
//                     fdatasync'd and closed, renamed over the name, and the
//                     folder fsync'd
//   read_backup   vs  open + fstat + one read into an uninitialised string of
//                     the file's size (the store's result is a string too, and
//                     the allocator treats strings' sizes alike)
//   list_backups  vs  opendir + readdir with one fstatat per entry (10,000 files)
// Each figure is the median of several rounds, subject and baseline alternating.
// It also counts the bytes read_backup allocates, to show it holds one buffer.
//
// Usage: backup_bench [FOLDER]   (default: a new folder under $TMPDIR or /tmp)

#include "core/src/backup/backup.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts the bytes that operator new hands out, so that the read's buffers can be shown.
std::atomic<std::size_t> g_allocated { 0 }; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Runs the work once and returns its elapsed time in seconds. It uses the steady clock, so a
// change to the system time during the run cannot distort the figure.
double seconds_of(std::function<void()> const& work)
{
    auto const start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the samples by value, so sorting leaves the caller's vector as it was. It returns the
// element at size/2, so 21 rounds give index 10. Every caller passes an odd, non-empty count, so
// this is the true middle.
double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Prints the step that failed with errno's message and ends the process with status 1, so a failed
// step never produces a time.
void fail(char const* what)
{
    std::perror(what);
    std::exit(1);
}

// Each step in the condition runs only if the one before it succeeded, so the first failure stops
// the chain. The ".tmp" name sits in the same folder as the target, which keeps the rename inside
// one file system, where it replaces the old file in a single step.
void plain_write(fs::path const& path, std::string const& bytes)
{
    auto const temporary = path.string() + ".tmp";
    int const fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fdatasync(fd) != 0
        || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        fail("baseline write");
    }
    // Syncing the folder after the rename makes the new name itself durable. Without this, the
    // baseline would promise less than the store it is compared with.
    int const folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0 || ::close(folder) != 0) {
        fail("baseline folder sync");
    }
}

// Returns the size so the string's contents count as used.
std::size_t plain_read(fs::path const& path)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // st_size gives the buffer's size before reading, so the file is read into exactly one
    // allocation.
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        fail("baseline read");
    }
    std::string text;
    // resize_and_overwrite does not zero the buffer first; the lambda must fill all size bytes. A
    // read that returns 0 (end of file) before then is treated as a failure, which also stops the
    // loop from spinning forever.
    text.resize_and_overwrite(static_cast<std::size_t>(status.st_size), [fd](char* buffer, std::size_t size) {
        std::size_t filled = 0;
        while (filled < size) {
            auto const count = ::read(fd, buffer + filled, size - filled);
            if (count <= 0) {
                fail("baseline read");
            }
            filled += static_cast<std::size_t>(count);
        }
        return filled;
    });
    ::close(fd);
    return text.size();
}

// Counts regular files only. The "." and ".." entries are directories, and AT_SYMLINK_NOFOLLOW
// keeps links from being counted as files, so 10,000 plain files give exactly 10,000.
std::size_t plain_scan(fs::path const& folder)
{
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        fail("baseline scan");
    }
    std::size_t regular = 0;
    // fstatat resolves each name relative to the open folder's descriptor, so no full path has to
    // be built for each entry.
    int const directory_fd = ::dirfd(directory);
    if (directory_fd < 0) {
        fail("baseline scan");
    }
    while (dirent const* entry = ::readdir(directory)) {
        struct stat status {};
        if (::fstatat(directory_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
            ++regular;
        }
    }
    ::closedir(directory);
    return regular;
}

// Appends whole copies of a line that contains a two-byte UTF-8 character, then pads with 'x' to
// the exact size. For 1 MiB, the last, partial line becomes 'x' bytes.
std::string sample_text(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes);
    std::string const line = "{\"note\":\"A line of a backup, mostly ASCII with an accent: caf\xc3\xa9.\"}\n";
    // The test is written as an addition, so it cannot wrap below zero.
    while (text.size() + line.size() <= bytes) {
        text += line;
    }
    text.append(bytes - text.size(), 'x');
    return text;
}

// A ratio above 1 means the store took longer than the baseline.
void compare(char const* label, double subject, double baseline)
{
    std::printf("%-28s %10.3f ms   baseline %10.3f ms   ratio %.3f\n", label, subject * 1e3, baseline * 1e3,
        subject / baseline);
}

} // namespace

// The counting allocator has to use malloc and free itself.
// NOLINTBEGIN(cppcoreguidelines-no-malloc)
void* operator new(std::size_t size)
{
    // Adds the requested size, not what malloc actually reserves. Relaxed ordering is enough,
    // because only the running total is read.
    g_allocated.fetch_add(size, std::memory_order_relaxed);
    // malloc(0) may return null, so at least one byte is requested; a null then means only that
    // memory ran out.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
// Every delete form calls free, to match the malloc in operator new. Array new goes through
// operator new, so array allocations are counted too.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
// NOLINTEND(cppcoreguidelines-no-malloc)

int main(int argc, char** argv)
{
    // A folder given on the command line is used and kept. Otherwise mkdtemp creates a new, unique
    // folder, which is removed at the end.
    fs::path root;
    if (argc > 1) {
        root = argv[1];
        fs::create_directories(root);
    } else {
        // mkdtemp replaces the trailing XXXXXX in place, inside the string's own buffer, so
        // afterwards pattern holds the path it created.
        std::string pattern = (fs::temp_directory_path() / "orvix-backup-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("mkdtemp");
        }
        root = pattern;
    }
    auto const folder = root / "Orvix Backups";
    fs::create_directories(folder);
    std::printf("backup benchmark in %s\n", folder.c_str());

    struct Size {
        char const* label;
        std::size_t bytes;
        int rounds;
    };
    // The round counts are 21, 9 and 5: fewer for larger files, and always odd. 1U << 20U is
    // 1,048,576 bytes.
    for (auto const& size :
        { Size { "1 MiB", 1U << 20U, 21 }, Size { "16 MiB", 16U << 20U, 9 }, Size { "128 MiB", 128U << 20U, 5 } }) {
        // The text is built before any timing starts.
        auto const text = sample_text(size.bytes);
        auto const baseline_path = folder / "baseline.bin";
        std::vector<double> writes;
        std::vector<double> baseline_writes;
        std::vector<double> reads;
        std::vector<double> baseline_reads;
        std::size_t read_allocation = 0;
        // The subject and the baseline take turns within each round, so a drift in the machine's
        // speed affects both alike.
        for (int round = 0; round < size.rounds; ++round) {
            writes.push_back(seconds_of([&] {
                if (!orvix::backup::write_backup(folder, "bench.orvixbackup", text)) {
                    fail("write_backup");
                }
            }));
            baseline_writes.push_back(seconds_of([&] { plain_write(baseline_path, text); }));
            // The difference covers every allocation made during read_backup, including its
            // result; frees are not subtracted. A ratio near 1.0 means one buffer the size of the
            // file. Only the last round's figure is printed.
            auto const before = g_allocated.load();
            reads.push_back(seconds_of([&] {
                if (!orvix::backup::read_backup(folder, "bench.orvixbackup")) {
                    fail("read_backup");
                }
            }));
            read_allocation = g_allocated.load() - before;
            baseline_reads.push_back(seconds_of([&] { plain_read(baseline_path); }));
        }
        std::string label = std::string("write_backup ") + size.label;
        compare(label.c_str(), median(writes), median(baseline_writes));
        label = std::string("read_backup ") + size.label;
        compare(label.c_str(), median(reads), median(baseline_reads));
        std::printf("%-28s %zu bytes allocated for a %zu-byte file (%.4f buffers)\n", "  read memory", read_allocation,
            size.bytes, static_cast<double>(read_allocation) / static_cast<double>(size.bytes));
        // Both files are removed before the next size, so every size starts without an existing
        // file.
        fs::remove(baseline_path);
        fs::remove(folder / "bench.orvixbackup");
    }

    // Listing: 10,000 small backups.
    auto const list_folder = root / "listing";
    fs::create_directories(list_folder);
    constexpr int kFiles = 10'000;
    // Each file holds one byte, and each index gives a distinct name.
    for (int i = 0; i < kFiles; ++i) {
        auto const path = list_folder / ("backup-" + std::to_string(i) + ".orvixbackup");
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, "x", 1) != 1 || ::close(fd) != 0) {
            fail("creating the listing folder");
        }
    }
    std::vector<double> lists;
    std::vector<double> scans;
    // Fifteen rounds, alternating as above. The last is round 14, and the median of 15 is index 7.
    for (int round = 0; round < 15; ++round) {
        lists.push_back(seconds_of([&] {
            auto const entries = orvix::backup::list_backups(list_folder);
            // Requiring exactly kFiles entries from both listings shows they did the same work.
            if (!entries || entries->size() != kFiles) {
                fail("list_backups");
            }
        }));
        scans.push_back(seconds_of([&] {
            if (plain_scan(list_folder) != kFiles) {
                fail("baseline scan");
            }
        }));
    }
    compare("list_backups 10,000", median(lists), median(scans));

    // Only the generated temporary root is removed; a folder the user named keeps its subfolders.
    if (argc <= 1) {
        fs::remove_all(root);
    }
    return 0;
}
