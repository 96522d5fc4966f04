// The embedded ad network and game services on their own (messages, timing
// in frames, overlays, the SQLite leaderboards and what happens when the file
// is broken or locked), the settings file, and the whole game played against
// them headless.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_setup.h"
#include "core/scripts.h"
#include "platform/local/local_services.h"
#include "services/service_settings.h"
#include "test_support.h"

namespace {

using eng::Real;

// Stands in for the game as receiver of service messages. It keeps them in arrival order until
// take() is called, so a test can check both what was sent and when.
class Inbox final : public eng::ServiceSink {
 public:
  void post(eng::ServiceEvent e) override { events.push_back(std::move(e)); }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const eng::ServiceEvent& e : events) out.push_back(e.text("type"));
    return out;
  }
  // Hands over the messages and leaves the inbox empty, so that the next look sees only what
  // arrived since.
  std::vector<eng::ServiceEvent> take() { return std::exchange(events, {}); }
  std::vector<eng::ServiceEvent> events;
};

// Pumps n frames; returns the types posted in each, "" for a quiet frame.
std::vector<std::string> pumpFrames(eng::AdsClient& ads, Inbox& inbox, int n) {
  // Messages posted in one frame are joined by commas in the order sent, for example
  // "rewardedvideo_adopened,rewardedvideo_videostarted". The inbox is emptied every frame, so
  // afterwards inbox.events holds nothing and the returned list is the only record.
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    ads.pump(inbox);
    std::string joined;
    for (const eng::ServiceEvent& e : inbox.take()) joined += (joined.empty() ? "" : ",") + e.text("type");
    out.push_back(joined);
  }
  return out;
}

// The frame (1-based) at which `type` was first posted, 0 if never.
int firstFrameOf(const std::vector<std::string>& frames, const std::string& type) {
  // Matches part of the entry, which finds a type among several joined ones. The count starts at
  // the beginning of the given list, so it is relative to that pumpFrames call and not to the
  // client's start.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].find(type) != std::string::npos) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Short delays that the expected frame numbers below are built on: a banner reports in frame 4 and
// a video in frame 6. A shown video is watched in frame 1 + 10 = 11 and closes by itself in frame
// 11 + 5 = 16.
plat::LocalAdsOptions quickAds() {
  plat::LocalAdsOptions o;
  o.bannerLoadFrames = 4;
  o.videoLoadFrames = 6;
  o.videoFrames = 10;
  o.endCardFrames = 5;
  return o;
}

eng::InputEvent tapAt(Real x, Real y) { return sbtest::tap(x, y); }

// By default only overlay text is returned, which keeps the game's own labels out when a composed
// frame is checked.
std::vector<std::string> texts(const eng::DrawList& list, bool overlayOnly = true) {
  std::vector<std::string> out;
  for (const eng::DrawCommand& c : list.commands) {
    if (c.type == eng::DrawCommand::Type::Text && (!overlayOnly || c.overlay)) out.emplace_back(list.text(c));
  }
  return out;
}

// Looks for part of a text and at overlay text only. Where one expected text is contained in
// another, such as "player1" in "player11", compare whole entries of texts() instead.
bool hasText(const eng::DrawList& list, const std::string& needle) {
  for (const std::string& t : texts(list)) {
    if (t.find(needle) != std::string::npos) return true;
  }
  return false;
}

// Binary mode keeps the bytes as they are, which the comparison with a broken database needs. A
// file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts line ends, so a last line without one is not counted. The tests use it to require a
// single warning on stderr.
int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// ---- the ad network ----

TEST(LocalAds, ABannerLoadsAfterItsDelayAndReportsItsSizeInDisplayPixels) {
  // The banner is 320 by 50 room pixels, scaled like the room. For 1000 x 600 the factors are
  // 1000/568 = 1.76 and 600/320 = 1.87; the smaller is cut to the whole number 1. For 284 x 160
  // the factor is 0.5 and stays a fraction, giving 160 by 25.
  struct Case {
    int displayW, displayH;
    Real width, height;
  };
  const Case cases[] = {
      {568, 320, 320, 50},    // one display pixel per room pixel
      {1136, 640, 640, 100},  // twice the room
      {1000, 600, 320, 50},   // room pixels stay whole: still once
      {284, 160, 160, 25},    // a display smaller than the room
  };
  for (const Case& c : cases) {
    plat::LocalAds ads(quickAds());
    Inbox inbox;
    ads.setScreen(c.displayW, c.displayH, 568, 320);
    ads.init("banner", "app");
    ads.addBannerAt("banner", 1, 0, 0);
    EXPECT_EQ(ads.bannerWidth(), 0) << "no size before it has loaded";
    const std::vector<std::string> frames = pumpFrames(ads, inbox, 6);
    EXPECT_EQ(firstFrameOf(frames, "banner_load"), 4);
    ASSERT_TRUE(ads.bannerShown());
    EXPECT_EQ(ads.bannerWidth(), c.width) << c.displayW;
    EXPECT_EQ(ads.bannerHeight(), c.height) << c.displayW;
  }
}

TEST(LocalAds, BannerMessagesCarryTheAdIdAndTheLoadedFlag) {
  // A banner request is answered once whether or not an ad was found; the loaded field tells the
  // two apart. Reading it with -1 as the fallback keeps a missing field from passing for 0.
  for (const bool fill : {true, false}) {
    plat::LocalAdsOptions o = quickAds();
    o.fill = fill;
    plat::LocalAds ads(o);
    Inbox inbox;
    ads.init("banner", "app");
    ads.addBannerAt("banner", 1, 0, 0);
    for (int i = 0; i < 10; ++i) ads.pump(inbox);
    ASSERT_EQ(inbox.events.size(), 1u);
    EXPECT_EQ(inbox.events[0].text("type"), "banner_load");
    EXPECT_EQ(inbox.events[0].number("id"), 9817);
    EXPECT_EQ(inbox.events[0].number("loaded", -1), fill ? 1 : 0);
    EXPECT_EQ(ads.bannerShown(), fill);
  }
}

// Removing a banner cancels a load that is under way as well as a banner on screen, and adding one
// replaces the one there. The first removal comes two frames into a four-frame load, and ten more
// frames bring no message.
TEST(LocalAds, BannersNeverPileUpAndARemovedBannerNeverReports) {
  plat::LocalAds ads(quickAds());
  Inbox inbox;
  ads.init("banner", "app");
  ads.removeBanner();  // with none shown: nothing
  ads.addBannerAt("banner", 1, 0, 0);
  pumpFrames(ads, inbox, 2);
  ads.removeBanner();
  EXPECT_TRUE(firstFrameOf(pumpFrames(ads, inbox, 10), "banner_load") == 0) << "removed while loading";

  ads.addBannerAt("banner", 1, 0, 0);
  pumpFrames(ads, inbox, 10);
  ASSERT_TRUE(ads.bannerShown());
  // A second banner replaces the shown one: it loads afresh, once.
  ads.addBannerAt("banner", 1, 10, 10);
  EXPECT_FALSE(ads.bannerShown());
  EXPECT_TRUE(ads.bannerPending());
  const std::vector<std::string> frames = pumpFrames(ads, inbox, 10);
  EXPECT_EQ(firstFrameOf(frames, "banner_load"), 4);
  // Compares whole entries, so it counts the frames in which banner_load was the only message.
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "banner_load"), 1);
  EXPECT_TRUE(ads.bannerShown());
  eng::DrawList frame;
  ads.draw(frame);
  int backdrops = 0;
  for (const eng::DrawCommand& c : frame.commands) {
    // Picks out the filled 320 by 50 backdrop. Rectangle corners are inclusive, which is why the
    // differences are 319 and 49; the comparison adds 0 or 1 per command.
    backdrops += c.type == eng::DrawCommand::Type::Rect && !c.outline && c.x2 - c.x == 319 && c.y2 - c.y == 49;
  }
  EXPECT_EQ(backdrops, 1) << "one banner drawn";
}

