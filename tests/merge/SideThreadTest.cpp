// The side thread the merge keeps across its groups: one thread for all jobs, each job
// done and seen by its owner before the next, and none left running at the end.
#include "gis/WorkerTeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

using namespace gis;

TEST(SideThread, RunsEveryJobOnOneThreadAndWaitsForIt) {
    struct Case {
        const char* name;
        int jobs;
        bool slowJobs;  // the owner reaches wait() before the job ends
        bool waitAtEnd; // else the destructor waits for the last job
    };
    const Case cases[] = {
        {"no job", 0, false, true},
        {"one job", 1, false, true},
        {"many short jobs", 200, false, true},
        {"slow jobs", 5, true, true},
        {"last job left to the destructor", 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> done; // written by the jobs, read by the owner between them
        std::set<std::thread::id> threads;
        std::atomic<int> finished{0};
        {
            SideThread side;
            side.wait(); // nothing started: returns at once
            for (int k = 0; k < c.jobs; ++k) {
                side.start([&, k] {
                    if (c.slowJobs) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    done.push_back(k);
                    threads.insert(std::this_thread::get_id());
                    finished.fetch_add(1);
                });
                if (k + 1 < c.jobs || c.waitAtEnd) {
                    side.wait();
                    ASSERT_EQ(int(done.size()), k + 1);
                    EXPECT_EQ(done.back(), k);
                }
            }
        }
        EXPECT_EQ(finished.load(), c.jobs);
        ASSERT_EQ(int(done.size()), c.jobs);
        for (int k = 0; k < c.jobs; ++k)
            EXPECT_EQ(done[std::size_t(k)], k);
        EXPECT_EQ(threads.size(), c.jobs > 0 ? 1u : 0u);
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    }
}
