/*
 * Carries the game's online requests to the server on a worker thread and brings the answers back
 * as events. send() fills requests_, work() takes them from there and does the network calls, and
 * receive() collects what answer() left in answers_. A finished run is written to the outbox
 * folder before its first attempt and removed after a final answer, so it can outlast the session.
 * mutex_ guards the two queues, waiting_ and the closing flags. Accounts and posts need no lock:
 * the constructor loads them before the thread starts, and the destructor looks at posts_ after
 * joining it.
 */
#include "platform/net/http_transport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/file_read.h"
#include "engine/printable.h"
#include "engine/storage.h"

namespace plat {

namespace {

constexpr std::size_t kAccountsLimit = 1 << 20;
// The server takes a post of 1 MiB gzipped, 32 MiB unpacked; a little more is still a post of ours.
constexpr std::size_t kPostLimit = 40 << 20;

// Invalid UTF-8 is replaced, where the default would throw; an exception that escapes the worker
// thread would end the program.
std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// A file of the data folder, read only when it is a regular file and not a link.
eng::FileText readOwnFile(const std::string& path, std::size_t limit) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    eng::FileText refused;
    refused.status = eng::FileText::Status::refused;
    refused.reason = "is a link; it is not followed";
    return refused;
  }
  return eng::readRegularFile(path, limit);
}

// The milliseconds are padded to 13 digits, so sorting the file names sorts the posts by age. The
// 64 random bits keep apart two posts made in the same millisecond. The id stays the same through
// all attempts at a post.
std::string newPostId() {
  std::random_device device;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%013lld-%08x%08x", static_cast<long long>(ms), device(), device());
  return buf;
}

