// Thread pools on std::thread. Each pool runs scheduled functions on its own
// threads; the return value of a function is kept until its identifier is
// released.
#include "toolkit/model.h"

#include <chrono>
#include <condition_variable>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>

namespace tk {
namespace {

// Keeps numbered thread pools in g_pools under g_poolsMutex. The default handle's pool is made on
// first use by GetPool. Schedule records a FunctionState and queues a Task. A worker runs the
// task, stores its result, marks it done and wakes both the waiters and the front end. A
// function's state is dropped by whichever comes second, its end or its Release, so a result can
// be read until it is released. Stop lets the workers empty the queue before joining them.
constexpr int kDefaultPoolThreads = 4;

// Held by shared pointer so a waiter keeps it even if the map entry is erased meanwhile; its
// fields are read and written under the pool's mutex_.
struct FunctionState {
    bool done = false;
    bool released = false;
    int returnValue = 0;
};

class ThreadPool {
public:
    explicit ThreadPool(int threads) {
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    }
    ~ThreadPool() { Stop(); }

    int Schedule(ThreadFunctionPtr function, void* data) {
        std::lock_guard lock(mutex_);
        // Identifiers count from 1 within each pool, so the same number can name functions in two
        // pools.
        int id = nextId_++;
        states_[id] = std::make_shared<FunctionState>();
        queue_.push_back(Task{id, function, data});
        wake_.notify_one();
        return id;
    }

    std::shared_ptr<FunctionState> State(int id) {
        std::lock_guard lock(mutex_);
        auto it = states_.find(id);
        return it == states_.end() ? nullptr : it->second;
    }

    // Waits until the function has ended; on the user-interface thread with
    // processEvents the interface keeps running meanwhile.
    int Wait(int id, bool processEvents) {
        // Taken before the lock because State locks the same non-recursive mutex itself.
        auto state = State(id);
        if (!state) return TK_ERR_BAD_VALUE;
        std::unique_lock lock(mutex_);
        while (!state->done) {
            if (processEvents) {
                // The lock is dropped while events run, so a worker can record its end and a
                // callback can call into this pool. The 5 ms timed wait keeps events flowing even
                // when no function finishes.
                lock.unlock();
                ProcessSystemEvents();
                lock.lock();
                if (state->done) break;
                finished_.wait_for(lock, std::chrono::milliseconds(5));
            } else {
                // finished_ wakes on any function's end; the loop rechecks this one's state.
                finished_.wait(lock);
            }
        }
        return TK_OK;
    }

    int Release(int id) {
        std::lock_guard lock(mutex_);
        auto it = states_.find(id);
        if (it == states_.end()) return TK_ERR_BAD_VALUE;
        // A finished function's state goes now; a running one is marked so that Work erases it
        // when it ends.
        if (it->second->done) states_.erase(it);
        else it->second->released = true;
        return TK_OK;
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            // A second Stop returns at once, without joining.
            if (stopping_) return;
            stopping_ = true;
            wake_.notify_all();
        }
        for (auto& worker : workers_) {
            if (worker.joinable()) {
                // A worker stopping its own pool cannot join itself, which std::thread refuses, so
                // it is detached.
                if (worker.get_id() == std::this_thread::get_id()) worker.detach();
                else worker.join();
            }
        }
    }

    // Public so that CmtGetThreadPoolFunctionReturnValue can lock it while it reads a state.
    std::mutex mutex_;

private:
    struct Task {
        int id;
        ThreadFunctionPtr function;
        void* data;
    };

    void Work() {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                // Functions already scheduled still run when the pool is
                // discarded: discarding waits for them.
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // Reached empty only once stopping, so tasks still queued run before the workers
                // end.
                if (queue_.empty()) return;
                task = queue_.front();
                queue_.pop_front();
            }
            int result = task.function ? task.function(task.data) : 0;
            {
                std::lock_guard lock(mutex_);
                auto it = states_.find(task.id);
                if (it != states_.end()) {
                    it->second->done = true;
                    it->second->returnValue = result;
                    if (it->second->released) states_.erase(it);
                }
            }
            // Notified after the lock is released; every waiter then rechecks its own state.
            finished_.notify_all();
            if (FrontEnd* fe = frontEnd()) fe->wake();
        }
    }

    std::vector<std::thread> workers_;
    std::deque<Task> queue_;
    std::map<int, std::shared_ptr<FunctionState>> states_;
    std::condition_variable wake_, finished_;
    int nextId_ = 1;
    bool stopping_ = false;
};

