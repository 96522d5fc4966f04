// Input scripts and recordings: one event a line, `FRAME EVENT ARGS`, in room
// pixels. A recording is a script with a header (`seed N`, `room NAME`) and a
// closing `frames N`, so a replay needs no other option.
//
// A recording also holds what the run met outside itself, so that a replay
// on another machine plays the very same frames:
//   save none | save "TEXT"     the save file as it was at launch (quoted:
//                               \\ \" \n \r \t and \xHH for other control
//                               bytes and #)
//   services online             the game played against an online server
//   FRAME service {JSON}        a message of the online game services, handed
//                               to the game before that frame ('#' written as
//                               \u0023, so a line never holds a comment)
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "engine/services.h"

namespace app {

struct InputScript {
  std::map<long long, std::vector<eng::InputEvent>> events;  // by frame, in file order
  std::optional<std::uint64_t> seed;
  std::optional<std::string> room;
  std::optional<std::string> signedIn;  // the player signed in to the game services
  std::optional<long long> frames;      // how long the recorded run was
  // The save at launch: unset when the recording does not say; set to
  // nothing when there was no save file.
  std::optional<std::optional<std::string>> save;
  bool onlineServices = false;                                   // the run played against an online server
  std::map<long long, std::vector<eng::ServiceEvent>> messages;  // the online services' messages, by frame
  long long lastFrame() const { return events.empty() ? 0 : events.rbegin()->first; }
};

// Parses a script; on a bad line returns false with error "FILE:LINE: problem".
bool parseInputScript(const std::string& text, const std::string& fileName, InputScript& out, std::string* error);
bool loadInputScript(const std::string& path, InputScript& out, std::string* error);

// One event as a script line, without the frame number.
std::string formatEvent(const eng::InputEvent& e);

// A text as one quoted word of a line, and back (false on a bad quote).
std::string quoteText(const std::string& text);
bool unquoteText(std::string_view quoted, std::string& out);

// A service message as the JSON of a `service` line, and back.
std::string formatMessage(const eng::ServiceEvent& e);
bool parseMessage(std::string_view json, eng::ServiceEvent& out);

// What a recording starts with.
struct RecordingHeader {
  std::uint64_t seed = 0;
  std::string room;
  std::string signedIn;
  bool onlineServices = false;
  bool saveRecorded = false;        // write a `save` line
  std::optional<std::string> save;  // the save at launch; nothing: there was none
};

// Writes a recording as the run goes, to a file, to memory or both: an
// online game keeps the session's recording so that any of its runs can be
// posted with the recording that proves it.
class Recorder {
 public:
  // path empty: no file. keep: the text stays in memory for textUpTo().
  bool open(const std::string& path, const RecordingHeader& header, bool keep, std::string* error);
  void record(long long frame, const std::vector<eng::InputEvent>& events);
  void recordMessage(long long frame, const eng::ServiceEvent& e);
  // The recording of the first `frames` frames, closed as a finished one is.
  std::string textUpTo(long long frames) const;
  void close(long long frames);
  bool isOpen() const { return file_ != nullptr || keep_; }
  ~Recorder();

 private:
  void line(const std::string& text);

  std::FILE* file_ = nullptr;
  bool keep_ = false;
  std::string text_;
};

}  // namespace app