// A word as one segment of a path: what is not a letter, digit, '-' or '_' is %-escaped.
std::string pathWord(const std::string& word) {
  std::string out;
  // The byte has to be unsigned, because isalnum is undefined for negative values. A slash is
  // escaped too, so a word cannot add a segment to the path: "a/b 3" becomes "a%2Fb%203".
  for (unsigned char c : word) {
    if (std::isalnum(c) || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

eng::ServiceEvent event(const char* type) {
  eng::ServiceEvent e;
  e.fields["type"] = std::string(type);
  return e;
}

// The body may be the discarded value of a failed parse. That is not an object, so the fallback is
// used. "reason" is preferred to "error" when both are there.
std::string errorOf(const nlohmann::json& body, const std::string& fallback) {
  if (body.is_object()) {
    for (const char* key : {"reason", "error"}) {
      if (body.contains(key) && body[key].is_string()) return body[key].get<std::string>();
    }
  }
  return fallback;
}

// Sets recording only on success and reason only on failure. The client is the caller's, so
// watch() can use the worker's open connection.
bool fetchRun(httplib::Client& client, const std::string& run, std::string& recording, std::string& reason) {
  const httplib::Result res = client.Get("/api/runs/" + pathWord(run));
  if (!res) {
    reason = "the server cannot be reached (" + httplib::to_string(res.error()) + ")";
    return false;
  }
  if (res->status != 200) {
    reason =
        errorOf(nlohmann::json::parse(res->body, nullptr, false), "the server answered " + std::to_string(res->status));
    return false;
  }
  recording = res->body;
  return true;
}

}  // namespace

// Needs no HttpTransport: it makes a client of its own and blocks the calling thread until the
// answer or a timeout.
bool fetchRun(const std::string& serverUrl, const std::string& run, std::string& recording, std::string& reason) {
  std::string url = serverUrl;
  while (!url.empty() && url.back() == '/') url.pop_back();
  httplib::Client client(url);
  if (!client.is_valid()) {
    reason = "not a server address: " + eng::printable(serverUrl);
    return false;
  }
  client.set_connection_timeout(3, 0);
  client.set_read_timeout(30, 0);
  return fetchRun(client, run, recording, reason);
}

// Holds the one client that the worker uses for its requests. The destructor calls stop() on it
// from another thread to cut a request short.
struct HttpTransport::Http {
  explicit Http(const HttpTransportOptions& o) : client(o.serverUrl) {
    // Splits seconds into whole seconds and microseconds: 2.5 gives 2 and 500000.
    auto split = [](double s, time_t& sec, time_t& usec) {
      sec = static_cast<time_t>(s);
      usec = static_cast<time_t>((s - static_cast<double>(sec)) * 1e6);
    };
    time_t sec = 0, usec = 0;
    split(o.connectTimeoutSeconds, sec, usec);
    client.set_connection_timeout(sec, usec);
    split(o.readTimeoutSeconds, sec, usec);
    client.set_read_timeout(sec, usec);
    // Writing shares the read timeout.
    client.set_write_timeout(sec, usec);
    client.set_keep_alive(true);
    // Bodies go gzipped: a recording of a pointer that moves all the time is
    // 4 MB an hour as text, and about a quarter of that packed.
    client.set_compress(true);
  }
  httplib::Client client;
};

HttpTransport::HttpTransport(HttpTransportOptions options)
    : options_(std::move(options)), http_(std::make_unique<Http>(options_)) {
  while (!options_.serverUrl.empty() && options_.serverUrl.back() == '/') options_.serverUrl.pop_back();
  // Both loads compare the server address as text, so its trailing slashes have to be gone by now.
  loadAccounts();
  loadOutbox();
  // Runs left from earlier launches count as waiting from the start.
  waiting_ = posts_.size();
  // Started last, since work() uses the loaded accounts and posts at once.
  worker_ = std::thread([this] { work(); });
}

// Closes in two stages: the worker first gets up to closingSeconds to finish what it was asked,
// then stop_ and the client's stop() end whatever is still going on. Posts that wait for a retry
// do not hold up the closing.
HttpTransport::~HttpTransport() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    wake_.notify_all();
    const auto grace =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.closingSeconds));
    // Until the worker rests with nothing due: a sign-in or a post under way finishes first.
    rest_.wait_for(lock, grace, [this] { return resting_ && requests_.empty(); });
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep.
    stop_ = true;
  }
  wake_.notify_all();
  http_->client.stop();  // a request in flight ends now; its post stays in the outbox
  worker_.join();
  if (!posts_.empty()) {
    std::fprintf(stderr, "skyballoon: %zu run%s not reached %s yet; the game posts %s on a later launch\n",
                 posts_.size(), posts_.size() == 1 ? " has" : "s have", options_.serverUrl.c_str(),
                 posts_.size() == 1 ? "it" : "them");
  }
}

void HttpTransport::send(OnlineRequest request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted in the same lock that queues the request, so waitingPosts() includes a run before
    // the worker has seen it.
    if (request.kind == OnlineRequest::Kind::Post) ++waiting_;
    requests_.push_back(std::move(request));
  }
  wake_.notify_all();
}

// Returns at once with whatever has arrived, perhaps nothing. The worker does not hold the mutex
// during a network call, so a slow server does not stall the caller.
std::vector<eng::ServiceEvent> HttpTransport::receive() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(answers_, {});
}

std::size_t HttpTransport::waitingPosts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

// Must be called without mutex_ held, as the mutex is not recursive; work() releases it before
// handling requests.
void HttpTransport::answer(eng::ServiceEvent e) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(std::move(e));
}

void HttpTransport::warnOnce(const std::string& key, const std::string& line) {
  // A new key starts as false in the map, so the first call with it prints and later ones return
  // here.
  if (std::exchange(warned_[key], true)) return;
  std::fprintf(stderr, "skyballoon: %s\n", line.c_str());
}

// ---- the data folder ----