// Display positions are turned into room positions by taking off the bar and dividing by the
// scale. At 1200 x 640 the scale is 2 and the side bars are 32 wide: x = 600 - 320 = 280, and (280
// - 32) / 2 = 124. At 1136 x 700 the bars are 30 high: (600 - 30) / 2 = 285 would put the bottom
// at 335, so the banner is pushed up to end at 320.
TEST(LocalAds, AMovedBannerIsDrawnWhereTheDisplayPositionFallsOnTheRoom) {
  struct Case {
    int displayW, displayH;
  };
  for (const Case c : {Case{568, 320}, Case{1136, 640}, Case{1200, 640}, Case{1136, 700}}) {
    plat::LocalAds ads(quickAds());
    Inbox inbox;
    ads.setScreen(c.displayW, c.displayH, 568, 320);
    ads.init("banner", "app");
    ads.addBannerAt("banner", 1, 0, 0);
    // The banner has to be loaded before it is moved: its width and height are 0 until then, and
    // the position asked for would be worked out from the wrong size.
    pumpFrames(ads, inbox, 4);
    // What the controller asks for: the bottom centre of the display.
    ads.moveBanner(c.displayW / 2.0 - ads.bannerWidth() / 2, c.displayH - ads.bannerHeight());
    const plat::LocalAds::Box b = ads.bannerBox();
    EXPECT_EQ(b.left, 124) << c.displayW << "x" << c.displayH;
    EXPECT_EQ(b.right, 444);
    EXPECT_EQ(b.bottom, 320) << "kept on the picture even below a letterbox";
    EXPECT_EQ(b.top, 270);
  }
}

// Requests made without init() are dropped. Twenty frames are more than either loading delay, so a
// request that had been accepted would have reported by now.
TEST(LocalAds, NothingHappensBeforeTheClientIsStarted) {
  plat::LocalAds ads(quickAds());
  Inbox inbox;
  ads.addBannerAt("banner", 1, 0, 0);
  ads.loadRewardedVideo("video");
  pumpFrames(ads, inbox, 20);
  EXPECT_TRUE(inbox.events.empty());
  EXPECT_EQ(ads.rewardedVideoStatus(), "Not Ready");
}

// Runs one video through its states: Loading, Ready, then Not Ready as soon as it is shown,
// because showing uses up the loaded video. Requests made while it loads or waits start no second
// load.
TEST(LocalAds, AVideoLoadsOncePlaysAndSendsItsMessagesInOrder) {
  plat::LocalAds ads(quickAds());
  Inbox inbox;
  ads.init("banner", "app");
  ads.loadRewardedVideo("video");
  EXPECT_EQ(ads.rewardedVideoStatus(), "Loading");
  ads.loadRewardedVideo("video");  // while loading
  std::vector<std::string> frames = pumpFrames(ads, inbox, 8);
  EXPECT_EQ(firstFrameOf(frames, "rewardedvideo_adloaded"), 6);
  EXPECT_EQ(ads.rewardedVideoStatus(), "Ready");
  ads.loadRewardedVideo("video");  // while loaded, as Level6 asks every frame
  pumpFrames(ads, inbox, 8);
  EXPECT_EQ(ads.loadsStarted(), 1);

  ads.showRewardedVideo();
  EXPECT_TRUE(ads.videoPlaying());
  EXPECT_EQ(ads.rewardedVideoStatus(), "Not Ready");
  frames = pumpFrames(ads, inbox, 20);
  EXPECT_EQ(frames[0], "rewardedvideo_adopened,rewardedvideo_videostarted");
  // The frames are counted from the showing. The first posts opened and started, ten frames of
  // playing bring watched in frame 11, and five frames of end card bring closed in frame 16.
  EXPECT_EQ(firstFrameOf(frames, "rewardedvideo_watched"), 1 + 10);
  EXPECT_EQ(firstFrameOf(frames, "rewardedvideo_adclosed"), 1 + 10 + 5);
  EXPECT_FALSE(ads.videoPlaying());
  int messages = 0;
  // Counts frames that had a message, not messages: the four types fall into three frames because
  // opened and started share the first.
  for (const std::string& f : frames) messages += f.empty() ? 0 : 1;
  EXPECT_EQ(messages, 3) << "opened and started together, then watched, then closed";
}

// A real ad client answers every load request; a request made while a video
// waits loaded is answered at once with "loaded" again, without a new load.
TEST(LocalAds, EveryLoadRequestIsAnswered) {
  // The answer to a request made while a video waits comes with the next pump, one for each
  // request. Showing the video before that pump cancels the pending answers, since by then nothing
  // is loaded.
  struct Row {
    const char* what;
    bool showBeforePump;  // the waiting video is shown before the answer is due
    int requests;         // made while the video waits loaded
    int answers;          // "rewardedvideo_adloaded" in the next frame
  };
  const Row table[] = {
      {"one request", false, 1, 1},
      {"two requests in one frame", false, 2, 2},
      {"the video is shown first: nothing is loaded any more", true, 1, 0},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    plat::LocalAds ads(quickAds());
    Inbox inbox;
    ads.init("banner", "app");
    ads.loadRewardedVideo("video");
    ads.loadRewardedVideo("video");  // while loading: the load's own answer covers it
    const std::vector<std::string> loading = pumpFrames(ads, inbox, 8);
    EXPECT_EQ(std::count(loading.begin(), loading.end(), "rewardedvideo_adloaded"), 1);
    // These requests come after the load has finished, so each is owed an answer of its own,
    // unlike the second request above, which was made during the load.
    for (int i = 0; i < row.requests; ++i) ads.loadRewardedVideo("video");
    if (row.showBeforePump) ads.showRewardedVideo();
    const std::vector<std::string> next = pumpFrames(ads, inbox, 1);
    const std::string expected = row.answers == 2   ? "rewardedvideo_adloaded,rewardedvideo_adloaded"
                                 : row.answers == 1 ? "rewardedvideo_adloaded"
                                                    : "rewardedvideo_adopened,rewardedvideo_videostarted";
    EXPECT_EQ(next[0], expected);
    EXPECT_EQ(pumpFrames(ads, inbox, 3)[0].find("adloaded"), std::string::npos) << "answered once";
    // Still 1 after up to four requests in total: only the very first one began a load.
    EXPECT_EQ(ads.loadsStarted(), 1) << "the loaded video is the answer, not a new load";
  }
}

// A show request that comes too early is forgotten, not kept for later. The video does finish
// loading within the 30 frames, yet nothing opens.
TEST(LocalAds, ShowingWithoutALoadedVideoDoesNothing) {
  plat::LocalAds ads(quickAds());
  Inbox inbox;
  ads.init("banner", "app");
  ads.showRewardedVideo();
  ads.loadRewardedVideo("video");
  ads.showRewardedVideo();  // still loading
  const std::vector<std::string> frames = pumpFrames(ads, inbox, 30);
  EXPECT_FALSE(ads.videoPlaying());
  EXPECT_EQ(firstFrameOf(frames, "rewardedvideo_adopened"), 0);
}

// A failed load reports in the same frame as a good one would, frame 6, under a different type. It
// also ends the attempt, so the next request starts a second load, where a loading or loaded video
// would have absorbed it.
TEST(LocalAds, WithNoFillAVideoNeverLoads) {
  plat::LocalAdsOptions o = quickAds();
  o.fill = false;
  plat::LocalAds ads(o);
  Inbox inbox;
  ads.init("banner", "app");
  ads.loadRewardedVideo("video");
  const std::vector<std::string> frames = pumpFrames(ads, inbox, 30);
  EXPECT_EQ(firstFrameOf(frames, "rewardedvideo_adloaded"), 0);
  EXPECT_EQ(firstFrameOf(frames, "rewardedvideo_loadfailed"), 6);
  EXPECT_NE(ads.rewardedVideoStatus(), "Ready");
  ads.loadRewardedVideo("video");  // a new request may follow a failed one
  EXPECT_EQ(ads.loadsStarted(), 2);
}

