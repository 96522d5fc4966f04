#include "app/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/game_state.h"
#include "core/kind_names.h"
#include "hazards/scenery.h"
#include "player/balloon.h"

namespace app {

namespace {

using eng::Real;

// ---- what the autopilot sees ----

struct Box {
  Real l = 0, t = 0, r = 0, b = 0;
};

Box boxOf(const eng::Entity& e) {
  const eng::BBox bb = e.bbox();
  if (bb.empty()) return {e.x - 8, e.y - 8, e.x + 8, e.y + 8};
  return {bb.left, bb.top, bb.right, bb.bottom};
}

// The gap between two boxes: 0 when they touch or overlap, else the larger of
// the sideways and the up-down gap.
Real gap(const Box& a, const Box& b) {
  const Real dx = std::max<Real>({0, a.l - b.r, b.l - a.r});
  const Real dy = std::max<Real>({0, a.t - b.b, b.t - a.b});
  return std::max(dx, dy);
}

bool overlap(const Box& a, const Box& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; }

// The motion seen in the last frame; a jump (a re-entry, a knock-out) is not
// motion, so the entity's own speeds stand in for it.
void velocityOf(const eng::Entity& e, Real& vx, Real& vy) {
  vx = e.x - e.xPrevious;
  vy = e.y - e.yPrevious;
  if (std::fabs(vx) > 8 || std::fabs(vy) > 8) {
    vx = e.hSpeed;
    vy = e.vSpeed;
  }
}

enum class Motion { Straight, CrushTop, CrushBottom };

struct Hazard {
  Box box;
  Real vx = 0, vy = 0;
  Real margin = 18;  // how close is too close
  Real spread = 0;   // how much less sure of where it will be, per frame ahead
  Motion motion = Motion::Straight;
  Real closeAt = 0;  // for a crush half: the height where the two halves meet
};

struct Prize {
  Box box;
  Real vx = 0, vy = 0;
  Real value = 0;
};

struct Air {
  Box box;
  Real vx = 0;
  bool rain = false;  // a rain cloud pushes down; otherwise an updraft lifts
};

Box moved(const Box& b, Real dx, Real dy) { return {b.l + dx, b.t + dy, b.r + dx, b.b + dy}; }

// ---- the plans ----

constexpr int kHorizon = 60;      // frames looked ahead
constexpr int kSteerFrames = 24;  // a plan steers for this long, then flies straight
constexpr int kReplanEvery = 15;
constexpr Real kHomeX = 150;     // where the balloon likes to be: time to see what comes
constexpr Real kHudBottom = 14;  // the score bar at the top of the screen

struct Plan {
  int holdFrom = 0, holdTo = 0;  // frames [holdFrom, holdTo) of the plan hold the pointer
  bool tap = false;              // a tap first: an upward kick
  int dir = 0;
  bool holdAt(int t) const { return t >= holdFrom && t < holdTo; }
};

std::vector<Plan> makePlans() {
  struct Vertical {
    int from, to;
    bool tap;
  };
  const Vertical verticals[] = {
      {0, 0, false},  {0, kHorizon, false},  {0, 6, false},         {0, 14, false},        {0, 26, false},
      {0, 44, false}, {10, kHorizon, false}, {24, kHorizon, false}, {44, kHorizon, false}, {0, 0, true},
  };
  std::vector<Plan> plans;
  for (int dir : {0, -1, 1}) {
    for (const Vertical& v : verticals) plans.push_back({v.from, v.to, v.tap, dir});
  }
  return plans;
}

const std::vector<Plan>& plans() {
  static const std::vector<Plan> all = makePlans();
  return all;
}

struct Scene {
  Box balloon;  // the balloon's box now
  Real x = 0, y = 0, vSpeed = 0;
  Real roomW = 568, roomH = 320;
  bool sandbag = false;
  std::vector<Hazard> hazards;
  std::vector<Prize> prizes;
  std::vector<Air> air;
  Real aimY = -1;  // the height of the next prize beyond the horizon, or -1
};

// The cost of flying a plan: high for a contact, the sooner the higher; then
// for coming close; less for every prize picked up on the way.
Real cost(const Scene& s, const Plan& p, bool holdingNow) {
  Real x = s.x, y = s.y, vs = s.vSpeed;
  Real total = 0;
  std::uint64_t taken = 0;
  std::array<int, 64> closing{};  // frame a crush half starts closing, per hazard
  closing.fill(-1);
  if (p.holdAt(0) != holdingNow) total += 3;
  if (p.tap) vs = sb::kBalloonTapKick;
  for (int t = 1; t <= kHorizon; ++t) {
    const bool hold = p.holdAt(t - 1);
    const int dir = t <= kSteerFrames ? p.dir : 0;
    const Box here = moved(s.balloon, x - s.x, y - s.y);
    bool inRain = false, inUpdraft = false;
    for (const Air& a : s.air) {
      if (overlap(here, moved(a.box, a.vx * (t - 1), 0))) (a.rain ? inRain : inUpdraft) = true;
    }
    // The balloon's step, then its motion and the air's push.
    sb::FlightInput in;
    in.rising = hold;
    in.overUpdraft = inUpdraft;
    in.inRaincloud = inRain;
    in.sandbag = s.sandbag;
    in.lifted = inUpdraft;
    const sb::Flight flight = sb::balloonFlight(vs, in);
    x = std::clamp<Real>(x, 0, s.roomW) + sb::kBalloonArrowStep * dir;
    vs = flight.vSpeed + flight.gravity;
    y += vs;
    if (inRain) y += sb::kRaincloudPush;
    if (inUpdraft) vs -= sb::kUpdraftLift;
    y = std::clamp<Real>(y, 0, s.roomH);

    const Box b = moved(s.balloon, x - s.x, y - s.y);
    const Real weight = t < kHorizon / 2 ? 1 : 0.5;
    if (b.t < kHudBottom) total += 1.5 * weight;  // behind the score, where a player cannot see it
    for (std::size_t i = 0; i < s.hazards.size(); ++i) {
      const Hazard& h = s.hazards[i];
      Box hb = moved(h.box, h.vx * t, h.vy * t);
      if (h.spread > 0) {
        const Real u = h.spread * t;
        hb = {hb.l - u, hb.t - u, hb.r + u, hb.b + u};
      }
      if (h.motion != Motion::Straight) {
        // A crush half closes once the balloon comes level with it sideways.
        const Real side = std::max<Real>({0, hb.l - x, x - hb.r});
        if (closing[i % 64] < 0 && side < 8) closing[i % 64] = t;
        if (closing[i % 64] >= 0) {
          const Real reach = 2 * static_cast<Real>(t - closing[i % 64]);
          if (h.motion == Motion::CrushTop) hb.b = std::max(hb.b, std::min(hb.b + reach, h.closeAt));
          if (h.motion == Motion::CrushBottom) hb.t = std::min(hb.t, std::max(hb.t - reach, h.closeAt));
        }
      }
      const Real d = gap(b, hb);
      if (d <= 0) return total + 1e6 * (2 - static_cast<Real>(t) / kHorizon);
      if (d < h.margin) total += (h.margin - d) * (h.margin - d) * weight;
    }
    for (std::size_t i = 0; i < s.prizes.size() && i < 64; ++i) {
      if (taken & (std::uint64_t{1} << i)) continue;
      const Prize& pr = s.prizes[i];
      if (overlap(b, moved(pr.box, pr.vx * t, pr.vy * t))) {
        taken |= std::uint64_t{1} << i;
        total -= pr.value * (1 - static_cast<Real>(t) / (2 * kHorizon));
      }
    }
  }
  // Where the plan leaves the balloon: near its home, not racing up or down,
  // lined up with what comes next.
  total += 0.02 * (x - kHomeX) * (x - kHomeX);
  total += 10 * vs * vs;
  total += 0.002 * (y - s.roomH / 2) * (y - s.roomH / 2);
  if (s.aimY >= 0) total += 0.6 * std::fabs(y - s.aimY);
  return total;
}

Scene look(eng::World& world, const eng::Entity& balloon) {
  using namespace sb;
  Scene s;
  s.balloon = boxOf(balloon);
  s.x = balloon.x;
  s.y = balloon.y;
  s.vSpeed = balloon.vSpeed;
  s.roomW = world.roomWidth();
  s.roomH = world.roomHeight();
  const GameState& gs = gameState(world);
  s.sandbag = gs.heldPowerup == PowerupKind::Sandbag;

  // Only what can come within reach over the horizon matters.
  const Real reach = sb::kBalloonArrowStep * kSteerFrames + 32;
  auto inReach = [&](const Box& b, Real vx) {
    const Real l = std::min(b.l, b.l + vx * kHorizon), r = std::max(b.r, b.r + vx * kHorizon);
    return r > s.balloon.l - reach && l < s.balloon.r + reach;
  };
  auto addHazard = [&](eng::Entity& e, Real margin, Motion motion, Real spread = 0) {
    Hazard h;
    h.box = boxOf(e);
    velocityOf(e, h.vx, h.vy);
    h.margin = margin;
    h.spread = spread;
    h.motion = motion;
    if (!inReach(h.box, h.vx) || s.hazards.size() >= 64) return;
    s.hazards.push_back(h);
  };
  world.forEach(k::oHazardParent, [&](eng::Entity& e) {
    const eng::KindId kind = e.kind();
    if (kind == k::oGhostHand.id()) return;  // it grips, it does not pop
    Real margin = 18, spread = 0;
    Motion motion = Motion::Straight;
    if (kind == k::oEyeDemon.id()) margin = 40, spread = 0.3;  // it dashes at the balloon
    if (kind == k::oSalmon.id()) spread = 0.25;                // it leaps along a curve
    if (kind == k::oSpikeRobotTop.id()) motion = Motion::CrushTop;
    if (kind == k::oSpikeRobotBottom.id()) motion = Motion::CrushBottom;
    addHazard(e, margin, motion, spread);
  });
  world.forEach(k::oGhostSpikeball, [&](eng::Entity& e) { addHazard(e, 18, Motion::Straight); });
  world.forEach(k::oEnemySparkball, [&](eng::Entity& e) { addHazard(e, 24, Motion::Straight); });
  // A crush pair's halves close on the balloon and meet halfway.
  const eng::Entity* top = world.first(k::oSpikeRobotTop);
  const eng::Entity* bottom = world.first(k::oSpikeRobotBottom);
  const Real meet = top && bottom ? (boxOf(*top).b + boxOf(*bottom).t) / 2 : s.roomH / 2;
  for (Hazard& h : s.hazards) {
    if (h.motion != Motion::Straight) h.closeAt = meet;
  }

  auto addPrize = [&](eng::Entity& e, Real value) {
    Prize p;
    p.box = boxOf(e);
    velocityOf(e, p.vx, p.vy);
    p.value = value;
    if (inReach(p.box, p.vx) && s.prizes.size() < 64) s.prizes.push_back(p);
  };
  world.forEach(k::oShard, [&](eng::Entity& e) { addPrize(e, 60); });
  world.forEach(k::oGoldShard, [&](eng::Entity& e) { addPrize(e, 200); });
  world.forEach(k::oShardTemporary, [&](eng::Entity& e) { addPrize(e, 60); });
  world.forEach(k::oSoulScope, [&](eng::Entity& e) { addPrize(e, 150); });
  if (gs.heldPowerup == PowerupKind::None) world.forEach(k::oPowerupDice, [&](eng::Entity& e) { addPrize(e, 120); });

  auto addAir = [&](eng::Entity& e, bool rain) {
    Air a;
    a.box = boxOf(e);
    Real vy = 0;
    velocityOf(e, a.vx, vy);
    a.rain = rain;
    if (inReach(a.box, a.vx)) s.air.push_back(a);
  };
  world.forEach(k::oRaincloud, [&](eng::Entity& e) { addAir(e, true); });
  world.forEach(k::oUpdraft, [&](eng::Entity& e) { addAir(e, false); });

  // The next shard beyond the horizon, to be lined up with in good time.
  Real bestX = std::numeric_limits<Real>::max();
  world.forEach(k::oShard, [&](eng::Entity& e) {
    const Box b = boxOf(e);
    if (b.l > s.balloon.r && b.l < s.roomW + 64 && b.l < bestX) {
      bestX = b.l;
      s.aimY = std::clamp<Real>(e.y, 24, s.roomH - 24);
    }
  });
  return s;
}

eng::InputEvent tapAt(const eng::Entity& e) {
  const eng::BBox b = e.bbox();
  eng::InputEvent ev;
  ev.type = eng::InputEvent::Type::Tap;
  ev.x = b.empty() ? e.x : (b.left + b.right) / 2;
  ev.y = b.empty() ? e.y : (b.top + b.bottom) / 2;
  return ev;
}

eng::InputEvent keyEvent(eng::InputEvent::Type type, eng::Key key) {
  eng::InputEvent ev;
  ev.type = type;
  ev.key = key;
  return ev;
}

}  // namespace

void Autopilot::press(eng::World& world, std::vector<eng::InputEvent>& out) {
  if (holding_) return;
  holding_ = true;
  // A finger down at the bottom of the screen, away from every button, that
  // slides a little at once, so letting go never counts as a tap.
  eng::InputEvent ev;
  ev.type = eng::InputEvent::Type::Press;
  ev.x = world.roomWidth() / 2.0;
  ev.y = world.roomHeight() - 4.0;
  out.push_back(ev);
  ev.type = eng::InputEvent::Type::Move;
  ev.x += 12;
  out.push_back(ev);
}

void Autopilot::release(eng::World& world, std::vector<eng::InputEvent>& out) {
  if (!holding_) return;
  holding_ = false;
  eng::InputEvent ev;
  ev.type = eng::InputEvent::Type::Release;
  ev.x = world.pointerX();
  ev.y = world.pointerY();
  out.push_back(ev);
}

void Autopilot::steer(int dir, std::vector<eng::InputEvent>& out) {
  if (dir == steer_) return;
  if (steer_ < 0) out.push_back(keyEvent(eng::InputEvent::Type::KeyUp, eng::Key::Left));
  if (steer_ > 0) out.push_back(keyEvent(eng::InputEvent::Type::KeyUp, eng::Key::Right));
  if (dir < 0) out.push_back(keyEvent(eng::InputEvent::Type::KeyDown, eng::Key::Left));
  if (dir > 0) out.push_back(keyEvent(eng::InputEvent::Type::KeyDown, eng::Key::Right));
  steer_ = dir;
}

void Autopilot::fly(eng::World& world, std::vector<eng::InputEvent>& out) {
  using namespace sb;
  eng::Entity& balloon = *world.first(k::oBalloon);
  const GameState& gs = gameState(world);
  if (eng::truth(gs.paused)) return;  // someone paused: wait for them

  // A power-up in hand is used at once, by a tap on its button.
  if (gs.heldPowerup != PowerupKind::None && !eng::truth(gs.powerupActive) && idle_ > 30) {
    if (eng::Entity* button = world.first(k::oPowerupButton)) {
      holding_ = false;  // the tap lifts the finger
      out.push_back(tapAt(*button));
      idle_ = 0;
      plan_ = -1;
      return;
    }
  }

  if (plan_ < 0 || planAge_ >= kReplanEvery) {
    const Scene scene = look(world, balloon);
    const std::vector<Plan>& all = plans();
    Real best = std::numeric_limits<Real>::max();
    int bestIndex = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Real c = cost(scene, all[i], holding_);
      if (c < best) {
        best = c;
        bestIndex = static_cast<int>(i);
      }
    }
    plan_ = bestIndex;
    planAge_ = 0;
    if (all[static_cast<std::size_t>(plan_)].tap) {
      holding_ = false;
      out.push_back(tapAt(balloon));
    }
  }
  const Plan& p = plans()[static_cast<std::size_t>(plan_)];
  const int t = static_cast<int>(planAge_);
  if (p.holdAt(t)) {
    press(world, out);
  } else {
    release(world, out);
  }
  steer(t < kSteerFrames ? p.dir : 0, out);
  ++planAge_;
}

