/*
 * Keeps the leaderboards in an SQLite database and answers the game's service calls with events.
 * Calls that report back put an event into outbox_, and pump() hands these to the sink in the
 * order they were queued. A submitted score is added as a new row; best scores and places are
 * worked out by the queries at reading time. showLeaderboard() runs those queries and gives the
 * overlay a finished view. db_ is null while there is no usable database, and the methods that
 * read or write scores test it first.
 */
#include "platform/local/local_game_services.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/printable.h"
#include "engine/storage.h"

namespace plat {

namespace {

// A statement with its parameters bound by position; finalised when it goes.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, which makes bind() do nothing and step() return
  // SQLITE_ERROR, so a caller need only look at what step() returns.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalise the same statement a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return stmt_ != nullptr; }
  // Positions count from 1 here, while the column numbers below count from 0. SQLITE_TRANSIENT
  // makes SQLite take its own copy of the bytes, so the string may go before step() runs.
  Statement& bind(int i, const std::string& s) {
    if (stmt_) sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, double v) {
    if (stmt_) sqlite3_bind_double(stmt_, i, v);
    return *this;
  }
  Statement& bind(int i, int v) {
    if (stmt_) sqlite3_bind_int(stmt_, i, v);
    return *this;
  }
  int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  // Valid only after step() has returned SQLITE_ROW. The text is fetched before its length because
  // fetching it may convert the value, and the length has to be that of the converted text. A NULL
  // column gives an empty string.
  std::string text(int col) const {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string();
  }
  double real(int col) const { return sqlite3_column_double(stmt_, col); }
  bool null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The player's id, the same for the same name on every run.
std::string playerIdOf(const std::string& name) {
  // The unsigned product wraps at 64 bits, and the hash relies on that. Changing a constant, or
  // the order of the two steps in the loop, would give the same player another id.
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "local-%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// With extended result codes on, the low byte holds the primary code: SQLITE_IOERR_READ is 266,
// and 266 & 0xff is 10, SQLITE_IOERR. Locked and read-only are left out on purpose of the test,
// since the connection can still be of use after them.
bool isDatabaseBroken(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_CANTOPEN ||
         primary == SQLITE_IOERR || primary == SQLITE_FULL;
}

}  // namespace

LocalGameServices::LocalGameServices(LocalGameServicesOptions options) : options_(std::move(options)) {
  // The sign-in event waits in the outbox for the first pump().
  open();
  if (!options_.signedIn.empty()) signIn(options_.signedIn);
}

LocalGameServices::~LocalGameServices() {
  if (db_) sqlite3_close(db_);
}

// ---- the database ----

void LocalGameServices::fail(const std::string& what, bool closeDatabase) {
  // One warning is printed in the object's lifetime, whatever the later problems are, but a later
  // call can still close the database.
  if (!warned_) {
    warned_ = true;
    std::fprintf(stderr, "skyballoon: %s: %s; the game goes on without its leaderboards\n",
                 eng::printable(options_.databasePath).c_str(), what.c_str());
  }
  if (closeDatabase && db_) {
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

void LocalGameServices::open() {
  if (options_.databasePath.empty()) return;
  // The database and the journals SQLite keeps beside it are regular files
  // or not there at all: a pipe would hang the launch, a device would be
  // read for ever, and a link would take the writes out of the data folder.
  for (const char* journal : {"", "-journal", "-wal", "-shm"}) {
    // lstat looks at a link itself, not at its target. A path that does not exist makes it fail
    // and so passes the check.
    struct stat st {};
    const std::string path = options_.databasePath + journal;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      const std::string what = S_ISLNK(st.st_mode) ? "is a link" : "is not a regular file";
      // fail() already prints the database's own path, so only a journal has its path added.
      return fail(*journal ? eng::printable(path) + " " + what : what, false);
    }
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(options_.databasePath.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still hand back a handle, which holds the error text and has to be closed.
    // The text is copied before that.
    const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db) sqlite3_close(db);
    fail("cannot be opened (" + why + ")", false);
    return;
  }
  db_ = db;
  // Set before the first statement, so that the set-up below also waits for another process's
  // lock.
  sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);
  // WAL lets a reader and the game write at once; a read-only file stays in
  // its own journal mode, which is fine for reading.
  rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  // SQLite opens a file lazily, so one that is not a database is first noticed here. A locked or
  // read-only file passes this test and is judged by the table statement below.
  if (isDatabaseBroken(rc)) return fail(std::string("cannot be read (") + sqlite3_errmsg(db_) + ")", true);
  sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  // Runs on every launch and changes nothing once the table exists. The ids follow the order of
  // insertion, which top() uses to settle ties and posted() to sort.
  rc = sqlite3_exec(db_,
                    "CREATE TABLE IF NOT EXISTS scores ("
                    " id INTEGER PRIMARY KEY,"
                    " leaderboard TEXT NOT NULL,"
                    " player TEXT NOT NULL,"
                    " score REAL NOT NULL,"
                    " tag TEXT NOT NULL DEFAULT '');"
                    "CREATE INDEX IF NOT EXISTS scores_by_board ON scores (leaderboard, player, score);",
                    nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return;
  const std::string why = sqlite3_errmsg(db_);
  // A read-only or locked database stays open, so the scores already in it can still be read; any
  // other failure closes it.
  if ((rc & 0xff) == SQLITE_READONLY) return fail("is read-only (" + why + "); new scores are not kept", false);
  if ((rc & 0xff) == SQLITE_BUSY) return fail("is locked by another program (" + why + ")", false);
  fail("cannot be used (" + why + ")", true);
}

// ---- the client ----

void LocalGameServices::queue(eng::ServiceEvent e) { outbox_.push_back(std::move(e)); }

// The event is queued whether or not the row was stored; with nobody signed in, no database or a
// score that is not finite, it says success false.
void LocalGameServices::submitScore(const std::string& leaderboardId, eng::Real score, const std::string& tag) {
  bool stored = false;
  // SQLite binds NaN as NULL, which the NOT NULL column would reject and the code below would then
  // report as a database failure.
  if (isSignedIn() && db_ && std::isfinite(score)) {
    Statement insert(db_, "INSERT INTO scores (leaderboard, player, score, tag) VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, leaderboardId).bind(2, player_).bind(3, static_cast<double>(score)).bind(4, tag);
    const int rc = insert.step();
    stored = rc == SQLITE_DONE;
    if (!stored) {
      const int primary = rc & 0xff;
      // Copied before fail(), which may close the connection the text belongs to.
      const std::string why = sqlite3_errmsg(db_);
      if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        fail("is locked by another program (" + why + "); a score was not kept", false);
      } else if (primary == SQLITE_READONLY) {
        fail("is read-only (" + why + "); new scores are not kept", false);
      } else {
        fail("cannot be written (" + why + ")", isDatabaseBroken(rc));
      }
    }
  }
  eng::ServiceEvent e;
  e.fields["type"] = std::string("GooglePlayServices_Leaderboard_SubmitScore");
  e.fields["success"] = stored;
  e.fields["leaderboardId"] = leaderboardId;
  e.fields["score"] = score;
  queue(std::move(e));
}

void LocalGameServices::showLeaderboard(const std::string& leaderboardId) {
  if (!isSignedIn()) return;  // the platform's view needs a player
  LeaderboardView v;
  v.leaderboardId = leaderboardId;
  auto t = options_.titles.find(leaderboardId);
  v.title = t != options_.titles.end() ? t->second : leaderboardId;
  v.player = player_;
  if (db_) {
    for (const Entry& e : top(leaderboardId)) v.rows.push_back({e.rank, e.player, e.score, e.player == player_, ""});
    // Asked apart from the rows, since the player may stand below them: with 14 players ahead the
    // rows end at ten, and this still gives place 15.
    if (const auto own = rankOf(leaderboardId, player_))
      v.own = LeaderboardRow{own->rank, own->player, own->score, true, ""};
  }
  // Tested after the queries, because top() can drop the database through fail().
  v.state = db_ ? LeaderboardView::State::Shown : LeaderboardView::State::Unavailable;
  overlay_.open(std::move(v));
}

void LocalGameServices::currentPlayer() {
  eng::ServiceEvent e;
  e.fields["type"] = std::string("GooglePlayServices_Player_Current");
  e.fields["success"] = isSignedIn();
  if (isSignedIn()) {
    nlohmann::json player = {{"displayName", player_}, {"playerId", playerIdOf(player_)}};
    // The player travels as JSON text in one field. The replace handler puts a substitute
    // character for invalid UTF-8 in the name, where dump() would otherwise throw.
    e.fields["player"] = player.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  queue(std::move(e));
}

// Answers at once, without the outbox.
std::string LocalGameServices::getAccount() {
  if (!isSignedIn()) return "";
  nlohmann::json account = {{"displayName", player_}, {"id", playerIdOf(player_)}, {"email", ""}};
  return account.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The sink must not call back into a method that queues an event, since growing outbox_ would
// invalidate this loop.
void LocalGameServices::pump(eng::ServiceSink& sink) {
  for (eng::ServiceEvent& e : outbox_) sink.post(std::move(e));
  outbox_.clear();
}

// An empty name signs the present player out and reports success false. Scores are stored under
// the name, so signing in with it again finds them.
void LocalGameServices::signIn(const std::string& name) {
  player_ = name;
  eng::ServiceEvent e;
  e.fields["type"] = std::string("GooglePlayServices_SignIn");
  e.fields["success"] = !name.empty();
  queue(std::move(e));
}

void LocalGameServices::signOut() {
  player_.clear();
  // The open view was built for the player who is leaving. Their stored scores stay.
  overlay_.close();
  eng::ServiceEvent e;
  e.fields["type"] = std::string("GooglePlayServices_SignOut");
  queue(std::move(e));
}

void LocalGameServices::revokeAccess() {
  player_.clear();
  overlay_.close();
  eng::ServiceEvent e;
  e.fields["type"] = std::string("GooglePlayServices_RevokeAccess");
  queue(std::move(e));
}

// ---- reading ----

std::vector<LocalGameServices::Entry> LocalGameServices::top(const std::string& leaderboardId, int limit) {
  std::vector<Entry> rows;
  if (!db_) return rows;
  // Each player's best; a tie goes to whoever reached that score first.
  Statement q(db_,
              "SELECT g.player, g.best FROM"
              " (SELECT player, MAX(score) AS best FROM scores WHERE leaderboard = ?1 GROUP BY player) AS g"
              " ORDER BY g.best DESC,"
              " (SELECT MIN(id) FROM scores AS s WHERE s.leaderboard = ?1 AND s.player = g.player"
              "  AND s.score = g.best) ASC"
              " LIMIT ?2");
  // SQLite takes a negative limit as no limit.
  q.bind(1, leaderboardId).bind(2, limit);
  int rc = SQLITE_ERROR;
  while ((rc = q.step()) == SQLITE_ROW) {
    Entry e;
    e.player = q.text(0);
    e.score = q.real(1);
    // Equal scores share a place: 1, 2, 2, 4.
    e.rank = (!rows.empty() && rows.back().score == e.score) ? rows.back().rank : static_cast<int>(rows.size()) + 1;
    // Added after the rank is taken, so rows.size() is the number of players ahead: with 90, 80
    // and 80 in the list, 70 gets 3 + 1 = 4.
    rows.push_back(std::move(e));
  }
  // Tells the end of the rows from an error; rows read before an error are still returned.
  if (rc != SQLITE_DONE) fail(std::string("cannot be read (") + sqlite3_errmsg(db_) + ")", isDatabaseBroken(rc));
  return rows;
}

// The place is one more than the number of players whose best is strictly higher. With bests of
// 90, 80, 80 and 70, a player on 80 has one above and gets 2, the place top() gives.
std::optional<LocalGameServices::Entry> LocalGameServices::rankOf(const std::string& leaderboardId,
                                                                  const std::string& player) {
  if (!db_) return std::nullopt;
  Statement best(db_, "SELECT MAX(score) FROM scores WHERE leaderboard = ?1 AND player = ?2");
  best.bind(1, leaderboardId).bind(2, player);
  // MAX over no rows yields one row holding NULL, so the null test is what finds a player without
  // a score.
  if (best.step() != SQLITE_ROW || best.null(0)) return std::nullopt;
  Entry e;
  e.player = player;
  e.score = best.real(0);
  Statement above(db_,
                  "SELECT COUNT(*) FROM (SELECT MAX(score) AS b FROM scores WHERE leaderboard = ?1 GROUP BY player)"
                  " WHERE b > ?2");
  above.bind(1, leaderboardId).bind(2, static_cast<double>(e.score));
  if (above.step() != SQLITE_ROW) return std::nullopt;
  e.rank = static_cast<int>(above.real(0)) + 1;
  return e;
}

std::vector<LocalGameServices::Entry> LocalGameServices::posted(const std::string& leaderboardId) {
  std::vector<Entry> rows;
  if (!db_) return rows;
  Statement q(db_, "SELECT player, score FROM scores WHERE leaderboard = ?1 ORDER BY id");
  q.bind(1, leaderboardId);
  while (q.step() == SQLITE_ROW) {
    Entry e;
    e.player = q.text(0);
    e.score = q.real(1);
    // Here the rank is the position in posting order, not a place on the board.
    e.rank = static_cast<int>(rows.size()) + 1;
    rows.push_back(std::move(e));
  }
  return rows;
}

}  // namespace plat
