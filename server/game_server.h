// skyballoon-server: the HTTP API of the online game (players, posts of runs
// proven by replay, boards, the verified recordings) and the page's files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/rate_limiter.h"
#include "server/store.h"
#include "server/verifier.h"

namespace httplib {
class Server;
}

namespace srv {

// The most a request body may hold as it travels: a whole evening's recording
// fits, gzipped (Content-Encoding: gzip) when the player's pointer moved a lot.
inline constexpr std::size_t kMaxBody = 1u << 20;
// The most a body may unpack to: five hours of a pointer that never rests.
// A small body that unpacks to more is refused before it fills the memory.
inline constexpr std::size_t kMaxUnpackedBody = 32u << 20;

struct ServerConfig {
  std::string dataDir;     // the SQLite file and the scratch folders of replays
  std::string dbUrl;       // empty: SQLite in dataDir
  std::string pageDir;     // the page's files; empty: no page
  int verifyThreads = 0;   // 0: one per core
  int verifyQueue = -1;    // posts waiting for a thread; -1: as many as threads
  int httpThreads = 64;    // connections served at once
  int dbConnections = 16;  // PostgreSQL connections at most
  // How long a post waits for its verdict before it is told to come back
  // (the run stays queued, and the retry finds its answer).
  int verdictWaitMs = 30000;
  // Requests an address may make of this server (all of the API); accounts
  // an address may make and posts a player may make, on every server of the
  // database together.
  double addressPerMinute = 600, addressBurst = 120;
  double playersPerMinute = 10, playersBurst = 10;
  // Posts one player may make.
  double postsPerMinute = 30, postsBurst = 20;
  bool log = true;  // one line a request on stderr
};

class GameServer {
 public:
  // Opens the store (creating its tables); throws DbError when it cannot.
  explicit GameServer(ServerConfig config);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds to host:port (port 0: any free one). Returns the port, or -1.
  int bind(const std::string& host, int port);
  // Serves until stop(); false when serving failed.
  bool serve();
  // serve() on a thread of its own, for tests and benchmarks.
  void serveInBackground();
  void stop();

  Store& store() { return *store_; }
  const Boards& boards() const { return boards_; }
  // This server's name in the database's table of servers and on its claims.
  const std::string& instance() const { return instance_; }
  int verifyThreads() const { return static_cast<int>(verifiers_.size()); }

 private:
  void routes();
  // Each verification thread takes the oldest queued run of any server,
  // replays it and stores its answer.
  void verifyLoop();
  // Every second: this server is alive, its room, its claims renewed.
  void heartbeatLoop();

  ServerConfig config_;
  Boards boards_;
  std::unique_ptr<Store> store_;
  std::string instance_;
  long long room_ = 0;  // runs this server can hold: its threads and their queue
  RateLimiter perAddress_;
  std::unique_ptr<httplib::Server> http_;
  std::thread background_;

  std::mutex mutex_;
  std::condition_variable work_;      // a run was queued here
  std::condition_variable answered_;  // a run was answered here
  std::condition_variable beat_;      // stopping
  bool stopping_ = false;
  bool left_ = false;
  std::set<std::pair<std::string, std::string>> held_;  // (player, post) being replayed here
  std::vector<std::thread> verifiers_;
  std::thread heartbeat_;
};

}  // namespace srv
