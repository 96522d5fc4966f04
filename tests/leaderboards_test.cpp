// Leaderboards, game side: the run's score poster, the game-over leaderboard
// button, the fixed level-1 variants placed by a room, the base service
// button and the player record, against the embedded game services signed in
// or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scripts.h"
#include "services/leaderboard_buttons.h"
#include "services/service_settings.h"
#include "test_support.h"

namespace {

using eng::Real;

// The embedded services with a player signed in, or nobody, and their
// leaderboards in the test's own folder.
struct Services {
  // The options are computed from dir while services is being built, so dir has to exist by then.
  // The first argument to services is left at its defaults; these tests care about the game
  // services alone.
  explicit Services(const std::string& player) : services({}, options(player, dir)) {}
  // Static because it runs in the constructor's initialiser list, before services exists; it gets
  // the folder as a parameter instead of reaching for the member. An empty player leaves nobody
  // signed in.
  static plat::LocalGameServicesOptions options(const std::string& player, const sbtest::TempDir& d) {
    plat::LocalGameServicesOptions o;
    o.databasePath = d.file("leaderboards.db");
    o.signedIn = player;
    return o;
  }
  // Must stay declared before services. Members are built in declaration order and destroyed in
  // reverse, so the folder is there when the services are given their database path and goes away
  // only after them.
  sbtest::TempDir dir;
  plat::LocalServices services;
};

// Returns copies in the order the calls were made, so index 0 is the earliest one. Because the
// result owns its calls, it may be fed the temporary that takeServiceCalls() returns.
std::vector<eng::Call> callsNamed(const std::vector<eng::Call>& calls, const std::string& name) {
  std::vector<eng::Call> out;
  for (const eng::Call& c : calls) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

// Throws std::bad_variant_access when the argument holds another type, so a call made with the
// wrong kind of argument fails the test instead of being converted. number() below works the same
// way.
std::string text(const eng::Value& v) { return std::get<std::string>(v); }
Real number(const eng::Value& v) { return std::get<Real>(v); }

// Levels count from 1 and the array from 0: level 3 reads index 2. Level 0 would turn -1 into a
// huge index, and there are seven ids, so pass 1 to 7 only.
std::string boardOf(sbtest::Game& g, int level) {
  return g.world().context<sb::LeaderboardSettings>().leaderboardIds[static_cast<std::size_t>(level - 1)];
}

// The lethal-contact procedure's part in the death: the balloon becomes the
// popped balloon, then the game-over routine runs.
void pop(sbtest::Game& g) {
  // The ASSERT below returns from this helper alone, not from the calling test, so a room without
  // a balloon shows up as this failure plus whatever the caller checks next.
  eng::Entity* balloon = g.first(sb::k::oBalloon);
  ASSERT_NE(balloon, nullptr) << "the room has no balloon to pop";
  g.world().changeInto(*balloon, sb::k::oBalloonDestroyed);
  // The game-over objects are created inside this call, not at the next frame: a test may look for
  // the poster right after pop() returns.
  sb::scr_gameover(g.world());
}

// Runs exactly one frame, with the tap at the middle of the box the entity has before that frame.
// Whatever the tap triggers is in the service call log when this returns.
void tapCentre(sbtest::Game& g, const eng::Entity& e) {
  const eng::BBox b = e.bbox();
  g.frame({sbtest::tap((b.left + b.right) / 2, (b.top + b.bottom) / 2)});
}

// Looks at the draw list of the last frame run, so run a frame first. The sprite id comes from
// sbtest::game() even when the world was built on withTestRooms(), so both catalogues must number
// their sprites alike.
bool drawn(const eng::World& w, const char* sprite) {
  const eng::SpriteId id = sbtest::game().assets.spriteId(sprite);
  for (const eng::DrawCommand& c : w.drawList().commands) {
    if (c.type == eng::DrawCommand::Type::Sprite && c.sprite == id) return true;
  }
  return false;
}

// The game with rooms of these tests' own beside its rooms.
eng::Catalogue& withTestRooms() {
  // One catalogue for the whole test program, filled on the first call; the empty kind table marks
  // that it has not been built yet. It is a separate object from sbtest::game(), so rooms added
  // here do not appear there.
  static eng::Catalogue c;
  if (c.kinds.size() == 0) sbtest::buildGame(c);
  return c;
}

// A room of its own in withTestRooms() that places the given kinds, for the
// kinds only room data places. Made once per name.
std::string roomPlacing(const std::string& name, const std::vector<std::string>& kinds) {
  eng::Assets& assets = withTestRooms().assets;
  // A second call with the same name returns the room made first, whatever kinds it passes. Tests
  // that loop over players rely on this to avoid adding the room twice; a different set of kinds
  // needs a different name.
  if (assets.roomId(name) == eng::kNone) {
    eng::Room room;
    room.name = name;
    room.width = 568;
    room.height = 320;
    // Kinds stand side by side at y 120, at x 200, 300, 400 and so on. With a room width of 568,
    // four of them start inside the room.
    int x = 200;
    for (const std::string& k : kinds) {
      room.placements.push_back(eng::Placement{k, static_cast<Real>(x), 120, {}});
      x += 100;
    }
    assets.addRoom(room);
  }
  return name;
}

// Follows one score from the pop to the leaderboard file and on to the button. The pop makes the
// poster outside the visible room, its timer posts in the sixth frame, and the button made by the
// same game over opens the same level's leaderboard.
TEST(ScorePoster, ASignedInPopInLevel3PostsTheScoreSixFramesLaterAndOffersTheLeaderboard) {
  Services s("alice");
  sbtest::Game g("Level3", 1, s.dir.str(), &s.services);
  g.frames(2);
  g.controller().shards = 17;
  // Empties the log, so that what is counted below was called after the pop.
  g.world().takeServiceCalls();
  pop(g);
  ASSERT_EQ(g.world().count(sb::k::Obj_GooglePlayServices_Leaderboard_SubmitScore), 1);
  const eng::Entity* poster = g.first(sb::k::Obj_GooglePlayServices_Leaderboard_SubmitScore);
  EXPECT_EQ(poster->x, -500);
  EXPECT_EQ(poster->y, -500);
  // serviceCalls() only looks at the log, while takeServiceCalls() empties it. Each pass therefore
  // covers everything since the pop, and the post must first appear in the sixth frame, run after
  // the loop.
  for (int i = 1; i <= 5; ++i) {
    g.frame();
    EXPECT_TRUE(callsNamed(g.world().serviceCalls(), "submitScore").empty()) << "posted after " << i << " frames";
  }
  g.frame();
  const std::vector<eng::Call> posts = callsNamed(g.world().takeServiceCalls(), "submitScore");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(text(posts[0].args[0]), boardOf(g, 3));
  EXPECT_EQ(number(posts[0].args[1]), 17);
  EXPECT_EQ(text(posts[0].args[2]), "");
  // The take above emptied the log, so a post found after these 30 frames would be a second one
  // from a timer that had been set again.
  g.frames(30);
  EXPECT_TRUE(callsNamed(g.world().takeServiceCalls(), "submitScore").empty()) << "it posts once";
  // The score reached the leaderboard file.
  const auto rows = s.services.gameServices().posted(boardOf(g, 3));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].player, "alice");
  EXPECT_EQ(rows[0].score, 17);

