#pragma once
// Hands events from a worker thread to the user-interface thread in the order
// they happened. The worker never waits for the user interface, except when
// frames pile up faster than the window draws them: then it waits (or gives
// up when told to stop), so the queue stays bounded.
//
// The channel knows nothing of the toolkit: it is given a function that runs
// a call on the user-interface thread soon (the toolkit's deferred call).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace core {

// Runs a call on the user-interface thread soon; returns at once.
using UiPoster = std::function<void(std::function<void()>)>;

class EventChannel {
public:
    // The number of frames a worker may have in the queue before it waits.
    static constexpr std::size_t kMaxQueuedFrames = 32;

    explicit EventChannel(UiPoster poster);
    ~EventChannel();
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    // Worker side. post never blocks. postFrame waits while kMaxQueuedFrames
    // frames are queued, unless stop holds: a stopping run still hands over
    // the sweep it has read. Both drop the event once the channel is closed
    // (postFrame then returns false).
    void post(std::function<void()> event);
    bool postFrame(std::function<void()> event, const std::atomic<bool>& stop);

    // User-interface side: runs what is queued, in order. A call from within
    // an event (a popup's own event loop) returns at once; the outer call
    // goes on with the rest.
    void drain();
    // Drops what is queued and makes later posts do nothing (the window closes).
    void close();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace core