void HttpTransport::loadAccounts() {
  const std::string path = eng::Storage(options_.dataDir).pathOf(kAccountsFile);
  const eng::FileText f = readOwnFile(path, kAccountsLimit);
  if (f.missing()) return;
  if (!f.ok()) return warnOnce("accounts", path + ": " + f.reason + "; signing in makes a new account");
  const nlohmann::json all = nlohmann::json::parse(f.text, nullptr, false);
  if (!all.is_object()) return warnOnce("accounts", path + ": is not a JSON object; signing in makes a new account");
  // The file maps server address to player name to account. No entry for this server is normal
  // before the first sign-in.
  if (!all.contains(options_.serverUrl) || !all[options_.serverUrl].is_object()) return;
  for (const auto& [name, a] : all[options_.serverUrl].items()) {
    // An entry without a text token is passed over, and that name is registered again when it is
    // next used.
    if (a.is_object() && a.contains("token") && a["token"].is_string()) {
      accounts_[name] = Account{a.value("player", std::string()), a["token"].get<std::string>()};
    }
  }
}

bool HttpTransport::saveAccounts() {
  const eng::Storage storage(options_.dataDir);  // for its names only: the game's own storage holds the folder
  // Other servers' accounts stay as they were.
  nlohmann::json all = nlohmann::json::object();
  // The file is read again, not remembered, so the entries of other servers come from its present
  // state.
  const eng::FileText f = readOwnFile(storage.pathOf(kAccountsFile), kAccountsLimit);
  if (f.ok()) {
    nlohmann::json old = nlohmann::json::parse(f.text, nullptr, false);
    if (old.is_object()) all = std::move(old);
  }
  nlohmann::json mine = nlohmann::json::object();
  for (const auto& [name, a] : accounts_) mine[name] = {{"player", a.player}, {"token", a.token}};
  // Replaces this server's whole entry, so an account erased from accounts_ leaves the file as
  // well.
  all[options_.serverUrl] = mine;
  std::string error;
  // Mode 0600 lets only the file's owner read the tokens.
  if (eng::writeFileWhole(options_.dataDir, kAccountsFile, dump(all) + "\n", 0600, &error)) return true;
  warnOnce("accounts-write", error + "; the account lasts for this session only");
  return false;
}

void HttpTransport::loadOutbox() {
  const std::string folder = outboxFolder();
  DIR* dir = ::opendir(folder.c_str());
  // No folder means that nothing is waiting.
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".post") == 0) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());  // the ids start with the time they were made
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const eng::FileText f = readOwnFile(path, kPostLimit);
    if (!f.ok()) {
      warnOnce("outbox-" + name, path + ": " + f.reason + "; left as it is");
      continue;
    }
    const nlohmann::json j = nlohmann::json::parse(f.text, nullptr, false);
    // Every field read below is checked here first, because get() throws on a missing or wrong
    // type and the constructor does not catch it.
    const bool whole = j.is_object() && j.contains("post") && j["post"].is_string() && j.contains("server") &&
                       j["server"].is_string() && j.contains("name") && j["name"].is_string() &&
                       j.contains("leaderboard") && j["leaderboard"].is_string() && j.contains("score") &&
                       j["score"].is_number() && j.contains("recording") && j["recording"].is_string();
    if (!whole) {
      warnOnce("outbox-" + name, path + ": is not a post of the game; left as it is");
      continue;
    }
    if (j["server"] != options_.serverUrl) continue;  // another server's: it waits for that one
    // live is not set here; work() sets it for runs made in this session, and attempt() uses it to
    // decide whether the game is told.
    Post p;
    p.id = j["post"].get<std::string>();
    p.name = j["name"].get<std::string>();
    p.leaderboardId = j["leaderboard"].get<std::string>();
    p.score = j["score"].get<double>();
    p.recording = j["recording"].get<std::string>();
    posts_.push_back(std::move(p));
  }
}

