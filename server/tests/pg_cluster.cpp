/*
 * Starts a PostgreSQL cluster by running a shell script and turns the line it prints into
 * connection URLs. What follows the fixed prefix in that line is kept as the query part of every
 * later URL, so each new database is reached through the same host and user. The first start
 * settles the result for the whole process, whether a cluster or null.
 */
#include "server/tests/pg_cluster.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "server/db.h"

namespace srvtest {

namespace {

std::string script() { return std::string(SKYBALLOON_SOURCE_DIR) + "/scripts/pg_cluster"; }

std::string why_;

}  // namespace

PgCluster* PgCluster::shared() {
  static std::unique_ptr<PgCluster> cluster = []() -> std::unique_ptr<PgCluster> {
    std::unique_ptr<PgCluster> c(new PgCluster());
    c->dir_ = "/tmp/sb-pg-test." + std::to_string(getpid());
    // Errors are folded into the output, so a failed start leaves its message in text for why().
    const std::string command = "'" + script() + "' start '" + c->dir_ + "' " + std::to_string(getpid()) + " 2>&1";
    std::FILE* out = popen(command.c_str(), "r");
    if (!out) {
      why_ = "cannot run " + script();
      return nullptr;
    }
    std::string text;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), out)) text += buf.data();
    const int status = pclose(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::string prefix = "postgresql:///postgres?";
    // Anything printed ahead of the URL counts as failure, even with exit status 0.
    if (status != 0 || text.rfind(prefix, 0) != 0) {
      why_ = "PostgreSQL could not be started for the tests (install it with scripts/deps): " + text;
      std::system(("'" + script() + "' stop '" + c->dir_ + "' >/dev/null 2>&1").c_str());
      return nullptr;
    }
    c->host_ = text.substr(prefix.size());  // host=...&user=postgres
    return c;
  }();
  return cluster.get();
}

const std::string& PgCluster::why() { return why_; }

std::string PgCluster::freshDatabase() {
  // CREATE DATABASE takes no bound parameters, so the name is built here from the counter alone:
  // test_1, test_2 and so on.
  const std::string name = "test_" + std::to_string(++databases_);
  srv::openPostgres("postgresql:///postgres?" + host_)->query("CREATE DATABASE " + name);
  return "postgresql:///" + name + "?" + host_;
}

PgCluster::~PgCluster() { std::system(("'" + script() + "' stop '" + dir_ + "' >/dev/null 2>&1").c_str()); }

}  // namespace srvtest
