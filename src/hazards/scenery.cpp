// Clouds, rain clouds, updrafts and speed-up strips.
#include "hazards/scenery.h"

#include <string>
#include <string_view>

#include "core/kind_names.h"
#include "engine/world.h"
#include "player/balloon.h"

namespace sb {

namespace {

const eng::SpriteRef kCloudLevel3{"sCloudLevel3"};
const eng::SpriteRef kCloudGammus{"sCloudGammus"};
const eng::SpriteRef kWispyCloud{"sWispyCloud"};
const eng::SpriteRef kSpeedUpA{"sSpeedUp"};
const eng::SpriteRef kSpeedUpB{"sSpeedUp2"};
const eng::SoundRef kGravity{"snd_gravity"};

constexpr std::string_view kTitleRoom = "TitleScreen";

constexpr Real kFarCloudFactor = -0.2;  // the far clouds lag the scroll by a fifth
constexpr Real kCloudExit = -64;
constexpr Real kCloudGap = 64;
constexpr Real kRainExit = -96;
constexpr Real kUpdraftExit = -32;
constexpr Real kUpdraftLiftBelow = 2;  // lifts only a balloon falling slower than this
constexpr Real kUpdraftShift = 32;     // an updraft slides this far left off a rain cloud
constexpr Real kStripExit = -48;
constexpr Real kStripChange = 0.5;
constexpr Real kStripGrid = 16;
constexpr Real kStripTop = 32;
constexpr Real kStripBottomGap = 64;

bool inTitle(const eng::World& w) { return w.roomName() == kTitleRoom; }

void cloudReentry(eng::Entity& self) {
  eng::World& w = self.world();
  self.x = 32 + w.roomWidth() + w.random(320);
  self.y = w.random(w.roomHeight());
}

// The backdrop sprite of a room, or none where a cloud keeps its own.
eng::SpriteId roomCloud(const eng::World& w, bool nearCloud) {
  const std::string& room = w.roomName();
  if (room == "Level3" && nearCloud) return kCloudLevel3;
  if (room == "Level5") return kCloudGammus;
  if (room == "Level6") return kWispyCloud;
  return eng::kNone;
}

void frameSpeedByPause(eng::Entity& self) {
  self.frameSpeed = isPaused(gameState(self.world())) ? 0 : self.data<FrozenWhilePaused>().previousImageSpeed;
}

// A strip's new spot beyond the right edge: on the 16-pixel grid, clear of the
// HUD bar and the bottom of the room.
void placeStrip(eng::Entity& self, Real spread) {
  eng::World& w = self.world();
  self.x = 320 + w.roomWidth() + w.random(spread);
  self.y = w.random(w.roomHeight()) - 32;
  w.snapToGrid(self, kStripGrid, kStripGrid);
  self.y = eng::clamp(self.y, kStripTop, w.roomHeight() - kStripBottomGap);
}

}  // namespace

void FrozenWhilePaused::visit(eng::FieldVisitor& v) { v.field("previousImageSpeed", previousImageSpeed); }

// ---- backdrop clouds ----

void Cloud::onRoomStart(eng::Entity& self) {
  eng::World& w = self.world();
  self.depth = 2;
  if (inTitle(w)) self.hSpeed = -0.5;  // until the first step sets it anew
  if (const eng::SpriteId s = roomCloud(w, false); s != eng::kNone) self.sprite = s;
}

void Cloud::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  const Real levelSpeed = gameState(w).levelSpeed;
  if (w.exists(k::oStart)) {
    self.hSpeed = 0;
    return;
  }
  if (self.x <= kCloudExit) cloudReentry(self);
  // Of two far clouds that come too close, the one whose step runs first moves away.
  if (w.withinDistance(self, k::oCloud, kCloudGap)) cloudReentry(self);
  const bool balloon = w.exists(k::oBalloon);
  self.hSpeed = (levelSpeed < 0 || balloon) ? levelSpeed + levelSpeed * kFarCloudFactor : 0;
  if (!inTitle(w) && !balloon) self.hSpeed = 0;
}

void Cloud2::onRoomStart(eng::Entity& self) {
  self.depth = 1;
  if (const eng::SpriteId s = roomCloud(self.world(), true); s != eng::kNone) self.sprite = s;
}

void Cloud2::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  if (self.x <= kCloudExit) cloudReentry(self);
  self.hSpeed = gameState(w).levelSpeed;
  if (!inTitle(w) && !w.exists(k::oBalloon)) self.hSpeed = 0;
}

// ---- rain clouds ----

