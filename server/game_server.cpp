#include "server/game_server.h"

#include <httplib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/game_setup.h"
#include "server/crypto.h"
#include "server/names.h"
#include "server/page_files.h"

namespace srv {

namespace {

using nlohmann::json;

void answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void error(httplib::Response& res, int status, const std::string& why) { answer(res, status, json{{"error", why}}); }

// A claim is held this long unless its server renews it (every second); a
// server not seen for as long no longer counts its room.
constexpr long long kLeaseMs = 5000;
constexpr long long kLiveMs = 5000;
// A run whose replay threw this many times leaves the queue unanswered.
constexpr int kMostReplayFailures = 3;

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void tooMany(httplib::Response& res, int status, const std::string& why, int retryAfter) {
  res.set_header("Retry-After", std::to_string(retryAfter));
  error(res, status, why);
}

// The bearer token of the request, or "" when there is none.
std::string bearer(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return "";
  return header.substr(prefix.size());
}

// Where the request comes from. Behind a reverse proxy on this machine every
// request comes from the loopback address, so there the proxy's
// X-Forwarded-For (its last hop, the one the proxy itself saw) names the client.
std::string clientAddress(const httplib::Request& req) {
  const bool local = req.remote_addr == "127.0.0.1" || req.remote_addr == "::1";
  if (local && req.has_header("X-Forwarded-For")) {
    std::string hops = req.get_header_value("X-Forwarded-For");
    const std::size_t comma = hops.rfind(',');
    std::string last = comma == std::string::npos ? hops : hops.substr(comma + 1);
    while (!last.empty() && last.front() == ' ') last.erase(0, 1);
    if (!last.empty() && last.size() <= 64) return last;
  }
  return req.remote_addr;
}

// A request path for the log: control characters as '?', cut short.
std::string loggable(const std::string& text) {
  std::string out = text.substr(0, 120);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

// The whole body, read through `reader`. httplib unpacks a gzipped (or
// brotli) body as it reads, and the reading stops as soon as the unpacked text
// passes kMaxUnpackedBody, so a zip bomb never grows past the cap. False,
// with the answer given, when there is no body to take.
bool readBody(const httplib::ContentReader& reader, httplib::Response& res, std::string& text) {
  bool over = false;
  const bool read = reader([&](const char* data, std::size_t size) {
    if (size > kMaxUnpackedBody - text.size()) {
      over = true;
      return false;
    }
    text.append(data, size);
    return true;
  });
  if (read) return true;
  res.set_header("Connection", "close");  // the rest of the body is never read
  if (over) {
    error(res, 413, "the body unpacks to more than " + std::to_string(kMaxUnpackedBody >> 20) + " MiB");
  } else if (res.status == 413) {
    error(res, 413, "the body is larger than 1 MiB");
  } else {
    error(res, 400, "the body cannot be read (cut short, or packed in a way that does not unpack)");
  }
  return false;
}

// A POST handler, which finds the body in req.body as always: read whole
// (and unpacked) by readBody first.
template <typename Handler>
void postWithBody(httplib::Server& http, const char* path, Handler handler) {
  http.Post(path, [handler](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    httplib::Request whole = req;
    if (readBody(reader, res, whole.body)) handler(whole, res);
  });
}

std::optional<json> parseBody(const httplib::Request& req, httplib::Response& res) {
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    error(res, 400, "the body is not a JSON object");
    return std::nullopt;
  }
  return body;
}

}  // namespace

GameServer::GameServer(ServerConfig config)
    : config_(std::move(config)), perAddress_(config_.addressPerMinute, config_.addressBurst) {
  std::string error;
  if (!app::setupGame(app::assetDir(), &error)) throw DbError("the game's assets: " + error);
  boards_ = loadBoards();
  std::filesystem::create_directories(config_.dataDir);
  store_ = openStore(config_.dbUrl, (std::filesystem::path(config_.dataDir) / "skyballoon-server.db").string(),
                     config_.dbConnections);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int threads = config_.verifyThreads > 0 ? config_.verifyThreads : cores;
  room_ = threads + (config_.verifyQueue >= 0 ? config_.verifyQueue : threads);
  instance_ = randomId("S");
  // Known to the others before the first post arrives, so its room counts.
  store_->heartbeat(instance_, room_, nowMs());
  for (int i = 0; i < threads; ++i) verifiers_.emplace_back([this] { verifyLoop(); });
  heartbeat_ = std::thread([this] { heartbeatLoop(); });
  http_ = std::make_unique<httplib::Server>();
  const auto httpThreads = static_cast<std::size_t>(std::max(1, config_.httpThreads));
  http_->new_task_queue = [httpThreads] { return new httplib::ThreadPool(httpThreads); };
  routes();
}

GameServer::~GameServer() { stop(); }

int GameServer::bind(const std::string& host, int port) {
  if (port == 0) return http_->bind_to_any_port(host);
  return http_->bind_to_port(host, port) ? port : -1;
}

bool GameServer::serve() { return http_->listen_after_bind(); }

void GameServer::serveInBackground() {
  background_ = std::thread([this] { serve(); });
  while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void GameServer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  answered_.notify_all();
  beat_.notify_all();
  if (http_) http_->stop();
  if (background_.joinable()) background_.join();
  for (std::thread& t : verifiers_) {
    if (t.joinable()) t.join();
  }
  if (heartbeat_.joinable()) heartbeat_.join();
  if (left_) return;
  left_ = true;
  // What this server held goes back to the queue for the others at once.
  try {
    store_->leave(instance_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skyballoon-server: stopping: %s\n", loggable(e.what()).c_str());
  }
}

void GameServer::verifyLoop() {
  const std::string scratch = defaultScratchRoot((std::filesystem::path(config_.dataDir) / "scratch").string());
  bool said = false;  // a failing database is said once until it answers again
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    std::optional<PendingRun> run;
    try {
      run = store_->claim(instance_, nowMs(), kLeaseMs);
      said = false;
    } catch (const std::exception& e) {
      if (!said) std::fprintf(stderr, "skyballoon-server: taking a run to verify: %s\n", loggable(e.what()).c_str());
      said = true;
    }
    if (run) {
      {
        std::lock_guard held(mutex_);
        held_.emplace(run->player, run->post);
      }
      try {
        const Verdict v = verifyRun(run->recording, run->board, run->score, boards_, scratch);
        if (v.verified) {
          store_->addRun(run->player, run->post, run->board, v.score, run->recording);
        } else {
          store_->refuse(run->player, run->post, v.reason);
        }
      } catch (const DbError& e) {
        // The answer was not stored: the claim runs out and the run is
        // verified again, here or elsewhere.
        std::fprintf(stderr, "skyballoon-server: storing a verdict: %s\n", loggable(e.what()).c_str());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "skyballoon-server: a replay failed: %s\n", loggable(e.what()).c_str());
        try {
          store_->giveBack(*run, nowMs(), 1000, kMostReplayFailures);
        } catch (const std::exception&) {
        }
      }
      lock.lock();
      held_.erase({run->player, run->post});
      answered_.notify_all();
      continue;
    }
    lock.lock();
    // Nothing to take: wait for a post here, or look again soon for the
    // posts of other servers.
    work_.wait_for(lock, std::chrono::milliseconds(said ? 500 : 50));
  }
}

