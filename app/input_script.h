// Input scripts and recordings: one event a line, `FRAME EVENT ARGS`, in room
// pixels. A recording is a script with a header (`seed N`, `room NAME`) and a
// closing `frames N`, so a replay needs no other option.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/input.h"

namespace app {

struct InputScript {
  std::map<long long, std::vector<eng::InputEvent>> events;  // by frame, in file order
  std::optional<std::uint64_t> seed;
  std::optional<std::string> room;
  std::optional<std::string> signedIn;  // the player signed in to the game services
  std::optional<long long> frames;      // how long the recorded run was
  long long lastFrame() const { return events.empty() ? 0 : events.rbegin()->first; }
};

// Parses a script; on a bad line returns false with error "FILE:LINE: problem".
bool parseInputScript(const std::string& text, const std::string& fileName, InputScript& out, std::string* error);
bool loadInputScript(const std::string& path, InputScript& out, std::string* error);

// One event as a script line, without the frame number.
std::string formatEvent(const eng::InputEvent& e);

// Writes a recording as the run goes.
class Recorder {
 public:
  bool open(const std::string& path, std::uint64_t seed, const std::string& room, const std::string& signedIn,
            std::string* error);
  void record(long long frame, const std::vector<eng::InputEvent>& events);
  void close(long long frames);
  bool isOpen() const { return file_ != nullptr; }
  ~Recorder();

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace app
