// The online game end to end: the desktop game itself, signed in and flown by
// its autopilot, against a live server on 127.0.0.1 over either database;
// the boards read back hold each run's verified score, which is the shard
// count the game posted at its pop; a verified run fetched from the server
// replays to the frames the session played; and a server killed while the
// game posts loses nothing: the outbox delivers once it is back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "server/db.h"
#include "server/tests/pg_cluster.h"
#include "server/tests/server_support.h"

namespace srvtest {
namespace {

using Json = nlohmann::json;

using sbtest::linesOf;
using sbtest::readFile;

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
  p.err = readFile(err);
  p.dump = readFile(dump);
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
  ASSERT_EQ(std::system(cmd.c_str()), 0) << readFile(dir.file("err"));
  const std::vector<std::string> played = linesOf(p.dump), replayed = linesOf(readFile(dump));
  ASSERT_EQ(replayed.size(), static_cast<std::size_t>(p.posts[0].first)) << "the run ends at its post";
  for (std::size_t i = 0; i < replayed.size(); ++i) ASSERT_EQ(replayed[i], played[i]) << "frame " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Backends, OnlineClient, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

// The real server binary, so that it can be killed.
class ServerProcess {
 public:
  ServerProcess(int port, const std::string& dataDir, const std::string& page, const std::string& db) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string listen = "127.0.0.1:" + std::to_string(port);
      std::vector<const char*> argv = {SKYBALLOON_SERVER_BINARY, "--listen", listen.c_str(), "--data-dir",
                                       dataDir.c_str(),          "--page",   page.c_str()};
      if (!db.empty()) argv.insert(argv.end(), {"--db", db.c_str()});
      argv.push_back(nullptr);
      ::execv(SKYBALLOON_SERVER_BINARY, const_cast<char* const*>(argv.data()));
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
    const pid_t pid = pid_.exchange(-1);
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ~ServerProcess() { kill(); }

 private:
  std::atomic<pid_t> pid_{-1};
};

std::size_t outboxFiles(const std::string& dataDir) {
  const std::filesystem::path folder = std::filesystem::path(dataDir) / "outbox";
  if (!std::filesystem::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// When, in the first run the game posts, the server dies.
enum class KillAt {
  HalfTheBodySent,  // mid-post: the server has read half of the recording
  WholeBodySent,    // mid-replay: the whole post is in, no answer yet
  AnswerWritten,    // the run is kept and answered, but the answer never reaches the game
};

// Sits between the game and the server on a port of its own and passes every
// byte both ways, a whole request at a time; at the chosen moment of the
// first post of a run it kills the server and drops the game's connection, as
// a crash would. After that it passes everything again, to whatever server
// listens on the port by then.
class Interposer {
 public:
  Interposer(int serverPort, KillAt at, std::function<void()> kill)
      : serverPort_(serverPort), at_(at), kill_(std::move(kill)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "the interposer cannot listen on 127.0.0.1";
      return;
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptAll(); });
  }
  ~Interposer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : relays_) t.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  bool fired() const { return fired_; }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
  }
  static bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  // Until `fd` has something to read (or the interposer stops).
  bool readable(int fd) const {
    pollfd p{fd, POLLIN, 0};
    while (!stop_) {
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  void acceptAll() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int game = ::accept(listener_, nullptr, nullptr);
      if (game >= 0) relays_.emplace_back([this, game] { relay(game); });
    }
  }

  void relay(int game) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopback(serverPort_);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) pass(game, server);
    ::close(server);
    ::close(game);
  }

  // Requests from the game, whole, to the server; answers back as they come.
  void pass(int game, int server) {
    std::string in;
    char buf[65536];
    while (!stop_) {
      pollfd p[2] = {{game, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      if (p[1].revents) {
        const ssize_t n = ::recv(server, buf, sizeof buf, 0);
        if (n <= 0 || !sendAll(game, buf, static_cast<std::size_t>(n))) return;
      }
      if (!p[0].revents) continue;
      const ssize_t n = ::recv(game, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, static_cast<std::size_t>(n));
      for (;;) {
        const std::size_t headEnd = in.find("\r\n\r\n");
        if (headEnd == std::string::npos) break;
        const std::size_t bodyAt = headEnd + 4;
        const std::size_t whole = bodyAt + contentLength(in.substr(0, bodyAt));
        if (in.size() < whole) break;
        if (!fired_ && in.rfind("POST /api/runs ", 0) == 0) return crash(server, in, bodyAt, whole);
        if (!sendAll(server, in.data(), whole)) return;
        in.erase(0, whole);
      }
    }
  }

  void crash(int server, const std::string& in, std::size_t bodyAt, std::size_t whole) {
    const std::size_t sent = at_ == KillAt::HalfTheBodySent ? bodyAt + (whole - bodyAt) / 2 : whole;
    sendAll(server, in.data(), sent);
    if (at_ == KillAt::AnswerWritten) readable(server);
    kill_();
    fired_ = true;
  }

  static std::size_t contentLength(const std::string& head) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + 17, nullptr, 10);
  }

  int serverPort_;
  KillAt at_;
  std::function<void()> kill_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> fired_{false};
  std::thread acceptor_;
  std::vector<std::thread> relays_;  // the acceptor's only, joined once it has stopped
};