void GameServer::heartbeatLoop() {
  bool said = false;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    beat_.wait_for(lock, std::chrono::seconds(1));
    if (stopping_) break;
    const std::vector<std::pair<std::string, std::string>> held(held_.begin(), held_.end());
    lock.unlock();
    try {
      store_->heartbeat(instance_, room_, nowMs());
      store_->renew(instance_, held, nowMs(), kLeaseMs);
      if (said) std::fprintf(stderr, "skyballoon-server: the database answers again\n");
      said = false;
    } catch (const std::exception& e) {
      if (!said) std::fprintf(stderr, "skyballoon-server: heartbeat: %s\n", loggable(e.what()).c_str());
      said = true;
    }
    lock.lock();
  }
}

void GameServer::routes() {
  httplib::Server& http = *http_;
  http.set_payload_max_length(kMaxBody);
  // A client that sends nothing lets its thread go after 5 seconds, and a
  // kept-alive connection after 2 seconds idle, so slow clients cannot hold
  // every thread.
  http.set_read_timeout(std::chrono::seconds(5));
  http.set_keep_alive_timeout(2);
  // Never the headers (the bearer token) or the body: what was asked and how
  // it went.
  if (config_.log) {
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "skyballoon-server: %s %s %s %d\n", loggable(req.remote_addr).c_str(),
                   loggable(req.method).c_str(), loggable(req.path).c_str(), res.status);
    });
  }
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* why = res.status == 413   ? "the body is larger than 1 MiB"
                      : res.status == 404 ? "not found"
                                          : "the request cannot be served";
    res.set_content(json{{"error", why}}.dump(), "application/json");
  });
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/api/", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
    if (const int wait = perAddress_.take(clientAddress(req))) {
      tooMany(res, 429, "too many requests from this address", wait);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http.Get("/api/health", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, json{{"ok", true}});
  });

  postWithBody(http, "/api/players", [this](const httplib::Request& req, httplib::Response& res) {
    if (const int wait =
            store_->take("players " + clientAddress(req), config_.playersPerMinute, config_.playersBurst, nowMs())) {
      return tooMany(res, 429, "too many new players from this address", wait);
    }
    const std::optional<json> body = parseBody(req, res);
    if (!body) return;
    const auto name = body->find("name");
    if (name == body->end() || !name->is_string() || !validName(name->get_ref<const std::string&>())) {
      return error(res, 400, "a name is 1 to 24 printable characters");
    }
    const std::string token = randomHex(32);
    const Player p = store_->createPlayer(name->get<std::string>(), sha256Hex(token));
    answer(res, 201, json{{"player", p.id}, {"name", p.name}, {"token", token}});
  });

  postWithBody(http, "/api/runs", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string token = bearer(req);
    if (token.empty()) return error(res, 401, "no bearer token");
    const std::string tokenHash = sha256Hex(token);
    const std::optional<Player> player = store_->playerByTokenHash(tokenHash);
    if (!player) return error(res, 401, "unknown token");
    const std::optional<json> body = parseBody(req, res);
    if (!body) return;
    const json& b = *body;
    if (!b.contains("post") || !b["post"].is_string() || !validPostId(b["post"].get_ref<const std::string&>())) {
      return error(res, 400, "post needs an id of 1 to 64 letters, digits and '-'");
    }
    if (!b.contains("leaderboard") || !b["leaderboard"].is_string()) return error(res, 400, "leaderboard needs an id");
    if (!b.contains("score") || !b["score"].is_number() || b["score"].get<double>() < 0 ||
        b["score"].get<double>() > 1e12 || std::floor(b["score"].get<double>()) != b["score"].get<double>()) {
      return error(res, 400, "score needs a whole number");
    }
    if (!b.contains("recording") || !b["recording"].is_string()) return error(res, 400, "recording needs its text");
    const std::string post = b["post"];
    const std::string board = b["leaderboard"];
    const auto claimed = static_cast<long long>(b["score"].get<double>());
    if (!boards_.has(board)) return error(res, 404, "there is no leaderboard " + loggable(board));

    // A post answered before is answered again the same way, unplayed.
    if (const std::optional<Answer> first = store_->findPost(player->id, post)) {
      res.status = first->status;
      return res.set_content(first->body, "application/json");
    }

    // Only new runs spend from the player's budget: the retry of a post
    // answered or still waiting costs no replay.
    if (!store_->isPending(player->id, post)) {
      if (const int wait = store_->take("posts " + tokenHash, config_.postsPerMinute, config_.postsBurst, nowMs())) {
        // Answered since it was looked for: then it is not a new post.
        if (const std::optional<Answer> first = store_->findPost(player->id, post)) {
          res.status = first->status;
          return res.set_content(first->body, "application/json");
        }
        return tooMany(res, 429, "too many posts from this player", wait);
      }
    }

    // Queued for whichever server's verification thread is free first; a
    // retry of a post still waiting waits for the same row.
    const PendingRun run{player->id, post, board, claimed, b["recording"].get<std::string>(), 0};
    if (store_->queue(run, nowMs(), kLiveMs) == Queued::Full) return tooMany(res, 503, "busy", 5);
    work_.notify_one();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.verdictWaitMs);
    for (int look = 1;; ++look) {
      {
        std::unique_lock lock(mutex_);
        if (stopping_) break;
        answered_.wait_for(lock, std::chrono::milliseconds(20));
      }
      if (const std::optional<Answer> a = store_->findPost(player->id, post)) {
        res.status = a->status;
        return res.set_content(a->body, "application/json");
      }
      // Left the queue unanswered: every replay of it failed.
      if (look % 10 == 0 && !store_->isPending(player->id, post) && !store_->findPost(player->id, post)) {
        return error(res, 500, "the replay failed on the server");
      }
      if (std::chrono::steady_clock::now() > deadline) break;
    }
    // Still queued: the retry finds the verdict.
    tooMany(res, 503, "busy", 1);
  });

  http.Get(R"(/api/leaderboards/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string board = req.matches[1];
    if (!boards_.has(board)) return error(res, 404, "there is no leaderboard " + loggable(board));
    int limit = 10;
    if (req.has_param("limit")) {
      const std::string text = req.get_param_value("limit");
      if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(text) < 1 || std::stoi(text) > 100) {
        return error(res, 400, "limit needs a whole number from 1 to 100");
      }
      limit = std::stoi(text);
    }
    json entries = json::array();
    for (const BoardEntry& e : store_->top(board, limit)) {
      entries.push_back(json{{"rank", e.rank}, {"name", e.name}, {"score", e.score}, {"run", e.run}});
    }
    json out{{"entries", entries}};
    if (const std::string token = bearer(req); !token.empty()) {
      if (const std::optional<Player> p = store_->playerByTokenHash(sha256Hex(token))) {
        if (const std::optional<Standing> s = store_->standing(board, p->id)) {
          out["me"] = json{{"rank", s->rank}, {"score", s->score}};
        }
      }
    }
    answer(res, 200, out);
  });

  http.Get(R"(/api/runs/([A-Za-z0-9-]{1,64}))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> text = store_->recording(req.matches[1]);
    if (!text) return error(res, 404, "there is no such run");
    res.set_content(*text, "text/plain; charset=utf-8");
  });

  http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/api/", 0) == 0) return error(res, 404, "there is no such call");
    std::optional<PageFile> file = readPageFile(config_.pageDir, req.path);
    if (!file) return error(res, 404, "not found");
    res.set_content(std::move(file->body), file->contentType.c_str());
  });

  // A database that fails answers 500 with its reason kept to the log.
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "skyballoon-server: %s\n", loggable(e.what()).c_str());
    } catch (...) {
    }
    error(res, 500, "the server failed to answer");
  });
}

}  // namespace srv
