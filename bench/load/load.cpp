// skyballoon-load: simulated players against two skyballoon-server processes
// on one private PostgreSQL, with faults (an instance killed, the database
// restarted, the way to the database cut) and bad clients (forgeries,
// oversized bodies, a flood, slow connections), then a count of every run
// posted: each verified post is on its board exactly once.
//
//   skyballoon-load [--clients 200] [--seconds 60] [--cut-seconds 10] [--no-faults] [--no-bad-clients]
//
// Everything goes to 127.0.0.1 and the run ends by itself: the load for
// --seconds, then at most 60 seconds for the clients' outboxes to empty.
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/game_setup.h"
#include "app/input_script.h"
#include "app/run.h"
#include "server/db.h"
#include "server/verifier.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
namespace fs = std::filesystem;

// On the steady clock, so a change of the system's time cannot bend a latency.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Progress goes to stderr, which leaves stdout to the JSON figures main prints at the end.
void say(const std::string& text) {
  std::fprintf(stderr, "skyballoon-load: %s\n", text.c_str());
  std::fflush(stderr);
}

// Binds to port 0, so that the system picks a port, and reads back which one it was. The socket is
// closed again before a server binds the number, so nothing holds the port in between. Returns -1
// when binding fails.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// Runs `command` through the shell and gives its output. The child keeps
// none of this process's other files: a database restarted from here must
// not hold on to the relay's or the clients' connections.
std::string runCommand(const std::string& command, int* status) {
  int pipeFds[2];
  // Close-on-exec from the start, so a process forked meanwhile by another thread does not keep an
  // end of the pipe past its exec. The child's stdout is a dup2 copy, which does not take the flag
  // over.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    *status = -1;
    return "";
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    ::close_range(3, ~0U, 0);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buf[512];
  // Reads until the last copy of the write end is closed, which is later than the shell's exit if
  // the command leaves something running with this stdout.
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  *status = -1;
  // The raw wait status: 0 is success, an exit code of 1 reads as 256. It stays -1 if fork failed,
  // so a caller can simply compare with 0.
  if (pid > 0) ::waitpid(pid, status, 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A run the autopilot played, as the game recorded it, and what it proves.
struct Recording {
  std::string text, board;
  // The score the verifier found, which the players claim when they post the text.
  long long score = 0;
};

// Plays the planned runs headless, reads back the recording each one wrote and has the verifier
// score it. A run that fails or proves no positive score is left out, so the list can come back
// empty; main stops then, since the clients pick a run modulo the list's size.
std::vector<Recording> recordRuns(const std::string& dir) {
  struct Plan {
    const char* room;
    int seed, frames;
  };
  const Plan plans[] = {{"Level6", 6, 3000}, {"Level6", 8, 3000}, {"Level4", 4, 7000}};
  const srv::Boards boards = srv::loadBoards();
  std::vector<Recording> out;
  for (const Plan& p : plans) {
    app::Options o;
    o.headless = true;
    o.autopilot = true;
    o.room = p.room;
    o.seed = static_cast<std::uint64_t>(p.seed);
    o.frames = p.frames;
    o.signedIn = "Load";
    // Room and seed together name a run, as in Level6-6 and Level6-8, so two runs of one room
    // share neither data folder nor recording.
    const std::string name = std::string(p.room) + "-" + std::to_string(p.seed);
    o.dataDir = dir + "/" + name;
    o.recordFile = dir + "/" + name + ".rec";
    if (app::run(o) != 0) continue;
    std::ifstream in(o.recordFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Recording r{text.str(), "", 0};
    // The table leads from board id to room, so the board is found by going through it; r.board
    // stays empty if no board has this room.
    for (const auto& [id, room] : boards.roomOf) {
      if (room == p.room) r.board = id;
    }
    const srv::Verdict v = srv::verifyRun(r.text, r.board, -1, boards, dir);
    if (v.score <= 0) continue;
    r.score = v.score;
    out.push_back(std::move(r));
  }
  return out;
}

// A recording's body changed and closed again with a good checksum: what a
// forger who knows the format sends.
std::string forged(const std::string& recording) {
  // Keeps everything up to and including the newline before the last end line, which is rebuilt
  // below.
  std::string body = recording.substr(0, recording.rfind("\nend ") + 1);
  const std::size_t seed = body.find("\nseed ");
  // Skips the six characters searched for, so the 9 lands in front of the number: seed 6 becomes
  // 96, while the recorded rest stays as it was.
  if (seed != std::string::npos) body.insert(seed + 6, "9");
  const std::size_t frames = body.rfind("\nframes ");
  // The closing line repeats the count of the last frames line: for frames 3000 it is end 3000,
  // followed by the checksum of the changed body.
  const std::string count = body.substr(frames + 8, body.find('\n', frames + 1) - frames - 8);
  return body + "end " + count + " " + app::recordingChecksum(body) + "\n";
}

// The way from the servers to the database: a TCP relay on 127.0.0.1 to the
// cluster's Unix socket, which can be cut (every connection closed, new ones
// refused) and mended.
class DbLink {
 public:
  explicit DbLink(std::string socketPath) : path_(std::move(socketPath)) {}
  ~DbLink() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    closeAll();
    std::lock_guard lock(mutex_);
    for (std::thread& t : pumps_) t.join();
  }

  int start() {
    // Below the ports the system hands out to outgoing connections: while
    // the relay is closed, a server's connection to its port could otherwise
    // be given that very port and connect to itself, waiting forever.
    int low = 32768;
    // The 32768 above stands when this file cannot be opened.
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> low;
    std::minstd_rand pick(static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 200 && listener_ < 0; ++attempt) {
      // With low at 32768 the picks fall in 10000 to 32767; with a low below 11000 they still have
      // 1000 ports to fall in. Seeding with the process id makes two load runs at once try
      // different ports.
      port_ = 10000 + static_cast<int>(pick() % static_cast<unsigned>(std::max(1000, low - 10000)));
      listen();
    }
    if (listener_ < 0) return -1;
    // Started once the port is bound, so the number returned already takes connections.
    acceptor_ = std::thread([this] { acceptLoop(); });
    return port_;
  }
  // The acceptor sees the flag on its next pass, after a poll of at most 50 ms when nothing
  // connects, and closes the listener itself. After mend() it listens on the same port again, so
  // the servers' database URL stays good.
  void cut() {
    cut_ = true;
    closeAll();
  }
  void mend() { cut_ = false; }

 private:
  // Listens on port_. On failure listener_ is -1 again, which start() takes as a reason to try
  // another port and acceptLoop() as a reason to try the same one later.
  bool listen() {
    // Every socket of the relay is closed on exec: the processes this one
    // starts (a server, the database's restart) must not hold a copy, which
    // would keep a connection open after the relay closed it.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // After a cut, old connections on this port may still be in TIME_WAIT; without this option
    // binding to it again would be refused.
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 128) != 0) {
      ::close(listener_);
      listener_ = -1;
      return false;
    }
    return true;
  }

  // The relay's accepting thread: it pairs each connection it takes with a new one to the
  // cluster's socket and gives the pair a pump thread of its own.
  void acceptLoop() {
    while (!stop_) {
      if (cut_) {
        // Closed, so that connecting is refused, until mended.
        if (listener_ >= 0) ::close(listener_), listener_ = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      if (listener_ < 0 && !listen()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      // The timeout brings the loop back to look at stop_ and cut_ when nobody connects.
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int db = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
      // Fails while the database is down, as during its restart; the server then sees its new
      // connection dropped at once.
      if (::connect(db, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(db);
        ::close(client);
        continue;
      }
      // Held until both descriptors are listed and the pump exists, so the pump, which needs the
      // same lock to take them off the list, cannot do so before they are on it.
      std::lock_guard lock(mutex_);
      open_.insert(client);
      open_.insert(db);
      pumps_.emplace_back([this, client, db] { pump(client, db); });
    }
    if (listener_ >= 0) ::close(listener_);
  }

  // Copies bytes both ways between the two sockets until one side ends, fails or the relay stops,
  // then closes both. It owns the pair: no other function closes these descriptors once the pump
  // runs.
  void pump(int a, int b) {
    char buf[16384];
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (bool open = true; open && !stop_;) {
      if (::poll(p, 2, 100) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        // A hang-up or an error also goes to recv, which then gives 0 or -1 and ends the pair.
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
        // p[1 - i] is the other side. MSG_NOSIGNAL turns a write to a closed peer into an error;
        // without it SIGPIPE would end the whole load generator.
        if (n <= 0 || ::send(p[1 - i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) open = false;
      }
    }
    // Taken off the list under the lock before they are closed, so closeAll() cannot shut down a
    // descriptor number the system has since given to something else.
    std::lock_guard lock(mutex_);
    open_.erase(a);
    open_.erase(b);
    ::shutdown(a, SHUT_RDWR);
    ::shutdown(b, SHUT_RDWR);
    ::close(a);
    ::close(b);
  }

  // Shuts the connections down without closing them: the pumps' recv then reports the end, and
  // each pump closes its own pair.
  void closeAll() {
    std::lock_guard lock(mutex_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }

  std::string path_;
  // Once start() has launched the acceptor, that thread alone uses listener_, so it needs no lock.
  int port_ = -1, listener_ = -1;
  std::atomic<bool> cut_{false}, stop_{false};
  std::mutex mutex_;
  // Both descriptors of the relayed connections still running, guarded by mutex_.
  std::set<int> open_;
  std::vector<std::thread> pumps_;
  std::thread acceptor_;
};

// One skyballoon-server process.
class Instance {
 public:
  Instance(std::string binary, std::string dbUrl, std::string dataDir, int threads)
      : binary_(std::move(binary)), url_(std::move(dbUrl)), dir_(std::move(dataDir)), threads_(threads) {
    // Chosen once for the object's life: a server started again after a kill comes back where the
    // clients already look for it.
    port_ = freePort();
  }
  ~Instance() { kill(); }

  // Forks and runs the server, then asks for its health until it answers 200. On false the process
  // may still be there and pid_ still names it, so kill() or the destructor ends it.
  bool start() {
    fs::create_directories(dir_);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Gone with the load generator, however it ends.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close_range(3, ~0U, 0);
      const std::string listen = "127.0.0.1:" + std::to_string(port_), threads = std::to_string(threads_);
      const std::string log = dir_ + "/server.log";
      // Opened for appending, so a restart keeps what the killed process had logged.
      std::FILE* f = std::freopen(log.c_str(), "a", stderr);
      (void)f;
      std::freopen("/dev/null", "w", stdout);
      ::execl(binary_.c_str(), binary_.c_str(), "--listen", listen.c_str(), "--db", url_.c_str(), "--data-dir",
              dir_.c_str(), "--page", dir_.c_str(), "--verify-threads", threads.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(std::chrono::milliseconds(200));
    // 300 tries with 50 ms between them: at least 15 seconds before giving up.
    for (int i = 0; i < 300; ++i) {
      if (auto r = c.Get("/api/health"); r && r->status == 200) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // SIGKILL leaves the server no chance to finish or save anything, which is the fault main wants;
  // terminate() is the orderly end. Both wait for the process, so it is gone when they return.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Forgotten once reaped: a later call does nothing, where it could otherwise signal a process
    // that got the same number.
    pid_ = -1;
  }
  void terminate() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int port() const { return port_; }

 private:
  std::string binary_, url_, dir_;
  int threads_, port_ = -1;
  pid_t pid_ = -1;
};

struct Timings {
  std::vector<double> all, calm;  // milliseconds; calm: away from every fault
};

// Takes a copy because it sorts. Of 200 values the 0.99 percentile is index 198, the second
// largest; the bound keeps p = 1 on the last value. No values give 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// When a fault was under way (and a few seconds after), for the latencies
// measured away from them.
class FaultWindows {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    openSince_ = Clock::now();
    active_ = true;
  }
  void close() {
    std::lock_guard lock(mutex_);
    // The window runs on for two seconds after the fault: opened at second 12 and closed at 14, it
    // covers requests started from 12 up to, but not including, 16.
    windows_.push_back({openSince_, Clock::now() + std::chrono::seconds(2)});
    active_ = false;
  }
  bool calm(Clock::time_point t) {
    std::lock_guard lock(mutex_);
    // A fault still under way has no end yet, so whatever started since it opened counts as
    // disturbed.
    if (active_ && t >= openSince_) return false;
    for (const auto& [from, to] : windows_) {
      if (t >= from && t < to) return false;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  bool active_ = false;
  Clock::time_point openSince_;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> windows_;
};

// What every client saw, merged at the end.
struct Ledger {
  std::mutex mutex;
  Timings reads, posts;
  // genuineRefused counts 422 answers to real recordings, lostInOutbox the posts still unanswered
  // when their client stopped.
  long long readsFailed = 0, postsRetried = 0, genuineRefused = 0, doubledAnswers = 0, lostInOutbox = 0;
  long long forgedSent = 0, forgedVerified = 0, oversizedSent = 0, oversizedAccepted = 0, floodSent = 0,
            floodLimited = 0, slowHeld = 0;
  // Posts answered 200 before the load's end, from which the posts per second are worked out;
  // those answered while draining are left out.
  long long postsDuringLoad = 0;
  long long floodRequests = 0, floodTooMany = 0;
  std::map<std::string, long long> postAnswers;                    // players' post requests by answer (0: none)
  std::map<std::string, std::string> runOfPost;                    // "player post" -> run id
  // The highest score acknowledged with a 200, which the bests table must match.
  std::map<std::string, std::map<std::string, long long>> bestOf;  // player -> board -> score
  std::set<std::string> forgers;                                   // player ids
  std::map<std::string, long long> leftWith;  // posts left in an outbox, by the status last answered
};

// The account the flooder's threads share.
struct SharedAccount {
  std::mutex mutex;
  std::string token, player;
};

struct Setup {
  std::vector<int> ports;
  const std::vector<Recording>* runs = nullptr;
  // New posts and board reads stop at end; from there to drainEnd the clients only empty their
  // outboxes.
  Clock::time_point end, drainEnd;
  FaultWindows* faults = nullptr;
  Ledger* ledger = nullptr;
  SharedAccount* account = nullptr;
};

// The clients all connect from the loopback address, so the forwarding header is what tells them
// apart. Signing in passes an empty token and sends no Authorization.
httplib::Headers headersFor(const std::string& address, const std::string& token) {
  httplib::Headers h{{"X-Forwarded-For", address}};
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return h;
}

// A simulated player: signs in, posts runs (kept in its outbox until
// answered for good) and reads boards, on either server in turn, as a load
// balancer would send it.
class Client {
 public:
  enum class Kind { Player, Forger, Flooder };
  // `as`: the number of the player whose account and address this client
  // uses (its own when negative); the flooder's threads share one.
  Client(const Setup& s, int n, Kind kind, int as = -1)
      : s_(s), n_(n), as_(as < 0 ? n : as), kind_(kind), random_(static_cast<unsigned>(n) * 7919u) {
    // The number written in base 256: client 300 gets 1 and 44 as its last two parts. It is built
    // from as_, so clients set to the same number show the same address.
    address_ = "10." + std::to_string(as_ / 65536 % 256) + "." + std::to_string(as_ / 256 % 256) + "." +
               std::to_string(as_ % 256);
    for (int port : s.ports) {
      clients_.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
      clients_.back()->set_connection_timeout(std::chrono::seconds(2));
      clients_.back()->set_read_timeout(std::chrono::seconds(40));
      // A request a connection, as a phone playing between requests would.
      clients_.back()->set_keep_alive(false);
    }
  }

  // The client's whole life on its own thread: sign in, post and read until the load ends, then
  // retry what is left in the outbox until it is empty or drainEnd comes. A client that cannot
  // sign in adds nothing to the ledger.
  void run() {
    if (!signIn()) return;
    // The first posts are spread over three seconds, so the players do not all post at once.
    Clock::time_point nextPost = Clock::now() + std::chrono::milliseconds(random_() % 3000);
    while (true) {
      const auto now = Clock::now();
      const bool loading = now < s_.end;
      if (!loading && (outbox_.empty() || now >= s_.drainEnd || kind_ == Kind::Forger)) break;
      if (loading && now >= nextPost) {
        if (kind_ == Kind::Flooder) {
          flood();
          // Counted from the start of the pass, so the time spent sending is part of the 40 ms: 25
          // passes a second for a thread, 100 for four, as long as the answers come quickly.
          nextPost = now + std::chrono::milliseconds(40);  // each of its four threads
          std::this_thread::sleep_until(nextPost);
          continue;
        }
        if (kind_ == Kind::Forger) {
          forge();
        } else {
          const int pick = static_cast<int>(random_() % s_.runs->size());
          // Due at once, so the sendDue() below sends it in this same pass.
          outbox_.push_back({"p" + std::to_string(n_) + "-" + std::to_string(++posts_), pick, now});
        }
        // Two to four seconds apart, three on average: 200 players make at most about 67 new posts
        // a second.
        nextPost = now + std::chrono::milliseconds(2000 + random_() % 2000);
      }
      sendDue();
      if (loading) readBoard();
      std::this_thread::sleep_for(std::chrono::milliseconds(loading ? 150 + random_() % 200 : 200));
    }
    // The timings are gathered in the client and merged once here, so that the threads do not
    // queue for the ledger after every read.
    std::lock_guard lock(s_.ledger->mutex);
    Ledger& l = *s_.ledger;
    l.reads.all.insert(l.reads.all.end(), reads_.all.begin(), reads_.all.end());
    l.reads.calm.insert(l.reads.calm.end(), reads_.calm.begin(), reads_.calm.end());
    l.posts.all.insert(l.posts.all.end(), postTimes_.all.begin(), postTimes_.all.end());
    l.posts.calm.insert(l.posts.calm.end(), postTimes_.calm.begin(), postTimes_.calm.end());
    l.readsFailed += readsFailed_;
    l.postsRetried += retried_;
    l.lostInOutbox += static_cast<long long>(outbox_.size());
    for (const Outgoing& o : outbox_) ++l.leftWith[std::to_string(o.last)];
  }

 private:
  struct Outgoing {
    std::string post;
    int run;
    // Not sent before this time; a failed try moves it forward.
    Clock::time_point due;
    int tries = 0;
    int last = 0;  // the status of the last answer, 0 for none
  };

  // Takes the servers in turn for reads and posts alike, so a retry may reach the other server
  // than the first try did.
  httplib::Client& next() { return *clients_[static_cast<std::size_t>(turn_++) % clients_.size()]; }

  bool signIn() {
    // Locked only when the client uses another's number. The first such thread keeps the lock
    // while it signs in; those waiting then find the token and copy it, so they make no account of
    // their own.
    std::unique_lock shared(s_.account->mutex, std::defer_lock);
    if (as_ != n_) {
      shared.lock();
      if (!s_.account->token.empty()) {
        token_ = s_.account->token;
        player_ = s_.account->player;
        return true;
      }
    }
    // Tries until the load ends, since a server may be down or cut off from its database when the
    // client asks.
    for (int attempt = 0; Clock::now() < s_.end; ++attempt) {
      auto r = next().Post("/api/players", headersFor(address_, ""),
                           json{{"name", "load " + std::to_string(as_)}}.dump(), "application/json");
      if (r && r->status == 201) {
        const json j = json::parse(r->body, nullptr, false);
        token_ = j.value("token", "");
        player_ = j.value("player", "");
        if (as_ != n_) {
          s_.account->token = token_;
          s_.account->player = player_;
        }
        if (kind_ == Kind::Forger) {
          std::lock_guard lock(s_.ledger->mutex);
          // Remembered so that countRuns() can tell a board row that belongs to a forger.
          s_.ledger->forgers.insert(player_);
        }
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  std::string body(const std::string& post, const std::string& board, long long score, const std::string& text) {
    return json{{"post", post}, {"leaderboard", board}, {"score", score}, {"recording", text}}.dump();
  }

  // Sends the posts whose time has come and sorts them by answer: 200 and 422 end a post, as does
  // a flooder's 429 over the player's rate; the rest stay for a later try. The iterator moves on
  // in every branch, by erase or by increment.
  void sendDue() {
    for (auto it = outbox_.begin(); it != outbox_.end();) {
      if (Clock::now() < it->due) {
        ++it;
        continue;
      }
      const Recording& rec = (*s_.runs)[static_cast<std::size_t>(it->run)];
      const auto started = Clock::now();
      // The first try is not a retry: tries is compared before it is raised. The post id stays the
      // same on later tries, and one run is expected for it however often it was sent.
      if (it->tries++ > 0) ++retried_;
      auto r = next().Post("/api/runs", headersFor(address_, token_), body(it->post, rec.board, rec.score, rec.text),
                           "application/json");
      // 0 stands for no answer at all, such as a refused connection or a timeout.
      const int status = r ? r->status : 0;
      it->last = status;
      if (kind_ == Kind::Flooder) {
        std::lock_guard lock(s_.ledger->mutex);
        ++s_.ledger->floodRequests;
        if (status == 429) ++s_.ledger->floodTooMany;
      } else {
        // 503 "busy" with Retry-After 5 is a full queue; with 1, a verdict
        // that took longer than the server waits.
        std::string key = std::to_string(status);
        if (status == 503 && r) key += " Retry-After " + r->get_header_value("Retry-After");
        std::lock_guard lock(s_.ledger->mutex);
        ++s_.ledger->postAnswers[key];
      }
      if (status == 200) {
        const json j = json::parse(r->body, nullptr, false);
        time(postTimes_, started);
        std::lock_guard lock(s_.ledger->mutex);
        Ledger& l = *s_.ledger;
        const std::string key = player_ + " " + it->post;
        const std::string run = j.is_object() ? j.value("run", "") : "";
        // The same post answered with a different run id would mean it was taken twice.
        if (auto [at, fresh] = l.runOfPost.emplace(key, run); !fresh && at->second != run) ++l.doubledAnswers;
        long long& best = l.bestOf[player_][rec.board];
        best = std::max(best, rec.score);
        if (Clock::now() < s_.end) ++l.postsDuringLoad;
        it = outbox_.erase(it);
        continue;
      }
      if (status == 429 && kind_ == Kind::Flooder && r->body.find("posts from this player") != std::string::npos) {
        // Over its rate of posts the post was not taken: nothing of it is
        // kept, and the flooder gives it up. (Over the address's rate of
        // requests it may be a retry of a post taken before: kept.)
        std::lock_guard lock(s_.ledger->mutex);
        ++s_.ledger->floodLimited;
        it = outbox_.erase(it);
        continue;
      }
      if (status == 422) {
        std::lock_guard lock(s_.ledger->mutex);
        // One refusal of a real recording is enough to fail the whole load run.
        ++s_.ledger->genuineRefused;
        it = outbox_.erase(it);
        continue;
      }
      // Not answered for good: sent again later, as the game's outbox does.
      int wait = std::min(4000, 250 << std::min(it->tries, 4));
      if (r && r->has_header("Retry-After"))
        wait = std::max(wait, 1000 * std::atoi(r->get_header_value("Retry-After").c_str()));
      // tries is already raised here, so the waits go 500, 1000, 2000 and then 4000 ms. A longer
      // Retry-After takes their place, up to the cap of 5000 ms.
      it->due = Clock::now() + std::chrono::milliseconds(std::min(wait, 5000));
      ++it;
    }
  }

  // Only answered reads are timed; a failed one is counted and not repeated.
  void readBoard() {
    const Recording& rec = (*s_.runs)[random_() % s_.runs->size()];
    const auto started = Clock::now();
    auto r = next().Get(("/api/leaderboards/" + rec.board).c_str(), headersFor(address_, token_));
    if (r && r->status == 200) {
      time(reads_, started);
    } else {
      ++readsFailed_;
    }
  }

  // A real recording claiming more than it proves, an edited one closed
  // again, and one over the size limit.
  void forge() {
    const Recording& rec = (*s_.runs)[random_() % s_.runs->size()];
    const std::string post = "f" + std::to_string(n_) + "-" + std::to_string(++posts_);
    // posts_ was just raised, so the first forgery is the edited recording (1), the second the
    // oversized one (2), the third the claim of 5 points too many (0), and so on round.
    const int which = posts_ % 3;
    std::string text = rec.text;
    long long score = rec.score + 5;
    if (which == 1) text = forged(rec.text);
    // Adds 1.5 MiB to the recording.
    if (which == 2) text.append(1536 * 1024, '#');
    auto r =
        next().Post("/api/runs", headersFor(address_, token_), body(post, rec.board, score, text), "application/json");
    std::lock_guard lock(s_.ledger->mutex);
    if (which == 2) {
      ++s_.ledger->oversizedSent;
      if (r && r->status == 200) ++s_.ledger->oversizedAccepted;
    } else {
      ++s_.ledger->forgedSent;
      if (r && r->status == 200) ++s_.ledger->forgedVerified;
    }
  }

  // 100 genuine posts a second: the ones over the player's rate are told to
  // wait and dropped; the others count like anyone's.
  void flood() {
    // At most 20 of its own waiting: past that its 100 requests a second
    // are the retries of those.
    if (outbox_.size() >= 20) {
      // Makes the oldest post due now, whatever wait its last answer asked for; sendDue() also
      // sends others whose time has come.
      outbox_.front().due = Clock::now();
      sendDue();
      return;
    }
    const int pick = static_cast<int>(random_() % s_.runs->size());
    // The client's number is part of the id, so threads on one account do not use each other's
    // post ids.
    outbox_.push_back({"x" + std::to_string(n_) + "-" + std::to_string(++posts_), pick, Clock::now()});
    {
      std::lock_guard lock(s_.ledger->mutex);
      ++s_.ledger->floodSent;
    }
    sendDue();
  }

  void time(Timings& t, Clock::time_point started) {
    t.all.push_back(msSince(started));
    // Judged by when the request started, not by when its answer came.
    if (s_.faults->calm(started)) t.calm.push_back(msSince(started));
  }

  // A reference to main's object, which must outlive the clients. Its ports must be filled in
  // before a client is made, because the constructor reads them.
  const Setup& s_;
  int n_, as_;
  Kind kind_;
  std::minstd_rand random_;
  std::string address_, token_, player_;
  std::vector<std::unique_ptr<httplib::Client>> clients_;
  int turn_ = 0, posts_ = 0;
  std::vector<Outgoing> outbox_;
  Timings reads_, postTimes_;
  long long readsFailed_ = 0, retried_ = 0;
};

// A client that opens a connection and sends its request a byte a second,
// holding the connection for as long as the server lets it.
void slowClient(int port, Clock::time_point end, Ledger& ledger) {
  long long held = 0;
  while (Clock::now() < end) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    // Counts connections opened, so a server that drops them early makes this number grow.
    ++held;
    // 63 bytes, so about a minute at one a second. The blank line that ends the headers is
    // missing, so the request is never complete.
    const std::string request = "POST /api/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n";
    for (char c : request) {
      // Stops at the load's end or when the server has closed the connection, and the thread is
      // then done within about a second.
      if (Clock::now() >= end || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ::close(fd);
  }
  std::lock_guard lock(ledger.mutex);
  ledger.slowHeld += held;
}

struct Count {
  long long runs = 0, doubled = 0, missing = 0, unexpected = 0, wrongBest = 0, forgedOnBoards = 0, pending = 0;
  std::vector<std::string> unexpectedPosts;  // verified, but their client was never told
};

// What the database holds against what the clients were told.
Count countRuns(srv::Db& db, const Ledger& l) {
  Count c;
  std::map<std::string, std::pair<std::string, int>> rowsOfRun;  // run id -> (player, rows)
  for (const srv::Row& row : db.query("SELECT id, player FROM runs")) {
    // Starts at an empty player and 0 rows for a run id seen first, so an id that turns up twice
    // ends with 2 rows.
    auto& [player, rows] = rowsOfRun[row.at(0).value_or("")];
    player = row.at(1).value_or("");
    ++rows;
    ++c.runs;
  }
  std::set<std::string> told;
  for (const auto& [key, run] : l.runOfPost) {
    told.insert(run);
    const auto it = rowsOfRun.find(run);
    // A run also counts as missing when its row belongs to another player; the key's part before
    // the space is the player the client posted as.
    if (it == rowsOfRun.end() || it->second.first != key.substr(0, key.find(' '))) {
      ++c.missing;
    } else if (it->second.second > 1) {
      c.doubled += it->second.second - 1;
    }
  }
  std::map<std::string, std::string> postOfRun;
  for (const srv::Row& row : db.query("SELECT post, answer FROM posts WHERE status = 200")) {
    const json answer = json::parse(row.at(1).value_or(""), nullptr, false);
    if (answer.is_object()) postOfRun[answer.value("run", "")] = row.at(0).value_or("");
  }
  for (const auto& [run, who] : rowsOfRun) {
    // What is left has a row in the database, but no client got its id in an answer. At most ten
    // are listed, by post id where the answer kept for it gives one.
    if (told.count(run)) continue;
    ++c.unexpected;
    if (c.unexpectedPosts.size() < 10) c.unexpectedPosts.push_back(postOfRun.count(run) ? postOfRun[run] : run);
  }
  // Each run counted exactly once per player and board: the post ids in
  // the answers kept against the verified runs of each player.
  const srv::Rows posts = db.query("SELECT COUNT(*) FROM posts WHERE status = 200");
  // 12 runs against 11 posts answered 200 means one run too many. Fewer runs than posts are not
  // counted here.
  c.doubled += std::max(0LL, c.runs - srv::asWhole(posts.at(0).at(0)));
  for (const srv::Row& row : db.query("SELECT player, board, score FROM bests")) {
    const std::string player = row.at(0).value_or("");
    // A forger's row also counts as a wrong best below, since no client recorded a score for that
    // player.
    if (l.forgers.count(player)) ++c.forgedOnBoards;
    const auto p = l.bestOf.find(player);
    const long long expected =
        p == l.bestOf.end() || !p->second.count(row.at(1).value_or("")) ? -1 : p->second.at(row.at(1).value_or(""));
    // With no acknowledged score for this player and board, expected is -1, so the row counts as
    // wrong.
    if (srv::asWhole(row.at(2)) != expected) ++c.wrongBest;
  }
  std::size_t bests = 0;
  for (const auto& [player, boards] : l.bestOf) bests += boards.size();
  const long long rows = srv::asWhole(db.query("SELECT COUNT(*) FROM bests").at(0).at(0));
  // The loop above sees only rows that exist. If the clients know of 3 bests and the table has 2,
  // the difference adds the one that is absent.
  c.wrongBest += std::abs(rows - static_cast<long long>(bests));
  c.pending = srv::asWhole(db.query("SELECT COUNT(*) FROM pending").at(0).at(0));
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"skyballoon-load: simulated players against two skyballoon-server instances on one PostgreSQL"};
  int clients = 200, seconds = 60, verifyThreads = 3, slow = 16;
  double cutSeconds = 10;
  bool noFaults = false, noBad = false, keep = false;
  std::string serverBinary = SKYBALLOON_SERVER_BINARY, jsonOut;
  cli.add_option("--clients", clients, "Simulated players (default 200)")->check(CLI::Range(1, 1000));
  cli.add_option("--seconds", seconds, "Seconds of load (default 60)")->check(CLI::Range(2, 600));
  cli.add_option("--cut-seconds", cutSeconds, "How long the way to the database is cut (default 10)")
      ->check(CLI::Range(0.5, 60.0));
  cli.add_option("--verify-threads", verifyThreads, "Verification threads of each server (default 3)")
      ->check(CLI::Range(1, 64));
  cli.add_option("--slow-clients", slow, "Slow connections held open on each server (default 16)")
      ->check(CLI::Range(0, 200));
  cli.add_flag("--no-faults", noFaults, "No instance killed, no database restarted or cut");
  cli.add_flag("--no-bad-clients", noBad, "No forgeries, oversized posts, flood or slow clients");
  cli.add_flag("--keep", keep, "Keep the scratch folder (the servers' logs) and say where it is");
  cli.add_option("--server", serverBinary, "The skyballoon-server to run");
  cli.add_option("--json", jsonOut, "Also write the figures to this file");
  CLI11_PARSE(cli, argc, argv);
  // The cut starts at 0.7 of the load, so a quarter at most has the link mended by 0.95, before
  // the load ends: with 20 seconds of load the default 10 become 5.
  if (cutSeconds > seconds * 0.25) cutSeconds = seconds * 0.25;

  std::string error;
  if (!app::setupGame(app::assetDir(), &error)) {
    say("the game's assets: " + error);
    return 1;
  }
  char work[] = "/tmp/sb-load.XXXXXX";
  if (!::mkdtemp(work)) {
    say("cannot make a scratch folder in /tmp");
    return 1;
  }
  const std::string dir = work;
  const std::string pgDir = "/tmp/sb-load-pg." + std::to_string(::getpid());
  const std::string script = std::string(SKYBALLOON_SOURCE_DIR) + "/scripts/pg_cluster";
  // Made before anything is started, so the returns below all stop the database and clear up.
  // Locals go in reverse order: the servers and the relay are gone before the cluster is stopped.
  struct Cleanup {
    std::string dir, pgDir, script;
    bool keep;
    ~Cleanup() {
      std::error_code ec;
      if (keep) {
        say("the servers' logs are in " + dir);
      } else {
        fs::remove_all(dir, ec);
      }
      const int unused = std::system(("'" + script + "' stop '" + pgDir + "' >/dev/null 2>&1").c_str());
      (void)unused;
    }
  } cleanup{dir, pgDir, script, keep};

  say("recording the autopilot's runs");
  const std::vector<Recording> runs = recordRuns(dir + "/runs");
  if (runs.empty()) {
    say("the autopilot recorded no run that posts a score");
    return 1;
  }

  int status = 0;
  const std::string base = runCommand("'" + script + "' start '" + pgDir + "' " + std::to_string(::getpid()), &status);
  // The start command prints the cluster's URL. Its form is checked because the part after the
  // question mark is used again below to open the load database.
  if (status != 0 || base.rfind("postgresql:///postgres?", 0) != 0) {
    say("PostgreSQL did not start: " + base);
    return 1;
  }
  std::unique_ptr<srv::Db> admin = srv::openPostgres(base);
  admin->query("CREATE DATABASE load");
  // PostgreSQL takes a new max_connections only at a start, hence the restart that follows.
  admin->query("ALTER SYSTEM SET max_connections = 200");
  runCommand("'" + script + "' restart '" + pgDir + "'", &status);
  DbLink link(pgDir + "/.s.PGSQL.5432");
  const int linkPort = link.start();
  if (linkPort < 0) {
    say("the relay to the database could not listen");
    return 1;
  }
  // The servers reach the database through the relay. This program's own connections use the
  // cluster's URL, so a cut does not touch them.
  const std::string url = "postgresql://postgres@127.0.0.1:" + std::to_string(linkPort) + "/load";
  std::vector<std::unique_ptr<Instance>> servers;
  for (int i = 0; i < 2; ++i) {
    servers.push_back(
        std::make_unique<Instance>(serverBinary, url, dir + "/server" + std::to_string(i), verifyThreads));
    if (!servers.back()->start()) {
      say("skyballoon-server " + std::to_string(i) + " did not come up (see its server.log)");
      return 1;
    }
  }

  FaultWindows faults;
  Ledger ledger;
  Setup setup;
  for (const auto& s : servers) setup.ports.push_back(s->port());
  setup.runs = &runs;
  const auto start = Clock::now();
  // The clients' end and the fault times are both counted from start, which keeps the faults
  // inside the load.
  setup.end = start + std::chrono::seconds(seconds);
  setup.drainEnd = setup.end + std::chrono::seconds(60);
  setup.faults = &faults;
  setup.ledger = &ledger;
  SharedAccount floodAccount;
  setup.account = &floodAccount;
  say("load: " + std::to_string(clients) + " clients for " + std::to_string(seconds) + " s");

  std::vector<std::unique_ptr<Client>> people;
  for (int i = 0; i < clients; ++i) people.push_back(std::make_unique<Client>(setup, i, Client::Kind::Player));
  if (!noBad) {
    people.push_back(std::make_unique<Client>(setup, clients, Client::Kind::Forger));
    people.push_back(std::make_unique<Client>(setup, clients + 1, Client::Kind::Forger));
    // One client, on four connections at once, trying 100 posts a second.
    for (int i = 0; i < 4; ++i) {
      people.push_back(std::make_unique<Client>(setup, clients + 2 + i, Client::Kind::Flooder, clients + 2));
    }
  }
  std::vector<std::thread> threads;
  // Captures a reference to the element in people, so that vector must not grow once the first
  // thread is started.
  for (auto& c : people) threads.emplace_back([&c] { c->run(); });
  if (!noBad) {
    for (int port : setup.ports) {
      for (int i = 0; i < slow; ++i)
        threads.emplace_back([port, &setup, &ledger] { slowClient(port, setup.end, ledger); });
    }
  }

  std::vector<std::string> faultLog;
  if (!noFaults) {
    // Waits for a fraction of the load: for 60 seconds the three faults come at 12, 27 and 42. If
    // an earlier fault took longer than that, it returns at once.
    auto at = [&](double fraction) {
      std::this_thread::sleep_until(start +
                                    std::chrono::milliseconds(static_cast<long long>(fraction * seconds * 1000)));
    };
    auto mark = [&](const std::string& what) {
      char line[160];
      std::snprintf(line, sizeof line, "%6.1f s  %s", msSince(start) / 1000.0, what.c_str());
      faultLog.push_back(line);
      say(line);
    };
    at(0.2);
    faults.open();
    servers[1]->kill();
    mark("server 1 killed (SIGKILL)");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A failure here does not end the run: the load goes on with one server, and the health check
    // at the end then fails it.
    const bool back = servers[1]->start();
    mark(back ? "server 1 started again" : "server 1 did not come back");
    faults.close();
    at(0.45);
    faults.open();
    mark("PostgreSQL restarting");
    runCommand("'" + script + "' restart '" + pgDir + "'", &status);
    mark(status == 0 ? "PostgreSQL restarted" : "PostgreSQL did not restart");
    faults.close();
    at(0.7);
    faults.open();
    link.cut();
    mark("the way to the database cut");
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(cutSeconds * 1000)));
    link.mend();
    mark("the way to the database mended");
    faults.close();
  }
  // The clients write their last figures to the ledger before their threads end, so from here on
  // it is read without the lock.
  for (std::thread& t : threads) t.join();
  // How long after the load's end the last thread finished.
  const double drained = msSince(setup.end) / 1000.0;

  // Both servers answer without a hand laid on them.
  int healthy = 0;
  for (const auto& s : servers) {
    httplib::Client c("127.0.0.1", s->port());
    if (auto r = c.Get("/api/health"); r && r->status == 200) ++healthy;
  }
  // Stopped before counting, so that no server still writes to the tables while they are read.
  for (auto& s : servers) s->terminate();
  std::unique_ptr<srv::Db> db = srv::openPostgres("postgresql:///load?" + base.substr(base.find('?') + 1));
  const Count count = countRuns(*db, ledger);

  // A run the client knows but the database does not, or a post that got no final answer.
  const long long lost = count.missing + ledger.lostInOutbox;
  // Includes runs nobody was told of: a post verified while its client gave up waiting counts as
  // lost and as doubled, and fails the run on both.
  const long long doubled = count.doubled + count.unexpected + ledger.doubledAnswers;
  const double postsPerSecond = static_cast<double>(ledger.postsDuringLoad) / seconds;
  json figures{
      {"clients", clients},
      {"seconds", seconds},
      {"verify_threads_per_server", verifyThreads},
      {"faults", !noFaults},
      {"bad_clients", !noBad},
      {"verified_posts", static_cast<long long>(ledger.runOfPost.size())},
      {"posts_per_second", postsPerSecond},
      {"read_p50_ms", percentile(ledger.reads.all, 0.5)},
      {"read_p99_ms", percentile(ledger.reads.all, 0.99)},
      {"read_calm_p99_ms", percentile(ledger.reads.calm, 0.99)},
      {"post_p50_ms", percentile(ledger.posts.all, 0.5)},
      {"post_p99_ms", percentile(ledger.posts.all, 0.99)},
      {"post_calm_p99_ms", percentile(ledger.posts.calm, 0.99)},
      {"reads", static_cast<long long>(ledger.reads.all.size())},
      {"reads_failed", ledger.readsFailed},
      {"posts_sent_again", ledger.postsRetried},
      {"drain_seconds", drained},
      {"runs_in_database", count.runs},
      {"lost", lost},
      {"doubled", doubled},
      {"wrong_bests", count.wrongBest},
      {"pending_left", count.pending},
      {"genuine_refused", ledger.genuineRefused},
      {"forged_sent", ledger.forgedSent},
      {"forged_verified", ledger.forgedVerified},
      {"forged_on_boards", count.forgedOnBoards},
      {"oversized_sent", ledger.oversizedSent},
      {"oversized_accepted", ledger.oversizedAccepted},
      {"flood_sent", ledger.floodSent},
      {"player_post_answers", ledger.postAnswers},
      {"flood_limited", ledger.floodLimited},
      {"flood_requests", ledger.floodRequests},
      {"flood_requests_per_second", static_cast<double>(ledger.floodRequests) / seconds},
      {"flood_answered_429", ledger.floodTooMany},
      {"slow_connections", ledger.slowHeld},
      {"servers_healthy_after", healthy},
      {"fault_log", faultLog},
      {"left_in_outboxes_by_last_status", ledger.leftWith},
      {"doubled_rows", count.doubled},
      {"runs_never_told", count.unexpected},
      {"posts_never_told", count.unexpectedPosts},
      {"answers_changed", ledger.doubledAnswers},
  };
  std::printf("%s\n", figures.dump(2).c_str());
  if (!jsonOut.empty()) std::ofstream(jsonOut) << figures.dump(2) << "\n";
  // Failed reads, retries and the time to drain are reported but do not decide the result. At
  // least one verified run is required, since with none the other counts would be zero without
  // proving anything.
  const bool ok = lost == 0 && doubled == 0 && count.wrongBest == 0 && count.pending == 0 &&
                  ledger.genuineRefused == 0 && ledger.forgedVerified == 0 && count.forgedOnBoards == 0 &&
                  ledger.oversizedAccepted == 0 && healthy == 2 && !ledger.runOfPost.empty();
  say(ok ? "every verified run is on its board exactly once" : "FAILED: see the figures above");
  return ok ? 0 : 1;
}