TEST(LocalAds, ClosingTheVideoEarlySendsNoWatched) {
  struct Case {
    const char* what;
    eng::InputEvent close;
  };
  // Used only to ask where the close button is; the place is known without starting the client or
  // showing a video, so the table can be built before the loop makes the clients under test.
  plat::LocalAds probe(quickAds());
  const plat::LocalAds::Box box = probe.closeButton();
  const Case cases[] = {
      {"tap on the close button", tapAt((box.left + box.right) / 2, (box.top + box.bottom) / 2)},
      {"release on the close button", sbtest::release(box.left + 1, box.top + 1)},
      {"Escape", sbtest::keyDown(eng::Key::Escape)},
  };
  for (const Case& c : cases) {
    plat::LocalAds ads(quickAds());
    Inbox inbox;
    ads.init("banner", "app");
    ads.loadRewardedVideo("video");
    pumpFrames(ads, inbox, 6);
    ads.showRewardedVideo();
    // Three of the video's ten frames, so each way of closing comes well before the watched
    // message would be due.
    pumpFrames(ads, inbox, 3);
    std::vector<eng::InputEvent> input{c.close};
    // Takes the event out of the list and closes the video; the adclosed message follows with the
    // next pump, which is why it is expected in frames[0].
    ads.takeInput(input);
    EXPECT_TRUE(input.empty()) << c.what;
    const std::vector<std::string> frames = pumpFrames(ads, inbox, 20);
    EXPECT_EQ(frames[0], "rewardedvideo_adclosed") << c.what;
    EXPECT_EQ(firstFrameOf(frames, "rewardedvideo_watched"), 0) << c.what;
    EXPECT_FALSE(ads.videoPlaying());
  }
}

// Taps, presses and key-downs belong to the video. Key releases stay in the list so that the game
// still learns of a key let go meanwhile, and tilt and quit events are passed on too.
TEST(LocalAds, WhileTheVideoPlaysItTakesPointerAndKeyPressesOnly) {
  plat::LocalAds ads(quickAds());
  Inbox inbox;
  ads.init("banner", "app");
  ads.loadRewardedVideo("video");
  pumpFrames(ads, inbox, 6);
  std::vector<eng::InputEvent> before{tapAt(300, 200)};
  ads.takeInput(before);
  EXPECT_EQ(before.size(), 1u) << "no video, no taking";

  ads.showRewardedVideo();
  pumpFrames(ads, inbox, 2);
  eng::InputEvent tilt;
  tilt.type = eng::InputEvent::Type::Tilt;
  eng::InputEvent quit;
  quit.type = eng::InputEvent::Type::Quit;
  std::vector<eng::InputEvent> input{
      tapAt(300, 200), sbtest::press(10, 10), sbtest::keyDown(eng::Key::S), sbtest::keyUp(eng::Key::Left), tilt, quit};
  ads.takeInput(input);
  // What is left keeps its original order: the release, the tilt, the quit.
  ASSERT_EQ(input.size(), 3u);
  EXPECT_EQ(input[0].type, eng::InputEvent::Type::KeyUp);
  EXPECT_EQ(input[1].type, eng::InputEvent::Type::Tilt);
  EXPECT_EQ(input[2].type, eng::InputEvent::Type::Quit);
  EXPECT_TRUE(ads.videoPlaying()) << "a tap beside the close button does not close it";

  // Once it has run to its end, a tap anywhere closes it.
  const std::vector<std::string> frames = pumpFrames(ads, inbox, 10);
  ASSERT_NE(firstFrameOf(frames, "rewardedvideo_watched"), 0);
  // Twelve frames have been pumped since the showing, so watched (frame 11) has gone out and the
  // end card, due to close in frame 16, is still up. The same tap at 300, 200 that did nothing
  // before now closes it.
  std::vector<eng::InputEvent> anywhere{tapAt(300, 200)};
  ads.takeInput(anywhere);
  EXPECT_EQ(pumpFrames(ads, inbox, 1)[0], "rewardedvideo_adclosed");
}

TEST(LocalAds, TheVideoCoversTheScreenWithItsCountdownAndCloseButton) {
  plat::LocalAds ads(quickAds());
  Inbox inbox;
  ads.init("banner", "app");
  ads.useTestAds(true, "0123456789ABCDEF0123456789ABCDEF");
  ads.loadRewardedVideo("video");
  pumpFrames(ads, inbox, 6);
  ads.showRewardedVideo();
  pumpFrames(ads, inbox, 2);
  eng::DrawList frame;
  ads.draw(frame);
  ASSERT_FALSE(frame.commands.empty());
  // The backdrop has to be the first command, or it would paint over the countdown and the close
  // button. It spans the 568 x 320 room; corners are inclusive, hence 567 and 319.
  const eng::DrawCommand& first = frame.commands.front();
  EXPECT_TRUE(first.overlay);
  EXPECT_EQ(first.type, eng::DrawCommand::Type::Rect);
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.y, 0);
  EXPECT_EQ(first.x2, 567);
  EXPECT_EQ(first.y2, 319);
  EXPECT_TRUE(hasText(frame, "Reward in 1"));  // 9 frames left
  EXPECT_TRUE(hasText(frame, "X"));
  EXPECT_TRUE(hasText(frame, "TEST AD"));
  for (const eng::DrawCommand& c : frame.commands) EXPECT_TRUE(c.overlay);
}

// ---- the game services ----

plat::LocalGameServicesOptions servicesIn(const sbtest::TempDir& dir, const std::string& player) {
  // Uses the same file name as the services the app sets up, so a test can reopen a database
  // written by the whole game. Only board3 is given a title, which the leaderboard view shows as
  // its heading.
  plat::LocalGameServicesOptions o;
  o.databasePath = dir.file("leaderboards.db");
  o.signedIn = player;
  o.titles["board3"] = "Level 3";
  return o;
}

// A player signed in from the start is announced by the first pump, and a request is answered by
// the pump after it. Nothing is posted from inside the call itself.
TEST(LocalGameServices, ASignedInPlayerIsAnnouncedAndDescribed) {
  sbtest::TempDir dir;
  plat::LocalGameServices gs(servicesIn(dir, "alice"));
  Inbox inbox;
  EXPECT_TRUE(gs.isSignedIn());
  gs.pump(inbox);
  ASSERT_EQ(inbox.types(), std::vector<std::string>{"GooglePlayServices_SignIn"});
  EXPECT_EQ(inbox.events[0].number("success"), 1);
  inbox.take();

  gs.currentPlayer();
  EXPECT_TRUE(inbox.events.empty()) << "the answer comes between frames";
  gs.pump(inbox);
  ASSERT_EQ(inbox.types(), std::vector<std::string>{"GooglePlayServices_Player_Current"});
  EXPECT_EQ(inbox.events[0].number("success"), 1);
  const nlohmann::json player = nlohmann::json::parse(inbox.events[0].text("player"));
  EXPECT_EQ(player["displayName"], "alice");
  const nlohmann::json account = nlohmann::json::parse(gs.getAccount());
  EXPECT_EQ(account["displayName"], "alice");
  // The account and the player record are separate texts but have to name the same person: the
  // account's id equals the player's playerId.
  EXPECT_EQ(account["id"], player["playerId"]);
}

// Signed out, asking for the player and posting a score are each still answered, with success 0
// and in the order asked. Opening a leaderboard sends nothing, and the refused score is not
// stored.
TEST(LocalGameServices, NobodySignedInMeansNoSignInMessageNoAccountAndNoPlayer) {
  sbtest::TempDir dir;
  plat::LocalGameServices gs(servicesIn(dir, ""));
  Inbox inbox;
  gs.pump(inbox);
  EXPECT_TRUE(inbox.events.empty());
  EXPECT_EQ(gs.getAccount(), "");
  gs.currentPlayer();
  gs.submitScore("board3", 5, "");
  gs.showLeaderboard("board3");
  gs.pump(inbox);
  ASSERT_EQ(inbox.events.size(), 2u);
  EXPECT_EQ(inbox.events[0].number("success", -1), 0);
  EXPECT_FALSE(inbox.events[0].has("player"));
  EXPECT_EQ(inbox.events[1].text("type"), "GooglePlayServices_Leaderboard_SubmitScore");
  EXPECT_EQ(inbox.events[1].number("success", -1), 0);
  EXPECT_TRUE(gs.posted("board3").empty());
  EXPECT_FALSE(gs.overlayOpen());
}

