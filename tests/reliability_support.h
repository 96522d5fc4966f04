// Helpers for the reliability tests: a seeded monkey that plays like a child
// let loose on the phone, the checks every frame of it must pass, and the
// sizes of the long forms, taken from the environment.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/input_script.h"
#include "core/game_state.h"
#include "core/kind_names.h"
#include "core/save_file.h"
#include "engine/storage.h"
#include "engine/world.h"
#include "test_support.h"

namespace reltest {

// A count from the environment (the long forms), else the short form's.
inline long long fromEnv(const char* name, long long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  return (end && *end == '\0' && n > 0) ? n : fallback;
}

inline bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

using sbtest::linesOf;
using sbtest::readFile;
using sbtest::writeFile;

// The resident memory of this process in kilobytes.
inline long residentKb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// 64-bit FNV-1a.
inline std::uint64_t hashOf(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A save file with every level open, so that play reaches every room.
inline std::string everyLevelOpen() {
  eng::IniFile f;
  for (const sb::SaveKey& k : sb::saveKeys()) {
    const bool unlock = std::string_view(k.section) == "Unlocks";
    f.writeReal(k.section, k.key, unlock ? 1 : 0);
  }
  return f.text();
}

// splitmix64: the same numbers on every machine and compiler.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(double p) { return unit() < p; }
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

 private:
  std::uint64_t s_;
};

// One frame of monkey play: its input events and, now and then, a room to go to.
struct MonkeyStep {
  std::vector<eng::InputEvent> events;
  std::string room;  // empty: stay
};

// Random taps, holds, drags, right-releases, keys held and let go, tilts,
// turns of the phone and a lost window focus. Given the world, a third of its taps land on an entity
// (buttons get pressed) and it goes to another room every 500 to 2,000 frames,
// visiting all of them in a shuffled round. Without a world it plays blind,
// for an input script, and keeps off the title room's quit button.
class Monkey {
 public:
  explicit Monkey(std::uint64_t seed) : dice_(seed) {}

  MonkeyStep next(eng::World* world) {
    MonkeyStep step;
    auto& out = step.events;
    using T = eng::InputEvent::Type;
    auto event = [&](T type, double x, double y) {
      eng::InputEvent e;
      e.type = type;
      e.x = x;
      e.y = y;
      out.push_back(e);
    };

    if (holding_) {
      if (dice_.chance(0.3)) {
        px_ += dice_.range(-12, 12);
        py_ += dice_.range(-12, 12);
        event(T::Move, px_, py_);
      }
      if (--holdLeft_ <= 0) {
        holding_ = false;
        event(T::Release, px_, py_);
      }
    } else if (dice_.chance(0.02)) {
      point(world, px_, py_);
      holding_ = true;
      holdLeft_ = dice_.chance(0.5) ? 1 + dice_.below(14) : 15 + dice_.below(200);  // taps and long holds
      event(T::Press, px_, py_);
    }
    if (dice_.chance(0.03)) {
      double x = 0, y = 0;
      point(world, x, y);
      event(T::Tap, x, y);
    }
    if (dice_.chance(0.005)) {
      double x = 0, y = 0;
      point(world, x, y);
      event(T::RightRelease, x, y);
    }
    // Keys: held for a while, then let go; sometimes let go twice or never pressed.
    for (auto it = keys_.begin(); it != keys_.end();) {
      if (--it->second <= 0) {
        eng::InputEvent e;
        e.type = T::KeyUp;
        e.key = it->first;
        out.push_back(e);
        it = keys_.erase(it);
      } else {
        ++it;
      }
    }
    if (dice_.chance(0.015)) {
      static constexpr eng::Key kOften[] = {eng::Key::Escape, eng::Key::Tab,   eng::Key::S,     eng::Key::B,
                                            eng::Key::Left,   eng::Key::Right, eng::Key::Space, eng::Key::Enter,
                                            eng::Key::P,      eng::Key::Up,    eng::Key::Down};
      const eng::Key k = dice_.chance(0.7)
                             ? kOften[dice_.below(std::size(kOften))]
                             : static_cast<eng::Key>(1 + dice_.below(static_cast<int>(eng::Key::Count) - 1));
      eng::InputEvent e;
      e.type = dice_.chance(0.9) ? T::KeyDown : T::KeyUp;
      e.key = k;
      out.push_back(e);
      if (e.type == T::KeyDown) keys_.push_back({k, 1 + dice_.below(90)});
    }
    if (dice_.chance(0.01)) {
      const double scale = dice_.chance(0.05) ? 100 : 1.5;
      event(T::Tilt, dice_.range(-scale, scale), dice_.range(-scale, scale));
    }
    if (dice_.chance(0.001)) {
      eng::InputEvent e;
      e.type = T::Orientation;
      e.orientation = static_cast<eng::Orientation>(dice_.below(4));
      out.push_back(e);
    }
    if (dice_.chance(0.0005)) {  // the window loses focus: a running level pauses
      eng::InputEvent e;
      e.type = T::FocusLost;
      out.push_back(e);
    }
    if (world && --untilRoomChange_ <= 0) {
      step.room = nextRoom();
      untilRoomChange_ = 500 + dice_.below(1500);
    }
    return step;
  }