  eng::Entity* button = g.first(sb::k::Obj_GooglePlayServices_Leaderboard_Show);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->x, 96);
  EXPECT_EQ(button->y, 48);
  EXPECT_EQ(button->depth, -10);
  EXPECT_TRUE(drawn(g.world(), "sLeaderboardButton"));
  // The drawn() check has to come before this tap, because the tap runs another frame and replaces
  // the draw list.
  tapCentre(g, *button);
  const std::vector<eng::Call> shows = callsNamed(g.world().takeServiceCalls(), "showLeaderboard");
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(text(shows[0].args[0]), boardOf(g, 3));
  EXPECT_TRUE(s.services.gameServices().overlayOpen());
}

// The poster reads the shard count when its timer ends, not when it is made. Here the count is 9
// at the pop and becomes 11 after three frames; the timer ends three frames later, so 11 is
// posted.
TEST(ScorePoster, TheScorePostedIsTheCountSixFramesAfterThePop) {
  Services s("alice");
  sbtest::Game g("Level2", 1, s.dir.str(), &s.services);
  g.controller().shards = 9;
  pop(g);
  g.frames(3);
  g.controller().shards = 11;  // a pickup in the frames after the pop
  g.world().takeServiceCalls();
  g.frames(3);
  const std::vector<eng::Call> posts = callsNamed(g.world().takeServiceCalls(), "submitScore");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(text(posts[0].args[0]), boardOf(g, 2));
  EXPECT_EQ(number(posts[0].args[1]), 11);
}

