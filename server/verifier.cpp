/*
 * Judges a posted score by replaying its recording headless and reading what the replay itself
 * posts. verifyRun puts the cheap checks first: board, parsing, length and keys are settled before
 * a folder is made or a frame is run. The replay then works inside a Scratch folder while a
 * per-frame callback gathers its submitScore calls, and the last one for the board is compared by
 * room, then by score. A refusal comes back as a Verdict with a reason and verified still false.
 */
#include "server/verifier.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <variant>

#include "app/game_setup.h"
#include "app/input_script.h"
#include "app/run.h"

namespace srv {

namespace {

// The keys that only a developer's build acts on: a run that pressed one is
// not a run a player played.
bool developerKey(const eng::InputEvent& e) {
  // Keys are matched by the name eng::keyName gives them, so a renamed key would no longer be
  // caught here.
  if (e.type != eng::InputEvent::Type::KeyDown) return false;
  const std::string_view name = eng::keyName(e.key);
  return name == "S" || name == "Tab" || name == "B";
}

Verdict refused(std::string reason) {
  Verdict v;
  v.reason = std::move(reason);
  return v;
}

// A scratch folder of its own (made by mkdtemp: new, mode 0700, never
// through a link), removed on every way out.
struct Scratch {
  std::filesystem::path path;
  explicit Scratch(const std::string& root) {
    std::filesystem::create_directories(root);
    // mkdtemp overwrites the six X characters in place, so path can be set only after it has
    // succeeded.
    std::string name = (std::filesystem::path(root) / "skyballoon-verify-XXXXXX").string();
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a scratch folder in " + root);
    path = name;
    std::filesystem::create_directory(path / "data");
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

std::string defaultScratchRoot(const std::string& fallback) {
  // With an error code the folder test does not throw: a missing /dev/shm just leads to the
  // fallback.
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return fallback;
}

Boards loadBoards() {
  Boards boards;
  // The shipped settings alone: a replay in a scratch folder sees the same.
  const sb::ServiceSettings settings = app::loadSettings("");
  const auto& ids = settings.leaderboards.leaderboardIds;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The position in the list gives the room, so index 5 becomes Level6; an empty id makes no
    // board but still uses up its number.
    if (!ids[i].empty()) boards.roomOf[ids[i]] = "Level" + std::to_string(i + 1);
  }
  return boards;
}

Verdict verifyRun(const std::string& recording, const std::string& board, long long claimed, const Boards& boards,
                  const std::string& scratchRoot) {
  const auto level = boards.roomOf.find(board);
  if (level == boards.roomOf.end()) return refused("there is no leaderboard " + board);

  app::InputScript script;
  std::string error;
  // Read as --replay reads it: the closing line must vouch for every byte.
  if (!app::parseInputScript(recording, "recording", script, &error, app::ScriptKind::recording)) {
    return refused("the recording does not parse: " + error);
  }
  if (!script.frames) return refused("the recording is cut short: it has no closing frames line");
  // The limit works out at 1,080,000 frames; a recording of exactly that length is still replayed.
  if (*script.frames > kMaxRecordingFrames) {
    return refused("the recording is too long: " + std::to_string(*script.frames) + " frames, over the limit of " +
                   std::to_string(kMaxRecordingFrames) + " (5 hours)");
  }
  // With a closing frame of 400, input at frame 400 passes and input at 401 is refused.
  if (script.lastFrame() > *script.frames) {
    return refused("the recording is cut short: it has input after its closing frame " +
                   std::to_string(*script.frames));
  }
  for (const auto& [frame, events] : script.events) {
    for (const eng::InputEvent& e : events) {
      if (developerKey(e)) {
        return refused("the run used a developer key (" + std::string(eng::keyName(e.key)) + " at frame " +
                       std::to_string(frame) + ")");
      }
    }
  }

  // Declared outside the try block and before run, so the folder outlives the replay and is
  // removed after run is destroyed, on early returns too.
  std::optional<Scratch> scratch;
  try {
    scratch.emplace(scratchRoot);
    std::ofstream out(scratch->path / "run.rec", std::ios::binary);
    out << recording;
    // The flush also fails when the file could not be opened, so this one test covers opening and
    // writing.
    if (!out.flush()) return refused("the server could not keep the recording to replay it");
  } catch (const std::exception&) {
    return refused("the server could not keep the recording to replay it");
  }

  app::Options options;
  options.headless = true;
  options.replayFile = (scratch->path / "run.rec").string();
  options.dataDir = (scratch->path / "data").string();
  options.recordCalls = true;
  app::Run run;
  if (run.start(options)) return refused("the recording cannot be replayed (its room or header is not the game's)");

  // Read at the end of each frame, before a room change the frame asked for.
  Verdict v;
  bool posted = false;
  std::string postedRoom, otherRoom;
  eng::World& world = *run.world();
  world.onFrameDrawn = [&](eng::World& w) {
    w.takeSoundCalls();
    for (const eng::Call& call : w.takeServiceCalls()) {
      if (call.name != "submitScore" || call.args.size() < 2) continue;
      const auto* id = std::get_if<std::string>(&call.args[0]);
      const auto* score = std::get_if<eng::Real>(&call.args[1]);
      if (!id || !score) continue;
      if (*id == board) {
        posted = true;
        // A later post to the same board overwrites the earlier one, so score, frame and room
        // always describe the last post.
        v.score = std::llround(*score);
        v.frame = static_cast<long long>(w.frameNumber());
        postedRoom = w.roomName();
      } else {
        otherRoom = w.roomName();
      }
    }
  };
  while (run.step()) {
  }
  v.frames = static_cast<long long>(world.frameNumber());
  // The callback refers to locals of this function, so it is detached once the frames are done.
  world.onFrameDrawn = nullptr;
  run.finish();

  if (!posted) {
    // Posts to other boards matter only when this board got none.
    if (!otherRoom.empty()) return refused("another level's run: its score was posted in " + otherRoom);
    Verdict none = refused("the recording ends before a score is posted to this leaderboard");
    none.frames = v.frames;
    return none;
  }
  // Checked before the score, so a matching number posted from the wrong room is still refused.
  if (postedRoom != level->second) {
    v.reason = "another level's run: its score was posted in " + postedRoom + ", not " + level->second;
    return v;
  }
  if (v.score != claimed) {
    v.reason = "a different score: the replay posts " + std::to_string(v.score) + ", the post claims " +
               std::to_string(claimed);
    return v;
  }
  v.verified = true;
  return v;
}

}  // namespace srv
