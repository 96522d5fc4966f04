// Watching a run from a board on the desktop build's own loop: the game,
// signed in against a live server on 127.0.0.1, opens a level's board, taps
// the top score and watches that run. What it shows is what
// `skyballoon --replay-run` of the run plays, frame for frame; it runs fast up
// to a second before the run's start gate; the player's session stands still
// meanwhile and its save is not touched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/run.h"
#include "app/run_viewer.h"
#include "core/save_file.h"
#include "engine/storage.h"
#include "platform/headless/headless_platform.h"
#include "server/tests/server_support.h"

namespace srvtest {
namespace {

using Json = nlohmann::json;

const std::string kLevel6Board = "CgkI00000000EAIQBg";

using sbtest::linesOf;
using sbtest::readFile;

// The game binary with these options; its exit status, its stderr in *err.
int game(const std::string& options, const sbtest::TempDir& dir, std::string* err = nullptr) {
  const std::string errFile = dir.file("game.err");
  const int raw = std::system((std::string("'") + SKYBALLOON_BINARY + "' " + options + " 2>'" + errFile + "'").c_str());
  if (err) *err = readFile(errFile);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool shows(app::Run& run, const std::string& text) {
  const eng::DrawList& shown = run.shown();
  for (const eng::DrawCommand& c : shown.commands) {
    if (c.type == eng::DrawCommand::Type::Text && shown.textPool.compare(c.textOffset, c.textLength, text) == 0)
      return true;
  }
  return false;
}

// Steps the run, giving the network time, until `done` or a few seconds have passed.
template <class Done>
bool stepUntil(app::Run& run, Done done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    if (!run.step()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST(WatchRun, ATappedTopScorePlaysItsNativeReplayFrameForFrameAndLeavesThePlayersSaveAlone) {
  LiveServer server(Backend::Sqlite);
  ASSERT_TRUE(server.up());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  sbtest::TempDir dir;
  std::string err;
  // Cy's autopilot run in Level6 pops early and is verified onto the board.
  ASSERT_EQ(game("--headless --autopilot --services " + url +
                     " --signed-in Cy --room Level6 --seed 8 --frames 1400 "
                     "--data-dir '" +
                     dir.file("cy") + "'",
                 dir, &err),
            0)
      << err;
  const Reply board = server.board(kLevel6Board);
  ASSERT_EQ(board.status, 200);
  ASSERT_EQ(board.body["entries"].size(), 1u) << board.text;
  const std::string runId = board.body["entries"][0]["run"].get<std::string>();

  // The watcher has played before: a save of their own.
  const std::string watcher = dir.file("watcher");
  ASSERT_EQ(game("--headless --room Level1 --frames 30 --data-dir '" + watcher + "'", dir, &err), 0) << err;
  const std::string savePath = eng::Storage(watcher).pathOf(sb::kSaveFileName);
  ASSERT_FALSE(readFile(savePath).empty());

  app::Options o;
  o.headless = true;
  o.frames = 1000000;
  o.servicesUrl = url;
  o.signedIn = "Watcher";
  o.dataDir = watcher;
  o.dumpFile = dir.file("watcher.jsonl");
  app::Run run;
  ASSERT_FALSE(run.start(o).has_value());
  eng::World& world = *run.world();
  ASSERT_TRUE(stepUntil(run, [&] { return world.gameServices().isSignedIn(); }));
  world.gameServices().showLeaderboard(kLevel6Board);
  ASSERT_TRUE(stepUntil(run, [&] { return shows(run, "Cy"); })) << "the board shows Cy's score";

  const std::string save = readFile(savePath);
  auto* platform = static_cast<plat::HeadlessPlatform*>(run.platform());
  eng::InputEvent tap;
  tap.type = eng::InputEvent::Type::Tap;
  tap.x = 284;
  tap.y = 58;  // the top row
  platform->queue(tap);
  ASSERT_TRUE(stepUntil(run, [&] { return run.viewer() != nullptr; })) << "the run is fetched and watched";

  long long playerFrames = run.framesRun();
  std::set<app::RunViewer::Phase> phases;
  long long shownFrames = 0;
  for (int i = 0; i < 100000 && run.viewer(); ++i) {
    phases.insert(run.viewer()->phase());
    shownFrames = run.viewer()->shownFrames();
    ASSERT_TRUE(run.step());
    ASSERT_EQ(run.framesRun(), playerFrames) << "the player's session stands still while the run is watched";
  }
  ASSERT_EQ(run.viewer(), nullptr) << "the viewer closes by itself after the end of the run";
  using P = app::RunViewer::Phase;
  // Cy's session began behind the gate: there is nothing to skip.
  EXPECT_EQ(phases, (std::set<P>{P::Finding, P::Playing, P::Ended}));
  EXPECT_EQ(readFile(savePath), save) << "the watched run never touches the player's save";
  ASSERT_TRUE(run.step()) << "the player's session goes on";
  EXPECT_EQ(run.framesRun(), ++playerFrames);
  EXPECT_EQ(run.finish(), 0);

  // The same run as `--replay-run` plays it.
  const std::string native = dir.file("native.jsonl");
  ASSERT_EQ(game("--headless --replay-run " + runId + " --services " + url + " --dump '" + native + "'", dir, &err), 0)
      << err;
  const std::vector<std::string> watched = linesOf(readFile(o.dumpFile + ".run-" + runId));
  const std::vector<std::string> replayed = linesOf(readFile(native));
  ASSERT_FALSE(replayed.empty());
  ASSERT_EQ(watched.size(), replayed.size());
  EXPECT_EQ(static_cast<long long>(watched.size()), shownFrames);
  for (std::size_t i = 0; i < watched.size(); ++i) ASSERT_EQ(watched[i], replayed[i]) << "frame " << i + 1;
}

// A session recorded from the title room: the autopilot picks Level1 and
// opens its gate. The viewer skips the title room fast and shows the run from
// the level's first frame (the gate's tap comes within a second of it).
TEST(WatchRun, ASessionFromTheTitleRoomIsSkippedFastToTheLevelAndShownAsItsReplayShowsIt) {
  sbtest::TempDir dir;
  std::string err;
  const std::string rec = dir.file("title.rec"), native = dir.file("native.jsonl");
  ASSERT_EQ(game("--headless --autopilot --signed-in Cy --seed 8 --frames 400 --data-dir '" + dir.file("cy") +
                     "' --record '" + rec + "'",
                 dir, &err),
            0)
      << err;
  ASSERT_EQ(game("--headless --replay '" + rec + "' --dump '" + native + "'", dir, &err), 0) << err;
  const std::vector<std::string> replayed = linesOf(readFile(native));
  ASSERT_EQ(replayed.size(), 400u);
  long long roomChange = 0, gate = 0;
  for (std::size_t i = 0; i < replayed.size(); ++i) {
    const Json j = Json::parse(replayed[i]);
    if (j["room"] == "TitleScreen") roomChange = static_cast<long long>(i) + 1;
    if (gate == 0 && j["state"]["gamesPlayed"].get<double>() > 0) gate = static_cast<long long>(i) + 1;
  }
  ASSERT_GT(roomChange, 0);
  ASSERT_GT(gate, roomChange) << "the gate is tapped in the level";
  ASSERT_LT(gate - roomChange, app::RunViewer::kLead) << "this session's gate comes within a second of the level";

  app::RunViewer viewer;
  viewer.setDumpFile(dir.file("watched.jsonl"));
  ASSERT_TRUE(viewer.open({"local", readFile(rec), "Cy", "Level 1"}, &err)) << err;
  std::vector<app::RunViewer::Phase> phases;
  long long skipRefreshes = 0;
  for (int i = 0; i < 5000 && viewer.isOpen(); ++i) {
    if (phases.empty() || phases.back() != viewer.phase()) phases.push_back(viewer.phase());
    if (viewer.phase() == app::RunViewer::Phase::Skipping) ++skipRefreshes;
    viewer.refresh(1, {});
    // Every screen is the room's size, the one before the first frame too.
    const eng::DrawList& screen = viewer.picture();
    ASSERT_EQ(std::make_pair(screen.roomWidth, screen.roomHeight), std::make_pair(568, 320)) << "refresh " << i;
  }
  using P = app::RunViewer::Phase;
  EXPECT_EQ(phases, (std::vector<P>{P::Finding, P::Skipping, P::Playing, P::Ended}));
  EXPECT_FALSE(viewer.isOpen()) << "the viewer closes by itself after the end";
  EXPECT_EQ(viewer.runStart(), roomChange) << "shown at the game's pace from the level's first frame";
  EXPECT_LE(skipRefreshes * app::RunViewer::kFastest, roomChange + app::RunViewer::kFastest)
      << "the title room goes by at least " << app::RunViewer::kFastest << " frames a refresh";
  EXPECT_EQ(linesOf(readFile(dir.file("watched.jsonl"))), replayed);
}

TEST(WatchRun, EscapeOrATapOnLeaveClosesTheViewerAtAnyTimeAndOtherTapsDoNot) {
  sbtest::TempDir dir;
  std::string err;
  const std::string rec = dir.file("title.rec");
  ASSERT_EQ(
      game("--headless --autopilot --seed 8 --frames 300 --data-dir '" + dir.file("cy") + "' --record '" + rec + "'",
           dir, &err),
      0)
      << err;
  auto tap = [](eng::Real x, eng::Real y) {
    eng::InputEvent e;
    e.type = eng::InputEvent::Type::Tap;
    e.x = x;
    e.y = y;
    return e;
  };
  eng::InputEvent escape;
  escape.type = eng::InputEvent::Type::KeyDown;
  escape.key = eng::Key::Escape;
  struct Case {
    const char* what;
    int refreshesFirst;  // 0: while it is still finding the run
    bool onLeave;        // else Escape
    bool closes;
  };
  const Case cases[] = {
      {"Escape while the run is found", 0, false, true},
      {"LEAVE while the title room goes by", 2, true, true},
      {"Escape during the run", 40, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::RunViewer viewer;
    ASSERT_TRUE(viewer.open({"local", readFile(rec), "Cy", "Level 1"}, &err)) << err;
    for (int i = 0; i < c.refreshesFirst; ++i) viewer.refresh(1, {});
    ASSERT_TRUE(viewer.isOpen());
    viewer.refresh(1, {tap(284, 160)});
    EXPECT_TRUE(viewer.isOpen()) << "a tap on the run itself does not leave it";
    const app::RunViewer::Box leave = viewer.leaveButton();
    viewer.refresh(1, {c.onLeave ? tap((leave.x1 + leave.x2) / 2, (leave.y1 + leave.y2) / 2) : escape});
    EXPECT_EQ(viewer.isOpen(), !c.closes);
  }
}

TEST(WatchRun, ARunTheServerDoesNotKeepIsToldAndReplaysNothing) {
  LiveServer server(Backend::Sqlite);
  ASSERT_TRUE(server.up());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  sbtest::TempDir dir;
  std::string err;
  EXPECT_EQ(game("--headless --replay-run nosuch --services " + url, dir, &err), 1);
  EXPECT_NE(err.find(url + "/api/runs/nosuch: there is no such run"), std::string::npos) << err;
  EXPECT_EQ(game("--headless --replay-run nosuch", dir, &err), 2);
  EXPECT_NE(err.find("--replay-run needs --services URL"), std::string::npos) << err;
}

}  // namespace
}  // namespace srvtest
