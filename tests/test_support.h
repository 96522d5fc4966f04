// Shared helpers for the tests: the game's assets and kinds loaded once, a
// headless world in a fresh data folder, and scripted input.
#pragma once

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "core/controller.h"
#include "core/game_state.h"
#include "core/kind_names.h"
#include "engine/world.h"
#include "platform/local/local_services.h"

namespace sbtest {

// The game's catalogue (its assets loaded and kinds registered once per test
// process), put in use on the thread that first asks for it for the rest of
// the process: the tests name the game's kinds from outside its handlers.
inline const eng::Catalogue& game() {
  static std::string error;
  static const eng::Catalogue empty;
  static const eng::Catalogue* const catalogue = app::setupGame(app::assetDir(), &error);
  static const eng::Catalogue::Use inUse(catalogue ? *catalogue : empty);
  if (!catalogue) ADD_FAILURE() << "the game's assets or kinds did not load: " << error;
  return catalogue ? *catalogue : empty;
}
inline void ensureGame() { game(); }

// The game's assets and kinds loaded afresh into a catalogue of the caller's,
// for a test that adds rooms or kinds of its own beside them.
inline void buildGame(eng::Catalogue& into) { ASSERT_EQ(app::buildGame(into, app::assetDir()), ""); }

// A folder of its own under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("skyballoon-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Writes a file under the folder, making the folders on its way.
  void write(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
};

// A whole file as it is on disk ("" when it cannot be read).
// A 127.0.0.1 port nothing listens on (for now), or -1.
inline int freePort() {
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

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a text.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs fn in a child process under the user "nobody" and gives back fn's
// result (0 when the child's checks passed), or -1 when this machine cannot
// do that (not run as root, no such user): the caller then skips.
inline int asNobody(const std::function<int()>& fn) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || !nobody || nobody->pw_uid == 0) return -1;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      ::_exit(125);
    }
    ::_exit(fn());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 126;
  return WEXITSTATUS(status) == 125 ? -1 : WEXITSTATUS(status);
}

inline eng::InputEvent pointer(eng::InputEvent::Type type, eng::Real x, eng::Real y) {
  eng::InputEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  return e;
}
inline eng::InputEvent tap(eng::Real x, eng::Real y) { return pointer(eng::InputEvent::Type::Tap, x, y); }
inline eng::InputEvent press(eng::Real x, eng::Real y) { return pointer(eng::InputEvent::Type::Press, x, y); }
inline eng::InputEvent release(eng::Real x, eng::Real y) { return pointer(eng::InputEvent::Type::Release, x, y); }
inline eng::InputEvent keyDown(eng::Key k) {
  eng::InputEvent e;
  e.type = eng::InputEvent::Type::KeyDown;
  e.key = k;
  return e;
}
inline eng::InputEvent keyUp(eng::Key k) {
  eng::InputEvent e;
  e.type = eng::InputEvent::Type::KeyUp;
  e.key = k;
  return e;
}

// Removes every entity of the level but the controller, the balloon (unless
// told otherwise) and the kinds in `alsoKeep`, so a level's own shards,
// hazards and scenery cannot interfere. It goes round again while anything
// is left, since a destroyed entity may leave another behind.
inline void clearLevel(eng::World& w, const std::vector<eng::KindId>& alsoKeep = {}, bool keepBalloon = true) {
  for (int round = 0; round < 4; ++round) {
    std::vector<eng::Entity*> others;
    w.forEachEntity([&](eng::Entity& e) {
      const eng::KindId k = e.kind();
      if (k == sb::k::oController || (keepBalloon && k == sb::k::oBalloon)) return;
      for (eng::KindId kept : alsoKeep) {
        if (k == kept) return;
      }
      others.push_back(&e);
    });
    if (others.empty()) return;
    for (eng::Entity* e : others) w.destroy(*e);
  }
}

// Places `e` so that the centre of its box is the centre of `target`'s box.
inline void centreOn(eng::Entity& e, const eng::Entity& target) {
  const eng::BBox a = e.bbox(), b = target.bbox();
  e.x += (b.left + b.right) / 2 - (a.left + a.right) / 2;
  e.y += (b.top + b.bottom) / 2 - (a.top + a.bottom) / 2;
}

// How many recorded sound calls named `call` (playSound, stopSound...) name
// the sound `sound`.
inline int soundCalls(const eng::World& w, const std::string& call, const std::string& sound) {
  int n = 0;
  for (const eng::Call& c : w.soundCalls()) {
    if (c.name == call && !c.args.empty() && std::get<std::string>(c.args[0]) == sound) ++n;
  }
  return n;
}

// The game, headless, launched in the title room with a fixed seed and its
// own data folder. Optionally goes straight to another room. With `services`
// (the embedded ad network and game services) the game talks to them instead
// of the null services, and every frame gives them their turn first. A test
// that adds rooms or kinds of its own gives a catalogue of its own (made with
// buildGame), in use while the game lasts.
class Game {
 public:
  explicit Game(const std::string& room = "TitleScreen", std::uint64_t seed = 1, const std::string& dataDir = "",
                plat::LocalServices* services = nullptr)
      : Game(game(), room, seed, dataDir, services) {}
  Game(const eng::Catalogue& catalogue, const std::string& room, std::uint64_t seed = 1,
       const std::string& dataDir = "", plat::LocalServices* services = nullptr)
      : inUse_(catalogue), services_(services) {
    eng::WorldConfig config = app::baseConfig(catalogue);
    config.dataDir = dataDir.empty() ? dir_.str() : dataDir;
    config.seed = seed;
    if (services) {
      config.ads = &services->ads();
      config.gameServices = &services->client();
    }
    world_ = std::make_unique<eng::World>(catalogue, config);
    app::prepareWorld(*world_);
    world_->launch("TitleScreen");
    if (room != "TitleScreen") {
      world_->gotoRoom(room);
      world_->applyPendingRoomChange();
    }
  }
  eng::World& world() { return *world_; }
  sb::GameState& state() { return sb::gameState(*world_); }
  sb::Controller::Data& controller() { return *sb::controllerData(*world_); }
  const TempDir& dataDir() const { return dir_; }

  // One pass of the loop: a frame of the game unless a full-screen view of
  // the services suspends it.
  void frame(const std::vector<eng::InputEvent>& input = {}) {
    std::vector<eng::InputEvent> events = input;
    if (services_) {
      services_->beforeFrame(*world_, events, world_->displayWidth(), world_->displayHeight(), world_->roomWidth(),
                             world_->roomHeight());
    }
    world_->frame(events);
    ++passes_;
  }
  // The passes done: what recordings count, views and all.
  long long passes() const { return passes_; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void tapOn(const eng::KindRef& kind) {
    eng::Entity* e = world_->first(kind);
    ASSERT_NE(e, nullptr) << "no " << kind.name() << " to tap";
    const eng::BBox b = e->bbox();
    frame({tap((b.left + b.right) / 2, (b.top + b.bottom) / 2)});
  }
  eng::Entity* first(const eng::KindRef& kind) { return world_->first(kind); }

 private:
  eng::Catalogue::Use inUse_;
  TempDir dir_;
  plat::LocalServices* services_ = nullptr;
  long long passes_ = 0;
  std::unique_ptr<eng::World> world_;
};

}  // namespace sbtest
