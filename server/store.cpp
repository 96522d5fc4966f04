#include "server/store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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
    // Posted runs not verified yet. A server holds the row it replays until
    // `lease_until` (milliseconds) and renews it every second; a row whose
    // holder died is taken by another server once the lease runs out.
    "CREATE TABLE IF NOT EXISTS pending ("
    " player TEXT NOT NULL REFERENCES players (id),"
    " post TEXT NOT NULL,"
    " board TEXT NOT NULL,"
    " score BIGINT NOT NULL,"
    " recording TEXT NOT NULL,"
    " queued BIGINT NOT NULL,"
    " lease_until BIGINT NOT NULL,"
    " claimed_by TEXT,"
    " attempts INTEGER NOT NULL,"
    " PRIMARY KEY (player, post))",
    "CREATE INDEX IF NOT EXISTS pending_by_age ON pending (queued)",
    // The servers on this database, each with the runs it can hold (its
    // verification threads and their queue), seen at its last heartbeat.
    "CREATE TABLE IF NOT EXISTS instances (id TEXT PRIMARY KEY, room BIGINT NOT NULL, seen BIGINT NOT NULL)",
    // Token buckets of the limits every server shares, in thousandths of a request.
    "CREATE TABLE IF NOT EXISTS budgets (name TEXT PRIMARY KEY, tokens BIGINT NOT NULL, at BIGINT NOT NULL)",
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

std::string whole(long long n) { return std::to_string(n); }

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

// Stores the answer `body` gives the post, unless the post has one already
// (another server verified the same run): the first answer stands. The post
// leaves the queue in the same transaction, so a run is never both answered
// and waiting, and a server dying at any point loses nothing.
void Store::storeAnswer(const std::string& player, const std::string& post, const std::function<Answer(Db&)>& body,
                        Answer& answer) {
  try {
    db_->transact([&](Db& db) {
      db.query("DELETE FROM pending WHERE player = ? AND post = ?", {player, post});
      if (std::optional<Answer> first = postIn(db, player, post)) {
        answer = *first;
        return;
      }
      answer = body(db);
      db.query("INSERT INTO posts (player, post, status, answer) VALUES (?, ?, CAST(? AS INTEGER), ?)",
               {player, post, std::to_string(answer.status), answer.body});
    });
  } catch (const DbConflict&) {
    // Two servers answered the same post at the same moment: the other won.
    std::optional<Answer> first = findPost(player, post);
    if (!first) throw;
    answer = *first;
  }
}

Answer Store::refuse(const std::string& player, const std::string& post, const std::string& reason) {
  Answer answer;
  storeAnswer(
      player, post,
      [&](Db&) {
        return Answer{422, nlohmann::json{{"status", "refused"}, {"reason", reason}}.dump()};
      },
      answer);
  return answer;
}

Answer Store::addRun(const std::string& player, const std::string& post, const std::string& board, long long score,
                     const std::string& recording) {
  Answer answer;
  storeAnswer(
      player, post,
      [&](Db& db) {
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
              "INSERT INTO bests (board, player, score, seq, run) VALUES (?, ?, CAST(? AS BIGINT), CAST(? AS BIGINT), "
              "?)",
              {board, player, std::to_string(score), std::to_string(seq), run});
          countPlayerAt(db, board, score, +1);
        } else if (score > asWhole(best[0][0])) {
          // Only a better score moves the player: on a tie the earlier run stands.
          db.query(
              "UPDATE bests SET score = CAST(? AS BIGINT), seq = CAST(? AS BIGINT), run = ? WHERE board = ? AND player "
              "= ?",
              {std::to_string(score), std::to_string(seq), run, board, player});
          countPlayerAt(db, board, asWhole(best[0][0]), -1);
          countPlayerAt(db, board, score, +1);
        } else {
          bestScore = asWhole(best[0][0]);
          bestSeq = asWhole(best[0][1]);
        }
        const long long rank = rankOf(db, board, bestScore, bestSeq);
        return Answer{200,
                      nlohmann::json{{"status", "verified"}, {"score", score}, {"rank", rank}, {"run", run}}.dump()};
      },
      answer);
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

int Store::take(const std::string& key, double perMinute, double burst, long long nowMs) {
  int wait = 0;
  db_->transact([&](Db& db) {
    Rows rows = db.query("SELECT tokens, at FROM budgets WHERE name = ?", {key});
    double tokens = burst;
    if (!rows.empty()) {
      // Servers' clocks differ a little: time never runs backwards here.
      const double elapsed = static_cast<double>(std::max(0LL, nowMs - asWhole(rows[0][1])));
      tokens = std::min(burst, static_cast<double>(asWhole(rows[0][0])) / 1000.0 + elapsed / 60000.0 * perMinute);
    }
    if (tokens < 1.0) {
      wait = std::max(1, static_cast<int>(std::ceil((1.0 - tokens) * 60.0 / std::max(perMinute, 1e-6))));
      return;
    }
    db.query(
        "INSERT INTO budgets (name, tokens, at) VALUES (?, CAST(? AS BIGINT), CAST(? AS BIGINT)) "
        "ON CONFLICT (name) DO UPDATE SET tokens = excluded.tokens, at = excluded.at",
        {key, whole(static_cast<long long>((tokens - 1.0) * 1000.0)),
         whole(std::max(nowMs, rows.empty() ? nowMs : asWhole(rows[0][1])))});
  });
  return wait;
}

