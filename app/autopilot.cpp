#include "app/autopilot.h"

#include <cmath>
#include <string>

#include "core/kind_names.h"

namespace app {

namespace {

eng::InputEvent tapAt(const eng::Entity& e) {
  const eng::BBox b = e.bbox();
  eng::InputEvent ev;
  ev.type = eng::InputEvent::Type::Tap;
  ev.x = b.empty() ? e.x : (b.left + b.right) / 2;
  ev.y = b.empty() ? e.y : (b.top + b.bottom) / 2;
  return ev;
}

}  // namespace

std::vector<eng::InputEvent> Autopilot::next(eng::World& world) {
  using namespace sb;
  std::vector<eng::InputEvent> out;
  ++idle_;
  auto release = [&] {
    if (!holding_) return;
    holding_ = false;
    eng::InputEvent ev;
    ev.type = eng::InputEvent::Type::Release;
    ev.x = world.pointerX();
    ev.y = world.pointerY();
    out.push_back(ev);
  };

  // The title room: pick a level, working through the open ones in turn.
  if (world.roomName() == "TitleScreen") {
    release();
    if (idle_ < 90) return out;
    static const eng::KindRef* buttons[] = {&k::oLevelOneButton,   &k::oLevelTwoButton,  &k::oLevelThreeButton,
                                            &k::oLevelFourButton,  &k::oLevelFiveButton, &k::oLevelSixButton,
                                            &k::oLevelSevenButton, &k::oLevelEightButton};
    for (int tries = 0; tries < 8; ++tries) {
      const eng::KindRef& kind = *buttons[(runs_ + tries) % 8];
      eng::Entity* b = world.first(kind);
      if (b && (tries == 0 || b->alpha > 0.5)) {
        out.push_back(tapAt(*b));
        idle_ = 0;
        ++runs_;
        return out;
      }
    }
    return out;
  }
  // Behind the start gate: open it.
  if (eng::Entity* gate = world.first(k::oStart)) {
    release();
    if (idle_ > 30) {
      out.push_back(tapAt(*gate));
      idle_ = 0;
    }
    return out;
  }
  // After a pop: a few more runs here, then back to the title room.
  if (!world.exists(k::oBalloon)) {
    release();
    if (idle_ > 120) {
      eng::Entity* restart = world.first(k::oRestartButton);
      eng::Entity* back = world.first(k::oLevelSelect);
      eng::Entity* pick = (runs_ % 3 == 0) ? back : restart;
      if (!pick) pick = restart ? restart : back;
      if (pick) {
        out.push_back(tapAt(*pick));
        idle_ = 0;
      }
    }
    return out;
  }
  eng::Entity& balloon = *world.first(k::oBalloon);
  // Aim for the nearest shard ahead; shy away from the nearest hazard ahead.
  eng::Real targetY = world.roomHeight() / 2.0;
  eng::Entity* shard = nullptr;
  eng::Real best = 1e9;
  world.forEach(k::oShard, [&](eng::Entity& s) {
    const eng::Real dx = s.x - balloon.x;
    if (dx > -8 && dx < best) {
      best = dx;
      shard = &s;
    }
  });
  if (shard) targetY = shard->y;
  eng::Entity* danger = nullptr;
  eng::Real dangerDx = 1e9;
  world.forEach(k::oHazardParent, [&](eng::Entity& h) {
    const eng::Real dx = h.x - balloon.x;
    if (dx > -24 && dx < 120 && dx < dangerDx && std::fabs(h.y - balloon.y) < 64) {
      dangerDx = dx;
      danger = &h;
    }
  });
  if (danger) targetY = danger->y > balloon.y ? danger->y - 72 : danger->y + 72;
  targetY = eng::clamp(targetY, 24, world.roomHeight() - 40);
  const bool wantHold = balloon.y > targetY + 4 || (balloon.vSpeed > 0.8 && balloon.y > targetY - 8);
  if (wantHold && !holding_) {
    holding_ = true;
    eng::InputEvent ev;
    ev.type = eng::InputEvent::Type::Press;
    ev.x = world.roomWidth() / 2.0;
    ev.y = world.roomHeight() - 8.0;
    out.push_back(ev);
  } else if (!wantHold) {
    release();
  }
  return out;
}

}  // namespace app
