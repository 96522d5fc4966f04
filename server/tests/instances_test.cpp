// Several servers on one database: the queue of runs to verify that every
// server takes from, claims that outlive a server which died, and two live
// servers answering for the same boards.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "server/crypto.h"
#include "server/tests/pg_cluster.h"
#include "server/tests/server_support.h"

namespace srvtest {
namespace {

const Recorded& alice() { return recordedRun("Level6", 6, 3000); }

class RunQueue : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::Postgres) {
      PgCluster* cluster = PgCluster::shared();
      ASSERT_NE(cluster, nullptr) << PgCluster::why();
      url_ = cluster->freshDatabase();
    } else {
      url_ = "sqlite:" + dir_.file("queue.db");
    }
    store_ = srv::openStore(url_, "");
    player_ = store_->createPlayer("Ann", srv::sha256Hex("Ann")).id;
  }
  srv::PendingRun run(const std::string& post) const { return {player_, post, "B", 7, "rec " + post, 0}; }

  sbtest::TempDir dir_;
  std::string url_;
  std::unique_ptr<srv::Store> store_;
  std::string player_;
};

TEST_P(RunQueue, RunsAreTakenOldestFirstOnceEachAndComeBackWhenTheirHolderStops) {
  srv::Store& s = *store_;
  // Nothing is queued until a server has said it has room.
  EXPECT_EQ(s.queue(run("a"), 1000, 5000), srv::Queued::Full);
  s.heartbeat("one", 2, 1000);
  EXPECT_EQ(s.queue(run("a"), 1000, 5000), srv::Queued::Now);
  EXPECT_EQ(s.queue(run("a"), 1001, 5000), srv::Queued::Already);
  EXPECT_EQ(s.queue(run("b"), 1002, 5000), srv::Queued::Now);
  EXPECT_EQ(s.queue(run("c"), 1003, 5000), srv::Queued::Full) << "two places, both taken";
  // A second server adds its room.
  s.heartbeat("two", 1, 1003);
  EXPECT_EQ(s.queue(run("c"), 1003, 5000), srv::Queued::Now);

  std::optional<srv::PendingRun> first = s.claim("one", 1100, 5000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->post, "a");
  EXPECT_EQ(first->recording, "rec a");
  EXPECT_EQ(first->score, 7);
  EXPECT_EQ(first->attempts, 0);
  std::optional<srv::PendingRun> second = s.claim("two", 1100, 5000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->post, "b") << "a held run is not taken twice";

  // "two" dies holding "b"; "one" renews its claim on "a".
  s.heartbeat("one", 2, 5000);
  s.renew("one", {{player_, "a"}}, 5000, 5000);
  std::optional<srv::PendingRun> third = s.claim("one", 5000, 5000);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->post, "c");
  EXPECT_FALSE(s.claim("one", 6000, 5000)) << "b's lease has not run out yet";
  std::optional<srv::PendingRun> again = s.claim("one", 6200, 5000);
  ASSERT_TRUE(again) << "b's holder stopped renewing it";
  EXPECT_EQ(again->post, "b");
  EXPECT_EQ(again->attempts, 1);
  // A dead server's room no longer counts: 3 waiting, room 2.
  EXPECT_EQ(s.queue(run("d"), 9000, 5000), srv::Queued::Full);

  // An answer takes the run off the queue; a server that stops gives its
  // claims back at once.
  s.addRun(player_, "a", "B", 7, "rec a");
  EXPECT_FALSE(s.isPending(player_, "a"));
  EXPECT_TRUE(s.isPending(player_, "b"));
  s.leave("one");
  std::optional<srv::PendingRun> back = s.claim("three", 6300, 5000);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->post, "b");
  std::optional<srv::PendingRun> next = s.claim("three", 6300, 5000);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->post, "c");
  EXPECT_EQ(next->attempts, 1);
  // A run whose replay failed is taken again a little later, and dropped
  // after its third failure.
  s.giveBack(*next, 6300, 1000, 3);
  EXPECT_FALSE(s.claim("three", 7000, 5000));
  std::optional<srv::PendingRun> last = s.claim("three", 7400, 5000);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->post, "c");
  EXPECT_EQ(last->attempts, 2);
  s.giveBack(*last, 7400, 1000, 3);
  EXPECT_FALSE(s.isPending(player_, "c"));
  EXPECT_TRUE(s.isPending(player_, "b"));
}