// Signed out, the button is already gone when pop() returns, before a frame has run. The poster's
// six frames pass within the 21 run here without a call or a stored row.
TEST(ScorePoster, NobodySignedInMeansNoPostAndNoLeaderboardButton) {
  Services s("");
  sbtest::Game g("Level3", 1, s.dir.str(), &s.services);
  g.controller().shards = 17;
  pop(g);
  EXPECT_EQ(g.world().count(sb::k::Obj_GooglePlayServices_Leaderboard_Show), 0) << "gone before it is ever drawn";
  g.frame();
  EXPECT_FALSE(drawn(g.world(), "sLeaderboardButton"));
  g.frames(20);
  EXPECT_TRUE(callsNamed(g.world().takeServiceCalls(), "submitScore").empty());
  EXPECT_TRUE(s.services.gameServices().posted(boardOf(g, 3)).empty());
}

// Whether the button stays depends on the sign-in, not on the level having a leaderboard. On
// Level8 it therefore stays and is drawn, but a tap on it makes no call and opens no view.
TEST(ScorePoster, Level8HasNoLeaderboardButASignedInPlayerStillSeesTheButton) {
  Services s("alice");
  sbtest::Game g("Level8", 1, s.dir.str(), &s.services);
  g.controller().shards = 5;
  pop(g);
  g.frames(10);
  EXPECT_TRUE(callsNamed(g.world().takeServiceCalls(), "submitScore").empty());
  eng::Entity* button = g.first(sb::k::Obj_GooglePlayServices_Leaderboard_Show);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->data<sb::LeaderboardButtonData>().leaderboard_id, "");
  tapCentre(g, *button);
  EXPECT_TRUE(callsNamed(g.world().takeServiceCalls(), "showLeaderboard").empty());
  EXPECT_FALSE(s.services.gameServices().overlayOpen());
}

// The room is left three frames into the six-frame wait, once by restarting and once by going to
// the title. The poster goes with the room and its timer with it, so the 20 frames afterwards, far
// more than the three left, bring no post.
TEST(ScorePoster, LeavingTheRoomWithinSixFramesPostsNothingForThatRun) {
  for (const bool restart : {true, false}) {
    Services s("alice");
    sbtest::Game g("Level1", 1, s.dir.str(), &s.services);
    g.controller().shards = 8;
    pop(g);
    g.frames(3);
    if (restart) {
      g.world().restartRoom();
    } else {
      g.world().gotoRoom("TitleScreen");
    }
    g.frames(20);
    EXPECT_TRUE(callsNamed(g.world().takeServiceCalls(), "submitScore").empty()) << (restart ? "restart" : "title");
    EXPECT_EQ(g.world().count(sb::k::Obj_GooglePlayServices_Leaderboard_SubmitScore), 0);
  }
}

