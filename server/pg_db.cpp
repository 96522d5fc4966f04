// The PostgreSQL database, through libpqxx: one connection, each write in a
// serializable transaction (several servers may share the database), run
// again when another server's transaction got in its way.
#include <mutex>
#include <pqxx/pqxx>

#include "server/db.h"

namespace srv {

namespace {

// The store writes `?` for each parameter; PostgreSQL numbers them.
std::string numbered(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  for (char c : sql) {
    if (c == '?') {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

Rows rowsOf(const pqxx::result& result) {
  Rows rows;
  rows.reserve(result.size());
  for (const auto& r : result) {
    Row row;
    row.reserve(r.size());
    for (const auto& field : r) {
      if (field.is_null()) {
        row.emplace_back();
      } else {
        row.emplace_back(std::string(field.c_str(), field.size()));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

class PgDb final : public Db {
 public:
  explicit PgDb(const std::string& url) : url_(url) { connect(); }

  Rows query(const std::string& sql, const std::vector<Param>& params = {}) override {
    std::lock_guard lock(mutex_);
    try {
      if (tx_) return rowsOf(tx_->exec_params(numbered(sql), pqxx::prepare::make_dynamic_params(params)));
      if (!conn_ || !conn_->is_open()) connect();
      pqxx::nontransaction once(*conn_);
      return rowsOf(once.exec_params(numbered(sql), pqxx::prepare::make_dynamic_params(params)));
    } catch (const pqxx::unique_violation& e) {
      throw DbConflict(e.what());
    } catch (const pqxx::transaction_rollback&) {
      throw;  // transact() runs the transaction again
    } catch (const pqxx::broken_connection& e) {
      conn_.reset();
      throw DbError(std::string("postgresql: the connection broke: ") + e.what());
    } catch (const pqxx::failure& e) {
      throw DbError(std::string("postgresql: ") + e.what());
    } catch (const std::exception& e) {
      throw DbError(std::string("postgresql: ") + e.what());
    }
  }

  void transact(const std::function<void(Db&)>& body) override {
    std::lock_guard lock(mutex_);
    for (int attempt = 1;; ++attempt) {
      try {
        if (!conn_ || !conn_->is_open()) connect();
        pqxx::transaction<pqxx::serializable> tx(*conn_);
        tx_ = &tx;
        try {
          body(*this);
        } catch (...) {
          tx_ = nullptr;
          throw;
        }
        tx_ = nullptr;
        tx.commit();
        return;
      } catch (const pqxx::transaction_rollback& e) {
        if (attempt >= 8) throw DbError(std::string("postgresql: gave up after 8 tries: ") + e.what());
      } catch (const pqxx::broken_connection& e) {
        conn_.reset();
        throw DbError(std::string("postgresql: the connection broke: ") + e.what());
      } catch (const pqxx::unique_violation& e) {
        throw DbConflict(e.what());
      } catch (const pqxx::failure& e) {
        throw DbError(std::string("postgresql: ") + e.what());
      }
    }
  }

  std::string kind() const override { return "postgresql"; }

 private:
  void connect() {
    try {
      conn_ = std::make_unique<pqxx::connection>(url_);
    } catch (const std::exception& e) {
      // The message of a failed connection names the host, never the password.
      throw DbError(std::string("postgresql: cannot connect: ") + e.what());
    }
  }

  std::string url_;
  std::recursive_mutex mutex_;
  std::unique_ptr<pqxx::connection> conn_;
  pqxx::transaction_base* tx_ = nullptr;
};

}  // namespace

std::unique_ptr<Db> openPostgres(const std::string& url) { return std::make_unique<PgDb>(url); }

}  // namespace srv
