// The two databases the server can keep its boards in, behind one small
// interface: the store writes its schema and queries once, with `?` for each
// bound parameter, and each database runs them its own way.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace srv {

// A bound parameter: every value goes in as text (whole numbers written out),
// so no value is ever pasted into the statement.
using Param = std::string;
using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

// A statement broke a unique key (the second of two identical posts).
struct DbConflict : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Any other failure of the database, with its own message.
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Db {
 public:
  virtual ~Db() = default;
  // One statement outside any transaction.
  virtual Rows query(const std::string& sql, const std::vector<Param>& params = {}) = 0;
  // Runs `body` in one transaction, committed when it returns and rolled back
  // when it throws; a transaction another writer got in the way of is run
  // again (a few times) before the failure is passed on. Serializable unless
  // `readCommitted` (for taking work from a queue with row locks, where each
  // statement seeing the latest commits is what is wanted).
  virtual void transact(const std::function<void(Db&)>& body, bool readCommitted = false) = 0;
  // Which database this is, for messages: "sqlite" or "postgresql".
  virtual std::string kind() const = 0;
};

// The SQLite file at `path` (made when missing).
std::unique_ptr<Db> openSqlite(const std::string& path);
// A PostgreSQL server, by a libpq connection string or postgresql:// URL,
// through at most `connections` connections at once.
std::unique_ptr<Db> openPostgres(const std::string& url, int connections = 8);

long long asWhole(const std::optional<std::string>& value);

}  // namespace srv
