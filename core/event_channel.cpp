#include "core/event_channel.h"

#include <chrono>
#include <utility>

namespace core {

struct EventChannel::Shared {
    std::mutex mutex;
    std::condition_variable drained;
    struct Event {
        std::function<void()> run;
        bool frame = false;
    };
    std::deque<Event> queue;
    std::size_t queuedFrames = 0;
    bool drainPosted = false;
    bool draining = false;
    bool closed = false;
    UiPoster poster;

    // Called with the lock held, after an event was queued.
    void scheduleDrain(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Shared>& self) {
        if (drainPosted) return;
        drainPosted = true;
        lock.unlock();
        std::weak_ptr<Shared> weak = self;
        poster([weak] {
            if (auto shared = weak.lock()) shared->drainNow(shared);
        });
    }

    void drainNow(const std::shared_ptr<Shared>& self) {
        std::unique_lock lock(mutex);
        drainPosted = false;
        if (draining) return;   // the outer drain goes on with the rest
        draining = true;
        // Only what is queued now: a worker that refills the queue as fast as
        // it empties must not keep the user-interface thread from its own
        // events (a click on Stop, a repaint); the rest follows in a new call.
        for (size_t left = queue.size(); left > 0 && !closed && !queue.empty(); --left) {
            Event event = std::move(queue.front());
            queue.pop_front();
            if (event.frame) {
                --queuedFrames;
                drained.notify_all();
            }
            lock.unlock();
            event.run();
            lock.lock();
        }
        draining = false;
        if (!closed && !queue.empty()) scheduleDrain(lock, self);
    }
};

EventChannel::EventChannel(UiPoster poster) : shared_(std::make_shared<Shared>()) {
    shared_->poster = std::move(poster);
}

EventChannel::~EventChannel() { close(); }

void EventChannel::post(std::function<void()> event) {
    std::unique_lock lock(shared_->mutex);
    if (shared_->closed) return;
    shared_->queue.push_back({std::move(event), false});
    shared_->scheduleDrain(lock, shared_);
}

bool EventChannel::postFrame(std::function<void()> event, const std::atomic<bool>& stop) {
    std::unique_lock lock(shared_->mutex);
    // Waits in short steps: a stop is a plain flag that nobody signals here.
    while (!shared_->closed && !stop && shared_->queuedFrames >= kMaxQueuedFrames)
        shared_->drained.wait_for(lock, std::chrono::milliseconds(20));
    if (shared_->closed) return false;
    // A stopping run still hands over the sweep it has read (one beyond the bound at most).
    shared_->queue.push_back({std::move(event), true});
    ++shared_->queuedFrames;
    shared_->scheduleDrain(lock, shared_);
    return true;
}

void EventChannel::drain() { shared_->drainNow(shared_); }

void EventChannel::close() {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->queue.clear();
    shared_->queuedFrames = 0;
    shared_->drained.notify_all();
}

}  // namespace core
