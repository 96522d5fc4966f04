// A private PostgreSQL cluster for a test binary, made and removed by
// scripts/pg_cluster (a temp folder, a Unix socket in it, no TCP).
#pragma once

#include <string>

namespace srvtest {

class PgCluster {
 public:
  // The cluster of this process, started on first use and stopped at exit.
  // Null (with why() set) when it cannot be started: a test that needs it
  // fails with that reason, it never skips.
  static PgCluster* shared();
  static const std::string& why();

  // A URL for a new, empty database of its own.
  std::string freshDatabase();
  ~PgCluster();

 private:
  PgCluster() = default;
  std::string dir_, host_;
  int databases_ = 0;
};

}  // namespace srvtest
