#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// A few threads that run jobs handed to them, one per core. A job works on data it
// was given (a file's bytes, a fresh structure to fill) and touches no engine system:
// the systems, the log and GL stay with the thread that hands the jobs out, which takes
// each result when its turn comes. The threads start with the first job.
class CWorkers {
public:
    // 0: one thread per core.
    explicit CWorkers(unsigned count = 0);
    ~CWorkers();
    CWorkers(const CWorkers &) = delete;
    CWorkers &operator=(const CWorkers &) = delete;

    template <class Job> std::future<std::invoke_result_t<Job>> run(Job job)
    {
        using Result = std::invoke_result_t<Job>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
        std::future<Result> result = task->get_future();
        push([task]() { (*task)(); });
        return result;
    }
    unsigned threadCount() const { return wanted; }

private:
    void push(std::function<void()> job);
    void work();

    unsigned wanted;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
};
