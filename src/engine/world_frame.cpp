// The frame in its phases, and the paths entities follow.
#include "engine/world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/world_scope.h"

namespace eng {

// ---- paths ----

void World::startPath(Entity& self, PathId p, Real speed, PathEnd end, bool absolute) {
  const Path* path = assets().path(p);
  if (!path || path->points.empty()) {
    self.path = kNone;
    return;
  }
  self.path = p;
  self.pathSpeed = speed;
  self.pathEnd = end;
  self.pathPosition = speed < 0 ? path->length() : 0;
  if (absolute) {
    auto [px, py] = path->at(self.pathPosition);
    self.x = px;
    self.y = py;
  }
}

void World::endPath(Entity& self) {
  self.path = kNone;
  self.pathSpeed = 0;
}

// A path moves its entity by the change of the path point, so moves the
// entity's own code makes (a clamp, a lift, a jump) add to the path's.
void World::advancePath(Entity& e) {
  const Path* path = assets().path(e.path);
  if (!path || e.pathSpeed == 0) return;
  const Real length = path->length();
  Real from = e.pathPosition;
  Real to = from + e.pathSpeed;
  auto moveAlong = [&](Real a, Real b) {
    auto [ax, ay] = path->at(a);
    auto [bx, by] = path->at(b);
    e.x += bx - ax;
    e.y += by - ay;
  };
  if (length <= 0) return;
  // At most a few wraps per frame, however fast the path runs.
  for (int guard = 0; guard < 64 && (to > length || to < 0); ++guard) {
    const bool forward = to > length;
    const Real edge = forward ? length : 0;
    const Real other = forward ? 0 : length;
    moveAlong(from, edge);
    switch (e.pathEnd) {
      case PathEnd::Stop:
        e.pathPosition = edge;
        endPath(e);
        return;
      case PathEnd::Continue:  // the shape repeats from where it ended
        from = other;
        to += forward ? -length : length;
        break;
      case PathEnd::Restart: {  // jump back to the start and go on
        auto [ex, ey] = path->at(edge);
        auto [ox, oy] = path->at(other);
        e.x += ox - ex;
        e.y += oy - ey;
        from = other;
        to += forward ? -length : length;
        break;
      }
      case PathEnd::Reverse:
        from = edge;
        to = edge - (to - edge);
        e.pathSpeed = -e.pathSpeed;
        break;
    }
  }
  to = clamp(to, 0, length);
  moveAlong(from, to);
  e.pathPosition = to;
}

// ---- the frame ----

namespace {

// Whether no alarm is above 0. An alarm is above 0 when alarm - 1 has no sign
// bit (INT_MIN wraps, and only costs the walk it did not need), so none is
// when the and of all the alarm - 1 has it: a few vector subtracts and ands.
bool noAlarmRuns(const std::array<int, kAlarmCount>& alarm) {
#if defined(__GNUC__)
  static_assert(kAlarmCount % 4 == 0);
  using Four = std::uint32_t __attribute__((vector_size(16)));
  Four all = {~0u, ~0u, ~0u, ~0u};
  for (int a = 0; a < kAlarmCount; a += 4) {
    Four four;
    std::memcpy(&four, &alarm[static_cast<std::size_t>(a)], sizeof four);
    all &= four - 1u;
  }
  return ((all[0] & all[1] & all[2] & all[3]) >> 31) != 0;
#else
  std::uint32_t all = ~0u;
  for (int a : alarm) all &= static_cast<std::uint32_t>(a) - 1u;
  return (all >> 31) != 0;
#endif
}

}  // namespace

void World::post(ServiceEvent e) { pendingEvents_.push_back(std::move(e)); }

void World::frame(const std::vector<InputEvent>& given) {
  if (ended_) return;
  if (suspended_) {
    for (const InputEvent& e : given) {
      std::erase_if(heldInput_, [&](const InputEvent& h) { return h.type == e.type && h.key == e.key; });
      heldInput_.push_back(e);
    }
    return;
  }
  std::vector<InputEvent> withHeld;
  if (!heldInput_.empty()) {
    withHeld = std::exchange(heldInput_, {});
    withHeld.insert(withHeld.end(), given.begin(), given.end());
  }
  const std::vector<InputEvent>& input = withHeld.empty() ? given : withHeld;
  ++frameNumber_;
  // Anything may have moved since the last frame: the grid is refreshed
  // when a test first needs it.
  invalidateGrid();
  inFrame_ = true;

  // Service messages that arrived since the last frame.
  if (!pendingEvents_.empty()) {
    std::vector<ServiceEvent> events = std::exchange(pendingEvents_, {});
    for (const ServiceEvent& ev : events) {
      dispatch(EvServiceEvent, [&ev](Behaviour& b, Entity& e) { b.onServiceEvent(e, ev); });
    }
  }

  const std::size_t n = order_.size();  // entities made during a phase wait for the next frame's

  // 1. Alarms.
  for (std::size_t i = 0; i < n; ++i) {
    Entity* e = order_[i];
    if (!e->alive_) continue;
    // Most entities have no alarm running: one look at all twelve at once
    // before walking them.
    if (noAlarmRuns(e->alarm)) continue;
    for (int a = 0; a < kAlarmCount; ++a) {
      int& alarm = e->alarm[static_cast<std::size_t>(a)];
      if (alarm <= 0 || --alarm != 0) continue;
      alarm = -1;
      const KindInfo& info = kindOf(*e);
      if (info.events & EvAlarm) {
        HandlerScope hs(*this, *e);
        info.behaviour->onAlarm(*e, a);
      }
      if (!e->alive_) break;
    }
  }

  // 2. Input.
  deliverInput(input);

  // 3. Step.
  dispatch(EvStep, n, [](Behaviour& b, Entity& e) { b.onStep(e); });

  // 4. Motion.
  for (Entity* e : order_) {
    if (!e->alive_) continue;
    e->xPrevious = e->x;
    e->yPrevious = e->y;
    e->vSpeed += e->gravity;
    e->x += e->hSpeed;
    e->y += e->vSpeed;
    if (e->path != kNone) advancePath(*e);
  }
  invalidateGrid();  // everything moved

  // 5. Contacts, each tested when its handler comes due.
  ++boxEpoch_;
  const std::size_t m = order_.size();
  for (std::size_t i = 0; i < m; ++i) {
    Entity* self = order_[i];
    if (!self->alive_) continue;
    const KindId kind = self->kind_;
    const std::size_t contactCount = kinds().info(kind).contacts.size();
    for (std::size_t c = 0; c < contactCount; ++c) {
      if (!self->alive_ || self->kind_ != kind) break;  // gone, or a different kind now
      const KindInfo::Contact contact = kinds().info(kind).contacts[c];
      if (noneListed(contact.with) || box(*self).empty()) continue;
      if (gridWorthIt(contact.with)) {
        gridContacts(*self, kind, contact);
        continue;
      }
      for (KindId d : kinds().info(contact.with).descendants) {
        if (static_cast<std::size_t>(d) >= byKind_.size()) continue;
        auto& partners = byKind_[static_cast<std::size_t>(d)];
        for (std::size_t p = 0; p < partners.size(); ++p) {
          if (!self->alive_ || self->kind_ != kind) break;
          const Listed l = partners[p];
          if (l.e == self || !valid(l, d) || !box(*self).meets(box(*l.e))) continue;
          {
            HandlerScope hs(*this, *self);
            touch(*l.e);
            (kinds().info(kind).behaviour.get()->*contact.fn)(*self, *l.e);
          }
          ++boxEpoch_;  // the handler may have moved anything
        }
      }
    }
  }

  // 6. Outside the room, animation end.
  for (std::size_t i = 0; i < order_.size(); ++i) {
    Entity* e = order_[i];
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if (info.events & EvOutsideRoom) {
      // Once per stay outside; an entity that has only ever lain beyond the
      // right edge is waiting to come in (the rule is at the top of world.h).
      const Outside where = outsideRoom(*e);
      bool tell = false;
      if (where == Outside::No) {
        e->beenInside_ = true;
        e->outsideHeard_ = false;
      } else if (!e->outsideHeard_ && (where == Outside::Away || e->beenInside_)) {
        e->outsideHeard_ = true;
        tell = true;
      }
      if (tell) {
        HandlerScope hs(*this, *e);
        info.behaviour->onOutsideRoom(*e);
      }
    }
    if (!e->alive_) continue;
    const Sprite* s = assets().sprite(e->sprite);
    if (!s || s->frameCount() == 0 || e->frameSpeed == 0) continue;
    e->frame += e->frameSpeed;
    const Real count = s->frameCount();
    if (e->frame >= count || e->frame < 0) {
      e->frame = std::fmod(e->frame, count);
      if (e->frame < 0) e->frame += count;
      const KindInfo& now = kindOf(*e);
      if (now.events & EvAnimationEnd) {
        HandlerScope hs(*this, *e);
        now.behaviour->onAnimationEnd(*e);
      }
    }
  }

  // 7. Drawing.
  drawPhase();
  inFrame_ = false;
  invalidateGrid();
  if (onFrameDrawn) onFrameDrawn(*this);

  sweep();
  if (endRequested_) {
    runRoomEnd();
    ended_ = true;
    return;
  }
  if (pendingRoomChange_) changeRoomNow();
}

}  // namespace eng
