// The level controller. It lives from launch until the game ends and runs in
// every room: room start, the per-frame run rules, the HUD and the ad steps.
#include "core/controller.h"

#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "core/ad_settings.h"
#include "core/kind_names.h"
#include "core/numbers.h"
#include "core/scripts.h"
#include "engine/draw.h"
#include "engine/world.h"

namespace sb {

namespace {

const eng::FontRef kHudFont{"fnt_coders_crux"};

// onServiceEvent drops every message whose id differs from this one.
constexpr Real kAdMessageId = 9817;
constexpr const char* kTitleRoom = "TitleScreen";

// Index 0 is the title track and 1 to 8 are the level tracks, matching levelNumber. The index is
// not checked, so the caller must keep it within 0 to 8.
const eng::SoundRef& roomMusic(int level) {
  static const eng::SoundRef kTracks[] = {
      eng::SoundRef{"bgm_title"},     eng::SoundRef{"bgm_balloon"},   eng::SoundRef{"bgm_balloon_2"},
      eng::SoundRef{"bgm_balloon_3"}, eng::SoundRef{"bgm_balloon_4"}, eng::SoundRef{"bgm_balloon_5"},
      eng::SoundRef{"bgm_balloon_6"}, eng::SoundRef{"bgm_balloon_7"}, eng::SoundRef{"bgm_balloon_8"},
  };
  return kTracks[level];
}

// One escalation stage: once the run's shards reach `shards`, `copies`
// hazards of `kind` are added; `atDepth` ones 240 px right of the controller
// at y 24 and depth -1, the others 300 px right of it at its own y.
struct Stage {
  Real shards;
  // A pointer, because the address of a kind constant is known at compile time, which lets the
  // tables below be constexpr.
  const eng::KindRef* kind;
  bool atDepth;
  int copies;
};

// Thresholds must rise within a table: onStep stops at the first stage the run has not reached, so
// a lower one behind it would have to wait.
constexpr Stage kLevel1Stages[] = {
    {25, &k::oSpikeBallBig, false, 1},
    {50, &k::oSpikeBallBig, false, 1},
    {75, &k::oSpikeBallBig, false, 1},
};
constexpr Stage kLevel3Stages[] = {
    {10, &k::oUpdraft, true, 1},
};
constexpr Stage kLevel6Stages[] = {
    {10, &k::oGhostSpikeball, true, 1},
    {15, &k::oGhostSpikeball, true, 1},
    {20, &k::oGhostSpikeball, true, 1},
    {25, &k::oGhostSpikeball, true, 2},
};

// The spans point at static tables and stay valid. A level without stages gets an empty span, so
// the escalation loop in onStep does nothing there.
std::span<const Stage> stagesOf(int level) {
  switch (level) {
    case 1:
      return kLevel1Stages;
    case 3:
      return kLevel3Stages;
    case 6:
      return kLevel6Stages;
    default:
      return {};
  }
}

}  // namespace

void Controller::Data::visit(eng::FieldVisitor& v) {
  v.field("shards", shards);
  v.field("speedCounter", speedCounter);
  v.field("powerUpDiceSpawnTimer", powerUpDiceSpawnTimer);
  v.field("levelModifier", levelModifier);
  v.field("app_id", app_id);
  v.field("banner_id", banner_id);
  v.field("rewarded_id", rewarded_id);
  v.field("rewarded_loaded", rewarded_loaded);
  v.field("rewarded_viewed", rewarded_viewed);
}

// The length test comes first, so room[5] exists when it is read. "Level3" gives 3, while "Level9"
// and the seven-character "Level10" give 0.
int levelNumber(std::string_view room) {
  if (room.size() != 6 || room.substr(0, 5) != "Level") return 0;
  const char c = room[5];
  return (c >= '1' && c <= '8') ? c - '0' : 0;
}

// Returns a reference into the game state, so onStep can write a new best through it. Level 0
// would index before the table; callers check for level > 0 first.
Real& levelHighscore(GameState& gs, int level) {
  static constexpr Real GameState::*kFields[] = {
      &GameState::level1Highscore, &GameState::level2Highscore, &GameState::level3Highscore,
      &GameState::level4Highscore, &GameState::level5Highscore, &GameState::level6Highscore,
      &GameState::level7Highscore, &GameState::level8Highscore,
  };
  return gs.*kFields[level - 1];
}

eng::Entity* controller(eng::World& w) { return w.first(k::oController); }

Controller::Data* controllerData(eng::World& w) {
  eng::Entity* c = controller(w);
  return c ? &c->data<Controller::Data>() : nullptr;
}

void addBanner(eng::World& w) {
  eng::Entity* c = controller(w);
  if (!c) return;
  w.ads().addBannerAt(c->data<Controller::Data>().banner_id, 1, c->x, c->y);
}

void removeBanner(eng::World& w) {
  if (!controller(w)) return;
  w.ads().removeBanner();
}

void Controller::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  self.depth = -1;
  w.reseed();  // a fresh seed at every launch, chosen by the platform