bool HttpTransport::storePost(const Post& p) {
  const nlohmann::json j = {{"post", p.id},     {"server", options_.serverUrl},
                            {"name", p.name},   {"leaderboard", p.leaderboardId},
                            {"score", p.score}, {"recording", p.recording}};
  std::string error;
  // The file is named after the id, which is how dropPost() finds it again. If writing fails the
  // post is still in memory and is tried during this session.
  if (eng::writeFileWhole(outboxFolder(), p.id + ".post", dump(j) + "\n", 0600, &error)) return true;
  warnOnce("outbox-write", error + "; a run that cannot be posted now is lost when the game closes");
  return false;
}

void HttpTransport::dropPost(const Post& p) { ::unlink((outboxFolder() + "/" + p.id + ".post").c_str()); }

std::string HttpTransport::outboxFolder() const { return eng::Storage(options_.dataDir).pathOf(kOutboxFolder); }

// ---- the server ----

bool HttpTransport::account(const std::string& name, Account& out, std::string& reason) {
  // A known name costs no request. An unknown one is registered below, so this can run for a
  // sign-in as well as for a post.
  if (auto it = accounts_.find(name); it != accounts_.end()) {
    out = it->second;
    return true;
  }
  const httplib::Result res = http_->client.Post("/api/players", dump({{"name", name}}), "application/json");
  if (!res) {
    reason = "the server cannot be reached (" + httplib::to_string(res.error()) + ")";
    return false;
  }
  const nlohmann::json body = nlohmann::json::parse(res->body, nullptr, false);
  if (res->status != 201 || !body.is_object() || !body.contains("token") || !body["token"].is_string()) {
    reason = errorOf(body, "the server answered " + std::to_string(res->status));
    return false;
  }
  out = Account{body.value("player", std::string()), body["token"].get<std::string>()};
  // Kept in memory before saving, so the account works for this session even if the file cannot be
  // written.
  accounts_[name] = out;
  saveAccounts();
  return true;
}

void HttpTransport::signIn(const std::string& name) {
  Account a;
  std::string reason;
  eng::ServiceEvent e = event(kSignInType);
  if (account(name, a, reason)) {
    // An empty signingIn_ means no retry is pending, so this also ends an earlier series of tries.
    signingIn_.clear();
    e.fields["success"] = true;
    e.fields["name"] = name;
    e.fields["player"] = a.player;
    answer(std::move(e));
    return;
  }
  // Said once; the sign-in is tried again later.
  if (signingIn_ != name) {
    e.fields["success"] = false;
    e.fields["reason"] = reason;
    answer(std::move(e));
    warnOnce("sign-in", options_.serverUrl + ": cannot sign " + eng::printable(name) +
                            " in: " + eng::printable(reason) + "; trying again");
    // The name being retried. A different name that fails takes this branch, is reported afresh
    // and starts again at the first wait.
    signingIn_ = name;
    signInWait_ = options_.firstRetrySeconds;
  } else {
    // The wait doubles up to the limit: with a first wait of 5 seconds and a longest of 60, the
    // waits are 5, 10, 20, 40, 60 and 60 again.
    signInWait_ = std::min(signInWait_ * 2, options_.longestRetrySeconds);
  }
  signInDue_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(signInWait_));
}

void HttpTransport::read(const std::string& leaderboardId) {
  eng::ServiceEvent e = event(kBoardType);
  e.fields["leaderboardId"] = leaderboardId;
  httplib::Headers headers;
  // The player signed in this session: the board says where they stand.
  if (!lastName_.empty()) {
    // A name without an account yet still gets the board, only without the token.
    if (auto it = accounts_.find(lastName_); it != accounts_.end())
      headers.emplace("Authorization", "Bearer " + it->second.token);
  }
  const std::string path = "/api/leaderboards/" + pathWord(leaderboardId) + "?limit=10";
  const httplib::Result res = http_->client.Get(path, headers);
  if (!res || res->status != 200) {
    e.fields["success"] = false;
    e.fields["reason"] =
        res ? "the server answered " + std::to_string(res->status) : "cannot reach " + options_.serverUrl;
  } else {
    e.fields["success"] = true;
    // Passed on as the text the server sent, not parsed here.
    e.fields["board"] = res->body;
  }
  answer(std::move(e));
}

