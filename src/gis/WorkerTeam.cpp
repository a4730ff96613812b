/*
 * Picks a thread count and lowers one thread's priority for parallelFor.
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
    // hardware_concurrency may return 0 for unknown; the clamp turns that into 1.
    return int(std::clamp(cores, 1u, 16u));
}

void lowerThreadPriority() {
#ifdef __linux__
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
#endif
}

} // namespace gis