  d.shards = 0;
  d.speedCounter = 0;
  d.powerUpDiceSpawnTimer = 100;

  GameState& gs = gameState(w);
  // Clears the saved fields too, so it has to happen before onGameStart loads the save; a later
  // reset would wipe the loaded scores and unlocks.
  gs = GameState{};

  // Ad client start-up.
  const AdSettings& ad = w.context<AdSettings>();
  d.app_id = ad.adAppId;
  d.banner_id = ad.bannerUnitId;
  d.rewarded_id = ad.rewardedUnitId;
  w.ads().init(d.banner_id, d.app_id);
  d.rewarded_loaded = 0;
  d.rewarded_viewed = 0;
  gs.reward_ready = 0;
  gs.shardsToReward = 50;
  for (const std::string& device : ad.testDeviceIds) w.ads().useTestAds(true, device);
}

void Controller::onGameStart(eng::Entity& self) { scr_load(self.world()); }

void Controller::onRoomStart(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  GameState& gs = gameState(w);
  const std::string& room = w.roomName();
  const int level = levelNumber(room);

  w.loadAudioGroup(1);
  // Banking must precede the zeroing of d.shards two lines down. In the first room the run is
  // still 0 and adds nothing.
  gs.shardBank += d.shards;  // the run of the room that just ended
  gs.shardVacuum = 0;
  d.shards = 0;
  d.speedCounter = 0;
  gs.paused = 0;
  d.levelModifier = 0;
  w.stopAudioGroup(1);

  // The title room has level 0 and so picks track 0. Other rooms with level 0 start no music,
  // hence the test on the room name.
  if (room == kTitleRoom || level > 0) w.playSound(roomMusic(level), 0, true);

  gs.highscoreTotal = 0;
  for (int n = 1; n <= 7; ++n) gs.highscoreTotal += levelHighscore(gs, n);  // level 8 does not count

  if (room == kTitleRoom) {
    w.ads().loadRewardedVideo(d.rewarded_id);
    d.rewarded_loaded = 0;
    d.rewarded_viewed = 0;
    w.ads().addBannerAt(d.banner_id, 1, self.x, self.y);
  } else {
    w.ads().removeBanner();
  }

  // With a start gate in the room the speed is left to the gate, which holds it at 0 and sets the
  // same -0.5 when tapped.
  if (!w.exists(k::oStart)) gs.levelSpeed = -0.5;
}

