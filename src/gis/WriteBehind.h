#pragma once
// Starts the kernel's write-out of finished files, or finished parts of a file
// being written, on a thread of its own. Handing data to the disk blocks
// while the disk's queue is full; done here, no writer waits meanwhile, and a
// sync at the end of a run that wrote many files finds little left to do.
// Nothing is made durable here: that is the sync's job (Linux; elsewhere the
// calls do nothing).
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace gis {

class WriteBehind {
public:
    WriteBehind();
    ~WriteBehind(); // stops; what is still queued is left to the sync
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Bytes [offset, offset + length) of a file, by name (length 0: to its
    // end); the file is opened again on the write-out thread, so the writer
    // keeps its own descriptor to itself. May be called from several threads.
    void add(const QString& path, std::int64_t offset = 0, std::int64_t length = 0);

    // Held by the writers of the directory while they create a file: many
    // threads creating files in one directory at once spin in the kernel on
    // the directory's own lock, where this one lets them sleep.
    std::mutex& createLock() { return mCreateLock; }

private:
    struct Queue;
    std::unique_ptr<Queue> mQueue;
    std::mutex mCreateLock;
};

} // namespace gis
