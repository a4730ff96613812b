// The kernel's part of writing a merge's output: the files of a finished
// output directory, read into memory first (not timed), written again into a
// fresh directory the way the merge writes them: THREADS threads taking files
// in turn, each file created under one lock (one creation in the directory at
// a time), its bytes in one write, then closed; a write-out thread starting
// each finished file's write to the disk (sync_file_range), as the merge's
// write-behind does; one syncfs at the end. Timed three times in turns with
// and without that write-out; medians of wall, user and system time (of the
// whole process, all threads) as key=value lines.
// Usage: write_floor OUTPUT_DIR WORK_DIR [THREADS]
#include "../common/Median.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct File {
    std::string name;
    std::vector<char> data;
};

bool readAll(const std::string& path, std::vector<char>& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    out.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n <= 0) break;
        got += std::size_t(n);
    }
    ::close(fd);
    return got == out.size();
}

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

struct Times {
    double wall = 0, user = 0, system = 0;
};

// One pass: the files written into `dir` (made fresh), then synced.
Times writeAll(const std::vector<File>& files, const std::string& dir, unsigned threads, bool writeOut) {
    std::filesystem::remove_all(dir);
    rusage r0{}, r1{};
    ::getrusage(RUSAGE_SELF, &r0);
    const auto start = std::chrono::steady_clock::now();
    ::mkdir(dir.c_str(), 0755);
    std::mutex createLock, queueLock;
    std::condition_variable queued;
    std::deque<std::string> toWriteOut;
    bool done = false;
    std::thread writer;
    if (writeOut)
        writer = std::thread([&] {
            for (;;) {
                std::unique_lock lock(queueLock);
                queued.wait(lock, [&] { return done || !toWriteOut.empty(); });
                if (toWriteOut.empty()) break;
                const std::string path = std::move(toWriteOut.front());
                toWriteOut.pop_front();
                lock.unlock();
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                ::close(fd);
            }
        });
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> team;
    for (unsigned t = 0; t < threads; ++t)
        team.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                const std::string path = dir + "/" + files[i].name;
                int fd;
                {
                    const std::lock_guard creating(createLock);
                    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                }
                if (fd < 0) {
                    std::perror(path.c_str());
                    std::exit(1);
                }
                const auto& d = files[i].data;
                for (std::size_t put = 0; put < d.size();) {
                    const ssize_t n = ::write(fd, d.data() + put, d.size() - put);
                    if (n <= 0) {
                        std::perror(path.c_str());
                        std::exit(1);
                    }
                    put += std::size_t(n);
                }
                ::close(fd);
                if (writeOut) {
                    const std::lock_guard lock(queueLock);
                    toWriteOut.push_back(path);
                    queued.notify_one();
                }
            }
        });
    for (auto& t : team)
        t.join();
    if (writeOut) {
        {
            const std::lock_guard lock(queueLock);
            done = true;
        }
        queued.notify_one();
        writer.join();
    }
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::syncfs(dfd);
    ::close(dfd);
    Times t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::getrusage(RUSAGE_SELF, &r1);
    t.user = seconds(r1.ru_utime) - seconds(r0.ru_utime);
    t.system = seconds(r1.ru_stime) - seconds(r0.ru_stime);
    std::filesystem::remove_all(dir);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: write_floor OUTPUT_DIR WORK_DIR [THREADS]\n");
        return 2;
    }
    const std::string source = argv[1], work = std::string(argv[2]) + "/write_floor";
    const unsigned threads = argc > 3 ? unsigned(std::max(1, std::atoi(argv[3])))
                                      : std::max(1u, std::thread::hardware_concurrency());
    std::vector<File> files;
    std::size_t bytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(source)) {
        if (!e.is_regular_file()) continue;
        File f;
        f.name = e.path().filename().string();
        if (!readAll(e.path().string(), f.data)) {
            std::fprintf(stderr, "cannot read %s\n", e.path().c_str());
            return 1;
        }
        bytes += f.data.size();
        files.push_back(std::move(f));
    }
    std::vector<double> wall[2], user[2], system[2];
    for (int round = 0; round < 3; ++round)
        for (int mode = 0; mode < 2; ++mode) {
            const Times t = writeAll(files, work, threads, mode == 1);
            wall[mode].push_back(t.wall);
            user[mode].push_back(t.user);
            system[mode].push_back(t.system);
        }
    std::printf("files=%zu\nmb=%.0f\nthreads=%u\n", files.size(), double(bytes) / 1e6, threads);
    const char* names[2] = {"plain", "writeout"};
    for (int mode = 0; mode < 2; ++mode)
        std::printf("%s_wall=%.3f\n%s_user=%.3f\n%s_system=%.3f\n", names[mode], median(wall[mode]),
                    names[mode], median(user[mode]), names[mode], median(system[mode]));
    return 0;
}
