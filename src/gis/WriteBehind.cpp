#include "gis/WriteBehind.h"

#include <QFile>

#include <atomic>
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
        QByteArray path;
        std::int64_t offset = 0, length = 0; // length 0: to the end
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Item> items;
    // set under the mutex as well; atomic because the thread checker does
    // not always see that lock taken on the program's main thread
    std::atomic<bool> stop{false};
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
              // what is still queued is left to the sync at the end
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
    static void writeOut(const Item& item) {
#ifdef __linux__
        const int fd = ::open(item.path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        ::sync_file_range(fd, item.offset, item.length, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
#else
        (void)item;
#endif
    }
};

WriteBehind::WriteBehind() : mQueue(std::make_unique<Queue>()) {}

WriteBehind::~WriteBehind() = default;

void WriteBehind::add(const QString& path, std::int64_t offset, std::int64_t length) {
#ifdef __linux__
    mQueue->push({QFile::encodeName(path), offset, length});
#else
    (void)path, (void)offset, (void)length;
#endif
}

} // namespace gis