void Raincloud::onCreate(eng::Entity& self) {
  eng::World& w = self.world();
  // Wherever a room places it, a rain cloud starts beyond the right edge.
  self.depth = -1;
  self.x = 32 + w.roomWidth() + w.random(160);
  self.y = w.random(w.roomHeight()) - 64;
  self.data<Data>().previousImageSpeed = self.frameSpeed;
}

void Raincloud::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  frameSpeedByPause(self);
  self.hSpeed = gameState(w).levelSpeed;
  if (self.x <= kRainExit) {
    self.x = 32 + w.roomWidth() + w.random(880);
    self.y = w.random(w.roomHeight()) - 64;
  }
}

void Raincloud::contacts(eng::Contacts& c) { c.on(k::oBalloon, &Raincloud::pushBalloon); }

// Contacts come after motion, so the push adds to the balloon's own move.
void Raincloud::pushBalloon(eng::Entity& self, eng::Entity& balloon) {
  if (!isPaused(gameState(self.world()))) balloon.y += kRaincloudPush;
}

// ---- updrafts ----

void Updraft::onCreate(eng::Entity& self) {
  self.y += 2;
  self.data<Data>().previousImageSpeed = self.frameSpeed;
}

void Updraft::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  frameSpeedByPause(self);
  self.hSpeed = gameState(w).levelSpeed;
  // Back within 240 pixels below the height it was made at.
  if (self.x <= kUpdraftExit) {
    self.x = 32 + w.roomWidth() + w.random(480);
    self.y = self.yStart + w.random(240);
  }
  if (w.overlaps(self, k::oRaincloud)) self.x -= kUpdraftShift;
}

void Updraft::contacts(eng::Contacts& c) {
  c.on(k::oBalloon, &Updraft::liftBalloon);
  c.on(k::oSalmon, &Updraft::markSalmon);
}

void Updraft::liftBalloon(eng::Entity& self, eng::Entity& balloon) {
  if (isPaused(gameState(self.world()))) return;
  // The mark lifts the balloon's cap on climbing for up to 29 of its steps.
  balloon.data<Balloon::Data>().updraft = 1;
  if (balloon.vSpeed < kUpdraftLiftBelow) balloon.vSpeed -= kUpdraftLift;
}

namespace {

// Sets a field named "updraft" in whichever data block the entity has.
class UpdraftMark final : public eng::FieldVisitor {
 public:
  void field(std::string_view name, Real& value) override {
    if (name == "updraft") value = 1;
  }
  void field(std::string_view, std::string&) override {}
  void field(std::string_view, eng::Handle&) override {}
  void enumField(std::string_view, int&, const char* const*, int) override {}
};

}  // namespace

void Updraft::markSalmon(eng::Entity& /*self*/, eng::Entity& salmon) {
  UpdraftMark mark;
  salmon.visitData(mark);
}

// ---- speed-up strips ----

void SpeedUp::Data::visit(eng::FieldVisitor& v) { v.field("active", active); }

void SpeedUp::onCreate(eng::Entity& self) {
  self.data<Data>().active = 0;
  self.depth = 1;
}

void SpeedUp::onStep(eng::Entity& self) {
  eng::World& w = self.world();
  GameState& gs = gameState(w);
  Data& d = self.data<Data>();
  if (isPaused(gs)) {
    self.hSpeed = 0;  // the strip keeps its state through a pause
    return;
  }
  self.depth = 100;
  self.hSpeed = gs.levelSpeed;
  const bool touching = w.overlaps(self, k::oBalloon);
  if (touching && eng::eq(d.active, 0)) {
    gs.levelSpeed -= kStripChange;
    d.active = 1;
    w.playSound(kGravity, 0, false);
  }
  if (isOne(d.active) && !touching) {
    gs.levelSpeed += kStripChange;
    d.active = 0;
  }
  if (!w.exists(k::oBalloon)) gs.levelSpeed = 0;
  if (self.x <= kStripExit) {
    placeStrip(self, 160);
    self.sprite = w.choose(kSpeedUpA.id(), kSpeedUpB.id());
    // One-off shards wait beyond the right edge and scroll in ahead of the strip.
    if (w.random(100) > 90) w.spawn(k::oShardTemporary, self.x - 256, self.y);
    if (w.random(100) > 90) w.spawn(k::oShardTemporary, self.x - 128, self.y);
    w.spawn(k::oShardTemporary, self.x - 64, self.y);
  }
}

void SpeedUp::contacts(eng::Contacts& c) { c.on(k::oSpeedUp, &SpeedUp::moveOff); }

void SpeedUp::moveOff(eng::Entity& self, eng::Entity& /*other*/) { placeStrip(self, 320); }

}  // namespace sb
