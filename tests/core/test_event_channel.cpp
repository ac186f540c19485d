// The hand-over from a worker to the user-interface thread: order, the bound
// on queued frames, a stopping worker, a closed channel, a drain from within
// an event.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/event_channel.h"

namespace {

// Stands in for the toolkit's deferred calls: the test's thread runs them.
class Poster {
public:
    core::UiPoster poster() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        };
    }
    // Runs what was posted until nothing is left.
    void run() {
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (calls_.empty()) return;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }
    size_t pending() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace

TEST(EventChannel, EventsArriveInOrderAndFramesWaitForTheWindow) {
    Poster ui;
    core::EventChannel channel(ui.poster());
    std::vector<int> seen;
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    const int total = 3 * static_cast<int>(core::EventChannel::kMaxQueuedFrames);
    std::thread worker([&] {
        for (int i = 0; i < total; ++i) {
            if (i % 2) channel.post([&seen, i] { seen.push_back(i); });
            else channel.postFrame([&seen, i] { seen.push_back(i); }, stop);
            ++posted;
        }
    });
    // The worker runs ahead only as far as the bound on frames lets it.
    while (posted < total) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (posted < total) {
            EXPECT_LE(posted.load(), 2 * static_cast<int>(core::EventChannel::kMaxQueuedFrames) + 1);
        }
        ui.run();
    }
    worker.join();
    ui.run();
    ASSERT_EQ(seen.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) EXPECT_EQ(seen[i], i);
}

TEST(EventChannel, AStoppingWorkerHandsOverItsLastFrameWithoutWaiting) {
    Poster ui;
    core::EventChannel channel(ui.poster());
    std::atomic<bool> stop{false};
    for (size_t i = 0; i < core::EventChannel::kMaxQueuedFrames; ++i) channel.postFrame([] {}, stop);
    stop = true;
    int last = 0;
    EXPECT_TRUE(channel.postFrame([&] { last = 1; }, stop)) << "no wait, and the frame is kept";
    ui.run();
    EXPECT_EQ(last, 1);
}

TEST(EventChannel, AClosedChannelDropsEverythingAndFreesAWaitingWorker) {
    Poster ui;
    core::EventChannel channel(ui.poster());
    std::atomic<bool> stop{false};
    for (size_t i = 0; i < core::EventChannel::kMaxQueuedFrames; ++i) channel.postFrame([] {}, stop);
    std::atomic<bool> result{true};
    std::thread worker([&] { result = channel.postFrame([] {}, stop); });
    channel.close();
    worker.join();
    EXPECT_FALSE(result);
    int ran = 0;
    channel.post([&] { ++ran; });
    ui.run();
    EXPECT_EQ(ran, 0);
}

TEST(EventChannel, ADrainFromWithinAnEventLeavesTheRestToTheOuterOne) {
    Poster ui;
    core::EventChannel channel(ui.poster());
    std::vector<int> seen;
    channel.post([&] {
        seen.push_back(1);
        channel.drain();   // a popup's own event loop
        seen.push_back(2);
    });
    channel.post([&] { seen.push_back(3); });
    ui.run();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}
