// Token buckets by key (a player's token hash, a client's address): each key
// may spend `burst` requests at once and earns `perMinute` back a minute.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace srv {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimiter(double perMinute, double burst) : perMinute_(perMinute), burst_(burst) {}

  // Spends one request of `key`. 0 when allowed; otherwise the whole seconds
  // to wait before the next one is.
  int take(const std::string& key, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  double perMinute_, burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace srv