// Players are ranked by their best score, and equal scores share a rank. Bob's best is 20; alice
// and carol both have 17 and rank 2, alice listed first because she reached it earlier; dave's 3
// then ranks 4, not 3. Bob's later 4 changes nothing.
TEST(LocalGameServices, LeaderboardsKeepEveryPostAndRankEachPlayersBest) {
  sbtest::TempDir dir;
  plat::LocalGameServices gs(servicesIn(dir, "alice"));
  const struct {
    const char* player;
    Real score;
  } posts[] = {{"alice", 12}, {"bob", 20}, {"alice", 17}, {"carol", 17}, {"dave", 3}, {"bob", 4}};
  for (const auto& p : posts) {
    // A score is stored under whoever is signed in at that moment, so the sign-in has to come
    // before the post.
    gs.signIn(p.player);
    gs.submitScore("board3", p.score, "");
  }
  gs.submitScore("board4", 99, "");  // another leaderboard
  EXPECT_EQ(gs.posted("board3").size(), 6u);
  const auto top = gs.top("board3");
  ASSERT_EQ(top.size(), 4u);
  const struct {
    int rank;
    const char* player;
    Real score;
  } want[] = {{1, "bob", 20}, {2, "alice", 17}, {2, "carol", 17}, {4, "dave", 3}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(top[i].rank, want[i].rank) << i;
    EXPECT_EQ(top[i].player, want[i].player) << i << ": alice reached 17 first";
    EXPECT_EQ(top[i].score, want[i].score) << i;
  }
  const auto carol = gs.rankOf("board3", "carol");
  ASSERT_TRUE(carol.has_value());
  EXPECT_EQ(carol->rank, 2);
  EXPECT_FALSE(gs.rankOf("board3", "erin").has_value());
  EXPECT_EQ(gs.top("board4").size(), 1u);
}

TEST(LocalGameServices, TheOverlayShowsTheBestTenAndThePlayersOwnRank) {
  sbtest::TempDir dir;
  plat::LocalGameServices gs(servicesIn(dir, "alice"));
  // Scores run from 100 for player0 to 111 for player11. The ten best are player11 down to
  // player2, and alice's 50 comes after all twelve, at rank 13.
  for (int i = 0; i < 12; ++i) {
    gs.signIn("player" + std::to_string(i));
    gs.submitScore("board3", 100 + i, "");
  }
  gs.signIn("alice");
  gs.submitScore("board3", 50, "");
  gs.showLeaderboard("board3");
  ASSERT_TRUE(gs.overlayOpen());
  eng::DrawList frame;
  gs.draw(frame);
  EXPECT_TRUE(hasText(frame, "LEADERBOARD - Level 3"));
  EXPECT_TRUE(hasText(frame, "player11"));
  const std::vector<std::string> shown = texts(frame);
  // Compares whole texts here, since hasText() would find "player1" inside "player10" and
  // "player11" and could not show that the eleventh player is left out.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "player2"), shown.end());
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "player1"), shown.end()) << "eleventh";
  // A row is recognised by its rank label, a text that begins with a digit and ends with a full
  // stop, such as "1.".
  int rows = 0;
  for (const std::string& t : texts(frame))
    rows += t.size() >= 2 && t.back() == '.' && std::isdigit(static_cast<unsigned char>(t[0]));
  EXPECT_EQ(rows, 10);
  EXPECT_TRUE(hasText(frame, "You (alice): #13 with 50"));

  // As with the video, a key release passes through the open view and does not close it; a tap
  // anywhere or Escape does, and is taken out of the input.
  std::vector<eng::InputEvent> keep{sbtest::keyUp(eng::Key::Left)};
  gs.takeInput(keep);
  EXPECT_EQ(keep.size(), 1u);
  EXPECT_TRUE(gs.overlayOpen());
  for (const eng::InputEvent& close : {tapAt(5, 5), sbtest::keyDown(eng::Key::Escape)}) {
    gs.showLeaderboard("board3");
    std::vector<eng::InputEvent> input{close};
    gs.takeInput(input);
    EXPECT_TRUE(input.empty());
    EXPECT_FALSE(gs.overlayOpen());
  }
}

TEST(LocalGameServices, HostileDisplayNamesAreStoredAndReadBackAsTheyAre) {
  // Names with quotes, SQL, backslashes, control characters and bytes beyond ASCII. Each has to
  // survive two trips: into the database and back, and through the JSON of the player and account
  // texts.
  const std::string names[] = {
      "x'); DROP TABLE scores;--",   "Robert\"); DELETE FROM scores WHERE (\"1\"=\"1",
      "back\\slash \"quoted\" name", "tab\tand\nnewline",
      "caf\xc3\xa9 \xe2\x98\x81",
  };
  sbtest::TempDir dir;
  {
    plat::LocalGameServices gs(servicesIn(dir, "first"));
    gs.submitScore("board3", 1, "");
    Real score = 10;
    for (const std::string& name : names) {
      gs.signIn(name);
      gs.submitScore("board3", score++, "");
      // The first pump clears out the sign-in and the answer to the post, so that after the second
      // one the last message is the answer to currentPlayer().
      Inbox inbox;
      gs.pump(inbox);
      gs.currentPlayer();
      gs.pump(inbox);
      const nlohmann::json player = nlohmann::json::parse(inbox.events.back().text("player"));
      EXPECT_EQ(player["displayName"], name);
      EXPECT_EQ(nlohmann::json::parse(gs.getAccount())["displayName"], name);
    }
  }
  // A new session reads the same file: the table is there and every name is whole.
  plat::LocalGameServices again(servicesIn(dir, ""));
  ASSERT_TRUE(again.databaseOk());
  const auto rows = again.posted("board3");
  // One row for "first" plus one for each name. Had any name been run as SQL, the rows or the
  // table itself would be missing here.
  ASSERT_EQ(rows.size(), 1u + std::size(names));
  EXPECT_EQ(rows[0].player, "first");
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(rows[i + 1].player, names[i]);
}

TEST(LocalGameServices, ACorruptDatabaseIsReportedOnceAndTheGameGoesOn) {
  sbtest::TempDir dir;
  {
    // The junk is written before the services start. SQLite does not read a file's contents when
    // opening it, so the damage shows up at the first real access and not necessarily at the open.
    std::ofstream junk(dir.file("leaderboards.db"), std::ios::binary);
    junk << std::string(4096, 'z');
  }
  {
    std::ofstream save(dir.file("PLX.sav"));
    save << "[Scores]\nLevel1=7\n";
  }
  // Capturing starts before the services are built, because the warning may come from the
  // constructor. The open, two posts and the leaderboard view together may print a single line.
  testing::internal::CaptureStderr();
  plat::LocalGameServices gs(servicesIn(dir, "alice"));
  gs.submitScore("board3", 5, "");
  gs.submitScore("board3", 6, "");
  gs.showLeaderboard("board3");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines(err), 1) << err;
  EXPECT_NE(err.find("leaderboards.db"), std::string::npos) << err;
  EXPECT_FALSE(gs.databaseOk());
  EXPECT_TRUE(gs.posted("board3").empty());
  // The view still opens without a usable database and says so in its text, so the button does not
  // seem dead to the player.
  ASSERT_TRUE(gs.overlayOpen());
  eng::DrawList frame;
  gs.draw(frame);
  EXPECT_TRUE(hasText(frame, "cannot be read"));
  // The save file lies in the same folder and must come through untouched, as must the broken
  // database, which is neither repaired nor replaced.
  EXPECT_EQ(readAll(dir.file("PLX.sav")), "[Scores]\nLevel1=7\n");
  EXPECT_EQ(readAll(dir.file("leaderboards.db")), std::string(4096, 'z')) << "a broken file is left alone";
}