std::vector<eng::InputEvent> Autopilot::next(eng::World& world) {
  using namespace sb;
  std::vector<eng::InputEvent> out;
  ++idle_;

  // The title room: pick a level, working through the open ones in turn.
  if (world.roomName() == "TitleScreen") {
    release(world, out);
    steer(0, out);
    if (idle_ < 90) return out;
    static const eng::KindRef* buttons[] = {&k::oLevelOneButton,   &k::oLevelTwoButton,  &k::oLevelThreeButton,
                                            &k::oLevelFourButton,  &k::oLevelFiveButton, &k::oLevelSixButton,
                                            &k::oLevelSevenButton, &k::oLevelEightButton};
    for (int tries = 0; tries < 8; ++tries) {
      const eng::KindRef& kind = *buttons[(picks_ + tries) % 8];
      eng::Entity* b = world.first(kind);
      if (b && (tries == 0 || b->alpha > 0.5)) {
        out.push_back(tapAt(*b));
        idle_ = 0;
        ++runs_;
        picks_ += tries + 1;  // the next visit tries the level after this one
        return out;
      }
    }
    return out;
  }
  // Behind the start gate: open it.
  if (eng::Entity* gate = world.first(k::oStart)) {
    release(world, out);
    steer(0, out);
    plan_ = -1;
    if (idle_ > 30) {
      out.push_back(tapAt(*gate));
      idle_ = 0;
    }
    return out;
  }
  // After a pop: a few more runs here, then back to the title room. The wait
  // counts from the pop, so the run's score is posted (6 frames on) first.
  if (!world.exists(k::oBalloon)) {
    if (flying_) idle_ = 0;
    flying_ = false;
    release(world, out);
    steer(0, out);
    plan_ = -1;
    if (idle_ > 120) {
      eng::Entity* restart = world.first(k::oRestartButton);
      eng::Entity* back = world.first(k::oLevelSelect);
      eng::Entity* pick = (runs_ % 3 == 0) ? back : restart;
      if (!pick) pick = restart ? restart : back;
      if (pick) {
        out.push_back(tapAt(*pick));
        idle_ = 0;
        ++runs_;
      }
    }
    return out;
  }
  flying_ = true;
  fly(world, out);
  return out;
}

}  // namespace app
