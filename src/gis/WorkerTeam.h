#pragma once
// The worker threads of a long run: how many, at what priority, and a
// parallel loop over indexes on them. Used by the merge and analysis runs.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gis {

// The threads a run uses: `wanted` when positive, else one per core (1..16).
int workerThreadCount(int wanted);

// Lowers the calling thread's scheduling priority: background work then
// takes only the cores the run's own steps leave idle (Linux; elsewhere nothing).
void lowerThreadPriority();

enum class WorkerPriority { Normal, Background };

// Runs f(state, i) for every i in [0, n) on up to `threads` threads, the
// calling thread among them; each thread has its own State, made on that
// thread (a GEOS or PROJ context). Indexes are handed out in ascending order.
// f must not throw. Returns when every call has returned.
template <class State, class F>
void parallelFor(std::size_t n, int threads, F&& f, WorkerPriority priority = WorkerPriority::Normal) {
    if (n == 0) return;
    std::atomic<std::size_t> next{0};
    auto work = [&](bool helper) {
        if (helper && priority == WorkerPriority::Background) lowerThreadPriority();
        State state;
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;)
            f(state, i);
    };
    const int t = int(std::min<std::size_t>(std::size_t(std::max(threads, 1)), n));
    std::vector<std::jthread> team;
    team.reserve(std::size_t(t - 1));
    for (int k = 1; k < t; ++k)
        team.emplace_back(work, true);
    if (priority == WorkerPriority::Background) {
        // the calling thread keeps its priority: it is borrowed, not owned
        std::jthread last(work, true);
    } else {
        work(false);
    }
}

// The same without a per-thread state: f(i).
template <class F>
void parallelFor(std::size_t n, int threads, F&& f, WorkerPriority priority = WorkerPriority::Normal) {
    struct NoState {};
    parallelFor<NoState>(
        n, threads, [&](NoState&, std::size_t i) { f(i); }, priority);
}

// One thread kept for a job at a time beside its owner's work, over many
// jobs: a thread made and ended per job cost the kernel a clone, a stack
// mapping and its release each time. Started with the first job; the owner
// calls start() and then wait() before the next start(). The job must not
// throw.
class SideThread {
public:
    SideThread() = default;
    ~SideThread(); // waits for a running job, then ends the thread
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;

    void start(std::function<void()> job);
    void wait(); // returns at once when no job was started

private:
    std::mutex mMutex;
    std::condition_variable mCv;
    std::function<void()> mJob;
    bool mBusy = false, mStop = false;
    std::jthread mThread; // last: ended first, while the rest still exists
};

} // namespace gis