std::mutex g_poolsMutex;
std::map<int, std::shared_ptr<ThreadPool>> g_pools;
int g_nextPool = 1;

std::shared_ptr<ThreadPool> GetPool(int handle) {
    std::lock_guard lock(g_poolsMutex);
    // The default pool is made on first use with kDefaultPoolThreads threads. It is kept under its
    // negative handle, outside g_nextPool's numbering.
    if (handle == DEFAULT_THREAD_POOL_HANDLE && !g_pools.count(handle))
        g_pools[handle] = std::make_shared<ThreadPool>(kDefaultPoolThreads);
    auto it = g_pools.find(handle);
    return it == g_pools.end() ? nullptr : it->second;
}

}  // namespace

void ShutdownThreadPools() {
    std::map<int, std::shared_ptr<ThreadPool>> pools;
    {
        std::lock_guard lock(g_poolsMutex);
        // The pools are taken out under the lock and stopped after it, so joining the workers
        // never holds g_poolsMutex; handle numbering restarts at 1.
        pools.swap(g_pools);
        g_nextPool = 1;
    }
    for (auto& [handle, pool] : pools) pool->Stop();
}

}  // namespace tk

using namespace tk;

int CmtNewThreadPool(int numberOfThreads, int* poolHandle) {
    if (numberOfThreads < 1 || numberOfThreads > 256 || !poolHandle) return TK_ERR_BAD_VALUE;
    // Built before the lock is taken, so starting the threads does not block other pool lookups.
    auto pool = std::make_shared<ThreadPool>(numberOfThreads);
    std::lock_guard lock(g_poolsMutex);
    *poolHandle = g_nextPool++;
    g_pools[*poolHandle] = std::move(pool);
    return TK_OK;
}

int CmtDiscardThreadPool(int poolHandle) {
    std::shared_ptr<ThreadPool> pool;
    {
        std::lock_guard lock(g_poolsMutex);
        auto it = g_pools.find(poolHandle);
        if (it == g_pools.end()) return TK_ERR_BAD_POOL;
        pool = it->second;
        // Removed before Stop, so scheduling on this handle fails with TK_ERR_BAD_POOL while the
        // remaining functions finish.
        g_pools.erase(it);
    }
    pool->Stop();
    return TK_OK;
}

int CmtScheduleThreadPoolFunction(int poolHandle, ThreadFunctionPtr function, void* data, int* functionId) {
    return CmtScheduleThreadPoolFunctionAdv(poolHandle, function, data, 0, functionId);
}

int CmtScheduleThreadPoolFunctionAdv(int poolHandle, ThreadFunctionPtr function, void* data, int priority,
                                     int* functionId) {
    (void)priority;   // advisory; the pools run at the process's priority
    if (!function) return TK_ERR_BAD_VALUE;
    auto pool = GetPool(poolHandle);
    if (!pool) return TK_ERR_BAD_POOL;
    int id = pool->Schedule(function, data);
    if (functionId) *functionId = id;
    return TK_OK;
}

int CmtWaitForThreadPoolFunctionCompletion(int poolHandle, int functionId, int options) {
    auto pool = GetPool(poolHandle);
    if (!pool) return TK_ERR_BAD_POOL;
    // The option has effect only on the user-interface thread; elsewhere the wait simply blocks.
    bool processEvents = (options & OPT_TP_PROCESS_EVENTS_WHILE_WAITING) && IsUserInterfaceThread();
    return pool->Wait(functionId, processEvents);
}

int CmtGetThreadPoolFunctionReturnValue(int poolHandle, int functionId, int* returnValue) {
    auto pool = GetPool(poolHandle);
    if (!pool) return TK_ERR_BAD_POOL;
    auto state = pool->State(functionId);
    if (!state) return TK_ERR_BAD_VALUE;
    std::lock_guard lock(pool->mutex_);
    // A function not yet finished gives the same code as an unknown identifier.
    if (!state->done) return TK_ERR_BAD_VALUE;
    if (returnValue) *returnValue = state->returnValue;
    return TK_OK;
}

int CmtReleaseThreadPoolFunctionID(int poolHandle, int functionId) {
    auto pool = GetPool(poolHandle);
    if (!pool) return TK_ERR_BAD_POOL;
    return pool->Release(functionId);
}

// The kernel's thread id from gettid, not a std::thread::id.
int CmtGetCurrentThreadID() { return static_cast<int>(::syscall(SYS_gettid)); }
