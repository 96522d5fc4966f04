/*
 * Steps phase_ through two headless Runs of the same recording. open() starts finding_, refresh()
 * moves the phase on from the player's input and the frames due, and picture() draws the shown
 * session, or a dark screen before it has a frame. find() measures with the first Run, drops it
 * and only then starts the second, which is why run_ keeps the recording. The dump path is read at
 * that moment, so it has to be set before the unseen pass ends.
 */
#include "app/run_viewer.h"

#include <algorithm>

#include "core/game_state.h"
#include "platform/local/overlay_painter.h"

namespace app {

namespace {

const eng::FontRef kFont{"fnt_coders_crux"};

}  // namespace

RunViewer::RunViewer() = default;
RunViewer::~RunViewer() = default;

RunViewer::Session::~Session() { reset(); }

void RunViewer::Session::reset() {
  // The session ends before its folder goes.
  if (run) run->finish();
  run.reset();
  folder.reset();
}

bool RunViewer::start(Session& session, const std::string& dumpFile, std::string* error) {
  session.reset();
  session.folder = std::make_unique<ScratchFolder>();
  if (session.folder->path().empty()) {
    if (error) *error = "cannot make a folder for the run in the temporary folder";
    return false;
  }
  Options o;
  o.headless = true;
  o.replayText = run_.recording;
  o.replayName = "run " + run_.run;
  // Always a folder of its own, whether or not the recording brings a save.
  o.dataDir = session.folder->path();
  o.dumpFile = dumpFile;
  session.run = std::make_unique<Run>();
  if (session.run->start(o)) {
    session.run.reset();
    if (error) *error = "run " + run_.run + ": its recording cannot be played";
    return false;
  }
  return true;
}

bool RunViewer::open(plat::RunToWatch run, std::string* error) {
  close();
  run_ = std::move(run);
  // The unseen pass gets no dump file, so the frames are written once, by the second pass.
  if (!start(finding_, "", error)) return false;
  eng::World& w = *finding_.run->world();
  // Starting values for find(): launch has already set the room and the count, so only changes
  // made by later frames are noted.
  room_ = w.roomName();
  gamesPlayed_ = sb::gameState(w).gamesPlayed;
  found_ = lastRoomChange_ = lastGate_ = 0;
  held_ = 0;
  phase_ = Phase::Finding;
  return true;
}

void RunViewer::close() {
  finding_.reset();
  shownSession_.reset();
  phase_ = Phase::Closed;
}

eng::World* RunViewer::world() { return shownSession_.run ? shownSession_.run->world() : nullptr; }

// The viewer's bar runs along the bottom of the screen, clear of the game's
// own counters and buttons at the top.
RunViewer::Box RunViewer::leaveButton() const {
  const eng::World* w = shownSession_.run ? shownSession_.run->world() : nullptr;
  // Without a shown session the room is taken as 568 by 320, which puts the button at x 496 to 562
  // and y 299 to 317.
  const eng::Real right = w ? w->roomWidth() : 568, bottom = w ? w->roomHeight() : 320;
  return Box{right - 72, bottom - 21, right - 6, bottom - 3};
}

// The unseen pass: where the run began is where the session last changed
// room or last counted a game (a tap on a start gate).
void RunViewer::find() {
  Run& r = *finding_.run;
  eng::World& w = *r.world();
  for (int i = 0; i < kFindingPerRefresh; ++i) {
    const bool more = r.step();
    // Looked at before `more`, so the frame that ends the session still counts; a step that ran no
    // frame changes nothing.
    if (r.framesRun() > found_) {
      found_ = r.framesRun();
      if (w.roomName() != room_) {
        room_ = w.roomName();
        lastRoomChange_ = found_;
      }
      const double played = sb::gameState(w).gamesPlayed;
      if (played > gamesPlayed_) lastGate_ = found_;
      gamesPlayed_ = played;
    }
    if (more) continue;
    // r and w refer into this session, so neither may be used from here on.
    finding_.reset();
    // A gate counts only if it came after the last room change, and the lead never reaches back
    // past that change: room at 100 and gate at 500 give 440, while a gate at 130 gives 100, not
    // 70.
    runStart_ = lastGate_ > lastRoomChange_ ? std::max(lastRoomChange_, lastGate_ - kLead) : lastRoomChange_;
    std::string error;
    if (!start(shownSession_, dumpFile_, &error)) {
      phase_ = Phase::Closed;
      return;
    }
    shown_ = 0;
    // Rounded up so that the steps fit in kSkipRefreshes: a start at frame 2000 gives 2089 / 90 =
    // 23 a refresh, and one at 300 gives 4, raised to kFastest, 8.
    skipPerRefresh_ =
        static_cast<int>(std::max<long long>(kFastest, (runStart_ + kSkipRefreshes - 1) / kSkipRefreshes));
    phase_ = runStart_ > 0 ? Phase::Skipping : Phase::Playing;
    return;
  }
}

bool RunViewer::stepShown() {
  const bool more = shownSession_.run->step();
  shown_ = shownSession_.run->framesRun();
  return more;
}

void RunViewer::refresh(int due, const std::vector<eng::InputEvent>& input) {
  if (phase_ == Phase::Closed) return;
  const Box leave = leaveButton();
  for (const eng::InputEvent& e : input) {
    using T = eng::InputEvent::Type;
    const bool tap = e.type == T::Tap || e.type == T::Release;
    if ((e.type == T::KeyDown && e.key == eng::Key::Escape) || e.type == T::Quit ||
        (tap && (phase_ == Phase::Ended || leave.contains(e.x, e.y)))) {
      // The sessions are gone after this, so the rest of the input and the phase's own work are
      // skipped.
      close();
      return;
    }
  }
  switch (phase_) {
    case Phase::Finding:
      find();
      break;
    case Phase::Skipping:
      for (int i = 0; i < skipPerRefresh_ && shown_ < runStart_; ++i) {
        if (!stepShown()) {
          phase_ = Phase::Ended;
          return;
        }
      }
      if (shown_ >= runStart_) phase_ = Phase::Playing;
      break;
    case Phase::Playing:
      for (int i = 0; i < due; ++i) {
        if (!stepShown()) {
          phase_ = Phase::Ended;
          break;
        }
      }
      break;
    case Phase::Ended:
      // Counts due frames, not calls: at two due a refresh, the 180 of kHold pass in 90 refreshes.
      held_ += due;
      if (held_ >= kHold) close();
      break;
    case Phase::Closed:
      break;
  }
}

const eng::DrawList& RunViewer::picture() {
  eng::World* w = world();
  if (!w && finding_.run) w = finding_.run->world();
  const int roomW = w ? w->roomWidth() : 568, roomH = w ? w->roomHeight() : 320;
  if (shownSession_.run && shownSession_.run->framesRun() > 0) {
    // A copy, because the bar is painted on top and the session's own list must stay as it is.
    picture_ = shownSession_.run->shown();
  } else {
    // No frame drawn yet: the bar alone, over a dark screen the room's size.
    picture_ = {};
    picture_.roomWidth = roomW;
    picture_.roomHeight = roomH;
    plat::OverlayPainter dark(picture_);
    dark.rect(0, 0, roomW - 1, roomH - 1, plat::rgba(12, 20, 32));
  }
  plat::OverlayPainter p(picture_);
  p.setFont(kFont);
  const eng::Rgba white = plat::rgba(255, 255, 255), dim = plat::rgba(170, 190, 210);
  const Box leave = leaveButton();
  p.rect(0, leave.y1 - 3, roomW - 1, leave.y2 + 2, plat::rgba(0, 0, 0, 160));
  p.text(8, leave.y1 + 5, "WATCHING " + plat::drawableName(run_.name) + " - " + run_.title, white);
  const char* what = phase_ == Phase::Finding    ? "Finding the run..."
                     : phase_ == Phase::Skipping ? "Fast-forwarding to the run..."
                     : phase_ == Phase::Ended    ? "End of the run"
                                                 : "";
  p.text(leave.x1 - 10, leave.y1 + 5, what, dim, eng::HAlign::Right);
  p.rect(leave.x1, leave.y1, leave.x2, leave.y2, plat::rgba(160, 40, 40));
  p.rect(leave.x1, leave.y1, leave.x2, leave.y2, white, true);
  p.text((leave.x1 + leave.x2) / 2, leave.y1 + 5, "LEAVE", white, eng::HAlign::Center);
  return picture_;
}

}  // namespace app
