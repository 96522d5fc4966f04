/*
 * Gives the tests real recordings and a live server to send them to. Recordings come from running
 * the game binary headless, with board and score read back from the SQLite file it leaves in its
 * data folder. LiveServer runs the server inside the test process, and its API calls go through
 * get or post, each with a new client, and come back as a Reply. Recordings can also be closed by
 * hand with a fresh checksum, and raw bytes sent without an HTTP client.
 */
#include "server/tests/server_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "app/input_script.h"
#include "server/tests/pg_cluster.h"

namespace srvtest {

std::string backendName(Backend b) { return b == Backend::Sqlite ? "Sqlite" : "Postgres"; }

namespace {

// The one score the game's embedded services were sent in that data folder.
void readPosted(const std::string& dbPath, Recorded& out) {
  // If the file cannot be opened or has no score, out keeps its empty board and score of -1.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT leaderboard, score FROM scores ORDER BY id DESC LIMIT 1", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      out.board = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      out.score = sqlite3_column_int64(stmt, 1);
    }
    // Finalizing a null statement does nothing, so a failed prepare may come through here. SQLite
    // also wants the handle closed after a failed open.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
}

}  // namespace

const Recorded& recordedRun(const std::string& room, int seed, int frames) {
  static std::mutex mutex;
  static std::map<std::string, Recorded> runs;
  static sbtest::TempDir dir;
  // Held while the game plays, so a second thread asking for the same run waits for it instead of
  // playing it again.
  std::lock_guard lock(mutex);
  // The key also names the data folder and the recording, for example Level6-6-3000 and
  // Level6-6-3000.rec.
  const std::string key = room + "-" + std::to_string(seed) + "-" + std::to_string(frames);
  if (auto it = runs.find(key); it != runs.end()) return it->second;
  const std::string data = dir.file(key), file = dir.file(key + ".rec");
  const std::string command = std::string("'") + SKYBALLOON_BINARY + "' --headless --room " + room +
                              " --autopilot --signed-in Player --seed " + std::to_string(seed) + " --frames " +
                              std::to_string(frames) + " --data-dir '" + data + "' --record '" + file + "'";
  Recorded r;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    r.text = text.str();
    readPosted(data + "/leaderboards.db", r);
  }
  // A failed run is kept too, with empty text, and is not tried again. References stay valid
  // because a std::map does not move its elements.
  return runs.emplace(key, std::move(r)).first->second;
}

LiveServer::LiveServer(Backend backend, const std::function<void(srv::ServerConfig&)>& tune) {
  srv::ServerConfig config;
  config.dataDir = dir_.file("data");
  config.pageDir = dir_.file("page");
  config.log = false;
  if (backend == Backend::Postgres) {
    PgCluster* cluster = PgCluster::shared();
    if (!cluster) {
      // ASSERT macros cannot be used in a constructor, so the failure is recorded and server_
      // stays null. Tests must check up() before going on.
      ADD_FAILURE() << PgCluster::why();
      return;
    }
    config.dbUrl = cluster->freshDatabase();
  }
  // Runs after the defaults and the database URL are set, so it can override any of them.
  if (tune) tune(config);
  server_ = std::make_unique<srv::GameServer>(config);
  // Port 0 asks the system for a free one. Binding comes before serving, so the port is known when
  // the constructor returns.
  port_ = server_->bind("127.0.0.1", 0);
  if (port_ <= 0) {
    ADD_FAILURE() << "the server could not bind to 127.0.0.1";
    server_.reset();
    return;
  }
  server_->serveInBackground();
}

LiveServer::~LiveServer() {
  // The server is stopped first; dir_ is declared before server_ and so is removed after it.
  if (server_) server_->stop();
}

namespace {

Reply replyOf(const httplib::Result& result) {
  Reply r;
  if (!result) return r;
  r.status = result->status;
  r.text = result->body;
  r.retryAfter = result->get_header_value("Retry-After");
  // Parsing without exceptions: a page that is not JSON gives a discarded body, and its text is
  // still there to check.
  r.body = nlohmann::json::parse(r.text, nullptr, false);
  return r;
}

httplib::Headers authorization(const std::string& token) {
  // No token means no header at all, not an empty Bearer.
  if (token.empty()) return {};
  return {{"Authorization", "Bearer " + token}};
}

}  // namespace

Reply LiveServer::get(const std::string& path, const std::string& token) {
  httplib::Client client("127.0.0.1", port_);
  return replyOf(client.Get(path.c_str(), authorization(token)));
}

Reply LiveServer::post(const std::string& path, const std::string& body, const std::string& token) {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(std::chrono::seconds(60));
  return replyOf(client.Post(path.c_str(), authorization(token), body, "application/json"));
}

Reply LiveServer::createPlayer(const std::string& name) {
  return post("/api/players", nlohmann::json{{"name", name}}.dump());
}

std::string LiveServer::token(const std::string& name) {
  const Reply r = createPlayer(name);
  EXPECT_EQ(r.status, 201) << r.text;
  // value() throws on anything but an object, so other answers give an empty token.
  return r.body.is_object() ? r.body.value("token", "") : "";
}

Reply LiveServer::postRun(const std::string& token, const std::string& post, const std::string& board, long long score,
                          const std::string& recording) {
  // The parameter post hides the method of that name, hence this->.
  return this->post(
      "/api/runs",
      nlohmann::json{{"post", post}, {"leaderboard", board}, {"score", score}, {"recording", recording}}.dump(), token);
}

Reply LiveServer::board(const std::string& board, const std::string& token, const std::string& query) {
  return get("/api/leaderboards/" + board + query, token);
}

std::string reseal(const std::string& recording) {
  std::string body = recording;
  const std::size_t closing = body.rfind("\nend ");
  // Keeps the newline before "end", as the checksum covers it.
  if (closing != std::string::npos) body.resize(closing + 1);
  // "\nframes " is 8 characters long. In "\nframes 800\n" the number starts at 8 and the next
  // newline is at 11, so 11 - 0 - 8 gives the three digits.
  const std::size_t frames = body.rfind("\nframes ");
  const std::string count =
      frames == std::string::npos ? "0" : body.substr(frames + 8, body.find('\n', frames + 1) - frames - 8);
  return body + "end " + count + " " + app::recordingChecksum(body) + "\n";
}

// The lines must end in a newline, or the frames line would run on from the last of them.
std::string sealed(const std::string& lines, long long frames) {
  const std::string body = lines + "frames " + std::to_string(frames) + "\n";
  return body + "end " + std::to_string(frames) + " " + app::recordingChecksum(body) + "\n";
}

std::string rawRequest(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // A failed connection or a partly sent request gives an empty answer.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    char buf[4096];
    // Reads until the server closes or an error occurs, so the request should ask for the
    // connection to be closed.
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return answer;
}

}  // namespace srvtest
