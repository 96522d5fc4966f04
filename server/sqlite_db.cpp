// The SQLite database: one connection, one statement at a time, statements
// prepared once and kept.
#include <sqlite3.h>

#include <map>
#include <mutex>

#include "server/db.h"

namespace srv {

namespace {

class SqliteDb final : public Db {
 public:
  explicit SqliteDb(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError(path + ": cannot be opened: " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    // A write-ahead log lets the boards be read while a run is stored, and
    // survives a crash of the server whole.
    query("PRAGMA journal_mode = WAL");
    query("PRAGMA synchronous = NORMAL");
    query("PRAGMA foreign_keys = ON");
  }

  ~SqliteDb() override {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  Rows query(const std::string& sql, const std::vector<Param>& params = {}) override {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = prepare(sql);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < params.size(); ++i) {
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                        SQLITE_TRANSIENT);
    }
    Rows rows;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        const std::string why = sqlite3_errmsg(db_);
        const int extended = sqlite3_extended_errcode(db_);
        sqlite3_reset(stmt);
        if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY) throw DbConflict(why);
        throw DbError("sqlite: " + why);
      }
      Row row;
      const int n = sqlite3_column_count(stmt);
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    return rows;
  }

  void transact(const std::function<void(Db&)>& body, bool /*readCommitted*/) override {
    std::lock_guard lock(mutex_);
    // One writer per file: IMMEDIATE takes the write lock at once, so the
    // reads inside see what the writes will change.
    query("BEGIN IMMEDIATE");
    try {
      body(*this);
      query("COMMIT");
    } catch (...) {
      try {
        query("ROLLBACK");
      } catch (const DbError&) {
        // SQLite rolls a failed transaction back by itself
      }
      throw;
    }
  }

  std::string kind() const override { return "sqlite"; }

 private:
  sqlite3_stmt* prepare(const std::string& sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
      throw DbError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    statements_.emplace(sql, stmt);
    return stmt;
  }

  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Db> openSqlite(const std::string& path) { return std::make_unique<SqliteDb>(path); }

long long asWhole(const std::optional<std::string>& value) {
  if (!value) return 0;
  try {
    return std::stoll(*value);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace srv