TEST(ScorePoster, TwoRunsOfOneLevelPostTheirOwnScores) {
  Services s("alice");
  sbtest::Game g("Level4", 1, s.dir.str(), &s.services);
  // Eight frames let the six-frame timer finish before the restart removes the poster. A shorter
  // wait would lose the run's score, as the test above shows.
  for (const Real score : {12.0, 7.0}) {
    g.frame();
    g.controller().shards = score;
    pop(g);
    g.frames(8);
    g.world().restartRoom();
    g.frame();
  }
  // posted() lists each post in the order made, 12 then 7, while top() below keeps one row per
  // player: the later 7 does not replace the 12.
  const auto rows = s.services.gameServices().posted(boardOf(g, 4));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].score, 12);
  EXPECT_EQ(rows[1].score, 7);
  // The leaderboard keeps each player's best.
  const auto best = s.services.gameServices().top(boardOf(g, 4));
  ASSERT_EQ(best.size(), 1u);
  EXPECT_EQ(best[0].score, 12);
}

TEST(ScorePoster, InTheTitleRoomItSetsNoTimer) {
  Services s("alice");
  sbtest::Game g("TitleScreen", 1, s.dir.str(), &s.services);
  eng::Entity& poster = g.world().spawn(sb::k::Obj_GooglePlayServices_Leaderboard_SubmitScore, 100, 100);
  // An alarm of -1 is one that is not running, so there is nothing to count down; the ten frames
  // below outlast the usual six to confirm it.
  EXPECT_EQ(poster.alarm[0], -1);
  EXPECT_EQ(poster.data<sb::ServiceButton::Data>().text, "Post Score");
  EXPECT_EQ(poster.data<sb::LeaderboardButtonData>().leaderboard_id, "");
  g.frames(10);
  EXPECT_TRUE(callsNamed(g.world().takeServiceCalls(), "submitScore").empty());
  // A release over it tries to post, but the title room has no leaderboard.
  g.frame({sbtest::release(110, 105)});
  const std::vector<eng::Call> calls = g.world().takeServiceCalls();
  // The one isSignedIn call proves that the release hit the poster. Without this check, a release
  // that missed would also produce no post and the test would pass for the wrong reason.
  EXPECT_EQ(callsNamed(calls, "isSignedIn").size(), 1u);
  EXPECT_TRUE(callsNamed(calls, "submitScore").empty());
}

// Only one frame is run, well short of the six-frame timer, so the single post found can only come
// from the release.
TEST(ScorePoster, AReleaseOverItPostsTheRunsCountAtOnce) {
  Services s("alice");
  sbtest::Game g("Level5", 1, s.dir.str(), &s.services);
  eng::Entity& poster = g.world().spawn(sb::k::Obj_GooglePlayServices_Leaderboard_SubmitScore, 100, 100);
  g.controller().shards = 3;
  g.world().takeServiceCalls();
  const eng::BBox b = poster.bbox();
  g.frame({sbtest::release((b.left + b.right) / 2, (b.top + b.bottom) / 2)});
  const std::vector<eng::Call> posts = callsNamed(g.world().takeServiceCalls(), "submitScore");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(text(posts[0].args[0]), boardOf(g, 5));
  EXPECT_EQ(number(posts[0].args[1]), 3);
}

