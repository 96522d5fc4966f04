// The desktop's online client against a small server of the test's own on
// 127.0.0.1: one account per name, kept for the player alone; posts that
// cannot get through wait in the outbox across launches and count once; a
// whole game plays signed in against it and its recording replays exactly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "engine/storage.h"
#include "platform/net/http_transport.h"
#include "test_support.h"

namespace {

using Json = nlohmann::json;

// What the real server does, as little as the client needs: players, posts
// answered once per post id (the score taken as claimed), boards.
class FakeServer {
 public:
  explicit FakeServer(int port = 0) {
    server_.Post("/api/players", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(m_);
      const Json body = Json::parse(req.body);
      const std::string token = std::string(63, 'a') + std::to_string(players_.size());
      players_[token] = body["name"];
      res.status = 201;
      res.set_content(
          Json{{"player", "P-" + std::to_string(players_.size())}, {"name", body["name"]}, {"token", token}}.dump(),
          "application/json");
    });
    server_.Post("/api/runs", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(m_);
      ++runRequests;
      const std::string auth = req.get_header_value("Authorization");
      if (auth.rfind("Bearer ", 0) != 0 || !players_.count(auth.substr(7))) {
        res.status = 401;
        res.set_content(R"({"error": "unknown token"})", "application/json");
        return;
      }
      const Json body = Json::parse(req.body);
      const std::string id = body["post"];
      if (!answers_.count(id)) {
        posts.push_back({players_[auth.substr(7)], body["leaderboard"], body["score"], body["recording"], id,
                         req.get_header_value("Content-Encoding")});
        answers_[id] = Json{{"status", "verified"}, {"score", body["score"]}, {"rank", 1}, {"run", "R-" + id}};
      }
      if (busyFor > 0) {  // took it, then failed to say so: the retry must count once
        --busyFor;
        res.status = 503;
        res.set_header("Retry-After", "0");
        res.set_content(R"({"error": "busy"})", "application/json");
        return;
      }
      res.set_content(answers_[id].dump(), "application/json");
    });
    server_.Get(R"(/api/leaderboards/([A-Za-z0-9]+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(m_);
      Json entries = Json::array();
      int rank = 0;
      for (const Post& p : posts) {
        if (p.board == req.matches[1]) entries.push_back({{"rank", ++rank}, {"name", p.name}, {"score", p.score}});
      }
      res.set_content(Json{{"entries", entries}}.dump(), "application/json");
    });
    port_ = port ? (server_.bind_to_port("127.0.0.1", port) ? port : -1) : server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (port_ > 0 && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  int playersMade() {
    std::lock_guard<std::mutex> lock(m_);
    return static_cast<int>(players_.size());
  }

  struct Post {
    std::string name, board;
    double score;
    std::string recording, id;
    std::string packing;  // how the body came (httplib has unpacked it)
  };
  std::vector<Post> posts;
  std::atomic<int> busyFor{0};
  std::atomic<int> runRequests{0};

 private:
  httplib::Server server_;
  std::mutex m_;
  std::map<std::string, std::string> players_;
  std::map<std::string, Json> answers_;
  int port_ = -1;
  std::thread thread_;
};