void Controller::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  GameState& gs = gameState(w);
  const std::string& room = w.roomName();
  const int level = levelNumber(room);

  // Developer key: five shards and a faster scroll.
  if (w.keyPressed(eng::Key::S)) {
    d.shards += 5;
    gs.levelSpeed -= 0.1;
  }

  // Dice roll; a held shard vacuum or spark blaster freezes the timer.
  if (gs.heldPowerup == PowerupKind::None || gs.heldPowerup == PowerupKind::Sandbag) {
    if (d.powerUpDiceSpawnTimer > 0) d.powerUpDiceSpawnTimer -= 1;
    if (d.powerUpDiceSpawnTimer <= 0) {
      const Real roll = w.random(100);
      // Streak and shards since the last dice both lower the bar: with a streak of 5 and 3 shards,
      // a roll of 90 or more is enough. Success resets only the second counter, and the timer
      // restarts at 120 whether or not a dice appeared.
      if (roll >= 98 - gs.shardStreak - gs.shardsSinceLastPowerup && !w.exists(k::oPowerupDice)) {
        w.spawn(k::oPowerupDice, self.x + 128, 128);
        gs.shardsSinceLastPowerup = 0;
      }
      d.powerUpDiceSpawnTimer = 120;
    }
  }

  // Power-up countdown and expiry, standing still while paused.
  if (!isPaused(gs)) {
    if (gs.powerupTimer > 0) gs.powerupTimer -= 1;
    // The active flag matters: a power-up that is held but not yet activated may have a timer of 0
    // and must not be taken away.
    if (gs.powerupTimer <= 0 && isOne(gs.powerupActive)) {
      gs.heldPowerup = PowerupKind::None;
      gs.powerupActive = 0;
      gs.shardVacuum = 0;
      gs.powerupTimer = 0;
    }
  }

  // Speed ramp: every fifth pickup, down to -1.7. Only exactly 5 counts, so a
  // counter that jumps over 5 leaves the ramp idle until the next room.
  if (eng::eq(d.speedCounter, 5) && gs.levelSpeed > -1.6) {
    gs.levelSpeed -= 0.2;
    d.speedCounter = 0;
  }

  // Reward counter: the excess below 0 is dropped.
  if (gs.shardsToReward <= 0) {
    gs.reward_ready = 1;
    gs.shardsToReward = 50;
  }

  // A level with two spike balls gets a third, and a shard, at exactly 10.
  if (eng::eq(d.shards, 10) && w.count(k::oSpikeBall) == 2 && room != "Level6") {
    w.spawnAtDepth(k::oSpikeBall, 0, 0, 0);
    w.spawnAtDepth(k::oShard, 0, 0, 0);
  }

  if (level > 0) {
    Real& best = levelHighscore(gs, level);
    // The best follows the run live, so it cannot tell afterwards whether a record fell. RunCard
    // therefore keeps its own copy from room start.
    if (d.shards >= best) best = d.shards;
  }

  // Rewarded-video status poll.
  if (w.ads().rewardedVideoStatus() == "Ready") d.rewarded_loaded = 1;

  // Escalation: each stage once per room, in order; several may fire at once.
  const std::span<const Stage> stages = stagesOf(level);
  // levelModifier is the index of the next stage to fire. If level 6 jumps from 8 to 20 shards,
  // the stages at 10, 15 and 20 all fire in this step and the one at 25 waits.
  while (d.levelModifier < static_cast<Real>(stages.size())) {
    const Stage& s = stages[static_cast<std::size_t>(d.levelModifier)];
    if (d.shards < s.shards) break;
    for (int i = 0; i < s.copies; ++i) {
      if (s.atDepth) {
        w.spawnAtDepth(*s.kind, self.x + 240, 24, -1);
      } else {
        w.spawn(*s.kind, self.x + 300, self.y);
      }
    }
    d.levelModifier += 1;
  }

  // Repeats on each step of level 6 until the status poll above or an ad event sets the flag.
  if (level == 6 && isZero(d.rewarded_loaded)) w.ads().loadRewardedVideo(d.rewarded_id);
}

// The power-up is cleared before the save. d.shards is left as it is, because the next onRoomStart
// still has to bank it.
void Controller::onRoomEnd(eng::Entity& self) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  w.stopAllSounds();
  gs.heldPowerup = PowerupKind::None;
  gs.powerupTimer = 0;
  gs.powerupActive = 0;
  scr_save(w);
}

