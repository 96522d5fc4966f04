// A fixed pool of threads with a bounded queue: a job is taken only when a
// thread or a queue place is free, so a burst of posts is told to come back
// later instead of piling up without bound.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace srv {

class WorkerPool {
 public:
  // `threads` workers (at least 1) and room for `queued` jobs waiting.
  WorkerPool(int threads, int queued);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts the job or queues it; false when every worker is busy and the
  // queue is full (the job is not kept).
  bool trySubmit(std::function<void()> job);
  int threads() const { return static_cast<int>(workers_.size()); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::size_t capacity_;  // jobs running plus waiting
  std::size_t inFlight_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace srv
