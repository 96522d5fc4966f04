// skyballoon-server: the HTTP API of the online game (players, posts of runs
// proven by replay, boards, the verified recordings) and the page's files.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "server/rate_limiter.h"
#include "server/store.h"
#include "server/verifier.h"
#include "server/worker_pool.h"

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
  std::string dataDir;    // the SQLite file and the scratch folders of replays
  std::string dbUrl;      // empty: SQLite in dataDir
  std::string pageDir;    // the page's files; empty: no page
  int verifyThreads = 0;  // 0: one per core
  int verifyQueue = -1;   // posts waiting for a thread; -1: as many as threads
  // Requests an address may make (all of the API), and accounts it may make.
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

  WorkerPool& pool() { return *pool_; }
  Store& store() { return *store_; }
  const Boards& boards() const { return boards_; }

 private:
  void routes();

  ServerConfig config_;
  Boards boards_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<WorkerPool> pool_;
  RateLimiter perAddress_, players_, posts_;
  std::unique_ptr<httplib::Server> http_;
  std::thread background_;
};

}  // namespace srv