// SQLite creates a missing file but not a missing folder, so the database cannot be opened at all.
// Signing in does not need it and still succeeds; the post is answered with success 0.
TEST(LocalGameServices, AMissingFolderIsReportedOnce) {
  sbtest::TempDir dir;
  plat::LocalGameServicesOptions o = servicesIn(dir, "alice");
  o.databasePath = dir.file("no/such/folder/leaderboards.db");
  testing::internal::CaptureStderr();
  plat::LocalGameServices gs(o);
  gs.submitScore("board3", 5, "");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines(err), 1) << err;
  Inbox inbox;
  gs.pump(inbox);
  ASSERT_EQ(inbox.events.size(), 2u);  // the sign-in, then the failed post
  EXPECT_EQ(inbox.events[1].number("success", -1), 0);
}

// A second connection holds the file, so two posts fail with one warning between them. They are
// lost, not queued: after the lock is released only the third post, 7, is found.
TEST(LocalGameServices, ALockedDatabaseLosesThePostWithOneWarningAndRecovers) {
  sbtest::TempDir dir;
  plat::LocalGameServices gs(servicesIn(dir, "alice"));
  ASSERT_TRUE(gs.databaseOk());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("leaderboards.db").c_str(), &other), SQLITE_OK);
  // An exclusive transaction keeps other connections from writing until it ends. It begins after
  // the services have opened the database, so opening has already succeeded and only the posts
  // meet the lock.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  testing::internal::CaptureStderr();
  gs.submitScore("board3", 5, "");
  gs.submitScore("board3", 6, "");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines(err), 1) << err;
  EXPECT_NE(err.find("locked"), std::string::npos) << err;
  // Ending the transaction gives up the lock, and it has to happen before the next post, which is
  // expected to succeed.
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  gs.submitScore("board3", 7, "");
  const auto rows = gs.posted("board3");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].score, 7);
}

// Skipped for the superuser, who can write in spite of the permission bits, so the second post
// would succeed and no warning would come.
TEST(LocalGameServices, AReadOnlyDatabaseKeepsItsScoresReadable) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  sbtest::TempDir dir;
  {
    plat::LocalGameServices gs(servicesIn(dir, "alice"));
    gs.submitScore("board3", 9, "");
  }
  ASSERT_EQ(chmod(dir.file("leaderboards.db").c_str(), 0444), 0);
  // The folder is closed to writing as well, since SQLite keeps its journal beside the database
  // while it writes.
  ASSERT_EQ(chmod(dir.str().c_str(), 0555), 0);
  testing::internal::CaptureStderr();
  plat::LocalGameServices gs(servicesIn(dir, "alice"));
  gs.submitScore("board3", 10, "");
  const std::string err = testing::internal::GetCapturedStderr();
  // Restored before the first check, because a failing ASSERT leaves the test at once and the
  // temporary folder could then not be emptied.
  chmod(dir.str().c_str(), 0755);
  EXPECT_EQ(lines(err), 1) << err;
  ASSERT_EQ(gs.top("board3").size(), 1u);
  EXPECT_EQ(gs.top("board3")[0].score, 9);
}

// ---- the settings ----

TEST(ServiceSettings, TheShippedFileHoldsValuesOfTheStatedForms) {
  std::vector<std::string> warnings;
  const sb::ServiceSettings s = sb::loadServiceSettings(app::assetDir(), "", warnings);
  // The text after << is evaluated only when the check fails, and then the list has a first entry,
  // so front() is not called on an empty list.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_TRUE(sb::isAdAppId(s.ads.adAppId));
  EXPECT_TRUE(sb::isAdUnitId(s.ads.bannerUnitId));
  EXPECT_TRUE(sb::isAdUnitId(s.ads.rewardedUnitId));
  EXPECT_NE(s.ads.bannerUnitId, s.ads.rewardedUnitId);
  for (const std::string& id : s.ads.testDeviceIds) EXPECT_TRUE(sb::isTestDeviceId(id)) << id;
  const auto& boards = s.leaderboards.leaderboardIds;
  // The seven ids have the same first 16 characters and differ after them; a copy-and-paste repeat
  // would make the set below smaller than 7.
  for (const std::string& id : boards) {
    EXPECT_TRUE(sb::isLeaderboardId(id)) << id;
    EXPECT_EQ(id.substr(0, 16), boards[0].substr(0, 16));
  }
  EXPECT_EQ(std::set<std::string>(boards.begin(), boards.end()).size(), 7u) << "one leaderboard per level";
  EXPECT_TRUE(s.adFill);
  EXPECT_EQ(s.signedIn, "");
}

