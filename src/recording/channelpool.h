#pragma once

// A small fixed set of worker threads for the long jobs (EDF export, offline analysis)
// that split their work by channel. run(count, task) calls task(0) .. task(count - 1),
// spread over the workers and the calling thread, and returns when all are done, so
// everything the tasks wrote is visible to the caller afterwards. Tasks must not depend
// on each other's order; each works on its own channel.
//
// The number of threads follows the machine (QThread::idealThreadCount()); the
// environment variable VEYRA_THREADS (read once) or setForcedThreadCount() overrides it,
// so that tests can compare one thread with several. With one thread everything runs
// on the caller, exactly as without a pool.

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ChannelPool
{
public:
    // threads < 1: the default thread count.
    explicit ChannelPool(int threads = 0);
    ~ChannelPool();
    ChannelPool(const ChannelPool &) = delete;
    ChannelPool &operator=(const ChannelPool &) = delete;

    int threadCount() const { return _threads; }
    // Lines a pass over `totalLines` lines hands to the threads at once: about one percent
    // of them within smallest..largest when several threads share the work, so they meet
    // less often on long files; one thread keeps the smallest block, which stays in its
    // caches.
    int linesPerBlock(qint64 totalLines, int smallest, int largest) const;
    void run(int count, const std::function<void(int)> &task);

    // The forced count if set, else VEYRA_THREADS if set, else idealThreadCount().
    static int defaultThreadCount();
    // 0 restores the automatic choice. Pools made afterwards use it.
    static void setForcedThreadCount(int threads);

private:
    void workerLoop();
    void work();

    int _threads = 1;
    std::vector<std::thread> _workers;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _done;
    const std::function<void(int)> *_task = nullptr;
    int _count = 0;
    int _next = 0;        // next task index to hand out (under _mutex)
    int _running = 0;     // tasks handed out and not yet finished
    unsigned _generation = 0;
    bool _stop = false;
};
