// Advertisements, game side: the controller's ad start-up and room steps,
// its handling of the ad client's messages (posted as scripted messages
// between frames), the reward and the watch-ad button with its badge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ad_settings.h"
#include "core/scripts.h"
#include "services/service_settings.h"
#include "test_support.h"

namespace {

using eng::Real;

// 9817 is the id the controller answers to in these tests; MessagesOfAnotherIdOrTypeAreIgnored
// sends the same types under other ids and expects nothing to happen.
eng::ServiceEvent adMessage(const std::string& type, Real id = 9817) {
  eng::ServiceEvent e;
  e.fields["id"] = id;
  e.fields["type"] = type;
  return e;
}

eng::ServiceEvent bannerLoad(Real loaded) {
  eng::ServiceEvent e = adMessage("banner_load");
  e.fields["loaded"] = loaded;
  return e;
}

// Delivers the messages at the start of the next frame, as a client's arrive.
void deliver(sbtest::Game& g, const std::vector<eng::ServiceEvent>& messages) {
  // All the messages are posted, in the order of the list, before the one frame runs, so a test
  // can have several arrive together.
  for (const eng::ServiceEvent& m : messages) g.world().post(m);
  g.frame();
}

std::vector<eng::Call> callsNamed(const std::vector<eng::Call>& calls, const std::string& name) {
  std::vector<eng::Call> out;
  for (const eng::Call& c : calls) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

// The calls made since the last look, without the status poll every frame makes.
std::vector<eng::Call> newCalls(sbtest::Game& g) {
  std::vector<eng::Call> out;
  // Taking the calls also empties the world's record, so a test may call this and ignore the
  // result just to start counting afresh.
  for (eng::Call& c : g.world().takeServiceCalls()) {
    if (c.name != "rewardedVideoStatus") out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> names(const std::vector<eng::Call>& calls) {
  std::vector<std::string> out;
  for (const eng::Call& c : calls) out.push_back(c.name);
  return out;
}

// std::get throws when the argument holds another type, so a call with wrongly typed arguments
// fails the test instead of being compared.
std::string text(const eng::Value& v) { return std::get<std::string>(v); }
Real number(const eng::Value& v) { return std::get<Real>(v); }

const eng::DrawCommand* spriteDrawn(const eng::World& w, const char* sprite) {
  const eng::SpriteId id = sbtest::game().assets.spriteId(sprite);
  // Skips overlay commands and stops at the first match, whereas spritesDrawn counts all matches,
  // overlays included. The pointer leads into the world's draw list, so read it before running
  // another frame.
  for (const eng::DrawCommand& c : w.drawList().commands) {
    if (c.type == eng::DrawCommand::Type::Sprite && c.sprite == id && !c.overlay) return &c;
  }
  return nullptr;
}

int spritesDrawn(const eng::World& w, const char* sprite) {
  const eng::SpriteId id = sbtest::game().assets.spriteId(sprite);
  int n = 0;
  for (const eng::DrawCommand& c : w.drawList().commands)
    n += c.type == eng::DrawCommand::Type::Sprite && c.sprite == id;
  return n;
}

// A title room with a loaded video and its watch-ad button.
void loadVideo(sbtest::Game& g) {
  // Works only in the title room, where the message makes the button. A failed ASSERT leaves this
  // helper but not the calling test, which runs on.
  deliver(g, {adMessage("rewardedvideo_adloaded")});
  ASSERT_EQ(g.world().count(sb::k::oWatchAd), 1);
}

TEST(AdStartUp, StartsTheClientWithTheSettingsThenServesTheTitleRoom) {
  sbtest::Game g;
  const sb::AdSettings& ids = g.world().context<sb::AdSettings>();
  // Checked with ASSERT, because empty ids on both sides would make the comparisons below agree
  // without proving anything.
  ASSERT_TRUE(sb::isAdAppId(ids.adAppId)) << ids.adAppId;
  ASSERT_TRUE(sb::isAdUnitId(ids.bannerUnitId)) << ids.bannerUnitId;
  ASSERT_TRUE(sb::isAdUnitId(ids.rewardedUnitId)) << ids.rewardedUnitId;

  const std::vector<eng::Call> calls = newCalls(g);
  // The whole list is compared, so the order counts and an extra call fails. ASSERT stops here,
  // since the indexes below need all five calls.
  ASSERT_EQ(names(calls),
            (std::vector<std::string>{"init", "useTestAds", "useTestAds", "loadRewardedVideo", "addBannerAt"}));
  EXPECT_EQ(text(calls[0].args[0]), ids.bannerUnitId);
  EXPECT_EQ(text(calls[0].args[1]), ids.adAppId);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::get<bool>(calls[1 + i].args[0]), true);
    EXPECT_EQ(text(calls[1 + i].args[1]), ids.testDeviceIds[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(text(calls[3].args[0]), ids.rewardedUnitId);
  const eng::Entity* c = g.first(sb::k::oController);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(text(calls[4].args[0]), ids.bannerUnitId);
  EXPECT_EQ(number(calls[4].args[1]), 1);
  EXPECT_EQ(number(calls[4].args[2]), c->x);
  EXPECT_EQ(number(calls[4].args[3]), c->y);

  EXPECT_EQ(g.controller().app_id, ids.adAppId);
  EXPECT_EQ(g.controller().banner_id, ids.bannerUnitId);
  EXPECT_EQ(g.controller().rewarded_id, ids.rewardedUnitId);
  EXPECT_EQ(g.controller().rewarded_loaded, 0);
  EXPECT_EQ(g.state().shardsToReward, 50);
  EXPECT_EQ(g.state().reward_ready, 0);
}

TEST(AdStartUp, EveryOtherRoomStartRemovesTheBannerAndTheTitleRoomBringsItBack) {
  sbtest::Game g;
  // Drops the title room's start-up calls, so the counts below begin at the first level.
  g.world().takeServiceCalls();
  for (const char* room : {"Level1", "Level3", "Level8"}) {
    g.world().gotoRoom(room);
    g.frame();
    EXPECT_EQ(callsNamed(newCalls(g), "removeBanner").size(), 1u) << room;
    // A restart is a room start too, so the removal is asked for again although the banner has
    // already gone.
    g.world().restartRoom();
    g.frame();
    const std::vector<eng::Call> calls = newCalls(g);
    EXPECT_EQ(callsNamed(calls, "removeBanner").size(), 1u) << room << " restarted";
    EXPECT_TRUE(callsNamed(calls, "addBannerAt").empty()) << room;
  }
  g.world().gotoRoom("TitleScreen");
  g.frame();
  const std::vector<eng::Call> calls = newCalls(g);
  EXPECT_EQ(names(calls), (std::vector<std::string>{"loadRewardedVideo", "addBannerAt"}));
}

TEST(AdMessages, ALoadedBannerMovesToTheBottomCentreOfTheDisplay) {
  struct Case {
    const char* what;
    eng::ServiceEvent message;
    bool moved;
  };
  // Each variant breaks one thing in an otherwise good message: the loaded key left out, the id
  // one off, the id erased.
  eng::ServiceEvent noLoadedKey = adMessage("banner_load");
  eng::ServiceEvent otherId = bannerLoad(1);
  otherId.fields["id"] = Real{9816};
  eng::ServiceEvent noId = bannerLoad(1);
  noId.fields.erase("id");
  const Case cases[] = {
      {"loaded", bannerLoad(1), true}, {"failed", bannerLoad(0), false}, {"no loaded key", noLoadedKey, false},
      {"another id", otherId, false},  {"no id at all", noId, false},
  };
  for (const Case& c : cases) {
    // The embedded ad network, so the banner has a size: 320 x 50 at one
    // display pixel per room pixel.
    plat::LocalServices services({}, {});
    sbtest::Game g("TitleScreen", 1, "", &services);
    g.world().setDisplaySize(568, 320);
    // The banner needs some frames to load; the limit of 200 ends the loop if it never does, and
    // the ASSERT then fails.
    for (int i = 0; i < 200 && !services.ads().bannerShown(); ++i) g.frame();
    ASSERT_TRUE(services.ads().bannerShown());
    newCalls(g);  // the client's own message has been answered already
    deliver(g, {c.message});
    const std::vector<eng::Call> moves = callsNamed(newCalls(g), "moveBanner");
    if (!c.moved) {
      EXPECT_TRUE(moves.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(moves.size(), 1u) << c.what;
    // Half the display less half the banner, 284 - 160 = 124, and below it the display height less
    // the banner's, 320 - 50 = 270, so the position is that of the banner's top left corner.
    EXPECT_EQ(number(moves[0].args[0]), 568 / 2.0 - 320 / 2.0) << c.what;
    EXPECT_EQ(number(moves[0].args[1]), 320 - 50) << c.what;
  }
}

TEST(AdMessages, ABannerLoadedInALevelMovesThereToo) {
  sbtest::Game g("Level2");
  g.world().setDisplaySize(1136, 640);
  newCalls(g);
  deliver(g, {bannerLoad(1)});
  const std::vector<eng::Call> moves = callsNamed(newCalls(g), "moveBanner");
  ASSERT_EQ(moves.size(), 1u);
  // The null ad client's banner has no size.
  EXPECT_EQ(number(moves[0].args[0]), 568);
  // The same sums with a size of 0: 1136 / 2 - 0 = 568 across and 640 - 0 = 640 down.
  EXPECT_EQ(number(moves[0].args[1]), 640);
}

TEST(WatchAdButton, ALoadedVideoBringsOneButtonInTheTitleRoom) {
  sbtest::Game g;
  loadVideo(g);
  const eng::Entity* button = g.first(sb::k::oWatchAd);
  const eng::Entity* c = g.first(sb::k::oController);
  EXPECT_EQ(button->x, c->x + 16);
  EXPECT_EQ(button->y, 224);
  EXPECT_EQ(button->depth, -10);
  EXPECT_EQ(g.controller().rewarded_loaded, 1);

  // One further message in a frame of its own, then two in a single frame: neither may add a
  // second button.
  deliver(g, {adMessage("rewardedvideo_adloaded")});
  deliver(g, {adMessage("rewardedvideo_adloaded"), adMessage("rewardedvideo_adloaded")});
  EXPECT_EQ(g.world().count(sb::k::oWatchAd), 1);
}

TEST(WatchAdButton, AVideoLoadedInALevelMakesNoButtonUntilTheTitleRoomHasANewOne) {
  sbtest::Game g("Level4");
  deliver(g, {adMessage("rewardedvideo_adloaded")});
  // The loaded flag is set in a level as well; only the button is bound to the title room.
  EXPECT_EQ(g.controller().rewarded_loaded, 1);
  EXPECT_EQ(g.world().count(sb::k::oWatchAd), 0);

  newCalls(g);
  g.world().gotoRoom("TitleScreen");
  g.frame();
  // Entering the title room clears the flag and asks for a new video, so the one loaded in the
  // level brings no button here.
  EXPECT_EQ(g.controller().rewarded_loaded, 0);
  EXPECT_EQ(callsNamed(newCalls(g), "loadRewardedVideo").size(), 1u);
  g.frames(30);
  EXPECT_EQ(g.world().count(sb::k::oWatchAd), 0) << "the status poll never makes the button";
  loadVideo(g);
}

TEST(AdMessages, MessagesOfAnotherIdOrTypeAreIgnored) {
  struct Case {
    const char* what;
    eng::ServiceEvent message;
  };
  eng::ServiceEvent noId;
  noId.fields["type"] = std::string("rewardedvideo_watched");
  const Case cases[] = {
      {"adloaded with another id", adMessage("rewardedvideo_adloaded", 1234)},
      {"watched with another id", adMessage("rewardedvideo_watched", 9818)},
      {"watched without an id", noId},
      {"a type of its own", adMessage("rewardedvideo_loadfailed")},
      {"a leaderboard message", adMessage("GooglePlayServices_Leaderboard_SubmitScore")},
  };
  for (const Case& c : cases) {
    sbtest::Game g;
    // With a reward ready, a watched message taken by mistake would pay 50 shards and clear this
    // flag, so the checks below would notice.
    g.state().reward_ready = 1;
    const sb::GameState before = g.state();
    newCalls(g);
    deliver(g, {c.message});
    EXPECT_EQ(g.world().count(sb::k::oWatchAd), 0) << c.what;
    EXPECT_EQ(g.controller().rewarded_loaded, 0) << c.what;
    EXPECT_EQ(g.controller().rewarded_viewed, 0) << c.what;
    EXPECT_EQ(g.state().totalAdsWatched, before.totalAdsWatched) << c.what;
    EXPECT_EQ(g.state().shardBank, before.shardBank) << c.what;
    EXPECT_EQ(g.state().adWatched, 0) << c.what;
    EXPECT_EQ(g.state().reward_ready, 1) << c.what;
    EXPECT_TRUE(newCalls(g).empty()) << c.what;
  }
}

TEST(Reward, AVideoWatchedToItsEndCountsTurnsTheBalloonGoldAndPaysOnlyAReadyReward) {
  struct Case {
    Real rewardReady;
    Real bankAfter;
  };
  // The bank starts at 120. With no reward ready it stays there; a ready one adds 50 and makes it
  // 170.
  for (const Case c : {Case{0, 120}, Case{1, 170}}) {
    sbtest::Game g;
    g.state().shardBank = 120;
    g.state().totalAdsWatched = 4;
    g.state().reward_ready = c.rewardReady;
    g.state().shardsToReward = 17;  // shards collected since the reward became ready
    loadVideo(g);
    g.tapOn(sb::k::oWatchAd);
    newCalls(g);
    // Opening and starting the video must not count; only the watched message does.
    deliver(g, {adMessage("rewardedvideo_adopened"), adMessage("rewardedvideo_videostarted")});
    EXPECT_EQ(g.controller().rewarded_viewed, 0);
    deliver(g, {adMessage("rewardedvideo_watched")});
    EXPECT_EQ(g.controller().rewarded_viewed, 1);
    EXPECT_EQ(g.state().totalAdsWatched, 5);
    EXPECT_EQ(g.state().shardBank, c.bankAfter) << "reward ready " << c.rewardReady;
    EXPECT_EQ(g.state().reward_ready, 0);
    EXPECT_EQ(g.state().shardsToReward, c.rewardReady > 0 ? 50 : 17) << "a paid reward starts the countdown again";
    EXPECT_EQ(g.state().adWatched, 1);
    EXPECT_EQ(g.controller().rewarded_loaded, 0);
    // Watching to the end is also what asks for the next video, once and with the controller's
    // rewarded id.
    const std::vector<eng::Call> loads = callsNamed(newCalls(g), "loadRewardedVideo");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(text(loads[0].args[0]), g.controller().rewarded_id);
    // The closing message that follows must not bring the button back: the tap destroyed it, and
    // it stays away until another video loads.
    deliver(g, {adMessage("rewardedvideo_adclosed")});
    EXPECT_EQ(g.world().count(sb::k::oWatchAd), 0);
    loadVideo(g);  // the next video brings the button back
  }
}

TEST(Reward, AVideoClosedBeforeItsEndPaysNothingAndAsksForNoOther) {
  sbtest::Game g;
  g.state().reward_ready = 1;
  g.state().shardBank = 30;
  loadVideo(g);
  g.tapOn(sb::k::oWatchAd);
  newCalls(g);
  deliver(g, {adMessage("rewardedvideo_adopened"), adMessage("rewardedvideo_videostarted"),
              adMessage("rewardedvideo_adclosed")});
  // Runs on for 120 frames so that a late payment or request would show up too.
  g.frames(120);
  EXPECT_EQ(g.state().totalAdsWatched, 0);
  EXPECT_EQ(g.state().shardBank, 30);
  EXPECT_EQ(g.state().reward_ready, 1);
  EXPECT_EQ(g.state().adWatched, 0);
  EXPECT_EQ(g.world().count(sb::k::oWatchAd), 0);
  EXPECT_TRUE(callsNamed(newCalls(g), "loadRewardedVideo").empty());
}

TEST(Reward, TheCountdownMakesOneRewardReadyAndDropsTheExcess) {
  struct Case {
    Real toReward;  // as the pickups of one frame left it
    Real readyAfter;
    Real toRewardAfter;
  };
  // The reward is ready once the countdown is at 0 or below, and the count then starts again from
  // 50. After -2 the next count is 50, not 48.
  const Case cases[] = {
      {1, 0, 1},    // one more shard to go
      {0, 1, 50},   // the fiftieth shard
      {-2, 1, 50},  // a gold shard taken with 3 to go: the excess is dropped
      {-4, 1, 50},  // a gold shard with 1 to go
  };
  for (const Case& c : cases) {
    // Rewards do not pile up: with one already ready, a second full countdown leaves the flag at
    // 1, yet the countdown still restarts.
    for (Real readyBefore : {0.0, 1.0}) {
      sbtest::Game g;
      g.state().reward_ready = readyBefore;
      g.state().shardsToReward = c.toReward;
      g.frame();
      EXPECT_EQ(g.state().reward_ready, readyBefore > 0 ? 1 : c.readyAfter) << c.toReward;
      EXPECT_EQ(g.state().shardsToReward, c.toRewardAfter) << c.toReward;
    }
  }
}

TEST(Reward, FiftyShardsOrTenGoldShardsMakeTheRewardReady) {
  // Each pickup takes its value from the countdown; the controller reacts in
  // the next frame's step.
  for (const Real value : {1.0, 5.0}) {
    sbtest::Game g;
    int pickups = 0;
    // One pickup a frame: 50 / 1 = 50 frames, or 50 / 5 = 10. The limit of 100 ends the loop if
    // the reward never comes.
    while (eng::eq(g.state().reward_ready, 0) && pickups < 100) {
      g.state().shardsToReward -= value;
      ++pickups;
      g.frame();
    }
    EXPECT_EQ(pickups, value == 1 ? 50 : 10);
    EXPECT_EQ(g.state().shardsToReward, 50);
  }
}

TEST(WatchAdButton, TheBadgeShowsBesideTheButtonOnlyWhileAReadyRewardWaitsForALoadedVideo) {
  struct Case {
    const char* what;
    Real rewardReady;
    Real loaded;
    Real viewed;
    bool shadow;
    bool badge;
  };
  // The shadow needs a loaded video that has not been viewed; the badge needs a ready reward on
  // top of that.
  const Case cases[] = {
      {"loaded, reward ready", 1, 1, 0, true, true},
      {"loaded, no reward", 0, 1, 0, true, false},
      {"viewed", 1, 1, 1, false, false},
      {"not loaded", 1, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    sbtest::Game g;
    loadVideo(g);
    eng::Entity* button = g.first(sb::k::oWatchAd);
    button->x = 40;  // the badge keeps to its room position all the same
    // The flags are written by hand once the button exists, which reaches states such as a button
    // with no video loaded.
    g.state().reward_ready = c.rewardReady;
    g.controller().rewarded_loaded = c.loaded;
    g.controller().rewarded_viewed = c.viewed;
    g.frame();  // the null ad client has no video waiting, so the status poll leaves the flag alone
    ASSERT_EQ(g.controller().rewarded_loaded, c.loaded);
    // The shadow draws the same sprite once more, so the count is 2 with it and 1 without; the
    // button itself is drawn in all four cases.
    EXPECT_EQ(spritesDrawn(g.world(), "sWatchAd"), c.shadow ? 2 : 1) << c.what << ": the button and its shadow";
    const eng::DrawCommand* badge = spriteDrawn(g.world(), "sShardBonus");
    ASSERT_EQ(badge != nullptr, c.badge) << c.what;
    if (!badge) continue;
    const eng::Sprite* own = sbtest::game().assets.sprite(sbtest::game().assets.spriteId("sWatchAd"));
    // If the badge followed the button it would stand at 40 + width + 5.
    EXPECT_EQ(badge->x, own->width + 5) << c.what;
    EXPECT_EQ(badge->y, button->y) << c.what;
    EXPECT_EQ(badge->frame, 0);
  }
}

TEST(WatchAdButton, ATapPlaysTheLoadedVideoAndTheButtonGoes) {
  sbtest::Game g;
  loadVideo(g);
  newCalls(g);
  g.tapOn(sb::k::oWatchAd);
  EXPECT_EQ(callsNamed(newCalls(g), "showRewardedVideo").size(), 1u);
  // The tap clears the flag itself, without waiting for a message from the client.
  EXPECT_EQ(g.controller().rewarded_loaded, 0);
  EXPECT_EQ(g.world().count(sb::k::oWatchAd), 0);
}

TEST(WatchAdButton, ATapWhileNoVideoIsLoadedDoesNothing) {
  sbtest::Game g;
  loadVideo(g);
  eng::Entity* button = g.first(sb::k::oWatchAd);
  const eng::BBox b = button->bbox();
  newCalls(g);
  g.controller().rewarded_loaded = 0;
  // Aimed at the middle of the button's box, so the tap does reach the button and only the cleared
  // flag can stop it.
  g.frame({sbtest::tap((b.left + b.right) / 2, (b.top + b.bottom) / 2)});
  EXPECT_TRUE(callsNamed(newCalls(g), "showRewardedVideo").empty());
  EXPECT_EQ(g.world().count(sb::k::oWatchAd), 1);
}

TEST(RewardedVideo, TheStatusPollMarksAWaitingVideoLoadedInEveryRoom) {
  // The embedded ad network answers "Ready" once its video has loaded.
  for (const char* room : {"TitleScreen", "Level2"}) {
    plat::LocalServices services({}, {});
    sbtest::Game g(room, 1, "", &services);
    // Asked for by the test itself, so that a video is on its way in Level2 too.
    services.ads().loadRewardedVideo("unit");
    // Makes sure that the loop below really waits for a load.
    ASSERT_NE(services.ads().rewardedVideoStatus(), "Ready");
    g.controller().rewarded_loaded = 0;
    int frames = 0;
    while (services.ads().rewardedVideoStatus() != "Ready" && frames < 1000) {
      g.frame();
      ++frames;
    }
    g.world().takeServiceCalls();
    // Drop the message the load sent: only the poll can see the video now.
    g.controller().rewarded_loaded = 0;
    g.world().frame();
    EXPECT_EQ(g.controller().rewarded_loaded, 1) << room;
    // Reads the raw call list, because newCalls filters this very call out.
    EXPECT_EQ(callsNamed(g.world().serviceCalls(), "rewardedVideoStatus").size(), 1u) << "once a frame";
  }
}

TEST(RewardedVideo, Level6AsksForAVideoEveryFrameUntilOneIsLoaded) {
  sbtest::Game g("Level6");
  newCalls(g);
  for (int i = 0; i < 5; ++i) g.frame();
  // Five frames give five requests: the room repeats the request as long as nothing is loaded.
  EXPECT_EQ(callsNamed(newCalls(g), "loadRewardedVideo").size(), 5u);
  deliver(g, {adMessage("rewardedvideo_adloaded")});
  newCalls(g);
  g.frames(5);
  EXPECT_TRUE(callsNamed(newCalls(g), "loadRewardedVideo").empty());
  EXPECT_EQ(g.world().count(sb::k::oWatchAd), 0);

  // Level5 is the contrast: its frames make no request at all.
  sbtest::Game other("Level5");
  newCalls(other);
  other.frames(5);
  EXPECT_TRUE(callsNamed(newCalls(other), "loadRewardedVideo").empty());
}

TEST(Banners, PausingShowsABannerAndResumingRemovesIt) {
  sbtest::Game g("Level1");
  g.tapOn(sb::k::oStart);
  g.frames(3);
  // The calls of the start and of the frames after it are dropped, so the next list holds just
  // what the pause tap caused.
  newCalls(g);
  g.tapOn(sb::k::oPauseButton);
  std::vector<eng::Call> calls = newCalls(g);
  const std::vector<eng::Call> adds = callsNamed(calls, "addBannerAt");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(text(adds[0].args[0]), g.controller().banner_id);
  EXPECT_EQ(number(adds[0].args[1]), 1);
  const eng::Entity* c = g.first(sb::k::oController);
  EXPECT_EQ(number(adds[0].args[2]), c->x);
  EXPECT_EQ(number(adds[0].args[3]), c->y);
  g.frames(2);
  g.tapOn(sb::k::oPauseButton);
  calls = newCalls(g);
  // Resuming is the same button tapped again; it removes the banner once and adds none.
  EXPECT_EQ(callsNamed(calls, "removeBanner").size(), 1u);
  EXPECT_TRUE(callsNamed(calls, "addBannerAt").empty());
}

}  // namespace