TEST(ServiceSettings, ABadValueIsReportedWithItsLineAndTheEarlierValueStays) {
  struct Case {
    const char* line;
    const char* problem;
  };
  // Each line breaks one rule: a slash where the app id needs a tilde, 15 digits in place of 16,
  // two leaderboards instead of seven, a zero or a fraction for a frame count. One bad entry
  // rejects the whole list, as the second testDeviceIds line shows.
  const Case cases[] = {
      {"adAppId = ca-app-pub-0000000000000000/0000000000", "adAppId"},
      {"adAppId = ca-app-pub-000000000000000~0000000000", "adAppId"},
      {"bannerUnitId = ca-app-pub-0000000000000000/000000000x", "bannerUnitId"},
      {"rewardedUnitId = ", "rewardedUnitId"},
      {"testDeviceIds = 0123456789ABCDEF0123456789ABCDEF", "testDeviceIds"},
      {"testDeviceIds = 0123456789abcdef0123456789abcdef, 0123456789ABCDEF0123456789ABCDEF", "testDeviceIds"},
      {"leaderboardIds = CgkI00000000EAIQAQ, CgkI00000000EAIQAg", "leaderboardIds"},
      {"leaderboardIds = A gkI00000000EAIQAQ, CgkI00000000EAIQAg, CgkI00000000EAIQAw, CgkI00000000EAIQBA, "
       "CgkI00000000EAIQBQ, CgkI00000000EAIQBg, CgkI00000000EAIQBw",
       "leaderboardIds"},
      {"leaderboardIds = XgkI00000000EAIQAQ, CgkI00000000EAIQAg, CgkI00000000EAIQAw, CgkI00000000EAIQBA, "
       "CgkI00000000EAIQBQ, CgkI00000000EAIQBg, CgkI00000000EAIQBw",
       "first 16"},
      {"fill = maybe", "fill"},
      {"videoFrames = 0", "videoFrames"},
      {"bannerLoadFrames = 12.5", "bannerLoadFrames"},
      {"adUnit = x", "unknown setting adUnit"},
      {"just some words", "key = value"},
      {"[ads", "section"},
  };
  std::vector<std::string> ignored;
  const sb::ServiceSettings shipped = sb::loadServiceSettings(app::assetDir(), "", ignored);
  for (const Case& c : cases) {
    // A fresh copy of the shipped values for every case, so that a value wrongly taken over in one
    // cannot hide in the next.
    sb::ServiceSettings s = shipped;
    std::vector<std::string> warnings;
    sb::readServiceSettings(std::string("# mine\n\n") + c.line + "\n", "my.ini", s, warnings);
    ASSERT_EQ(warnings.size(), 1u) << c.line;
    // rfind with position 0 can only match at the very start, which makes this a test for a
    // prefix.
    EXPECT_EQ(warnings[0].rfind("my.ini:3: ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(c.problem), std::string::npos) << warnings[0];
    EXPECT_EQ(s.ads.adAppId, shipped.ads.adAppId);
    EXPECT_EQ(s.ads.bannerUnitId, shipped.ads.bannerUnitId);
    EXPECT_EQ(s.ads.rewardedUnitId, shipped.ads.rewardedUnitId);
    EXPECT_EQ(s.ads.testDeviceIds, shipped.ads.testDeviceIds);
    EXPECT_EQ(s.leaderboards.leaderboardIds, shipped.leaderboards.leaderboardIds);
    EXPECT_EQ(s.adFill, shipped.adFill);
    EXPECT_EQ(s.videoFrames, shipped.videoFrames);
    EXPECT_EQ(s.bannerLoadFrames, shipped.bannerLoadFrames);
  }
}

TEST(ServiceSettings, TheDataFoldersFileOverridesKeyByKey) {
  sbtest::TempDir dir;
  {
    std::ofstream f(dir.file("settings.ini"));
    // Mixes Windows and Unix line ends and leaves out the spaces around one equals sign; all of it
    // has to be read without a warning.
    f << "[ads]\r\nadAppId = ca-app-pub-1111111111111111~2222222222\r\n[local]\nfill=0\nsignedIn = zoe\n";
  }
  sbtest::Game g("TitleScreen", 1, dir.str());
  EXPECT_EQ(g.controller().app_id, "ca-app-pub-1111111111111111~2222222222");
  std::vector<std::string> warnings;
  const sb::ServiceSettings shipped = sb::loadServiceSettings(app::assetDir(), "", warnings);
  EXPECT_EQ(g.controller().banner_id, shipped.ads.bannerUnitId) << "keys it does not name stay";
  const sb::ServiceSettings mine = sb::loadServiceSettings(app::assetDir(), dir.str(), warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_FALSE(mine.adFill);
  EXPECT_EQ(mine.signedIn, "zoe");
  // The command line's player takes the settings' place.
  EXPECT_EQ(app::makeLocalServices(mine, dir.str(), "")->gameServices().player(), "zoe");
  EXPECT_EQ(app::makeLocalServices(mine, dir.str(), "yann")->gameServices().player(), "yann");
}

// ---- the whole game against the embedded services ----

std::unique_ptr<plat::LocalServices> servicesFor(const sbtest::TempDir& dir, const std::string& player,
                                                 bool fill = true) {
  // Goes through the same setup function as the app, with the settings read from the test's
  // folder. Warnings are dropped here. The game is given a plain pointer to the result, so the
  // tests create the services first and they outlive the game.
  std::vector<std::string> warnings;
  sb::ServiceSettings s = sb::loadServiceSettings(app::assetDir(), dir.str(), warnings);
  s.adFill = fill;
  return app::makeLocalServices(s, dir.str(), player);
}

int framesUntil(sbtest::Game& g, int limit, const std::function<bool()>& done) {
  // Looks after each frame, not before the first: a condition that already holds gives 1. Returns
  // -1 when the limit is reached, which is why callers compare the result with 0.
  for (int i = 1; i <= limit; ++i) {
    g.frame();
    if (done()) return i;
  }
  return -1;
}

// The whole reward path: the banner is placed at the bottom centre, the loaded video brings the
// button, and a video watched to its end pays 50 shards, counts once and uses up reward_ready.
// After that the next video loads and the button returns.
TEST(PlayingWithLocalServices, ANewPlayerSeesTheBannerWatchesTheVideoAndTurnsGold) {
  sbtest::TempDir dir;
  auto services = servicesFor(dir, "");
  sbtest::Game g("TitleScreen", 1, dir.str(), services.get());
  g.world().setDisplaySize(568, 320);
  plat::LocalAds& ads = services->ads();
  EXPECT_EQ(framesUntil(g, 100, [&] { return ads.bannerShown(); }), 30);
  // One more frame after the banner has loaded, since it can be placed by its size only once that
  // size is known: (568 - 320) / 2 = 124, and 320 - 50 = 270.
  g.frame();
  const plat::LocalAds::Box b = ads.bannerBox();
  EXPECT_EQ(b.left, 124);
  EXPECT_EQ(b.top, 270);
  EXPECT_EQ(b.right, 444);
  EXPECT_EQ(b.bottom, 320);
  EXPECT_GT(framesUntil(g, 200, [&] { return g.world().exists(sb::k::oWatchAd); }), 0);

  g.state().reward_ready = 1;
  const Real bank = g.state().shardBank;
  g.tapOn(sb::k::oWatchAd);
  ASSERT_TRUE(ads.videoPlaying());
  const eng::DrawList& shown = services->compose(g.world().drawList());
  EXPECT_TRUE(hasText(shown, "Reward in"));
  // The player's taps during the video do not reach the game.
  const Real pointerX = g.world().pointerX();
  g.frame({sbtest::tap(300, 150)});
  EXPECT_EQ(g.world().pointerX(), pointerX);
  ASSERT_GT(framesUntil(g, 1000, [&] { return !ads.videoPlaying(); }), 0);
  EXPECT_EQ(g.state().totalAdsWatched, 1);
  EXPECT_EQ(g.state().adWatched, 1);
  EXPECT_EQ(g.state().shardBank, bank + 50);
  EXPECT_EQ(g.state().reward_ready, 0);
  // The next video loads and brings the button back.
  EXPECT_GT(framesUntil(g, 200, [&] { return g.world().exists(sb::k::oWatchAd); }), 0);
}

// Closing before the end leaves the counters at 0 and reward_ready at 1, so the reward is not used
// up. The 400 frames afterwards also show that no new button turns up on its own.
TEST(PlayingWithLocalServices, AVideoClosedEarlyPaysNothing) {
  sbtest::TempDir dir;
  auto services = servicesFor(dir, "");
  sbtest::Game g("TitleScreen", 1, dir.str(), services.get());
  ASSERT_GT(framesUntil(g, 200, [&] { return g.world().exists(sb::k::oWatchAd); }), 0);
  g.state().reward_ready = 1;
  g.tapOn(sb::k::oWatchAd);
  g.frames(60);
  const plat::LocalAds::Box c = services->ads().closeButton();
  g.frame({sbtest::tap(c.left + 2, c.top + 2)});
  g.frames(400);
  EXPECT_FALSE(services->ads().videoPlaying());
  EXPECT_EQ(g.state().totalAdsWatched, 0);
  EXPECT_EQ(g.state().adWatched, 0);
  EXPECT_EQ(g.state().reward_ready, 1);
  EXPECT_EQ(g.world().count(sb::k::oWatchAd), 0) << "no new video until the title room starts again";
}

// Back in the title room the game asks for a video again and the network
// answers, whether the video it had loaded was waiting there already or
// finished loading while the player was in a level.
TEST(PlayingWithLocalServices, TheWatchAdButtonComesBackInTheTitleRoom) {
  // The two cases differ in when the video finishes loading: either the button is already showing
  // when the room is left, or 29 frames pass, too few for the load, and it ends during the level.
  // Both must lead to the same result back in the title room.
  for (const bool loadedFirst : {true, false}) {
    SCOPED_TRACE(loadedFirst ? "left the title room with the button showing" : "the video loaded during the level");
    sbtest::TempDir dir;
    auto services = servicesFor(dir, "");
    sbtest::Game g("TitleScreen", 1, dir.str(), services.get());
    if (loadedFirst) {
      ASSERT_GT(framesUntil(g, 200, [&] { return g.world().exists(sb::k::oWatchAd); }), 0);
    } else {
      g.frames(29);
    }
    // Level 1, open the gate, pause, back to the title room.
    g.tapOn(sb::k::oLevelOneButton);
    g.frames(9);
    g.tapOn(sb::k::oStart);
    ASSERT_GT(framesUntil(g, 200, [&] { return g.controller().rewarded_loaded == 1; }), 0) << "the video waits loaded";
    g.frame({sbtest::keyDown(eng::Key::Escape)});
    g.frame({sbtest::keyUp(eng::Key::Escape)});
    g.frames(8);
    g.tapOn(sb::k::oLevelSelect);
    ASSERT_EQ(g.world().roomName(), "TitleScreen");
    // One frame and not a full loading time, because the request finds a loaded video and is
    // answered straight away. loadsStarted() staying at 1 below confirms that no second load was
    // involved.
    EXPECT_EQ(framesUntil(g, 1800, [&] { return g.world().exists(sb::k::oWatchAd); }), 1)
        << "the loaded video answers the title room's request at the next frame";
    EXPECT_EQ(services->ads().loadsStarted(), 1) << "the video loaded before is the one offered";
    g.tapOn(sb::k::oWatchAd);
    EXPECT_TRUE(services->ads().videoPlaying());
  }
}

// ---- full-screen views suspend the game ----

// Everything a frame could move: the frame count and every entity's place,
// speed and alarms.
std::string stillLife(eng::World& w) {
  // Builds one string, so that a single comparison covers the whole room. Entity ids are part of
  // it, which means that an entity created or removed shows up as well as one that moved.
  std::ostringstream out;
  out << w.frameNumber() << ' ' << w.roomName();
  w.forEachEntity([&](eng::Entity& e) {
    out << '|' << e.id() << ' ' << e.x << ' ' << e.y << ' ' << e.hSpeed << ' ' << e.vSpeed << ' ' << e.frame;
    for (int a : e.alarm) out << ' ' << a;
  });
  return out.str();
}

int callsOf(const std::vector<eng::Call>& calls, const std::string& name) {
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [&](const eng::Call& c) { return c.name == name; }));
}

// As on a phone, the rewarded video and the leaderboard view stop the game
// under them: no frame runs, nothing moves or counts, the sound is held; a
// key let go meanwhile is let go in the first frame after; the messages the
// view sent arrive then.
TEST(FullScreenViews, TheGameStandsStillWithItsSoundHeldUntilTheViewCloses) {
  // One row per view: how to reach it, how to tell that it is open, and the input frame that ends
  // it. The test body is then the same for both views.
  struct Row {
    const char* what;
    const char* room;
    const char* player;
    std::function<void(sbtest::Game&)> open;
    std::function<bool(plat::LocalServices&)> isOpen;
    std::function<void(sbtest::Game&)> close;  // a frame that closes it (or lets it end)
  };
  const Row table[] = {
      {"the rewarded video", "TitleScreen", "",
       [](sbtest::Game& g) {
         ASSERT_GT(framesUntil(g, 200, [&] { return g.world().exists(sb::k::oWatchAd); }), 0);
         g.tapOn(sb::k::oWatchAd);
       },
       [](plat::LocalServices& s) { return s.ads().videoPlaying(); },
       [](sbtest::Game& g) { g.frame(); }},  // it plays to its end by itself
      {"the leaderboard view", "Level3", "alice",
       [](sbtest::Game& g) {
         g.frames(3);
         eng::Entity* balloon = g.first(sb::k::oBalloon);
         ASSERT_NE(balloon, nullptr);
         g.world().changeInto(*balloon, sb::k::oBalloonDestroyed);
         sb::scr_gameover(g.world());
         g.frames(8);
         g.tapOn(sb::k::Obj_GooglePlayServices_Leaderboard_Show);
       },
       [](plat::LocalServices& s) { return s.gameServices().overlayOpen(); },
       [](sbtest::Game& g) { g.frame({sbtest::keyDown(eng::Key::Escape)}); }},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    sbtest::TempDir dir;
    auto services = servicesFor(dir, row.player);
    sbtest::Game g(row.room, 1, dir.str(), services.get());
    eng::World& w = g.world();
    // Right goes down before the view opens so that it can be let go underneath it; the game must
    // go on believing it is held until the view has closed.
    g.frame({sbtest::keyDown(eng::Key::Right)});
    row.open(g);
    // Also catches a failed ASSERT inside open(), which leaves only that lambda and lets the test
    // run on.
    ASSERT_TRUE(row.isOpen(*services));
    w.takeSoundCalls();
    // The view was opened by the frame before, which still ran as a game frame. Suspension and the
    // hold on the sound begin with this one, so the still picture is taken after it.
    g.frame();  // the view's first frame on the screen
    EXPECT_TRUE(w.suspended());
    EXPECT_EQ(callsOf(w.takeSoundCalls(), "holdAllSounds"), 1);
    const std::string still = stillLife(w);
    const std::uint64_t frame = w.frameNumber();
    int covered = 0;
    // The key is let go at pass 100 and the closing input is sent at pass 200. The video may need
    // longer to run out, and the limit of 2000 ends the test if a view stays open.
    for (; covered < 2000; ++covered) {
      if (covered == 100) {
        g.frame({sbtest::keyUp(eng::Key::Right)});
      } else if (covered == 200) {
        row.close(g);
      } else {
        g.frame();
      }
      // Has to come before the comparisons: the frame that closes the view is a game frame again,
      // so the room is allowed to change in it.
      if (!row.isOpen(*services)) break;  // closed: this frame ran
      ASSERT_EQ(stillLife(w), still) << "after " << covered << " frames under the view";
      ASSERT_TRUE(w.suspended());
      if (covered == 100) {
        EXPECT_TRUE(w.keyHeld(eng::Key::Right)) << "let go under the view, not yet in the game";
      }
      ASSERT_TRUE(w.soundCalls().empty()) << "no sound call while covered";
    }
    ASSERT_FALSE(row.isOpen(*services)) << "the fixture: the view closed";
    EXPECT_GT(covered, 100) << "the fixture: the key was let go under the view";
    // The frame in which the view closed ran.
    EXPECT_FALSE(w.suspended());
    // Exactly one more than before the view, however many frames were spent under it: the covered
    // ones did not count.
    EXPECT_EQ(w.frameNumber(), frame + 1);
    EXPECT_EQ(callsOf(w.takeSoundCalls(), "releaseAllSounds"), 1);
    EXPECT_FALSE(w.keyHeld(eng::Key::Right)) << "the key let go meanwhile";
    g.frames(5);
    EXPECT_NE(stillLife(w), still);
    if (std::string(row.room) == "TitleScreen") {
      EXPECT_EQ(g.state().totalAdsWatched, 1) << "the video's messages arrived once it closed";
      EXPECT_EQ(g.state().adWatched, 1);
    }
  }
}

// The banner is a view of its own, as on a phone: a tap on it, or a press
// that starts on it, never reaches the game below.
TEST(PlayingWithLocalServices, TapsOnTheBannerAreTheBannersOwn) {
  sbtest::TempDir dir;
  auto services = servicesFor(dir, "");
  sbtest::Game g("Level1", 1, dir.str(), services.get());
  g.world().setDisplaySize(568, 320);
  g.tapOn(sb::k::oStart);
  g.frames(5);
  g.frame({sbtest::keyDown(eng::Key::Escape)});
  g.frame({sbtest::keyUp(eng::Key::Escape)});
  // The resume button exists only in the paused level, so everything below depends on this having
  // worked.
  ASSERT_EQ(g.state().paused, 1);
  ASSERT_GT(framesUntil(g, 100, [&] { return services->ads().bannerShown(); }), 0) << "pausing shows a banner";
  const plat::LocalAds::Box banner = services->ads().bannerBox();
  const eng::Entity* resume = g.first(sb::k::oResumeButton);
  ASSERT_NE(resume, nullptr);
  const eng::BBox r = resume->bbox();
  // The part of the resume button the banner covers.
  const Real left = std::max<Real>(r.left, banner.left), right = std::min<Real>(r.right, banner.right);
  const Real top = std::max<Real>(r.top, banner.top), bottom = std::min<Real>(r.bottom, banner.bottom);
  ASSERT_LT(left, right) << "the fixture: the banner covers part of the resume button";
  ASSERT_LT(top, bottom);
  // The middle of the area shared by the banner and the resume button. A tap here would resume the
  // game if the banner let it through, so the level staying paused shows that it did not.
  const Real x = (left + right) / 2, y = (top + bottom) / 2;
  g.frame({sbtest::tap(x, y)});
  // A press is tried apart from the tap because it could leave the game with a held pointer even
  // when no button reacts.
  g.frame({sbtest::press(x, y)});
  EXPECT_FALSE(g.world().pointerHeld()) << "a press on the banner is the banner's";
  g.frame({sbtest::release(x, y)});
  g.frames(3);
  EXPECT_EQ(g.state().paused, 1) << "the level stays paused";
  // Beside the banner the button works.
  const Real bx = r.left + 2 < banner.left ? r.left + 1 : r.right - 1;
  // Uses whichever side of the button sticks out from under the banner: one pixel inside its left
  // edge if more than two pixels are free there, otherwise one inside its right edge.
  g.frame({sbtest::tap(bx, (r.top + r.bottom) / 2)});
  g.frames(2);
  EXPECT_EQ(g.state().paused, 0) << "the fixture: the uncovered part resumes";
}

// The banner stays where the game placed it on the room when the window goes
// full screen, is resized or the phone is turned: it is drawn there and takes
// the taps there, and the room beside it gets the rest.
TEST(PlayingWithLocalServices, TheBannerKeepsItsRoomPlaceWhateverTheDisplayDoes) {
  struct Case {
    int displayW, displayH;
    const char* what;
  };
  // Scales of 2, 2 and less than 1. For 1300 x 700, 1300/568 = 2.29 and 700/320 = 2.19 are cut to
  // 2, which leaves bars of 82 at the sides and 30 above and below.
  const Case cases[] = {
      {1136, 640, "full screen at twice the room"},
      {1300, 700, "a resize with bars on every side"},
      {320, 568, "the phone turned upright"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sbtest::TempDir dir;
    auto services = servicesFor(dir, "");
    sbtest::Game g("Level1", 1, dir.str(), services.get());
    g.world().setDisplaySize(568, 320);
    g.tapOn(sb::k::oStart);
    g.frames(5);
    g.frame({sbtest::keyDown(eng::Key::Escape)});
    g.frame({sbtest::keyUp(eng::Key::Escape)});
    ASSERT_EQ(g.state().paused, 1);
    ASSERT_GT(framesUntil(g, 100, [&] { return services->ads().bannerShown(); }), 0) << "pausing shows a banner";
    const plat::LocalAds::Box placed = services->ads().bannerBox();
    ASSERT_EQ(placed.bottom, 320) << "the fixture: placed at the bottom of the room";

    // The display changes only after the banner has been placed, so a place remembered in display
    // pixels would now fall elsewhere in the room. The four comparisons below require the room
    // position to be unchanged.
    g.world().setDisplaySize(c.displayW, c.displayH);
    g.frames(3);
    const plat::LocalAds::Box b = services->ads().bannerBox();
    EXPECT_EQ(b.left, placed.left);
    EXPECT_EQ(b.top, placed.top);
    EXPECT_EQ(b.right, placed.right);
    EXPECT_EQ(b.bottom, placed.bottom);
    eng::DrawList frame;
    services->ads().draw(frame);
    bool drawnThere = false;
    for (const eng::DrawCommand& d : frame.commands) {
      // Compares with right - 1 and bottom - 1 because a box ends just past its last pixel while a
      // drawn rectangle includes its last one.
      drawnThere |= d.type == eng::DrawCommand::Type::Rect && !d.outline && d.x == placed.left && d.y == placed.top &&
                    d.x2 == placed.right - 1 && d.y2 == placed.bottom - 1;
    }
    EXPECT_TRUE(drawnThere) << "the banner's backdrop is drawn at its room place";

    // Where the banner covers the resume button its taps are the banner's;
    // beside it the button resumes.
    const eng::Entity* resume = g.first(sb::k::oResumeButton);
    ASSERT_NE(resume, nullptr);
    const eng::BBox r = resume->bbox();
    const Real left = std::max<Real>(r.left, b.left), right = std::min<Real>(r.right, b.right);
    const Real top = std::max<Real>(r.top, b.top), bottom = std::min<Real>(r.bottom, b.bottom);
    ASSERT_LT(left, right) << "the fixture: the banner covers part of the resume button";
    ASSERT_LT(top, bottom);
    g.frame({sbtest::tap((left + right) / 2, (top + bottom) / 2)});
    g.frames(3);
    EXPECT_EQ(g.state().paused, 1) << "a tap on the banner never reaches the button";
    // Picks the uncovered side of the button as in the test above, so that the check also proves
    // the button itself still works at this display size.
    const Real bx = r.left + 2 < b.left ? r.left + 1 : r.right - 1;
    g.frame({sbtest::tap(bx, (r.top + r.bottom) / 2)});
    g.frames(2);
    EXPECT_EQ(g.state().paused, 0) << "beside the banner the button resumes";
  }
}

// Ten times longer than the banner's 30-frame load would need at least, so the button and the
// banner are missing because no ad was found, not because the test stopped early.
TEST(PlayingWithLocalServices, WithoutFillNoWatchAdButtonEverAppears) {
  sbtest::TempDir dir;
  auto services = servicesFor(dir, "", false);
  sbtest::Game g("TitleScreen", 1, dir.str(), services.get());
  g.frames(600);
  EXPECT_EQ(g.world().count(sb::k::oWatchAd), 0);
  EXPECT_EQ(g.controller().rewarded_loaded, 0);
  EXPECT_FALSE(services->ads().bannerShown());
}

// The score has to pass from the running game into the file and be found by a second, separate
// session. The inner block closes the first session before the file is opened again.
TEST(PlayingWithLocalServices, AliceRunInLevel3ReachesTheLeaderboardFileAndTheGameOverButtonShowsIt) {
  sbtest::TempDir dir;
  {
    auto services = servicesFor(dir, "alice");
    sbtest::Game g("Level3", 1, dir.str(), services.get());
    g.frames(3);
    g.controller().shards = 17;
    eng::Entity* balloon = g.first(sb::k::oBalloon);
    ASSERT_NE(balloon, nullptr);
    g.world().changeInto(*balloon, sb::k::oBalloonDestroyed);
    sb::scr_gameover(g.world());
    // The poster waits six frames, so after eight the score is stored and the view opened next can
    // show it.
    g.frames(8);
    eng::Entity* button = g.first(sb::k::Obj_GooglePlayServices_Leaderboard_Show);
    ASSERT_NE(button, nullptr);
    g.tapOn(sb::k::Obj_GooglePlayServices_Leaderboard_Show);
    ASSERT_TRUE(services->gameServices().overlayOpen());
    const eng::DrawList& shown = services->compose(g.world().drawList());
    EXPECT_TRUE(hasText(shown, "LEADERBOARD - Level 3"));
    EXPECT_TRUE(hasText(shown, "alice"));
    EXPECT_TRUE(hasText(shown, "You (alice): #1 with 17"));
    g.frame({sbtest::tap(10, 10)});
    EXPECT_FALSE(services->gameServices().overlayOpen());
  }
  // The score is in the file for the next session.
  std::vector<std::string> warnings;
  const sb::ServiceSettings s = sb::loadServiceSettings(app::assetDir(), dir.str(), warnings);
  // Opened with nobody signed in, which is enough for reading. Level 3's leaderboard is index 2 in
  // the list.
  plat::LocalGameServices later(servicesIn(dir, ""));
  const auto rows = later.posted(s.leaderboards.leaderboardIds[2]);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].player, "alice");
  EXPECT_EQ(rows[0].score, 17);
}