void HttpTransport::watch(const std::string& run) {
  eng::ServiceEvent e = event(kRunType);
  e.fields["run"] = run;
  std::string recording, reason;
  const bool ok = fetchRun(http_->client, run, recording, reason);
  e.fields["success"] = ok;
  if (ok) {
    e.fields["recording"] = std::move(recording);
  } else {
    e.fields["reason"] = reason;
  }
  answer(std::move(e));
}

// Returns true when the server has settled the run, verified or refused, and it may leave the
// outbox. False means the post is kept and p.due says when to try again.
bool HttpTransport::attempt(Post& p) {
  auto retry = [&](const std::string& reason, double serverWait) {
    p.wait = p.wait == 0 ? options_.firstRetrySeconds : std::min(p.wait * 2, options_.longestRetrySeconds);
    // The server's wish can lengthen the wait, up to ten times the longest retry. With a longest
    // of 60 and p.wait at 5, a wish of 3600 gives max(5, min(3600, 600)) = 600. p.wait itself
    // stays 5, so the next failure doubles from there.
    const double wait = std::max(p.wait, std::min(serverWait, options_.longestRetrySeconds * 10));
    p.due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
    // The game hears once that its run is queued; later failures, and runs from earlier launches,
    // only move the due time.
    if (p.live && !p.announced) {
      p.announced = true;
      eng::ServiceEvent e = event(kSubmitScoreType);
      e.fields["success"] = false;
      e.fields["status"] = std::string("queued");
      e.fields["leaderboardId"] = p.leaderboardId;
      e.fields["score"] = p.score;
      e.fields["reason"] = reason;
      answer(std::move(e));
    }
    return false;
  };
  Account a;
  std::string reason;
  // Uses the name stored with the post, which may not be the player signed in now.
  if (!account(p.name, a, reason)) return retry(reason, 0);
  const nlohmann::json body = {
      {"post", p.id}, {"leaderboard", p.leaderboardId}, {"score", p.score}, {"recording", p.recording}};
  httplib::Headers headers = {{"Authorization", "Bearer " + a.token}};
  const httplib::Result res = http_->client.Post("/api/runs", headers, dump(body), "application/json");
  if (!res) return retry("the server cannot be reached (" + httplib::to_string(res.error()) + ")", 0);
  const nlohmann::json j = nlohmann::json::parse(res->body, nullptr, false);
  if (res->status == 401) {
    // The server no longer knows the token (its database was started
    // afresh): a new account for the name, then the post again. Said, for
    // the old account's scores are not the new one's.
    warnOnce("unknown-" + p.name, options_.serverUrl + ": the server does not know the account of " +
                                      eng::printable(p.name) + "; making it a new one");
    // Once erased, the name is registered again by account() on the next attempt. Saving now keeps
    // the dead token from being loaded at the next launch.
    accounts_.erase(p.name);
    saveAccounts();
    return retry("the server did not know the player", 0);
  }
  // These answers are taken as passing trouble. Other failures, such as 400, fall through and
  // count as a refusal, which ends the post.
  if (res->status == 429 || res->status >= 500) {
    double serverWait = 0;
    // atof gives 0 for a Retry-After that is not a number, such as a date, and then the post's own
    // wait applies.
    if (res->has_header("Retry-After")) serverWait = std::atof(res->get_header_value("Retry-After").c_str());
    return retry(errorOf(j, "the server answered " + std::to_string(res->status)), serverWait);
  }
  eng::ServiceEvent e = event(kSubmitScoreType);
  e.fields["leaderboardId"] = p.leaderboardId;
  e.fields["score"] = p.score;
  // Status 200 alone is not enough: the body must also say "verified", or the run counts as
  // refused.
  const bool verified = res->status == 200 && j.is_object() && j.value("status", std::string()) == "verified";
  e.fields["success"] = verified;
  e.fields["status"] = std::string(verified ? "verified" : "refused");
  if (verified) {
    if (j.contains("rank") && j["rank"].is_number()) e.fields["rank"] = j["rank"].get<double>();
    if (j.contains("run") && j["run"].is_string()) e.fields["run"] = j["run"].get<std::string>();
  } else {
    e.fields["reason"] = errorOf(j, "the server answered " + std::to_string(res->status));
    // No event goes out for a run from an earlier launch, so its refusal is printed instead.
    if (!p.live) {
      std::fprintf(stderr, "skyballoon: a run posted earlier was refused: %s\n",
                   eng::printable(e.text("reason")).c_str());
    }
  }
  if (p.live) answer(std::move(e));
  return true;
}

