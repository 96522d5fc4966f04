// What the server refuses whatever the database: files outside the page,
// bodies over the cap, recordings it will not play; and the rules under the
// boards and limits (ranks with ties, token buckets).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "server/crypto.h"
#include "server/tests/pg_cluster.h"
#include "server/tests/server_support.h"

namespace srvtest {
namespace {

// The stream is a temporary, closed at the end of its statement, so the file is complete when this
// returns.
void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The status starts at offset 9, after "HTTP/1.1 ", and more than 12 characters means its three
// digits are there. An empty or shorter answer gives 0, which fails a check for 400 or more.
int statusOf(const std::string& answer) {
  // "HTTP/1.1 404 Not Found"
  return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
}

// The bait is a file beside the page folder, a dot file inside it, and two symlinks leading out of
// it, one to the file and one to its folder. Both bait texts contain SECRET, so one search of an
// answer finds either leak.
TEST(ServerPage, ServesThePageFolderAndNothingOutsideIt) {
  LiveServer s(Backend::Sqlite);
  ASSERT_TRUE(s.up());
  const std::filesystem::path page = s.dir().file("page");
  writeFile(page / "index.html", "<title>Sky Balloon</title>");
  writeFile(page / "sub" / "game.js", "// game");
  writeFile(s.dir().path() / "secret.txt", "SECRET-OUTSIDE");
  writeFile(page / ".hidden", "SECRET-HIDDEN");
  std::filesystem::create_symlink(s.dir().path() / "secret.txt", page / "link-out.txt");
  std::filesystem::create_directory_symlink(s.dir().path(), page / "dir-out");

  const Reply index = s.get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.text, "<title>Sky Balloon</title>");
  EXPECT_EQ(s.get("/sub/game.js").text, "// game");

