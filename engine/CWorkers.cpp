/*
 * Queues jobs and runs them on a fixed set of threads, first in, first out. push adds a job and
 * wakes one thread, work takes the front job and runs it, and the destructor stops and joins the
 * threads.
 */
#include "engine/CWorkers.h"

#include <algorithm>

CWorkers::CWorkers(unsigned count) : wanted(count ? count : std::max(1u, std::thread::hardware_concurrency()))
{
}

CWorkers::~CWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so a thread between its test and its sleep cannot miss the wake-up.
        stopping = true;
    }
    ready.notify_all();
    for (std::thread &thread : threads)
        thread.join();
}

void CWorkers::push(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
        if (threads.empty())
            for (unsigned i = 0; i < wanted; ++i)
                threads.emplace_back(&CWorkers::work, this);
    }
    ready.notify_one();
}

void CWorkers::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [this]() { return stopping || !jobs.empty(); });
            // Jobs still queued when the pool goes are dropped: nobody waits for them.
            if (stopping)
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Run unlocked, so other threads can take jobs meanwhile.
        job();
    }
}