// Plays 400 frames twice and compares the log of service calls with their frame numbers. Each run
// has its own folder, so nothing saved by the first can influence the second.
TEST(PlayingWithLocalServices, TheSameInputGivesTheSameServiceCallsFrameForFrame) {
  auto run = [] {
    sbtest::TempDir dir;
    auto services = servicesFor(dir, "alice");
    sbtest::Game g("TitleScreen", 7, dir.str(), services.get());
    std::vector<std::string> log;
    for (int f = 1; f <= 400; ++f) {
      std::vector<eng::InputEvent> input;
      if (f == 150) input.push_back(sbtest::tap(40, 236));  // where the watch-ad button stands
      g.frame(input);
      for (const eng::Call& c : g.world().takeServiceCalls()) {
        // Status queries are left out of the log, so the comparison covers the remaining calls
        // only.
        if (c.name != "rewardedVideoStatus") log.push_back(std::to_string(f) + " " + c.name);
      }
    }
    return log;
  };
  const std::vector<std::string> first = run();
  EXPECT_EQ(first, run());
  // Makes sure that the tap in frame 150 hit the button and started the video; two runs in which
  // nothing happened would also be equal.
  EXPECT_NE(std::find(first.begin(), first.end(), "150 showRewardedVideo"), first.end());
}

}  // namespace