// The placed variant works from the stored level 1 high score, not from the running shard count,
// and acts twice as the room starts. The message box does not depend on the sign-in; the post
// does. Signed in that gives two boxes and two posts, signed out two boxes and no post.
TEST(LevelOneVariants, APlacedPosterShowsAndPostsTheLevel1HighscoreTwiceAtRoomStart) {
  for (const char* player : {"alice", ""}) {
    Services s(player);
    const std::string room =
        roomPlacing("ServicesTestPosterRoom", {"Obj_GooglePlayServices_Leaderboard_SubmitScore121"});
    sbtest::Game g(withTestRooms(), "TitleScreen", 1, s.dir.str(), &s.services);
    // Set before the room is entered, because the poster reads it at room start; a later change
    // would miss both posts.
    g.state().level1Highscore = 42;
    g.world().takeServiceCalls();
    g.world().gotoRoom(room);
    g.frame();
    const std::vector<eng::Call> calls = g.world().takeServiceCalls();
    const std::vector<eng::Call> boxes = callsNamed(calls, "showMessageAsync");
    ASSERT_EQ(boxes.size(), 2u) << "signed in: " << player;
    for (const eng::Call& b : boxes) EXPECT_EQ(text(b.args[0]), "Your Score: 42");
    const std::vector<eng::Call> posts = callsNamed(calls, "submitScore");
    if (*player) {
      ASSERT_EQ(posts.size(), 2u);
      for (const eng::Call& p : posts) {
        EXPECT_EQ(text(p.args[0]), boardOf(g, 1));
        EXPECT_EQ(number(p.args[1]), 42);
        EXPECT_EQ(text(p.args[2]), "");
      }
    } else {
      EXPECT_TRUE(posts.empty());
    }
    ASSERT_EQ(g.world().messages().size(), 2u);
    EXPECT_EQ(g.world().messages().front(), "Your Score: 42");
    eng::Entity* poster = g.first(sb::k::Obj_GooglePlayServices_Leaderboard_SubmitScore121);
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(poster->data<sb::ServiceButton::Data>().text, "Post Score");
  }
}

// Unlike the button made at game over, this one stays when nobody is signed in, and its
// leaderboard is level 1's although the room is not Level1. Signed out, a tap makes no
// showLeaderboard call and leaves the button in place.
TEST(LevelOneVariants, APlacedShowButtonStaysWhenSignedOutAndOpensLevel1WhenSignedIn) {
  for (const char* player : {"", "bob"}) {
    Services s(player);
    const std::string room = roomPlacing("ServicesTestShowRoom", {"Obj_GooglePlayServices_Leaderboard_Show120"});
    sbtest::Game g(withTestRooms(), "TitleScreen", 1, s.dir.str(), &s.services);
    g.world().gotoRoom(room);
    g.frames(3);
    eng::Entity* button = g.first(sb::k::Obj_GooglePlayServices_Leaderboard_Show120);
    ASSERT_NE(button, nullptr) << "signed in: " << player;
    EXPECT_EQ(button->data<sb::LeaderboardButtonData>().leaderboard_id, boardOf(g, 1));
    EXPECT_TRUE(drawn(g.world(), "sLeaderboardButton"));
    g.world().takeServiceCalls();
    tapCentre(g, *button);
    const std::vector<eng::Call> shows = callsNamed(g.world().takeServiceCalls(), "showLeaderboard");
    if (*player) {
      ASSERT_EQ(shows.size(), 1u);
      EXPECT_EQ(text(shows[0].args[0]), boardOf(g, 1));
    } else {
      EXPECT_TRUE(shows.empty());
      EXPECT_EQ(g.world().count(sb::k::Obj_GooglePlayServices_Leaderboard_Show120), 1);
    }
  }
}

TEST(ServiceButton, EveryLeaderboardButtonIsAServiceButtonWithItsFourFields) {
  // Points at the kinds by address, since the loop needs the kind both to spawn it and to name it
  // in a failure.
  struct Case {
    const eng::KindRef* kind;
    const char* text;
  };
  const Case cases[] = {
      {&sb::k::Obj_ServiceButton, ""},
      {&sb::k::Obj_GooglePlayServices_Leaderboard_SubmitScore, "Post Score"},
      {&sb::k::Obj_GooglePlayServices_Leaderboard_Show, "Show"},
      {&sb::k::Obj_GooglePlayServices_Leaderboard_Show120, "Show"},
      {&sb::k::Obj_GooglePlayServices_Leaderboard_SubmitScore121, "Post Score"},
  };
  // Somebody has to be signed in here: the game-over button removes itself when nobody is, and the
  // alive() check below would fail for it.
  Services s("alice");
  sbtest::Game g("Level1", 1, s.dir.str(), &s.services);
  for (const Case& c : cases) {
    eng::Entity& e = g.world().spawn(*c.kind, 300, 200);
    ASSERT_TRUE(e.alive()) << c.kind->name();
    EXPECT_TRUE(sbtest::game().kinds.info(e.kind()).isA(sb::k::Obj_ServiceButton)) << c.kind->name();
    const sb::ServiceButton::Data& d = e.data<sb::ServiceButton::Data>();
    EXPECT_EQ(d.text, c.text) << c.kind->name();
    EXPECT_EQ(d.font, "fnt_coders_crux");
    EXPECT_EQ(d.color, "#ffffff");
    EXPECT_EQ(d.locked, 0);
  }
  // Counting a kind includes the kinds derived from it: the plain button and the four leaderboard
  // kinds make 5.
  EXPECT_EQ(g.world().count(sb::k::Obj_ServiceButton), 5);
}