 private:
  void point(eng::World* world, double& x, double& y) {
    if (world && dice_.chance(0.33)) {
      std::vector<const eng::Entity*> all;
      world->forEachEntity([&](const eng::Entity& e) { all.push_back(&e); });
      if (!all.empty()) {
        const eng::BBox b = all[static_cast<std::size_t>(dice_.below(static_cast<int>(all.size())))]->bbox();
        x = b.empty() ? 284 : (b.left + b.right) / 2;
        y = b.empty() ? 160 : (b.top + b.bottom) / 2;
        return;
      }
    }
    const double r = dice_.unit();
    if (r < 0.9) {
      x = dice_.range(0, 568);
      y = dice_.range(0, 320);
    } else if (r < 0.99) {
      x = dice_.range(-200, 800);
      y = dice_.range(-200, 600);
    } else {
      x = dice_.chance(0.5) ? 1e12 : -1e12;
      y = dice_.chance(0.5) ? 1e12 : -1e12;
    }
    // Played blind, the monkey never quits the game: it keeps off the quit button.
    if (!world && x > 490 && y > 230 && x < 600 && y < 340) x -= 120;
  }

  std::string nextRoom() {
    if (round_.empty()) {
      for (const eng::Room& r : sbtest::game().assets.rooms()) round_.push_back(r.name);
      for (std::size_t i = round_.size(); i > 1; --i)
        std::swap(round_[i - 1], round_[dice_.below(static_cast<int>(i))]);
    }
    std::string r = round_.back();
    round_.pop_back();
    return r;
  }

  Dice dice_;
  bool holding_ = false;
  int holdLeft_ = 0;
  double px_ = 0, py_ = 0;
  std::vector<std::pair<eng::Key, int>> keys_;
  std::vector<std::string> round_;
  int untilRoomChange_ = 1250;
};

// Blind monkey play as an input script of `frames` frames.
inline std::string monkeyScript(std::uint64_t seed, long long frames) {
  Monkey monkey(seed);
  std::string out = "# monkey play, seed " + std::to_string(seed) + "\n";
  for (long long f = 1; f <= frames; ++f) {
    for (const eng::InputEvent& e : monkey.next(nullptr).events)
      out += std::to_string(f) + " " + app::formatEvent(e) + "\n";
  }
  return out;
}

// The game-state fields that count things: whole numbers, never negative.
// (The scroll speed and the player's position are the only fields that are not.)
inline std::vector<std::string> counterProblems(eng::World& w) {
  class Check final : public eng::FieldVisitor {
   public:
    void field(std::string_view name, eng::Real& v) override {
      static const std::set<std::string_view> kNotCounters = {"levelSpeed", "playerX", "playerY"};
      if (kNotCounters.count(name)) {
        if (!std::isfinite(v)) problems.push_back(std::string(name) + " is not finite");
        return;
      }
      if (!std::isfinite(v) || v != std::floor(v) || v < 0)
        problems.push_back(std::string(name) + " = " + eng::formatNumber(v) +
                           (std::isfinite(v) ? "" : " (not finite)"));
    }
    void field(std::string_view, std::string&) override {}
    void field(std::string_view, eng::Handle&) override {}
    void enumField(std::string_view name, int& v, const char* const*, int count) override {
      if (v < 0 || v >= count) problems.push_back(std::string(name) + " is out of range");
    }
    std::vector<std::string> problems;
  } check;
  sb::gameState(w).visit(check);
  return check.problems;
}

// Why the save file in dir is not a whole, valid save of the world's progress
// ("" when it is): it must read without a warning, hold every key once, each
// a whole number that is not negative, equal to the game state.
inline std::string saveFileProblem(const std::string& dir, sb::GameState* expected) {
  eng::Storage storage(dir);
  if (!storage.exists(sb::kSaveFileName)) return "no save file";
  std::string warning;
  const eng::IniFile file = storage.open(sb::kSaveFileName, &warning);
  if (!warning.empty()) return "unreadable: " + warning;
  std::size_t lines = 0;
  for (char c : readFile(storage.pathOf(sb::kSaveFileName))) lines += c == '\n';
  if (lines != sb::saveKeys().size() + 3) return "has " + std::to_string(lines) + " lines";
  for (const sb::SaveKey& k : sb::saveKeys()) {
    if (!file.has(k.section, k.key)) return std::string("no ") + k.key;
    const eng::Real v = file.readReal(k.section, k.key, -1);
    if (v != std::floor(v) || v < 0) return std::string(k.key) + " = " + eng::formatNumber(v);
    if (expected && v != (*expected).*k.field)
      return std::string(k.key) + " = " + eng::formatNumber(v) + " but the game has " +
             eng::formatNumber((*expected).*k.field);
  }
  return "";
}

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs the game binary with args, standard error kept; `before` runs in the
// child just before exec (to lower a limit or drop privileges).
inline Outcome runGame(const std::vector<std::string>& args, const std::function<void()>& before = {}) {
  char name[] = "/tmp/skyballoon-stderr-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) ::close(fd);
  const std::string errFile = name;
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* err = std::freopen(errFile.c_str(), "w", stderr);
    if (!err) ::_exit(126);
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
    if (before) before();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SKYBALLOON_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(SKYBALLOON_BINARY, argv.data());
    ::_exit(127);
  }
  Outcome o;
  int status = 0;
  ::waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  o.err = readFile(errFile);
  ::unlink(errFile.c_str());
  return o;
}

}  // namespace reltest
