// The boards: players, verified runs, each player's best on each board, and
// the answer given to each post (so a retried post is answered as the first
// one was). The same schema and the same statements on SQLite and PostgreSQL.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/db.h"

namespace srv {

struct Player {
  std::string id;
  std::string name;
};

// A whole HTTP answer as it was first given: its status and JSON body.
struct Answer {
  int status = 200;
  std::string body;
};

struct BoardEntry {
  long long rank = 0;
  std::string name;
  long long score = 0;
  std::string run;
};

struct Standing {
  long long rank = 0;
  long long score = 0;
};

// A posted run waiting for a server's verification thread.
struct PendingRun {
  std::string player, post, board;
  long long score = 0;  // claimed
  std::string recording;
  int attempts = 0;  // claims before this one (a server that died with it)
};

enum class Queued {
  Now,      // a new row of the queue
  Already,  // the same post waits already (a retry)
  Full,     // every live server's threads and queue are taken
};

class Store {
 public:
  // Creates the tables and indexes that are missing.
  explicit Store(std::unique_ptr<Db> db);

  // A new player; the token itself is never stored, only its hash.
  Player createPlayer(const std::string& name, const std::string& tokenHash);
  std::optional<Player> playerByTokenHash(const std::string& tokenHash);

  // The answer given to this player's post before, if any.
  std::optional<Answer> findPost(const std::string& player, const std::string& post);
  // Keeps a refusal as the post's answer. Returns the answer that stands: an
  // identical post that got in first keeps its own.
  Answer refuse(const std::string& player, const std::string& post, const std::string& reason);
  // Keeps a verified run, updates the player's best and answers with the
  // player's rank on the board. A post that got in first keeps its answer.
  Answer addRun(const std::string& player, const std::string& post, const std::string& board, long long score,
                const std::string& recording);

  // The board's first `limit` players, best first, the earlier run first on ties.
  std::vector<BoardEntry> top(const std::string& board, int limit);
  // Where the player stands on the board, if they have a score there.
  std::optional<Standing> standing(const std::string& board, const std::string& player);
  // The recording of a verified run.
  std::optional<std::string> recording(const std::string& run);

  // Spends one request from the bucket `key` (a player's posts, an
  // address's new players), which holds `burst` and earns `perMinute` back a
  // minute, kept in the database so every server spends from the same one.
  // 0 when allowed; otherwise the whole seconds until the next one is.
  int take(const std::string& key, double perMinute, double burst, long long nowMs);

  // The queue of runs to verify, shared by every server on the database.
  // A run is queued only while the rows waiting are fewer than the room of the
  // servers seen in the last `liveMs`.
  Queued queue(const PendingRun& run, long long nowMs, long long liveMs);
  // Takes the oldest run nobody holds (or whose holder stopped renewing it)
  // for `instance`, until `nowMs + leaseMs`.
  std::optional<PendingRun> claim(const std::string& instance, long long nowMs, long long leaseMs);
  // Says the server is alive with `room` runs it can hold.
  void heartbeat(const std::string& instance, long long room, long long nowMs);
  // Renews the claims of `instance` on the runs it is replaying (player,
  // post) until `nowMs + leaseMs`: only those, so a claim whose replay ended
  // without its answer stored runs out and is taken again.
  void renew(const std::string& instance, const std::vector<std::pair<std::string, std::string>>& held, long long nowMs,
             long long leaseMs);
  // A server that stops: its claims go back to the queue, its room is gone.
  void leave(const std::string& instance);
  // Whether the post still waits in the queue (claimed or not).
  bool isPending(const std::string& player, const std::string& post);
  // A claim given back after a failed replay: the run is taken again from
  // `nowMs + laterMs`, or dropped from the queue unanswered when it has failed
  // `most` times.
  void giveBack(const PendingRun& run, long long nowMs, long long laterMs, int most);

  Db& db() { return *db_; }

 private:
  long long rankOf(Db& db, const std::string& board, long long score, long long seq);
  void storeAnswer(const std::string& player, const std::string& post, const std::function<Answer(Db&)>& body,
                   Answer& answer);

  std::unique_ptr<Db> db_;
};

// Opens the store a --db URL names: "postgresql://..." (or "postgres://...")
// for PostgreSQL (through at most `pgConnections` connections), "sqlite:PATH"
// or empty for the SQLite file `defaultSqlitePath`.
std::unique_ptr<Store> openStore(const std::string& url, const std::string& defaultSqlitePath, int pgConnections = 8);

// A random id of the form PREFIX-HEX (16 hex digits).
std::string randomId(const std::string& prefix);

}  // namespace srv
