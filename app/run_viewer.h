// Watching a run chosen on a leaderboard. The run's recording plays in
// sessions of its own, each with a scratch data folder and services that
// answer from the recording, so the player's save, stats and session are
// never touched, and what is shown is what `skyballoon --replay` of the
// recording shows, frame for frame.
//
// The recording holds the whole session up to the post, so the viewer first
// plays it through unseen to learn where the run began (a second before the
// tap on its start gate, or the start of its room when it had no gate), then
// plays it again on screen: quickly up to there, at the game's own pace
// after. The last frame stays up a few seconds and the viewer closes by
// itself; Escape, or a tap on "LEAVE", closes it at any time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/replay.h"
#include "app/run.h"
#include "engine/draw.h"
#include "engine/input.h"
#include "platform/local/leaderboard_overlay.h"

namespace app {

class RunViewer {
 public:
  enum class Phase { Finding, Skipping, Playing, Ended, Closed };

  // How the viewer paces itself, in frames of the watched session.
  static constexpr int kFindingPerRefresh = 2000;  // unseen, per screen refresh
  static constexpr int kSkipRefreshes = 90;        // the fast part takes at most this many refreshes
  static constexpr int kFastest = 8;               // and runs at least this many times the game's pace
  static constexpr int kLead = 60;                 // shown at the game's pace before the gate's tap
  static constexpr int kHold = 180;                // the last frame stays up this long

  RunViewer();
  ~RunViewer();
  RunViewer(const RunViewer&) = delete;
  RunViewer& operator=(const RunViewer&) = delete;

  // Starts on a fetched run. False, with the reason, when its recording
  // cannot be played.
  bool open(plat::RunToWatch run, std::string* error);
  // Write the shown session's frames there, as `--dump` writes a replay's.
  void setDumpFile(std::string path) { dumpFile_ = std::move(path); }
  // One refresh of the screen: `due` frames of the game's clock have passed,
  // `input` is what the player did since the last one (room pixels).
  void refresh(int due, const std::vector<eng::InputEvent>& input);
  void close();

  bool isOpen() const { return phase_ != Phase::Closed; }
  Phase phase() const { return phase_; }
  // The frames played fast: the run is shown at the game's pace from the next one.
  long long runStart() const { return runStart_; }
  // The frames of the shown session played so far.
  long long shownFrames() const { return shown_; }
  // The watched session on screen (null while the viewer is still finding the run).
  eng::World* world();
  // The screen: the watched session's frame with the viewer's bar over it.
  const eng::DrawList& picture();

  // Where the LEAVE button is, in room pixels.
  struct Box {
    eng::Real x1, y1, x2, y2;
    bool contains(eng::Real x, eng::Real y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  };
  Box leaveButton() const;

 private:
  struct Session {
    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<Run> run;
    ~Session();
    void reset();
  };
  bool start(Session& session, const std::string& dumpFile, std::string* error);
  void find();
  bool stepShown();

  plat::RunToWatch run_;
  Phase phase_ = Phase::Closed;
  Session finding_, shownSession_;
  long long found_ = 0, lastRoomChange_ = 0, lastGate_ = 0;
  long long runStart_ = 0, shown_ = 0;
  int skipPerRefresh_ = kFastest, held_ = 0;
  std::string room_, dumpFile_;
  double gamesPlayed_ = 0;
  eng::DrawList picture_;
};

}  // namespace app
