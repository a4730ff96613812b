#include "gis/WriteBehind.h"

#include <QFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace gis {

struct WriteBehind::Queue {
    struct Item {
        QByteArray path; // empty: fd
        int fd = -1;
        std::int64_t offset = 0, length = 0;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Item> items;
    bool stop = false;
    std::jthread thread; // last: started once the rest exists

    Queue()
        : thread([this] {
              for (;;) {
                  Item item;
                  {
                      std::unique_lock lock(mutex);
                      cv.wait(lock, [&] { return stop || !items.empty(); });
                      if (stop) break;
                      item = std::move(items.front());
                      items.pop_front();
                  }
                  writeOut(item);
              }
              // the sync at the end writes what is left
              std::lock_guard lock(mutex);
              for (Item& item : items)
                  release(item);
          }) {}
    ~Queue() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        cv.notify_all();
    }
    void push(Item item) {
        {
            std::lock_guard lock(mutex);
            items.push_back(std::move(item));
        }
        cv.notify_one();
    }
    static void release(Item& item) {
#ifdef __linux__
        if (item.fd >= 0) ::close(item.fd);
#endif
        item.fd = -1;
    }
    static void writeOut(Item& item) {
#ifdef __linux__
        if (item.path.isEmpty()) {
            ::sync_file_range(item.fd, item.offset, item.length, SYNC_FILE_RANGE_WRITE);
        } else {
            item.fd = ::open(item.path.constData(), O_RDONLY | O_CLOEXEC);
            if (item.fd >= 0) ::sync_file_range(item.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
#endif
        release(item);
    }
};

WriteBehind::WriteBehind() : mQueue(std::make_unique<Queue>()) {}

WriteBehind::~WriteBehind() = default;

void WriteBehind::add(const QString& path) {
#ifdef __linux__
    mQueue->push({QFile::encodeName(path), -1, 0, 0});
#else
    (void)path;
#endif
}

void WriteBehind::add(int fd, std::int64_t offset, std::int64_t length) {
#ifdef __linux__
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) mQueue->push({{}, copy, offset, length});
#else
    (void)fd, (void)offset, (void)length;
#endif
}

} // namespace gis