TEST_P(RunQueue, BudgetsAreSharedByEveryServerOfTheDatabase) {
  // Two stores on one database stand for two servers.
  std::unique_ptr<srv::Store> other = srv::openStore(url_, "");
  srv::Store& a = *store_;
  srv::Store& b = *other;
  EXPECT_EQ(a.take("k", 60, 2, 1000), 0);
  EXPECT_EQ(b.take("k", 60, 2, 1000), 0);
  EXPECT_EQ(a.take("k", 60, 2, 1000), 1) << "the burst is spent: a second until the next";
  EXPECT_EQ(b.take("other", 60, 2, 1000), 0);
  EXPECT_EQ(b.take("k", 60, 2, 2000), 0) << "one earned back a second later";
  EXPECT_EQ(a.take("k", 60, 2, 2000), 1);
  EXPECT_EQ(a.take("k", 60, 2, 1500), 1) << "a clock behind the others' never earns";
}

INSTANTIATE_TEST_SUITE_P(Backends, RunQueue, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

class TwoServers : public ::testing::TestWithParam<Backend> {};

TEST_P(TwoServers, ABurstOnOneIsVerifiedWithTheOthersRoomAndReadFromEitherAtOnce) {
  ASSERT_FALSE(alice().text.empty()) << "the game did not record the run";
  std::string url;
  // One verification thread and no queue of its own: alone, it would take one post.
  LiveServer a(GetParam(), [&url](srv::ServerConfig& c) {
    c.verifyThreads = 1;
    c.verifyQueue = 0;
    url = c.dbUrl;
  });
  ASSERT_TRUE(a.up());
  LiveServer b(GetParam(), [&url](srv::ServerConfig& c) {
    c.verifyThreads = 2;
    c.verifyQueue = 3;
    c.dbUrl = url;
  });
  ASSERT_TRUE(b.up());
  EXPECT_NE(a.server().instance(), b.server().instance());

  constexpr int kPlayers = 5;
  std::vector<std::string> tokens;
  for (int i = 0; i < kPlayers; ++i) tokens.push_back(a.token("P" + std::to_string(i)));
  std::vector<std::future<Reply>> posts;
  for (int i = 0; i < kPlayers; ++i) {
    posts.push_back(std::async(std::launch::async, [&, i] {
      return a.postRun(tokens[static_cast<std::size_t>(i)], "burst", alice().board, alice().score, alice().text);
    }));
  }
  std::set<std::string> runs;
  for (auto& f : posts) {
    const Reply r = f.get();
    EXPECT_EQ(r.status, 200) << r.text;
    runs.insert(r.body.value("run", ""));
  }
  EXPECT_EQ(runs.size(), static_cast<std::size_t>(kPlayers));
  // Read from the other server at once, and each run's recording from it too.
  const Reply board = b.board(alice().board, "", "?limit=100");
  ASSERT_EQ(board.status, 200);
  ASSERT_EQ(board.body["entries"].size(), static_cast<std::size_t>(kPlayers)) << board.text;
  for (const auto& e : board.body["entries"]) {
    EXPECT_EQ(e["score"], alice().score);
    EXPECT_EQ(runs.count(e["run"].get<std::string>()), 1u) << e.dump();
    EXPECT_EQ(b.get("/api/runs/" + e["run"].get<std::string>()).text, alice().text);
  }
  // A retry sent to the other server is answered as the first post was.
  const Reply retry = b.postRun(tokens[0], "burst", alice().board, alice().score, alice().text);
  EXPECT_EQ(retry.status, 200);
  EXPECT_EQ(runs.count(retry.body.value("run", "")), 1u);
  EXPECT_EQ(srv::asWhole(a.server().store().db().query("SELECT COUNT(*) FROM runs").at(0).at(0)), kPlayers);
  EXPECT_EQ(srv::asWhole(a.server().store().db().query("SELECT COUNT(*) FROM pending").at(0).at(0)), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoServers, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace srvtest