long long runsKept(const std::string& db) {
  const srv::Rows rows = (db.rfind("postgresql:", 0) == 0 ? srv::openPostgres(db) : srv::openSqlite(db))
                             ->query("SELECT COUNT(*) FROM runs");
  return rows.empty() ? -1 : srv::asWhole(rows[0][0]);
}

class OnlineClientOutbox : public ::testing::TestWithParam<Backend> {};

TEST_P(OnlineClientOutbox, AServerKilledWhileTheGamePostsLosesNothingTheOutboxDeliversTheRunOnce) {
  struct Case {
    KillAt at;
    const char* what;
    int keptAtTheKill;  // runs on the board's database when the server died; -1: either
  };
  const Case cases[] = {
      {KillAt::HalfTheBodySent, "half the post sent", 0},
      {KillAt::WholeBodySent, "the whole post sent, the replay under way", -1},
      {KillAt::AnswerWritten, "the run kept, its answer lost", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sbtest::TempDir dir;
    std::filesystem::create_directories(dir.file("page"));
    std::string db = dir.file("server") + "/skyballoon-server.db";
    if (GetParam() == Backend::Postgres) {
      PgCluster* cluster = PgCluster::shared();
      ASSERT_NE(cluster, nullptr) << PgCluster::why();
      db = cluster->freshDatabase();
    }
    const std::string dbOption = GetParam() == Backend::Postgres ? db : "";
    const int serverPort = sbtest::freePort();
    const std::string game = dir.file("game");
    auto server = std::make_unique<ServerProcess>(serverPort, dir.file("server"), dir.file("page"), dbOption);
    Interposer between(serverPort, c.at, [&] { server->kill(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(between.port());

    Played p = play(url, "Kim", "Level6", 8, 1500, game, dir.str());
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_EQ(p.posts.size(), 1u);
    // (On a slow machine the game may have closed before the server answered
    // the post, or before the post went out at all: then the run waits in the
    // outbox, and a later launch of the game posts it.)
    for (int launch = 0; launch < 5 && !between.fired(); ++launch) {
      for (int i = 0; i < 1000 && !between.fired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (between.fired()) break;
      ASSERT_EQ(outboxFiles(game), 1u) << "the run that has not gone out waits in the outbox: " << p.err;
      p = play(url, "Kim", "TitleScreen", 2, 600, game, dir.str());
      ASSERT_EQ(p.status, 0) << p.err;
    }
    for (int i = 0; i < 1000 && !between.fired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(between.fired()) << "the run was never posted: " << p.err;
    EXPECT_NE(p.err.find("1 run has not reached"), std::string::npos) << p.err;
    EXPECT_EQ(outboxFiles(game), 1u);
    const long long kept = runsKept(db);
    if (c.keptAtTheKill >= 0) {
      EXPECT_EQ(kept, c.keptAtTheKill) << "the kill came at another moment than meant";
    }

    // The server comes back on its own data; the next launch of the game delivers.
    server = std::make_unique<ServerProcess>(serverPort, dir.file("server"), dir.file("page"), dbOption);
    const Played later = play(url, "Kim", "TitleScreen", 2, 30, game, dir.str());
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(outboxFiles(game), 0u) << later.err;
    httplib::Client client("127.0.0.1", serverPort);
    const auto board = client.Get("/api/leaderboards/CgkI00000000EAIQBg");
    ASSERT_TRUE(board);
    const Json j = Json::parse(board->body);
    ASSERT_EQ(j["entries"].size(), 1u) << board->body;
    EXPECT_EQ(j["entries"][0]["name"], "Kim");
    EXPECT_EQ(j["entries"][0]["score"], p.posts[0].second);
    EXPECT_EQ(runsKept(db), 1) << "the run counts exactly once";
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, OnlineClientOutbox, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace srvtest