// The transport's answers until one of the type comes, for at most 10 s.
eng::ServiceEvent awaitAnswer(plat::HttpTransport& t, const std::string& type) {
  for (int i = 0; i < 1000; ++i) {
    for (eng::ServiceEvent& e : t.receive()) {
      if (e.text("type") == type) return e;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "no " << type << " answer within 10 s";
  return {};
}

plat::OnlineRequest post(const std::string& board, double score) {
  plat::OnlineRequest r;
  r.kind = plat::OnlineRequest::Kind::Post;
  r.leaderboardId = board;
  r.score = score;
  r.recording = "seed 1\nframes 10\n";
  return r;
}

plat::OnlineRequest signIn(const std::string& name) {
  plat::OnlineRequest r;
  r.kind = plat::OnlineRequest::Kind::SignIn;
  r.name = name;
  return r;
}

plat::HttpTransportOptions options(const std::string& url, const sbtest::TempDir& dir) {
  plat::HttpTransportOptions o;
  o.serverUrl = url;
  o.dataDir = dir.str();
  o.connectTimeoutSeconds = 0.5;
  o.firstRetrySeconds = 0.05;
  o.longestRetrySeconds = 0.2;
  return o;
}

std::size_t outboxFiles(const sbtest::TempDir& dir) {
  const auto folder = dir.path() / plat::HttpTransport::kOutboxFolder;
  if (!std::filesystem::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(HttpClient, MakesAnAccountOnceAndKeepsItsTokenForThePlayerAlone) {
  FakeServer server;
  sbtest::TempDir dir;
  {
    plat::HttpTransport t(options(server.url(), dir));
    t.send(signIn("Bob Smith"));
    const eng::ServiceEvent e = awaitAnswer(t, plat::kSignInType);
    EXPECT_TRUE(std::get<bool>(e.fields.at("success")));
    EXPECT_EQ(e.text("name"), "Bob Smith");
  }
  const std::string accounts = dir.file(plat::HttpTransport::kAccountsFile);
  struct stat st {};
  ASSERT_EQ(::stat(accounts.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the token is the player's alone";
  {
    plat::HttpTransport t(options(server.url(), dir));
    t.send(signIn("Bob Smith"));
    EXPECT_TRUE(std::get<bool>(awaitAnswer(t, plat::kSignInType).fields.at("success")));
    t.send(signIn("Eve"));
    EXPECT_TRUE(std::get<bool>(awaitAnswer(t, plat::kSignInType).fields.at("success")));
  }
  EXPECT_EQ(server.playersMade(), 2) << "a later launch reuses the account of the same name";
  // Another server's accounts stay beside this one's.
  FakeServer other;
  {
    plat::HttpTransport t(options(other.url(), dir));
    t.send(signIn("Bob Smith"));
    awaitAnswer(t, plat::kSignInType);
  }
  std::ifstream in(accounts);
  const Json all = Json::parse(in);
  EXPECT_EQ(all[server.url()].size(), 2u);
  EXPECT_EQ(all[other.url()].size(), 1u);
}

// The game claims its data folder while the client may be writing the token
// file beside the save (the sign-in starts before the game's first load). The
// claim sweeps the temporaries a killed copy left; a write under way is not
// one of them, or the account is never kept and the next launch makes another.
TEST(HttpClient, AnAccountMadeWhileTheGameClaimsItsFolderIsKept) {
  FakeServer server;
  sbtest::TempDir dir;
  constexpr int kPlayers = 40;
  std::atomic<bool> signingIn{true};
  std::thread game([&] {
    while (signingIn) {
      eng::Storage storage(dir.str());
      storage.load("PLX.sav");  // claims the folder, as every launch does
    }
  });
  {
    plat::HttpTransport t(options(server.url(), dir));
    for (int i = 0; i < kPlayers; ++i) {
      t.send(signIn("P" + std::to_string(i)));
      EXPECT_TRUE(std::get<bool>(awaitAnswer(t, plat::kSignInType).fields.at("success")));
    }
  }
  signingIn = false;
  game.join();
  plat::HttpTransport later(options(server.url(), dir));
  for (int i = 0; i < kPlayers; ++i) {
    later.send(signIn("P" + std::to_string(i)));
    awaitAnswer(later, plat::kSignInType);
  }
  EXPECT_EQ(server.playersMade(), kPlayers) << "a later launch signs the same players in, no new accounts";
}

TEST(HttpClient, APostThatCannotGetThroughWaitsInTheOutboxAcrossLaunchesAndCountsOnce) {
  sbtest::TempDir dir;
  const int port = sbtest::freePort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  {
    // The account exists, the server is down when the run is posted.
    FakeServer early(port);
    plat::HttpTransport t(options(url, dir));
    t.send(signIn("Ada"));
    awaitAnswer(t, plat::kSignInType);
  }
  {
    plat::HttpTransport t(options(url, dir));
    t.send(signIn("Ada"));
    awaitAnswer(t, plat::kSignInType);
    t.send(post("CgkI00000000EAIQAw", 30));
    const eng::ServiceEvent queued = awaitAnswer(t, plat::kSubmitScoreType);
    EXPECT_EQ(queued.text("status"), "queued");
    EXPECT_EQ(t.waitingPosts(), 1u);
    EXPECT_EQ(outboxFiles(dir), 1u);
  }  // the game closes with the post still waiting
  ASSERT_EQ(outboxFiles(dir), 1u);
  FakeServer server(port);
  ASSERT_EQ(server.port(), port);
  server.busyFor = 2;  // it takes the post but fails to say so, twice
  {
    plat::HttpTransport t(options(url, dir));
    for (int i = 0; i < 500 && t.waitingPosts() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(t.waitingPosts(), 0u);
  }
  EXPECT_EQ(outboxFiles(dir), 0u) << "a post answered for good leaves the outbox";
  EXPECT_GE(server.runRequests.load(), 3);
  ASSERT_EQ(server.posts.size(), 1u) << "each try carried the same post id";
  EXPECT_EQ(server.posts[0].name, "Ada");
  EXPECT_EQ(server.posts[0].score, 30);
  EXPECT_EQ(server.posts[0].recording, "seed 1\nframes 10\n");
  EXPECT_EQ(server.posts[0].packing, "gzip") << "a long session's recording fits the server's cap only packed";
}

TEST(HttpClient, ABoardReadSaysSoWhenTheServerCannotBeReached) {
  sbtest::TempDir dir;
  plat::HttpTransport t(options("http://127.0.0.1:" + std::to_string(sbtest::freePort()), dir));
  plat::OnlineRequest r;
  r.kind = plat::OnlineRequest::Kind::Read;
  r.leaderboardId = "CgkI00000000EAIQAw";
  t.send(r);
  const eng::ServiceEvent e = awaitAnswer(t, plat::kBoardType);
  EXPECT_FALSE(std::get<bool>(e.fields.at("success")));
  EXPECT_EQ(e.text("leaderboardId"), "CgkI00000000EAIQAw");
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HttpClient, ASignedInAutopilotGamePostsItsRunWithARecordingThatReplaysExactly) {
  FakeServer server;
  sbtest::TempDir dir;
  const std::string rec = dir.file("run.rec"), a = dir.file("a.jsonl"), b = dir.file("b.jsonl");
  const std::string game =
      std::string(SKYBALLOON_BINARY) + " --headless --autopilot --seed 8 --frames 2500 --room Level6";
  ASSERT_EQ(std::system((game + " --services " + server.url() + " --signed-in Zed --data-dir " + dir.file("d") +
                         " --record " + rec + " --dump " + a + " 2>" + dir.file("err.txt"))
                            .c_str()),
            0)
      << slurp(dir.file("err.txt"));
  ASSERT_EQ(server.posts.size(), 1u) << slurp(dir.file("err.txt"));
  const FakeServer::Post& p = server.posts[0];
  EXPECT_EQ(p.name, "Zed");
  EXPECT_EQ(p.board, "CgkI00000000EAIQBg");
  // The post's recording ends at the frame of the post, where the dump saw the call.
  long long postFrame = 0;
  std::ifstream dump(a);
  for (std::string line; std::getline(dump, line) && !postFrame;) {
    const Json j = Json::parse(line);
    for (const Json& c : j["services"]) {
      if (c["call"] == "submitScore") {
        postFrame = j["frame"];
        EXPECT_EQ(c["args"][1], p.score);
      }
    }
  }
  ASSERT_GT(postFrame, 0);
  EXPECT_NE(p.recording.find("services online\n"), std::string::npos);
  EXPECT_NE(p.recording.find("save none\n"), std::string::npos);
  EXPECT_NE(p.recording.find(" service {"), std::string::npos) << "the sign-in answer is in it";
  EXPECT_NE(p.recording.find("frames " + std::to_string(postFrame) + "\n"), std::string::npos);
  // The whole session's recording replays to the same frames with no server at all.
  const std::string replay = std::string(SKYBALLOON_BINARY) + " --headless --replay " + rec + " --dump " + b;
  ASSERT_EQ(std::system((replay + " 2>" + dir.file("err2.txt")).c_str()), 0) << slurp(dir.file("err2.txt"));
  EXPECT_TRUE(slurp(a) == slurp(b)) << "the replay of an online session gives the same frames";
}

}  // namespace
