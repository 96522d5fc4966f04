#include "server/store.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "server/crypto.h"

namespace srv {

namespace {

// One schema for both databases: only types and statements they share.
// Each player's best on a board is kept apart from the runs (the board is
// read from it), and `score_counts` holds how many players stand at each
// score, so a rank is a sum over the few scores above plus a count among the
// players tied at that score, not a walk over the whole board.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS players ("
    " id TEXT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " token_hash TEXT NOT NULL UNIQUE,"
    " created BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL)",
    "INSERT INTO counters (name, value) VALUES ('runs', 0) ON CONFLICT DO NOTHING",
    "CREATE TABLE IF NOT EXISTS runs ("
    " seq BIGINT PRIMARY KEY,"
    " id TEXT NOT NULL UNIQUE,"
    " player TEXT NOT NULL REFERENCES players (id),"
    " board TEXT NOT NULL,"
    " score BIGINT NOT NULL,"
    " recording TEXT NOT NULL,"
    " created BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS posts ("
    " player TEXT NOT NULL REFERENCES players (id),"
    " post TEXT NOT NULL,"
    " status INTEGER NOT NULL,"
    " answer TEXT NOT NULL,"
    " PRIMARY KEY (player, post))",
    "CREATE TABLE IF NOT EXISTS bests ("
    " board TEXT NOT NULL,"
    " player TEXT NOT NULL REFERENCES players (id),"
    " score BIGINT NOT NULL,"
    " seq BIGINT NOT NULL,"
    " run TEXT NOT NULL,"
    " PRIMARY KEY (board, player))",
    "CREATE INDEX IF NOT EXISTS bests_by_rank ON bests (board, score DESC, seq)",
    "CREATE TABLE IF NOT EXISTS score_counts ("
    " board TEXT NOT NULL,"
    " score BIGINT NOT NULL,"
    " players BIGINT NOT NULL,"
    " PRIMARY KEY (board, score))",
};

long long nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void countPlayerAt(Db& db, const std::string& board, long long score, int change) {
  if (change > 0) {
    db.query(
        "INSERT INTO score_counts (board, score, players) VALUES (?, CAST(? AS BIGINT), 1) "
        "ON CONFLICT (board, score) DO UPDATE SET players = score_counts.players + 1",
        {board, std::to_string(score)});
  } else {
    db.query("UPDATE score_counts SET players = players - 1 WHERE board = ? AND score = CAST(? AS BIGINT)",
             {board, std::to_string(score)});
    db.query("DELETE FROM score_counts WHERE board = ? AND score = CAST(? AS BIGINT) AND players <= 0",
             {board, std::to_string(score)});
  }
}

std::optional<Answer> postIn(Db& db, const std::string& player, const std::string& post) {
  Rows rows = db.query("SELECT status, answer FROM posts WHERE player = ? AND post = ?", {player, post});
  if (rows.empty()) return std::nullopt;
  return Answer{static_cast<int>(asWhole(rows[0][0])), rows[0][1].value_or("{}")};
}

}  // namespace

std::string randomId(const std::string& prefix) { return prefix + "-" + randomHex(8); }

Store::Store(std::unique_ptr<Db> db) : db_(std::move(db)) {
  db_->transact([](Db& db) {
    for (const char* statement : kSchema) db.query(statement);
  });
}

Player Store::createPlayer(const std::string& name, const std::string& tokenHash) {
  Player p{randomId("P"), name};
  db_->query("INSERT INTO players (id, name, token_hash, created) VALUES (?, ?, ?, CAST(? AS BIGINT))",
             {p.id, name, tokenHash, std::to_string(nowSeconds())});
  return p;
}

std::optional<Player> Store::playerByTokenHash(const std::string& tokenHash) {
  Rows rows = db_->query("SELECT id, name FROM players WHERE token_hash = ?", {tokenHash});
  if (rows.empty()) return std::nullopt;
  return Player{rows[0][0].value_or(""), rows[0][1].value_or("")};
}

std::optional<Answer> Store::findPost(const std::string& player, const std::string& post) {
  return postIn(*db_, player, post);
}

Answer Store::refuse(const std::string& player, const std::string& post, const std::string& reason) {
  Answer answer{422, nlohmann::json{{"status", "refused"}, {"reason", reason}}.dump()};
  db_->transact([&](Db& db) {
    if (std::optional<Answer> first = postIn(db, player, post)) {
      answer = *first;
      return;
    }
    db.query("INSERT INTO posts (player, post, status, answer) VALUES (?, ?, CAST(? AS INTEGER), ?)",
             {player, post, std::to_string(answer.status), answer.body});
  });
  return answer;
}

