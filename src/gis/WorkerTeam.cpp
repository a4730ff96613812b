/*
 * Settles how many threads a run uses, lowers a thread's priority, and keeps one side thread that
 * start() hands jobs to and wait() blocks on. Both sides share the job and two flags under mMutex.
 */
#include "gis/WorkerTeam.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace gis {

int workerThreadCount(int wanted) {
    if (wanted > 0) return wanted;
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the count is unknown; that becomes 1, and 64
    // becomes 16.
    return int(std::clamp(cores, 1u, 16u));
}

void lowerThreadPriority() {
#ifdef __linux__
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
#endif
}

SideThread::~SideThread() {
    if (!mThread.joinable()) return;
    wait();
    {
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    mCv.notify_all();
    mThread.join();
}

void SideThread::start(std::function<void()> job) {
    {
        std::lock_guard lock(mMutex);
        mJob = std::move(job);
        // Set here, not on the side thread, so a wait() right after start() blocks even before
        // that thread has woken.
        mBusy = true;
    }
    if (!mThread.joinable()) {
        mThread = std::jthread([this] {
            std::unique_lock lock(mMutex);
            for (;;) {
                mCv.wait(lock, [&] { return mStop || mJob; });
                if (!mJob) break; // stopped
                std::function<void()> job = std::move(mJob);
                mJob = nullptr;
                lock.unlock();
                job();
                lock.lock();
                mBusy = false;
                mCv.notify_all();
            }
        });
        return;
    }
    mCv.notify_all();
}

void SideThread::wait() {
    std::unique_lock lock(mMutex);
    mCv.wait(lock, [&] { return !mBusy; });
}

} // namespace gis