void Controller::onDraw(eng::Entity& self) {
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  GameState& gs = gameState(w);
  const std::string& room = w.roomName();
  const int level = levelNumber(room);

  w.setColour(eng::kBlack);
  // The black bar is painted first, as the HUD text is drawn over it.
  w.drawRect(0, 0, 180, 14, false);

  w.setColour(eng::kWhite);
  w.setFont(kHudFont);
  w.setHAlign(eng::HAlign::Left);
  w.setVAlign(eng::VAlign::Top);

  if (eng::Entity* button = w.first(k::oPowerupButton); button && isOne(gs.powerupActive)) {
    // The timer counts steps and is shown in units of 60, rounded down: 150 shows 2, and the last
    // 59 steps show 0.
    w.drawText(button->x, button->y, wholeNumber(std::floor(gs.powerupTimer / 60)));
  }
  if (room == kTitleRoom) w.drawText(32, 2, "SHARD BANK:" + wholeNumber(gs.shardBank));
  if (level > 0) {
    w.drawText(2, 2, "Shards: " + wholeNumber(d.shards));
    w.drawText(120, 2, "HS: " + wholeNumber(levelHighscore(gs, level)));
  }
  if (room == kTitleRoom) {
    w.drawText(0, 308, "1.4.3");
    w.drawText(72, 308, "Orvanteck");
  }

  // The start gate also holds the paused flag, so its presence is ruled out here. This runs every
  // frame; the check for an existing button keeps the spawn to one, and the pause button removes
  // it on resuming.
  if (isPaused(gs) && !w.exists(k::oStart)) {
    w.setHAlign(eng::HAlign::Center);
    w.drawText(w.roomWidth() / 2.0, w.roomHeight() / 2.0, "PAUSED");
    w.setHAlign(eng::HAlign::Left);
    if (!w.exists(k::oLevelSelect)) w.spawn(k::oLevelSelect, 16, 272);
  }
}

void Controller::onServiceEvent(eng::Entity& self, const eng::ServiceEvent& e) {
  // A message without an id reads as -1 and is dropped as well.
  if (!eng::eq(e.number("id", -1), kAdMessageId)) return;
  eng::World& w = self.world();
  Data& d = self.data<Data>();
  GameState& gs = gameState(w);
  const std::string type = e.text("type");

  if (type == "banner_load") {
    if (eng::eq(e.number("loaded"), 1)) {
      const Real bw = w.ads().bannerWidth();
      const Real bh = w.ads().bannerHeight();
      // The banner was added at the controller's position and can be placed only now that its size
      // is known. On a 1080 by 1920 display, a 320 by 50 banner goes to 380, 1870: centred, at the
      // bottom edge.
      w.ads().moveBanner(w.displayWidth() / 2.0 - bw / 2, w.displayHeight() - bh);
    }
  } else if (type == "rewardedvideo_adloaded") {
    d.rewarded_loaded = 1;
    if (w.roomName() == kTitleRoom && !w.exists(k::oWatchAd)) w.spawn(k::oWatchAd, self.x + 16, 224);
  } else if (type == "rewardedvideo_adopened") {
    d.rewarded_viewed = 0;
  } else if (type == "rewardedvideo_watched") {
    d.rewarded_viewed = 1;
    gs.totalAdsWatched += 1;
    // Each watched ad counts in the statistics and sets adWatched, but the 50 shards are paid only
    // when the reward counter had run out. Clearing reward_ready prevents a second payment for the
    // same reward.
    if (isOne(gs.reward_ready)) {
      gs.shardBank += 50;
      gs.reward_ready = 0;
      gs.shardsToReward = 50;
    }
    gs.adWatched = 1;
    // The ad is used up, so the flag drops before the next one is requested.
    d.rewarded_loaded = 0;
    w.ads().loadRewardedVideo(d.rewarded_id);
  }
}

}  // namespace sb