  // In these paths %2e is a dot, %2F a slash, %5c a backslash and %00 a NUL byte.
  // "/sub/../../secret.txt" climbs once to the page folder and once more out of it.
  // "/sub//game.js" and "/sub" stay inside, yet must be refused too: the first for its doubled
  // slash, the second because it names a folder.
  for (const char* path : {"/../secret.txt", "/sub/../../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
                           "/sub/%2e%2e/%2e%2e/secret.txt", "/link-out.txt", "/dir-out/secret.txt", "/.hidden",
                           "/sub//game.js", "/..%5csecret.txt", "/sub/game.js%00.html", "/sub"}) {
    SCOPED_TRACE(path);
    // "Connection: close" matters: rawRequest reads until the server ends the connection.
    const std::string answer =
        rawRequest(s.port(), std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // Any error status will do, since the test does not fix which one each path gets.
    EXPECT_GE(statusOf(answer), 400) << answer.substr(0, 80);
    EXPECT_EQ(answer.find("SECRET"), std::string::npos);
  }
}

TEST(ServerLimits, ABodyOverOneMebibyteIsRefusedUnread) {
  LiveServer s(Backend::Sqlite);
  ASSERT_TRUE(s.up());
  const std::string token = s.token("Big");
  // One byte past the cap is the smallest body that must be refused. The two statuses tell the
  // cases apart: 413 for size, 400 for a body that was read but is not JSON.
  const std::string filler(srv::kMaxBody + 1, 'x');
  const Reply over = s.post("/api/runs", filler, token);
  EXPECT_EQ(over.status, 413) << over.text.substr(0, 80);
  // At the cap it is read (and found not to be JSON).
  const Reply under = s.post("/api/runs", std::string(srv::kMaxBody, ' '), token);
  EXPECT_EQ(under.status, 400) << under.text.substr(0, 80);
}

TEST(ServerLimits, AGzippedBodyCountsAtItsPackedSizeAndUnpacksNoFurtherThanItsOwnCap) {
  LiveServer s(Backend::Sqlite);
  ASSERT_TRUE(s.up());
  const std::string token = s.token("Zip");
  const Recorded& run = recordedRun("Level6", 6, 3000);
  ASSERT_FALSE(run.text.empty());
  // Spaces after a JSON value are still valid JSON, so the padding added to this text changes its
  // size and not its meaning.
  const std::string post = nlohmann::json{
      {"post", "zip-1"},
      {"leaderboard", run.board},
      {"score", run.score},
      {"recording", run.text}}.dump();
  struct Case {
    const char* what;
    std::string body;
    bool pack;  // gzipped by the client; otherwise sent as it is
    int status;
    const char* says;
  };
  // The spaces pack down to very little, so the first two cases travel well under the body cap.
  // The second is one byte over the unpacked cap and the first stays below it, which is why only
  // the first gets through.
  const Case cases[] = {
      // Three times the travelling cap once unpacked, far under it packed.
      {"a run padded past 1 MiB", post + std::string(3 * srv::kMaxBody, ' '), true, 200, "verified"},
      {"a bomb", std::string(srv::kMaxUnpackedBody + 1, ' '), true, 413, "unpacks to more than"},
      {"not gzip at all", post, false, 400, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Client client("127.0.0.1", s.port());
    client.set_read_timeout(std::chrono::seconds(60));
    client.set_compress(c.pack);
    httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    // The plain body is labelled gzip by hand, so the server tries to unpack something that is not
    // packed. In the other cases the client adds this header itself when it compresses.
    if (!c.pack) headers.emplace("Content-Encoding", "gzip");
    const httplib::Result r = client.Post("/api/runs", headers, c.body, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body.substr(0, 200);
    EXPECT_NE(r->body.find(c.says), std::string::npos) << r->body.substr(0, 200);
  }
  const Reply board = s.board(run.board);
  // Of the three posts only the padded run may leave an entry.
  ASSERT_EQ(board.body["entries"].size(), 1u) << board.text;
  EXPECT_EQ(board.body["entries"][0]["score"], run.score);
}

TEST(ServerVerify, RecordingsItWillNotPlayAreRefusedUnplayed) {
  sbtest::ensureGame();
  const srv::Boards boards = srv::loadBoards();
  ASSERT_EQ(boards.roomOf.size(), 7u);
  const std::string board = boards.roomOf.begin()->first;
  sbtest::TempDir scratch;
  struct Case {
    std::string recording;
    const char* reason;
  };
  // Except for the one cut short, these are closed by sealed() with a matching checksum, so the
  // checksum cannot be what refuses them. In the third, the tap at frame 900 lies past the closing
  // frame 800. The fourth has a word where the seed's number belongs, the fifth a room that does
  // not exist, and the last is 60 frames with no input at all.
  const Case cases[] = {
      {sealed("seed 1\nroom Level1\n", srv::kMaxRecordingFrames + 1), "too long"},
      {"seed 1\nroom Level1\n31 tap 284 160\n", "cut short"},
      {sealed("seed 1\nroom Level1\n900 tap 284 160\n", 800), "input after its closing frame"},
      {sealed("seed one\n", 10), "does not parse"},
      {sealed("seed 1\nroom NoSuchRoom\n", 10), "cannot be replayed"},
      {sealed("seed 1\nroom Level1\n", 60), "ends before a score is posted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recording.substr(0, 40));
    const srv::Verdict v = srv::verifyRun(c.recording, board, 0, boards, scratch.str());
    EXPECT_FALSE(v.verified);
    EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
  }
  // Each replay's folder is gone afterwards.
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

// Two different recordings take turns over six threads, so a replay that leaked state into another
// would show up as a wrong score.
TEST(ServerVerify, ReplaysOnSeveralThreadsAtOnceGetWhatOneGetsAlone) {
  const Recorded* runs[] = {&recordedRun("Level6", 6, 3000), &recordedRun("Level6", 8, 3000)};
  // A run that could not be recorded keeps the score -1 and stops the test here, before any thread
  // starts.
  for (const Recorded* r : runs) ASSERT_GT(r->score, 0) << "the game did not record the run";
  const srv::Boards boards = srv::loadBoards();
  sbtest::TempDir scratch;
  // Declared after boards and scratch, which the threads use by reference. Futures from std::async
  // wait for their thread when destroyed, so no thread can outlive either of them.
  std::vector<std::future<srv::Verdict>> verdicts;
  for (int i = 0; i < 6; ++i) {
    const Recorded* r = runs[i % 2];
    // Without launch::async the library may put a call off until get(), and the replays would run
    // one after another. The pointer r is copied because it ends with each loop pass.
    verdicts.push_back(std::async(std::launch::async, [r, &boards, &scratch] {
      return srv::verifyRun(r->text, r->board, r->score, boards, scratch.str());
    }));
  }
  for (int i = 0; i < 6; ++i) {
    const srv::Verdict v = verdicts[i].get();
    EXPECT_TRUE(v.verified) << i << ": " << v.reason;
    EXPECT_EQ(v.score, runs[i % 2]->score) << i;
  }
}

class BoardRanks : public ::testing::TestWithParam<Backend> {};

TEST_P(BoardRanks, EachPlayerCountsOnceWithTheirBestAndTiesGoToTheEarlierRun) {
  std::unique_ptr<srv::Store> store;
  sbtest::TempDir dir;
  if (GetParam() == Backend::Postgres) {
    PgCluster* cluster = PgCluster::shared();
    ASSERT_NE(cluster, nullptr) << PgCluster::why();
    store = srv::openStore(cluster->freshDatabase(), "");
  } else {
    store = srv::openStore("", dir.file("boards.db"));
  }
  const std::string board = "B";
  std::map<std::string, std::string> id;
  // The hash of the player's own name stands in the place of a token hash, so the last check can
  // work out what must be stored.
  for (const char* name : {"Ann", "Ben", "Cat", "Dan"}) id[name] = store->createPlayer(name, srv::sha256Hex(name)).id;
  struct Post {
    const char* who;
    long long score;
    long long rank;  // the rank the post answers with (the player's best's)
  };
  // After the third post the order is Cat 12, Ann 10, Ben 10. Ann's 8 changes nothing and answers
  // 2. Ben's 11 lifts him past Ann, so Dan's 10 comes fourth, behind hers. Had Ann's second 10
  // replaced her first, she would drop behind Dan and answer 4 instead of 3.
  const Post posts[] = {
      {"Ann", 10, 1},                  // alone
      {"Ben", 10, 2},                  // ties Ann, later: below her
      {"Cat", 12, 1}, {"Ann", 8, 2},   // worse than her best: her 10 stands
      {"Ben", 11, 2}, {"Dan", 10, 4},  // ties Ann's 10, later
      {"Ann", 10, 3},                  // the same best again: her earlier run keeps its place
  };
  int n = 0;
  for (const Post& p : posts) {
    SCOPED_TRACE(std::string(p.who) + " " + std::to_string(p.score));
    // Each post has its own id, p1 to p7, so equal scores by one player still arrive as separate
    // runs.
    const srv::Answer a = store->addRun(id[p.who], "p" + std::to_string(++n), board, p.score, "rec");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(nlohmann::json::parse(a.body)["rank"], p.rank) << a.body;
  }
  const std::vector<srv::BoardEntry> top = store->top(board, 10);
  ASSERT_EQ(top.size(), 4u);
  const std::vector<std::pair<std::string, long long>> expected = {{"Cat", 12}, {"Ben", 11}, {"Ann", 10}, {"Dan", 10}};
  for (std::size_t i = 0; i < top.size(); ++i) {
    // Ranks run on without sharing: Ann and Dan both have 10, yet are third and fourth.
    EXPECT_EQ(top[i].rank, static_cast<long long>(i + 1));
    EXPECT_EQ(top[i].name, expected[i].first);
    EXPECT_EQ(top[i].score, expected[i].second);
    // A player's standing is asked for separately and must agree with their row on the board.
    const std::optional<srv::Standing> st = store->standing(board, id[top[i].name]);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->rank, top[i].rank);
    EXPECT_EQ(st->score, top[i].score);
  }
  EXPECT_EQ(store->top(board, 2).size(), 2u);
  EXPECT_TRUE(store->top("other", 10).empty());
  EXPECT_FALSE(store->standing("other", id["Ann"]));
  // Scores counted per value match the board: one player at each but 10.
  const srv::Rows counts =
      store->db().query("SELECT score, players FROM score_counts WHERE board = ? ORDER BY score", {board});
  // The rows are 10 (Ann and Dan), 11 (Ben) and 12 (Cat). Ann's 8 must have no row, and Ben's old
  // 10 must no longer be counted.
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(srv::asWhole(counts[0][0]), 10);
  EXPECT_EQ(srv::asWhole(counts[0][1]), 2);
  EXPECT_EQ(srv::asWhole(counts[1][1]), 1);
  EXPECT_EQ(srv::asWhole(counts[2][1]), 1);
  // The tokens themselves are nowhere in the database, only their hashes.
  const srv::Rows players = store->db().query("SELECT token_hash FROM players WHERE name = ?", {"Ann"});
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0][0], srv::sha256Hex("Ann"));
}

// The backend's name becomes the test's suffix; GoogleTest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Backends, BoardRanks, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

TEST(ServerLimits, ARateLimiterSpendsItsBurstThenEarnsRequestsBack) {
  srv::RateLimiter limiter(60, 3);  // one a second, three at once
  // Times are passed in, so the test moves the clock by hand and never sleeps. A result of 0 lets
  // the request through.
  const auto t0 = srv::RateLimiter::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.take("a", t0), 0) << i;
  EXPECT_EQ(limiter.take("a", t0), 1);
  EXPECT_EQ(limiter.take("b", t0), 0) << "each key has its own bucket";
  // The bucket was empty at t0. After 1.1 seconds it holds 1.1 requests and this one leaves 0.1;
  // at 1.2 seconds it holds 0.2, too little for another.
  EXPECT_EQ(limiter.take("a", t0 + std::chrono::milliseconds(1100)), 0);
  EXPECT_EQ(limiter.take("a", t0 + std::chrono::milliseconds(1200)), 1);
  // A long pause refills no more than the burst.
  const auto later = t0 + std::chrono::hours(1);
  // An hour at one a second would earn 3600, but only three may pass.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.take("a", later), 0) << i;
  EXPECT_GE(limiter.take("a", later), 1);
}

TEST(ServerCrypto, HashesAndTokensHaveTheirKnownForms) {
  EXPECT_EQ(srv::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(srv::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 32 random bytes print as 64 hex digits. Two equal draws are too unlikely to fail the last
  // check by chance.
  const std::string a = srv::randomHex(32), b = srv::randomHex(32);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace srvtest