// Each round takes the new requests, retries a pending sign-in, attempts the posts that are due,
// then sleeps until the next due time or a new request. The mutex is held at the top of the loop
// and while testing the wait condition, but not during network calls.
void HttpTransport::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // Taking the whole queue at once lets send() go on adding to a fresh one meanwhile.
    std::deque<OnlineRequest> todo = std::exchange(requests_, {});
    lock.unlock();
    for (OnlineRequest& r : todo) {
      switch (r.kind) {
        case OnlineRequest::Kind::SignIn:
          // Set even if the sign-in then fails, so runs made offline carry the right name and
          // account() can register it later.
          lastName_ = r.name;
          signIn(r.name);
          break;
        case OnlineRequest::Kind::Read:
          read(r.leaderboardId);
          break;
        case OnlineRequest::Kind::AskName:
          break;  // the desktop's player is named on its command line
        case OnlineRequest::Kind::Watch:
          watch(r.run);
          break;
        case OnlineRequest::Kind::Post: {
          Post p;
          p.id = newPostId();
          p.name = lastName_;
          p.leaderboardId = r.leaderboardId;
          p.score = r.score;
          p.recording = std::move(r.recording);
          p.live = true;
          // Stored before the first attempt, so a run survives if the game ends while it is being
          // sent. The attempt itself is made by the loop below in this same round.
          storePost(p);
          posts_.push_back(std::move(p));
          break;
        }
      }
    }
    if (!signingIn_.empty() && Clock::now() >= signInDue_) signIn(signingIn_);
    // Each post due now, oldest first; one the server has answered for good leaves the outbox.
    Clock::time_point next = Clock::now() + std::chrono::hours(1);
    for (auto it = posts_.begin(); it != posts_.end();) {
      {
        // Looked at before each post, so closing does not have to sit through the rest of a long
        // outbox.
        std::lock_guard<std::mutex> check(mutex_);
        if (stop_) break;
      }
      if (Clock::now() < it->due) {
        next = std::min(next, it->due);
        ++it;
        continue;
      }
      if (attempt(*it)) {
        dropPost(*it);
        it = posts_.erase(it);
        // The count drops only after the post has left both the folder and the list.
        std::lock_guard<std::mutex> count(mutex_);
        --waiting_;
      } else {
        next = std::min(next, it->due);
        ++it;
      }
    }
    if (!signingIn_.empty()) next = std::min(next, signInDue_);
    lock.lock();
    // Requests that came in during the network calls are handled before the worker reports itself
    // at rest, which is what the destructor waits for.
    if (!requests_.empty()) continue;
    resting_ = true;
    rest_.notify_all();
    // A closing game waits for no retry.
    if (closing_) next = Clock::now() + std::chrono::hours(1);
    // The condition is tested before sleeping, so a notification sent while the worker was busy is
    // not lost. Reaching the time limit starts a new round, which picks up the posts and the
    // sign-in now due.
    wake_.wait_until(lock, next, [this] { return stop_ || !requests_.empty(); });
    resting_ = false;
  }
}

}  // namespace plat
