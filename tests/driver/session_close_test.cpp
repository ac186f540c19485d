// Closing a driver session while other threads use it: every thread that
// waits for the session, in I/O or for its lock, comes back, and the close
// releases the session's lock (under ThreadSanitizer a close that frees a
// locked lock is reported).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "simulated_analyzer.h"
#include "vkspecan.h"

using tivarel::test::SimulatedAnalyzer;
using tivarel::test::Transport;

TEST(DriverSessionClose, ThreadsInIoAndWaitingForTheLockComeBack)
{
    SimulatedAnalyzer analyzer;
    ViSession vi = VI_NULL;
    ASSERT_EQ(vkspecan_init(analyzer.resource(Transport::Hislip).c_str(), VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    // Every answer comes late: the first thread holds the session in I/O, the
    // second waits for its lock.
    analyzer.instrument().setResponseDelay(2000);
    std::atomic<int> started{0};
    std::atomic<int> returned{0};
    auto query = [&] {
        ++started;
        ViInt32 points = 0;
        vkspecan_GetAttributeViInt32(vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, &points);
        ++returned;
    };
    std::thread inIo(query);
    while (started < 1) std::this_thread::yield();
    std::thread waiting(query);
    while (started < 2) std::this_thread::yield();
    // Give the second thread the time to reach the lock; a close before that
    // is fine too (the session is then gone when it asks).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    vkspecan_close(vi);
    inIo.join();
    waiting.join();
    EXPECT_EQ(returned, 2);
    ViInt32 points = 0;
    EXPECT_EQ(vkspecan_GetAttributeViInt32(vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, &points), VI_ERROR_INV_OBJECT);
}