// The button must put alignment and colour back to left, top and white after drawing a centred
// yellow label; otherwise whatever draws next would inherit them.
TEST(ServiceButton, ThePlainButtonDrawsItsLabelAndLeavesTheDrawingStateAsItFoundIt) {
  sbtest::Game g("Level1");
  // Drawn after everything else, so the state the frame ends with is the one it left.
  eng::Entity& e = g.world().spawnAtDepth(sb::k::Obj_ServiceButton, 300, 200, -1000);
  e.data<sb::ServiceButton::Data>().text = "Hello";
  e.data<sb::ServiceButton::Data>().color = "#ffff00";
  g.frame();
  const eng::DrawList& list = g.world().drawList();
  const eng::DrawCommand* label = nullptr;
  // Searches by the text itself, as the room draws other labels too. The pointer refers into the
  // world's draw list, so no frame may be run before the checks are done.
  for (const eng::DrawCommand& c : list.commands) {
    if (c.type == eng::DrawCommand::Type::Text && list.text(c) == "Hello") label = &c;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->colour, eng::kYellow);
  EXPECT_EQ(label->hAlign, eng::HAlign::Center);
  EXPECT_EQ(label->vAlign, eng::VAlign::Middle);
  const eng::BBox b = e.bbox();
  EXPECT_EQ(label->x, (b.left + b.right) / 2);
  EXPECT_EQ(g.world().hAlign(), eng::HAlign::Left);
  EXPECT_EQ(g.world().vAlign(), eng::VAlign::Top);
  EXPECT_EQ(g.world().colour(), eng::kWhite);
}

// ---- the player record ----

eng::ServiceEvent message(const std::string& type) {
  eng::ServiceEvent e;
  e.fields["type"] = type;
  return e;
}

// The player travels as JSON text inside one field, not as separate fields, so a message can
// succeed and still carry text that cannot be used.
eng::ServiceEvent playerCurrent(bool success, const std::string& player) {
  eng::ServiceEvent e = message("GooglePlayServices_Player_Current");
  e.fields["success"] = success;
  e.fields["player"] = player;
  return e;
}

// Two steps lie between a sign-in and a known name. The sign-in message fills the account in one
// frame and asks for the player; the answer arrives in the next. Signing out and revoking access
// each empty both records in one frame.
TEST(PlayerRecord, FollowsSignInThePlayerRecordAndSignOut) {
  Services s("carol");
  sbtest::Game g("TitleScreen", 1, s.dir.str(), &s.services);
  eng::Entity& record = g.world().spawn(sb::k::obj_leaderboard, 0, 0);
  auto& d = record.data<sb::LeaderboardRecord::Data>();
  EXPECT_FALSE(d.playerInfo.has_value());
  EXPECT_FALSE(d.accountInfo.has_value());

  // The sign-in at launch: the record asks for the player and reads the account.
  g.world().takeServiceCalls();
  g.frame();
  const std::vector<eng::Call> calls = g.world().takeServiceCalls();
  EXPECT_EQ(callsNamed(calls, "currentPlayer").size(), 1u);
  EXPECT_EQ(callsNamed(calls, "getAccount").size(), 1u);
  ASSERT_TRUE(d.accountInfo.has_value());
  EXPECT_EQ((*d.accountInfo)["displayName"], "carol");
  g.frame();  // the answer to currentPlayer
  ASSERT_TRUE(d.playerInfo.has_value());
  EXPECT_EQ(d.displayNameOfPlayer, "carol");

  s.services.gameServices().signOut();
  g.frame();
  EXPECT_FALSE(d.playerInfo.has_value());
  EXPECT_FALSE(d.accountInfo.has_value());

  s.services.gameServices().signIn("dave");
  // Two frames, for the same reason as at launch: the first brings the sign-in, the second the
  // answer with dave's name.
  g.frames(2);
  EXPECT_EQ(d.displayNameOfPlayer, "dave");
  s.services.gameServices().revokeAccess();
  g.frame();
  EXPECT_FALSE(d.playerInfo.has_value());
  EXPECT_FALSE(d.accountInfo.has_value());
}