Queued Store::queue(const PendingRun& run, long long nowMs, long long liveMs) {
  Queued result = Queued::Now;
  // Read committed: the count is a measure of load, not a rule two posts must
  // agree on, and every post reading it must not make every other post retry.
  db_->transact(
      [&](Db& db) {
        if (!db.query("SELECT 1 FROM pending WHERE player = ? AND post = ?", {run.player, run.post}).empty()) {
          result = Queued::Already;
          return;
        }
        const long long waiting = asWhole(db.query("SELECT COUNT(*) FROM pending").at(0).at(0));
        const long long room =
            asWhole(db.query("SELECT COALESCE(SUM(room), 0) FROM instances WHERE seen > CAST(? AS BIGINT)",
                             {whole(nowMs - liveMs)})
                        .at(0)
                        .at(0));
        if (waiting >= room) {
          result = Queued::Full;
          return;
        }
        db.query(
            "INSERT INTO pending (player, post, board, score, recording, queued, lease_until, claimed_by, attempts) "
            "VALUES (?, ?, ?, CAST(? AS BIGINT), ?, CAST(? AS BIGINT), 0, NULL, 0) ON CONFLICT DO NOTHING",
            {run.player, run.post, run.board, whole(run.score), run.recording, whole(nowMs)});
      },
      true);
  return result;
}

std::optional<PendingRun> Store::claim(const std::string& instance, long long nowMs, long long leaseMs) {
  std::optional<PendingRun> out;
  // PostgreSQL: each server locks the row it takes and skips the ones others
  // are taking at that moment, so claims never wait on each other. SQLite has
  // one writer at a time anyway.
  const std::string lock = db_->kind() == "postgresql" ? " FOR UPDATE SKIP LOCKED" : "";
  db_->transact(
      [&](Db& db) {
        Rows rows = db.query(
            "SELECT player, post, board, score, recording, attempts FROM pending "
            "WHERE lease_until < CAST(? AS BIGINT) ORDER BY queued LIMIT 1" +
                lock,
            {whole(nowMs)});
        if (rows.empty()) return;
        PendingRun r{rows[0][0].value_or(""), rows[0][1].value_or(""), rows[0][2].value_or(""),
                     asWhole(rows[0][3]),     rows[0][4].value_or(""), static_cast<int>(asWhole(rows[0][5]))};
        db.query(
            "UPDATE pending SET lease_until = CAST(? AS BIGINT), claimed_by = ?, attempts = attempts + 1 "
            "WHERE player = ? AND post = ?",
            {whole(nowMs + leaseMs), instance, r.player, r.post});
        out = std::move(r);
      },
      true);
  return out;
}

void Store::heartbeat(const std::string& instance, long long room, long long nowMs) {
  db_->query(
      "INSERT INTO instances (id, room, seen) VALUES (?, CAST(? AS BIGINT), CAST(? AS BIGINT)) "
      "ON CONFLICT (id) DO UPDATE SET room = excluded.room, seen = excluded.seen",
      {instance, whole(room), whole(nowMs)});
  // Servers gone for an hour are forgotten.
  db_->query("DELETE FROM instances WHERE seen < CAST(? AS BIGINT)", {whole(nowMs - 3600 * 1000)});
}

void Store::renew(const std::string& instance, const std::vector<std::pair<std::string, std::string>>& held,
                  long long nowMs, long long leaseMs) {
  for (const auto& [player, post] : held) {
    db_->query("UPDATE pending SET lease_until = CAST(? AS BIGINT) WHERE player = ? AND post = ? AND claimed_by = ?",
               {whole(nowMs + leaseMs), player, post, instance});
  }
}

void Store::leave(const std::string& instance) {
  db_->query("UPDATE pending SET lease_until = 0, claimed_by = NULL WHERE claimed_by = ?", {instance});
  db_->query("DELETE FROM instances WHERE id = ?", {instance});
}

bool Store::isPending(const std::string& player, const std::string& post) {
  return !db_->query("SELECT 1 FROM pending WHERE player = ? AND post = ?", {player, post}).empty();
}

void Store::giveBack(const PendingRun& run, long long nowMs, long long laterMs, int most) {
  if (run.attempts + 1 >= most) {
    db_->query("DELETE FROM pending WHERE player = ? AND post = ?", {run.player, run.post});
    return;
  }
  db_->query("UPDATE pending SET lease_until = CAST(? AS BIGINT), claimed_by = NULL WHERE player = ? AND post = ?",
             {whole(nowMs + laterMs), run.player, run.post});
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

std::unique_ptr<Store> openStore(const std::string& url, const std::string& defaultSqlitePath, int pgConnections) {
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    return std::make_unique<Store>(openPostgres(url, pgConnections));
  }
  if (url.empty()) return std::make_unique<Store>(openSqlite(defaultSqlitePath));
  if (url.rfind("sqlite:", 0) == 0) return std::make_unique<Store>(openSqlite(url.substr(7)));
  throw DbError("--db: needs postgresql://... or sqlite:PATH");
}

}  // namespace srv
