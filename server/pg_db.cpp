// The PostgreSQL database, through libpqxx: a few connections shared by the
// server's threads, each write in a serializable transaction (several servers
// share the database), run again when another server's transaction got in its
// way. A connection that broke (the database restarted, or could not be
// reached for a while) is dropped and made again on its next use, so a server
// comes back by itself once the database does.
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <random>
#include <thread>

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

Rows run(pqxx::transaction_base& tx, const std::string& sql, const std::vector<Param>& params) {
  return rowsOf(tx.exec_params(numbered(sql), pqxx::prepare::make_dynamic_params(params)));
}

// The statements of one open transaction, handed to the body of transact().
class TxDb final : public Db {
 public:
  explicit TxDb(pqxx::transaction_base& tx) : tx_(tx) {}
  Rows query(const std::string& sql, const std::vector<Param>& params = {}) override { return run(tx_, sql, params); }
  void transact(const std::function<void(Db&)>& body, bool) override { body(*this); }
  std::string kind() const override { return "postgresql"; }

 private:
  pqxx::transaction_base& tx_;
};

class PgDb final : public Db {
 public:
  PgDb(const std::string& url, int connections) : url_(url), most_(std::max(1, connections)) {
    // The first connection is made at once, so a wrong URL is said at start.
    std::unique_ptr<pqxx::connection> first = connect();
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(first));
  }

  Rows query(const std::string& sql, const std::vector<Param>& params = {}) override {
    Rows rows;
    withConnection([&](pqxx::connection& c) {
      pqxx::nontransaction once(c);
      rows = run(once, sql, params);
    });
    return rows;
  }

  void transact(const std::function<void(Db&)>& body, bool readCommitted) override {
    std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
      try {
        withConnection([&](pqxx::connection& c) {
          if (readCommitted) {
            pqxx::transaction<pqxx::read_committed> tx(c);
            TxDb inner(tx);
            body(inner);
            tx.commit();
          } else {
            pqxx::transaction<pqxx::serializable> tx(c);
            TxDb inner(tx);
            body(inner);
            tx.commit();
          }
        });
        return;
      } catch (const pqxx::transaction_rollback& e) {
        if (attempt >= 12) throw DbError(std::string("postgresql: gave up after 12 tries: ") + e.what());
        // Two servers that collided would collide again at once: each waits a
        // little, a random while that grows with the tries.
        std::this_thread::sleep_for(std::chrono::microseconds(jitter() % (500u * static_cast<unsigned>(attempt))));
      }
    }
  }

  std::string kind() const override { return "postgresql"; }

 private:
  std::unique_ptr<pqxx::connection> connect() {
    try {
      return std::make_unique<pqxx::connection>(url_);
    } catch (const std::exception& e) {
      // The message of a failed connection names the host, never the password.
      throw DbError(std::string("postgresql: cannot connect: ") + e.what());
    }
  }

  // Runs `use` on a connection of its own, taken from the idle ones, made
  // when there is none and fewer than the most are open, else waited for. A
  // connection found broken is made again once: after a restart of the
  // database every idle connection is dead and the first statement on each
  // finds out.
  void withConnection(const std::function<void(pqxx::connection&)>& use) {
    std::unique_ptr<pqxx::connection> c;
    {
      std::unique_lock lock(mutex_);
      freed_.wait(lock, [this] { return !idle_.empty() || static_cast<int>(idle_.size()) + inUse_ < most_; });
      if (!idle_.empty()) {
        c = std::move(idle_.back());
        idle_.pop_back();
      }
      ++inUse_;
    }
    struct GiveBack {
      PgDb& db;
      std::unique_ptr<pqxx::connection>& c;
      ~GiveBack() {
        std::lock_guard lock(db.mutex_);
        --db.inUse_;
        if (c && c->is_open()) db.idle_.push_back(std::move(c));
        db.freed_.notify_one();
      }
    } giveBack{*this, c};
    for (int attempt = 1;; ++attempt) {
      try {
        if (!c || !c->is_open()) c = connect();
        use(*c);
        return;
      } catch (const pqxx::broken_connection& e) {
        c.reset();
        if (attempt >= 2) throw DbError(std::string("postgresql: the connection broke: ") + e.what());
      } catch (const pqxx::in_doubt_error& e) {
        c.reset();
        throw DbError(std::string("postgresql: the connection broke during a commit: ") + e.what());
      } catch (const pqxx::transaction_rollback&) {
        throw;  // transact() runs the transaction again
      } catch (const pqxx::unique_violation& e) {
        throw DbConflict(e.what());
      } catch (const DbError&) {
        throw;
      } catch (const DbConflict&) {
        throw;
      } catch (const std::exception& e) {
        if (c && !c->is_open()) c.reset();
        throw DbError(std::string("postgresql: ") + e.what());
      }
    }
  }

  std::string url_;
  const int most_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  int inUse_ = 0;  // taken by a thread, made yet or not
};

}  // namespace

std::unique_ptr<Db> openPostgres(const std::string& url, int connections) {
  return std::make_unique<PgDb>(url, connections);
}

}  // namespace srv
