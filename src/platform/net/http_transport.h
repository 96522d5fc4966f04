// The desktop's way to the online server: HTTP on a thread of its own, so no
// frame ever waits on the network.
//
// Signing in makes an account on the server once per name and keeps its
// token in the data folder ("online-accounts.json", written whole, readable
// by the player alone); later launches reuse it. Each post gets an id of its
// own and is written whole to the outbox ("outbox/ID.post" in the data
// folder) before it is sent; it stays there until the server has answered it
// for good (verified or refused), and is sent again with a growing wait while
// the server cannot be reached or asks to wait, across launches too. The
// server answers a post id it has seen as it did the first time, so a retry
// never counts twice.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/online_game_services.h"

namespace plat {

struct HttpTransportOptions {
  std::string serverUrl;  // http://HOST:PORT (or https://)
  std::string dataDir;    // where the token and the outbox live
  double connectTimeoutSeconds = 3;
  double readTimeoutSeconds = 30;  // a post waits for the server to replay the run
  double firstRetrySeconds = 1;    // then twice as long each time, up to the longest
  double longestRetrySeconds = 60;
  // When the game closes, the posts due then get this long to get through;
  // what is still waiting stays in the outbox for a later launch.
  double closingSeconds = 5;
};

class HttpTransport final : public OnlineTransport {
 public:
  explicit HttpTransport(HttpTransportOptions options);
  ~HttpTransport() override;
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  void send(OnlineRequest request) override;
  std::vector<eng::ServiceEvent> receive() override;

  // The posts not yet answered for good (for tests and the quit message).
  std::size_t waitingPosts();

  static constexpr const char* kAccountsFile = "online-accounts.json";
  static constexpr const char* kOutboxFolder = "outbox";

 private:
  using Clock = std::chrono::steady_clock;
  struct Post {
    std::string id, name, leaderboardId, recording;
    eng::Real score = 0;
    bool live = false;       // posted in this session: the game hears how it went
    bool announced = false;  // the game was told it is waiting
    double wait = 0;         // seconds before the next try, after a failure
    Clock::time_point due{};
  };
  struct Account {
    std::string player, token;
  };
  struct Http;

  void work();
  void loadOutbox();
  void loadAccounts();
  bool saveAccounts();
  bool storePost(const Post& p);
  void dropPost(const Post& p);
  std::string outboxFolder() const;
  // The account of the name on this server, made when it has none. Returns
  // false with a reason when the server cannot make one now.
  bool account(const std::string& name, Account& out, std::string& reason);
  void signIn(const std::string& name);
  void read(const std::string& leaderboardId);
  void watch(const std::string& run);
  // One try; true when the post is done with (answered for good).
  bool attempt(Post& p);
  void answer(eng::ServiceEvent e);
  void warnOnce(const std::string& key, const std::string& line);

  HttpTransportOptions options_;
  std::unique_ptr<Http> http_;
  std::map<std::string, Account> accounts_;  // by name, this server's
  std::string lastName_;                     // the name signed in this session
  std::string signingIn_;                    // a sign-in still to make, after a failed try
  double signInWait_ = 0;
  Clock::time_point signInDue_{};
  std::vector<Post> posts_;  // the outbox, oldest first (worker only)

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<OnlineRequest> requests_;
  std::vector<eng::ServiceEvent> answers_;
  std::size_t waiting_ = 0;
  bool stop_ = false;
  bool closing_ = false;  // the game is closing: no new waits, only what is due now
  bool resting_ = false;  // the worker waits, with nothing due
  std::condition_variable rest_;
  std::map<std::string, bool> warned_;
  std::thread worker_;
};

// The verified recording of a run, from the server at serverUrl (waits for
// it). False with a reason when the server cannot be reached or has no such run.
bool fetchRun(const std::string& serverUrl, const std::string& run, std::string& recording, std::string& reason);

}  // namespace plat