TEST(PlayerRecord, APlayerTextThatIsNoRecordWithANameLeavesPlayerInfoAtNone) {
  struct Case {
    const char* what;
    eng::ServiceEvent message;
    bool record;
    const char* name;
  };
  const Case cases[] = {
      {"a record", playerCurrent(true, R"({"displayName":"erin","playerId":"p1"})"), true, "erin"},
      {"failed", playerCurrent(false, R"({"displayName":"erin"})"), false, ""},
      {"not JSON", playerCurrent(true, "{displayName: erin"), false, ""},
      {"no displayName", playerCurrent(true, R"({"name":"erin"})"), false, ""},
      {"a name that is no text", playerCurrent(true, R"({"displayName":7})"), false, ""},
      {"an array", playerCurrent(true, R"(["erin"])"), false, ""},
      {"empty", playerCurrent(true, ""), false, ""},
  };
  for (const Case& c : cases) {
    sbtest::Game g;  // the null game services: nobody signs in by itself
    eng::Entity& record = g.world().spawn(sb::k::obj_leaderboard, 0, 0);
    auto& d = record.data<sb::LeaderboardRecord::Data>();
    // Starts from an old record, so a bad answer has to clear it. If playerInfo began empty, a
    // record that simply ignored bad answers would pass as well.
    d.playerInfo = nlohmann::json{{"displayName", "old"}};
    g.world().post(c.message);
    g.frame();
    EXPECT_EQ(d.playerInfo.has_value(), c.record) << c.what;
    // The name is checked for the good record only; what displayNameOfPlayer holds after a bad
    // answer is left open by this test.
    if (c.record) {
      EXPECT_EQ(d.displayNameOfPlayer, c.name) << c.what;
    }
  }
}

// The account and the player record are emptied by different events. A failed sign-in drops the
// account, keeps the player record and asks for no new player; messages of unrelated types touch
// neither.
TEST(PlayerRecord, AFailedSignInEmptiesTheAccountAndOtherMessagesChangeNothing) {
  sbtest::Game g;
  eng::Entity& record = g.world().spawn(sb::k::obj_leaderboard, 0, 0);
  auto& d = record.data<sb::LeaderboardRecord::Data>();
  d.accountInfo = nlohmann::json{{"id", "a"}};
  d.playerInfo = nlohmann::json{{"displayName", "x"}};
  for (const char* type : {"GooglePlayServices_Leaderboard_SubmitScore", "rewardedvideo_adloaded", "Other"}) {
    g.world().post(message(type));
    g.frame();
    EXPECT_TRUE(d.accountInfo.has_value()) << type;
    EXPECT_TRUE(d.playerInfo.has_value()) << type;
  }
  eng::ServiceEvent failed = message("GooglePlayServices_SignIn");
  failed.fields["success"] = false;
  g.world().takeServiceCalls();
  g.world().post(failed);
  g.frame();
  EXPECT_FALSE(d.accountInfo.has_value());
  EXPECT_TRUE(d.playerInfo.has_value()) << "a failed sign-in leaves the player record";
  EXPECT_TRUE(callsNamed(g.world().takeServiceCalls(), "currentPlayer").empty());
}

}  // namespace
