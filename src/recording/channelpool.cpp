/*
 * Runs a batch of independent numbered tasks on a fixed set of worker threads plus the calling
 * thread. run() publishes the task pointer, the count and a new generation under the mutex, then
 * wakes the workers. Each worker and the caller pull indices through work() until none are left,
 * and run() then waits until every handed-out index has finished. The thread count is the forced
 * value if set, else the environment value, else the machine's.
 */
#include "channelpool.h"

#include <QThread>
#include <QtGlobal>

#include <atomic>

namespace {

std::atomic<int> forcedThreads{0};

int environmentThreads()
{
    // Read once per process on the first call, so later changes to the environment have no effect;
    // unset, non-numeric or non-positive values give 0, and larger ones are capped at 256.
    static const int threads = [] {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue("VEYRA_THREADS", &ok);
        return ok && v > 0 ? qMin(v, 256) : 0;
    }();
    return threads;
}

} // namespace

int ChannelPool::defaultThreadCount()
{
    const int forced = forcedThreads.load();
    if (forced > 0)
        return forced;
    const int env = environmentThreads();
    if (env > 0)
        return env;
    return qMax(1, QThread::idealThreadCount());
}

void ChannelPool::setForcedThreadCount(int threads)
{
    forcedThreads.store(qBound(0, threads, 256));
}

ChannelPool::ChannelPool(int threads) : _threads(threads > 0 ? threads : defaultThreadCount())
{
    // The caller counts as one of the threads, so a pool of 4 starts 3 workers.
    _workers.reserve(size_t(_threads - 1));
    for (int i = 1; i < _threads; ++i)
        _workers.emplace_back([this] { workerLoop(); });
}

ChannelPool::~ChannelPool()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    for (std::thread &t : _workers)
        t.join();
}

int ChannelPool::linesPerBlock(qint64 totalLines, int smallest, int largest) const
{
    if (_threads <= 1)
        return smallest;
    return int(qBound<qint64>(smallest, totalLines / 100, largest));
}

void ChannelPool::workerLoop()
{
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // A worker wakes only for a generation it has not seen, so a spurious wakeup does not
            // make it re-enter a batch it has already drained.
            _wake.wait(lock, [&] { return _stop || _generation != seen; });
            if (_stop)
                return;
            seen = _generation;
        }
        work();
    }
}

void ChannelPool::work()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        if (!_task || _next >= _count)
            return;
        const int index = _next++;
        ++_running;
        const std::function<void(int)> *task = _task;
        // The lock is released while the task runs so that other threads can take the next indices
        // at the same time.
        lock.unlock();
        (*task)(index);
        lock.lock();
        --_running;
        if (_next >= _count && _running == 0)
            _done.notify_all();
    }
}

void ChannelPool::run(int count, const std::function<void(int)> &task)
{
    if (count <= 0)
        return;
    if (_workers.empty() || count == 1) {
        for (int i = 0; i < count; ++i)
            task(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _task = &task;
        _count = count;
        _next = 0;
        _running = 0;
        ++_generation;
    }
    _wake.notify_all();
    work();
    std::unique_lock<std::mutex> lock(_mutex);
    // Waits for every task, not just for the last index to be handed out.
    _done.wait(lock, [&] { return _next >= _count && _running == 0; });
    _task = nullptr;
    _count = 0;
}