Answer Store::addRun(const std::string& player, const std::string& post, const std::string& board, long long score,
                     const std::string& recording) {
  Answer answer;
  db_->transact([&](Db& db) {
    if (std::optional<Answer> first = postIn(db, player, post)) {
      answer = *first;
      return;
    }
    const long long seq =
        asWhole(db.query("UPDATE counters SET value = value + 1 WHERE name = 'runs' RETURNING value").at(0).at(0));
    const std::string run = randomId("R");
    db.query(
        "INSERT INTO runs (seq, id, player, board, score, recording, created) "
        "VALUES (CAST(? AS BIGINT), ?, ?, ?, CAST(? AS BIGINT), ?, CAST(? AS BIGINT))",
        {std::to_string(seq), run, player, board, std::to_string(score), recording, std::to_string(nowSeconds())});
    Rows best = db.query("SELECT score, seq FROM bests WHERE board = ? AND player = ?", {board, player});
    long long bestScore = score, bestSeq = seq;
    if (best.empty()) {
      db.query(
          "INSERT INTO bests (board, player, score, seq, run) VALUES (?, ?, CAST(? AS BIGINT), CAST(? AS BIGINT), ?)",
          {board, player, std::to_string(score), std::to_string(seq), run});
      countPlayerAt(db, board, score, +1);
    } else if (score > asWhole(best[0][0])) {
      // Only a better score moves the player: on a tie the earlier run stands.
      db.query(
          "UPDATE bests SET score = CAST(? AS BIGINT), seq = CAST(? AS BIGINT), run = ? WHERE board = ? AND player = ?",
          {std::to_string(score), std::to_string(seq), run, board, player});
      countPlayerAt(db, board, asWhole(best[0][0]), -1);
      countPlayerAt(db, board, score, +1);
    } else {
      bestScore = asWhole(best[0][0]);
      bestSeq = asWhole(best[0][1]);
    }
    const long long rank = rankOf(db, board, bestScore, bestSeq);
    answer = Answer{200, nlohmann::json{{"status", "verified"}, {"score", score}, {"rank", rank}, {"run", run}}.dump()};
    db.query("INSERT INTO posts (player, post, status, answer) VALUES (?, ?, CAST(? AS INTEGER), ?)",
             {player, post, std::to_string(answer.status), answer.body});
  });
  return answer;
}

long long Store::rankOf(Db& db, const std::string& board, long long score, long long seq) {
  const long long above = asWhole(
      db.query("SELECT COALESCE(SUM(players), 0) FROM score_counts WHERE board = ? AND score > CAST(? AS BIGINT)",
               {board, std::to_string(score)})
          .at(0)
          .at(0));
  const long long tiedBefore = asWhole(
      db.query("SELECT COUNT(*) FROM bests WHERE board = ? AND score = CAST(? AS BIGINT) AND seq < CAST(? AS BIGINT)",
               {board, std::to_string(score), std::to_string(seq)})
          .at(0)
          .at(0));
  return above + tiedBefore + 1;
}

std::vector<BoardEntry> Store::top(const std::string& board, int limit) {
  Rows rows = db_->query(
      "SELECT p.name, b.score, b.run FROM bests b JOIN players p ON p.id = b.player "
      "WHERE b.board = ? ORDER BY b.score DESC, b.seq ASC LIMIT CAST(? AS INTEGER)",
      {board, std::to_string(limit)});
  std::vector<BoardEntry> out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out.push_back(BoardEntry{static_cast<long long>(i + 1), rows[i][0].value_or(""), asWhole(rows[i][1]),
                             rows[i][2].value_or("")});
  }
  return out;
}

std::optional<Standing> Store::standing(const std::string& board, const std::string& player) {
  Rows best = db_->query("SELECT score, seq FROM bests WHERE board = ? AND player = ?", {board, player});
  if (best.empty()) return std::nullopt;
  const long long score = asWhole(best[0][0]);
  return Standing{rankOf(*db_, board, score, asWhole(best[0][1])), score};
}

std::optional<std::string> Store::recording(const std::string& run) {
  Rows rows = db_->query("SELECT recording FROM runs WHERE id = ?", {run});
  if (rows.empty() || !rows[0][0]) return std::nullopt;
  return rows[0][0];
}

std::unique_ptr<Store> openStore(const std::string& url, const std::string& defaultSqlitePath) {
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    return std::make_unique<Store>(openPostgres(url));
  }
  if (url.empty()) return std::make_unique<Store>(openSqlite(defaultSqlitePath));
  if (url.rfind("sqlite:", 0) == 0) return std::make_unique<Store>(openSqlite(url.substr(7)));
  throw DbError("--db: needs postgresql://... or sqlite:PATH");
}

}  // namespace srv
