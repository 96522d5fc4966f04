// The online game end to end: the desktop game itself, signed in and flown by
// its autopilot, against a live server on 127.0.0.1 over either database;
// the boards read back hold each run's verified score, which is the shard
// count the game posted at its pop; a verified run fetched from the server
// replays to the frames the session played; and a server killed while the
// game posts loses nothing: the outbox delivers once it is back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/tests/server_support.h"

namespace srvtest {
namespace {

using Json = nlohmann::json;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct Played {
  int status = -1;
  std::string err;
  std::vector<std::pair<long long, long long>> posts;  // frame, score of each submitScore
  std::string dump;
};

// The game, headless, against the server at url.
Played play(const std::string& url, const std::string& name, const std::string& room, int seed, int frames,
            const std::string& dataDir, const std::string& scratch) {
  const std::string dump = scratch + "/" + room + "-" + std::to_string(seed) + ".jsonl";
  const std::string err = dump + ".err";
  const std::string cmd = std::string("'") + SKYBALLOON_BINARY + "' --headless --autopilot --services " + url +
                          " --signed-in '" + name + "' --room " + room + " --seed " + std::to_string(seed) +
                          " --frames " + std::to_string(frames) + " --data-dir '" + dataDir + "' --dump '" + dump +
                          "' 2>'" + err + "'";
  Played p;
  const int raw = std::system(cmd.c_str());
  p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  p.err = slurp(err);
  p.dump = slurp(dump);
  for (const std::string& line : linesOf(p.dump)) {
    const Json j = Json::parse(line);
    for (const Json& c : j["services"]) {
      if (c["call"] == "submitScore") p.posts.push_back({j["frame"].get<long long>(), c["args"][1].get<long long>()});
    }
  }
  return p;
}

class OnlineClient : public ::testing::TestWithParam<Backend> {};

TEST_P(OnlineClient, TwoPlayersInTwoLevelsSeeTheirVerifiedScoresOnTheBoards) {
  LiveServer server(GetParam());
  ASSERT_TRUE(server.up());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  sbtest::TempDir dir;
  struct Run {
    std::string name, room;
    int seed, frames;
  };
  // Autopilot runs that pop early: level 6 with seeds 8 and 6, level 5 with seed 2.
  const std::vector<Run> runs = {
      {"Ann", "Level6", 8, 1500}, {"Ben \"B\" #2", "Level6", 6, 1800}, {"Ann", "Level5", 2, 2000}};
  std::map<std::string, std::map<std::string, long long>> expected;  // board, name: best
  for (const Run& r : runs) {
    const Played p = play(url, r.name, r.room, r.seed, r.frames, dir.file(r.name == "Ann" ? "ann" : "ben"), dir.str());
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_FALSE(p.posts.empty()) << r.room << " seed " << r.seed << " posted nothing";
    EXPECT_EQ(p.err.find("not reached"), std::string::npos) << "every post got through: " << p.err;
    const std::string board = r.room == "Level6" ? "CgkI00000000EAIQBg" : "CgkI00000000EAIQBQ";
    for (const auto& [frame, score] : p.posts) expected[board][r.name] = std::max(expected[board][r.name], score);
  }
  const std::string token = server.token("Reader");
  for (const auto& [board, best] : expected) {
    const Reply reply = server.board(board, token);
    ASSERT_EQ(reply.status, 200) << reply.text;
    std::map<std::string, long long> shown;
    for (const Json& e : reply.body["entries"]) shown[e["name"].get<std::string>()] = e["score"].get<long long>();
    EXPECT_EQ(shown, best) << "board " << board << ": " << reply.text;
  }
}

TEST_P(OnlineClient, AVerifiedRunFromTheServerReplaysTheFramesTheSessionPlayed) {
  LiveServer server(GetParam());
  ASSERT_TRUE(server.up());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  sbtest::TempDir dir;
  const Played p = play(url, "Cy", "Level6", 8, 1400, dir.file("cy"), dir.str());
  ASSERT_EQ(p.status, 0) << p.err;
  ASSERT_EQ(p.posts.size(), 1u);
  const Reply board = server.board("CgkI00000000EAIQBg");
  ASSERT_EQ(board.status, 200);
  ASSERT_EQ(board.body["entries"].size(), 1u) << board.text;
  EXPECT_EQ(board.body["entries"][0]["score"], p.posts[0].second) << "the verified score is the one posted at the pop";
  const Reply run = server.get("/api/runs/" + board.body["entries"][0]["run"].get<std::string>());
  ASSERT_EQ(run.status, 200);
  const std::string rec = dir.file("verified.rec"), dump = dir.file("replay.jsonl");
  std::ofstream(rec, std::ios::binary) << run.text;
  const std::string cmd = std::string("'") + SKYBALLOON_BINARY + "' --headless --replay '" + rec + "' --dump '" + dump +
                          "' 2>'" + dir.file("err") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir.file("err"));
  const std::vector<std::string> played = linesOf(p.dump), replayed = linesOf(slurp(dump));
  ASSERT_EQ(replayed.size(), static_cast<std::size_t>(p.posts[0].first)) << "the run ends at its post";
  for (std::size_t i = 0; i < replayed.size(); ++i) ASSERT_EQ(replayed[i], played[i]) << "frame " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Backends, OnlineClient, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

// The real server binary, so that it can be killed.
class ServerProcess {
 public:
  ServerProcess(int port, const std::string& dataDir, const std::string& page) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string listen = "127.0.0.1:" + std::to_string(port);
      ::execl(SKYBALLOON_SERVER_BINARY, SKYBALLOON_SERVER_BINARY, "--listen", listen.c_str(), "--data-dir",
              dataDir.c_str(), "--page", page.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    httplib::Client c("127.0.0.1", port);
    for (int i = 0; i < 500; ++i) {
      if (auto r = c.Get("/api/health"); r && r->status == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the server did not come up on port " << port;
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  ~ServerProcess() { kill(); }

 private:
  pid_t pid_ = -1;
};

std::size_t outboxFiles(const std::string& dataDir) {
  const std::filesystem::path folder = std::filesystem::path(dataDir) / "outbox";
  if (!std::filesystem::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(OnlineClientOutbox, AServerKilledWhileTheGamePostsLosesNothingTheOutboxDeliversLater) {
  sbtest::TempDir dir;
  std::filesystem::create_directories(dir.file("page"));
  const int port = sbtest::freePort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  const std::string game = dir.file("game");
  {
    ServerProcess server(port, dir.file("server"), dir.file("page"));
    // The account is made while the server is up.
    const Played hello = play(url, "Kim", "TitleScreen", 1, 30, game, dir.str());
    ASSERT_EQ(hello.status, 0) << hello.err;
    server.kill();
    const Played p = play(url, "Kim", "Level6", 8, 1500, game, dir.str());
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_EQ(p.posts.size(), 1u);
    EXPECT_NE(p.err.find("1 run has not reached"), std::string::npos) << p.err;
    EXPECT_EQ(outboxFiles(game), 1u);
    // The server comes back on its own data; the next launch of the game delivers.
    ServerProcess again(port, dir.file("server"), dir.file("page"));
    const Played later = play(url, "Kim", "TitleScreen", 2, 30, game, dir.str());
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(outboxFiles(game), 0u) << later.err;
    httplib::Client c("127.0.0.1", port);
    const auto board = c.Get("/api/leaderboards/CgkI00000000EAIQBg");
    ASSERT_TRUE(board);
    const Json j = Json::parse(board->body);
    ASSERT_EQ(j["entries"].size(), 1u) << board->body;
    EXPECT_EQ(j["entries"][0]["name"], "Kim");
    EXPECT_EQ(j["entries"][0]["score"], p.posts[0].second);
  }
}

}  // namespace
}  // namespace srvtest
