// Input scripts and recordings: one event a line, `FRAME EVENT ARGS`, in room
// pixels, with header lines (`seed N`, `room NAME`, `signedin NAME`,
// `frames N`) that set up the run. A recording is a script the game wrote
// itself: it ends with the closing line `end FRAMES CHECKSUM`, which vouches
// for every byte before it, so a recording cut short or edited by hand is
// refused by --replay. README.md ("Input scripts and recordings") has the
// whole format.
//
// A recording also holds what the run met outside itself, so that a replay
// on another machine plays the very same frames:
//   save none | save text WORD  the save file as it was at launch (quoted)
//   services online             the game played against an online server
//   FRAME service {JSON}        an answer of the online game services, taken
//                               in before that frame ('#' written \u0023)
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "engine/output_file.h"
#include "engine/services.h"

namespace app {

struct InputScript {
  std::map<long long, std::vector<eng::InputEvent>> events;  // by frame, in file order
  std::optional<std::uint64_t> seed;
  std::optional<std::string> room;
  int roomLine = 0;                     // the line that named the room, for a message about it
  std::optional<std::string> signedIn;  // the player signed in to the game services
  std::optional<long long> frames;      // how long the recorded run was
  // The save at launch: unset when the recording does not say; set to
  // nothing when there was no save file.
  std::optional<std::optional<std::string>> save;
  bool onlineServices = false;                                   // the run played against an online server
  std::map<long long, std::vector<eng::ServiceEvent>> messages;  // the online services' answers, by frame
  long long lastFrame() const { return events.empty() ? 0 : events.rbegin()->first; }
};

// A hand-written script may end anywhere; a recording must end with a
// closing line that agrees with the lines before it.
enum class ScriptKind { handWritten, recording };

// The largest script or recording read (an hour of busy play records a few MiB).
inline constexpr std::size_t kScriptSizeLimit = 64u * 1024 * 1024;

// Parses a script; on a bad line returns false with error "FILE:LINE: problem".
bool parseInputScript(const std::string& text, const std::string& fileName, InputScript& out, std::string* error,
                      ScriptKind kind = ScriptKind::handWritten);
bool loadInputScript(const std::string& path, InputScript& out, std::string* error,
                     ScriptKind kind = ScriptKind::handWritten);

// One event as a script line, without the frame number.
std::string formatEvent(const eng::InputEvent& e);

// A text as one word of a line: as it is when it is a plain word, else in
// double quotes with \" \\ \t \n \r \v \f and \xHH for every other byte
// outside printable ASCII, so that it reads back byte for byte.
std::string quoteWord(std::string_view text);

// The checksum a closing line carries: 64-bit FNV-1a of the bytes, as 16
// lower-case hexadecimal digits.
std::string recordingChecksum(std::string_view bytes);

// A service message as the JSON of a `service` line, and back.
std::string formatMessage(const eng::ServiceEvent& e);
bool parseMessage(std::string_view json, eng::ServiceEvent& out);

// What a recording starts with, besides the seed, room and player.
struct RecordingExtras {
  bool onlineServices = false;
  bool saveRecorded = false;        // write a `save` line
  std::optional<std::string> save;  // the save at launch; nothing: there was none
};

// Writes a recording as the run goes, to a file, to memory or both: an
// online game keeps the session's recording so that any of its runs can be
// posted with the recording that proves it.
class Recorder {
 public:
  // path empty: no file. keep: the text also stays in memory, for textUpTo().
  bool open(const std::string& path, std::uint64_t seed, const std::string& room, const std::string& signedIn,
            std::string* error, const RecordingExtras& extras = {}, bool keep = false);
  void record(long long frame, const std::vector<eng::InputEvent>& events);
  void recordMessage(long long frame, const eng::ServiceEvent& e);
  // The recording of the first `frames` frames, closed as a finished one is.
  std::string textUpTo(long long frames) const;
  // Writes the closing lines. False, with "FILE: cannot be written (why)",
  // when any write of the recording failed.
  bool close(long long frames, std::string* error);
  bool isOpen() const { return file_.isOpen() || keep_; }

 private:
  void put(const std::string& line);

  eng::OutputFile file_;
  std::uint64_t hash_ = 0;
  bool keep_ = false;
  std::string text_;
};

}  // namespace app
