#include "app/input_script.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/storage.h"

namespace app {

namespace {

bool parseNumber(const std::string& word, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(word.c_str(), &end);
  return end && *end == '\0' && errno != ERANGE && std::isfinite(out);
}

bool parseWhole(const std::string& word, long long& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(word.c_str(), &end, 10);
  return end && *end == '\0' && errno != ERANGE;
}

}  // namespace

bool parseInputScript(const std::string& text, const std::string& fileName, InputScript& out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](std::string what) {
    // A word quoted from the line may hold control characters: '?' keeps the message one readable line.
    for (char& c : what) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    if (error) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0] == "seed") {
      // Seeds use all 64 bits.
      char* end = nullptr;
      errno = 0;
      const unsigned long long v = w.size() == 2 ? std::strtoull(w[1].c_str(), &end, 10) : 0;
      if (w.size() != 2 || w[1][0] == '-' || !end || *end != '\0' || errno == ERANGE) {
        return fail("seed needs one whole number from 0 to 18446744073709551615");
      }
      out.seed = v;
      continue;
    }
    if (w[0] == "frames") {
      long long v = 0;
      if (w.size() != 2 || !parseWhole(w[1], v) || v < 0) return fail("frames needs one whole number");
      out.frames = v;
      continue;
    }
    if (w[0] == "room") {
      if (w.size() != 2) return fail("room needs one name");
      out.room = w[1];
      continue;
    }
    if (w[0] == "signedin") {
      if (w.size() != 2) return fail("signedin needs one player name");
      out.signedIn = w[1];
      continue;
    }
    long long frame = 0;
    if (!parseWhole(w[0], frame) || frame < 1)
      return fail("a line starts with a frame number from 1 up, not '" + w[0] + "'");
    if (w.size() < 2) return fail("frame " + w[0] + " has no event");
    const std::string& name = w[1];
    eng::InputEvent e;
    auto point = [&](eng::InputEvent::Type t) {
      if (w.size() != 4) return fail(name + " needs X Y");
      if (!parseNumber(w[2], e.x) || !parseNumber(w[3], e.y))
        return fail(name + " needs two numbers, got '" + w[2] + " " + w[3] + "'");
      e.type = t;
      return true;
    };
    bool ok = true;
    if (name == "press")
      ok = point(eng::InputEvent::Type::Press);
    else if (name == "release")
      ok = point(eng::InputEvent::Type::Release);
    else if (name == "move")
      ok = point(eng::InputEvent::Type::Move);
    else if (name == "tap")
      ok = point(eng::InputEvent::Type::Tap);
    else if (name == "rrelease")
      ok = point(eng::InputEvent::Type::RightRelease);
    else if (name == "tilt")
      ok = point(eng::InputEvent::Type::Tilt);
    else if (name == "keydown" || name == "keyup") {
      if (w.size() != 3) return fail(name + " needs one KEY");
      auto key = eng::keyFromName(w[2]);
      if (!key) return fail("unknown key '" + w[2] + "'");
      e.type = name == "keydown" ? eng::InputEvent::Type::KeyDown : eng::InputEvent::Type::KeyUp;
      e.key = *key;
    } else if (name == "orientation") {
      if (w.size() != 3) return fail("orientation needs landscape, landscape-flipped, portrait or portrait-flipped");
      auto o = eng::orientationFromName(w[2]);
      if (!o) return fail("unknown orientation '" + w[2] + "'");
      e.type = eng::InputEvent::Type::Orientation;
      e.orientation = *o;
    } else if (name == "quit") {
      if (w.size() != 2) return fail("quit takes no arguments");
      e.type = eng::InputEvent::Type::Quit;
    } else if (name == "focuslost") {
      if (w.size() != 2) return fail("focuslost takes no arguments");
      e.type = eng::InputEvent::Type::FocusLost;
    } else {
      return fail("unknown event '" + name + "'");
    }
    if (!ok) return false;
    out.events[frame].push_back(e);
  }
  return true;
}

bool loadInputScript(const std::string& path, InputScript& out, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {  // a folder opens as a stream that reads nothing
    if (error) *error = path + ": is a folder, not an input script";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  return parseInputScript(buffer.str(), path, out, error);
}

std::string formatEvent(const eng::InputEvent& e) {
  using T = eng::InputEvent::Type;
  std::string s(eng::eventTypeName(e.type));
  switch (e.type) {
    case T::KeyDown:
    case T::KeyUp:
      return s + " " + std::string(eng::keyName(e.key));
    case T::Orientation:
      return s + " " + std::string(eng::orientationName(e.orientation));
    case T::Quit:
    case T::FocusLost:
      return s;
    default:
      break;
  }
  // Seventeen significant digits: a replay reads back the very same numbers.
  char buf[96];
  std::snprintf(buf, sizeof buf, " %.17g %.17g", e.x, e.y);
  return s + buf;
}

bool Recorder::open(const std::string& path, std::uint64_t seed, const std::string& room, const std::string& signedIn,
                    std::string* error) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    if (error) *error = path + ": cannot be written";
    return false;
  }
  std::fprintf(file_, "# Sky Balloon recording: replay with --replay\nseed %llu\n",
               static_cast<unsigned long long>(seed));
  if (!room.empty()) std::fprintf(file_, "room %s\n", room.c_str());
  // A name with blanks could not be read back as one word.
  if (!signedIn.empty() && signedIn.find_first_of(" \t\n#") == std::string::npos) {
    std::fprintf(file_, "signedin %s\n", signedIn.c_str());
  }
  return true;
}

void Recorder::record(long long frame, const std::vector<eng::InputEvent>& events) {
  if (!file_) return;
  for (const eng::InputEvent& e : events) std::fprintf(file_, "%lld %s\n", frame, formatEvent(e).c_str());
}

void Recorder::close(long long frames) {
  if (!file_) return;
  std::fprintf(file_, "frames %lld\n", frames);
  std::fclose(file_);
  file_ = nullptr;
}

Recorder::~Recorder() {
  if (file_) std::fclose(file_);
}

}  // namespace app
