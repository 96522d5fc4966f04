/*
 * Runs submitted jobs on a fixed set of threads that share one locked queue. A job holds its place
 * in inFlight_ from trySubmit until it has finished.
 */
#include "server/worker_pool.h"

#include <algorithm>

namespace srv {

// Two threads and three queued give a capacity of 5; zero or negative values still give one
// thread.
WorkerPool::WorkerPool(int threads, int queued)
    : capacity_(static_cast<std::size_t>(std::max(1, threads) + std::max(0, queued))) {
  for (int i = 0; i < std::max(1, threads); ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

bool WorkerPool::trySubmit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || inFlight_ >= capacity_) return false;
    ++inFlight_;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Jobs already queued still run after stopping_ is set.
      if (jobs_.empty()) return;  // stopping, nothing left to run
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
    std::lock_guard lock(mutex_);
    --inFlight_;
  }
}

}  // namespace srv
