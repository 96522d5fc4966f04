// Shared helpers for the server's tests: runs recorded by the real game, a
// server on 127.0.0.1 on a free port over either database, and its API.
#pragma once

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/game_server.h"
#include "tests/test_support.h"

namespace srvtest {

enum class Backend { Sqlite, Postgres };
std::string backendName(Backend b);

// A run played by the game itself: `skyballoon --headless --room ROOM
// --autopilot --signed-in NAME --seed SEED --frames FRAMES --record FILE`
// with its embedded services, and the score those services were sent.
struct Recorded {
  std::string text;
  std::string board;  // the leaderboard the game posted to
  long long score = -1;
};
// Played once per test process and kept.
const Recorded& recordedRun(const std::string& room, int seed, int frames);

struct Reply {
  int status = 0;  // 0: no answer at all
  nlohmann::json body;
  std::string text;
  std::string retryAfter;
};

class LiveServer {
 public:
  // Starts a server; `tune` may change its settings first. For PostgreSQL it
  // takes a fresh database of the shared private cluster, and fails the test
  // when there is no cluster.
  explicit LiveServer(Backend backend, const std::function<void(srv::ServerConfig&)>& tune = {});
  ~LiveServer();

  bool up() const { return server_ != nullptr; }
  srv::GameServer& server() { return *server_; }
  int port() const { return port_; }
  const sbtest::TempDir& dir() const { return dir_; }

  Reply createPlayer(const std::string& name);
  // A new player's token (the test fails when none is made).
  std::string token(const std::string& name);
  Reply postRun(const std::string& token, const std::string& post, const std::string& board, long long score,
                const std::string& recording);
  Reply board(const std::string& board, const std::string& token = "", const std::string& query = "");
  Reply get(const std::string& path, const std::string& token = "");
  Reply post(const std::string& path, const std::string& body, const std::string& token = "");

 private:
  sbtest::TempDir dir_;
  std::unique_ptr<srv::GameServer> server_;
  int port_ = -1;
};

// A recording's body (everything before its closing line) closed again as
// the game closes it, with the checksum of the new body: what someone who
// edits a recording by hand and knows the format would send.
std::string reseal(const std::string& recording);
// Header and event lines closed as a recording of `frames` frames.
std::string sealed(const std::string& lines, long long frames);

// Sends `request` as it is over a plain socket and returns the whole answer
// (for paths a client library would tidy up first).
std::string rawRequest(int port, const std::string& request);

}  // namespace srvtest
