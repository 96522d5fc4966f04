// The boards: players, verified runs, each player's best on each board, and
// the answer given to each post (so a retried post is answered as the first
// one was). The same schema and the same statements on SQLite and PostgreSQL.
#pragma once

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

  Db& db() { return *db_; }

 private:
  long long rankOf(Db& db, const std::string& board, long long score, long long seq);

  std::unique_ptr<Db> db_;
};

// Opens the store a --db URL names: "postgresql://..." (or "postgres://...")
// for PostgreSQL, "sqlite:PATH" or empty for the SQLite file `defaultSqlitePath`.
std::unique_ptr<Store> openStore(const std::string& url, const std::string& defaultSqlitePath);

// A random id of the form PREFIX-HEX (16 hex digits).
std::string randomId(const std::string& prefix);

}  // namespace srv
