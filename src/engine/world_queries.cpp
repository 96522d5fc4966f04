// Geometry queries: overlaps, distances and the motion helpers.
#include "engine/world.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/portable_math.h"
#include "engine/world_scope.h"

namespace eng {

namespace {

// The gap between two boxes, 0 when they touch or overlap.
Real boxGap(const BBox& a, const BBox& b) {
  const Real dx = std::max<Real>(0, std::max(a.left - b.right, b.left - a.right));
  const Real dy = std::max<Real>(0, std::max(a.top - b.bottom, b.top - a.bottom));
  return pmath::hypot(dx, dy);
}

constexpr Real kFarAway = 1e10;

// The least gap between a box and several others (0 where they touch or
// overlap), as the least of their portable hypots but with one square root
// in all: while the squares neither overflow nor underflow, the hypot of a
// gap is the correctly rounded root of the sum of its squares (of the one
// square, along one axis), and rounding keeps the order, so the least sum
// gives the least hypot. Gaps outside that range take the hypot itself.
class LeastGap {
 public:
  void add(const BBox& a, const BBox& b) {
    const Real dx = std::max<Real>(0, std::max(a.left - b.right, b.left - a.right));
    const Real dy = std::max<Real>(0, std::max(a.top - b.bottom, b.top - a.bottom));
    if (dx < kBig && dy < kBig && (dx == 0 || dx > kSmall) && (dy == 0 || dy > kSmall)) {
      squares_ = std::min(squares_, dx * dx + dy * dy);
    } else {
      other_ = std::min(other_, pmath::hypot(dx, dy));
    }
  }
  Real value() const { return std::min(std::sqrt(squares_), other_); }

 private:
  static constexpr Real kBig = 0x1p500, kSmall = 0x1p-500;
  Real squares_ = std::numeric_limits<Real>::infinity();
  Real other_ = kFarAway;
};

}  // namespace

// ---- geometry ----

// Whether the box meets an entity of k other than self (k is listed).
bool World::boxMeets(const Entity& self, const BBox& box, KindId k) {
  if (gridWorthIt(k)) {
    refreshTracking();
    useGrid();
    return grid_.forEachCandidate(box, [&](Entity& e) {
      return &e != &self && e.alive_ && box.overlaps(BroadPhase::filedBox(e)) && kindIsA(e.kind_, k);
    });
  }
  const BBox mine = box;  // a copy: the compiler keeps it in registers through the walk
  for (KindId d : kinds().info(k).descendants) {
    if (static_cast<std::size_t>(d) >= byKind_.size()) continue;
    for (const Listed& l : byKind_[static_cast<std::size_t>(d)]) {
      if (l.e != &self && valid(l, d) && mine.meets(keptBox(*l.e))) return true;
    }
  }
  return false;
}

bool World::overlapsAnyAt(const Entity& self, Real x, Real y, std::initializer_list<KindId> ks) {
  // The box is worked out once, and only if some kind has entities to meet.
  bool box = false;
  BBox mine;
  for (KindId k : ks) {
    if (k < 0 || k >= kinds().size() || noneListed(k)) continue;
    if (!box) {
      mine = self.bboxAt(x, y);
      if (mine.empty()) return false;
      box = true;
    }
    if (boxMeets(self, mine, k)) return true;
  }
  return false;
}

Entity* World::overlapAt(const Entity& self, Real x, Real y, KindId k) {
  if (k < 0 || k >= kinds().size() || noneListed(k)) return nullptr;
  const BBox box = self.bboxAt(x, y);
  if (box.empty()) return nullptr;
  Entity* found = nullptr;
  if (gridWorthIt(k)) {
    refreshTracking();
    useGrid();
    grid_.forEachCandidate(box, [&](Entity& e) {
      if (&e == &self || !e.alive_ || (found && e.id_ >= found->id_) || !kindIsA(e.kind_, k)) return false;
      if (box.overlaps(BroadPhase::filedBox(e))) found = &e;
      return false;
    });
  } else {
    for (KindId d : kinds().info(k).descendants) {
      if (static_cast<std::size_t>(d) >= byKind_.size()) continue;
      for (const Listed& l : byKind_[static_cast<std::size_t>(d)]) {
        if (l.e == &self || !valid(l, d) || (found && l.e->id_ >= found->id_)) continue;
        if (box.meets(keptBox(*l.e))) found = l.e;
      }
    }
  }
  if (found) touch(*found);
  return found;
}

Real World::distanceTo(const Entity& self, KindId k) {
  if (k < 0 || k >= kinds().size() || noneListed(k)) return kFarAway;
  const BBox box = self.bbox();
  LeastGap best;
  if (gridWorthIt(k)) {
    refreshTracking();
    useGrid();
    // Rings of cells around the box's own, nearest first: an entity first
    // met in ring r is at least (r - 1) cells away, so once the best gap is
    // no more than that, no further ring can beat it.
    const int rings = grid_.rings();
    for (int r = 0; r <= rings; ++r) {
      if (r > 0 && best.value() <= (r - 1) * BroadPhase::kCell) break;
      grid_.forEachCandidateInRing(box, r, [&](Entity& e) {
        if (&e == &self || !e.alive_ || !kindIsA(e.kind_, k)) return;
        best.add(box, BroadPhase::filedBox(e));
      });
    }
    return best.value();
  }
  for (KindId d : kinds().info(k).descendants) {
    if (static_cast<std::size_t>(d) >= byKind_.size()) continue;
    for (const Listed& l : byKind_[static_cast<std::size_t>(d)]) {
      if (l.e == &self || !valid(l, d)) continue;
      best.add(box, keptBox(*l.e));
    }
  }
  return best.value();
}

bool World::withinDistance(const Entity& self, KindId k, Real d) {
  if (gridWorthIt(k) || !(d <= kFarAway)) return distanceTo(self, k) < d;
  if (k < 0 || k >= kinds().size() || noneListed(k)) return false;
  const BBox box = self.bbox();
  for (KindId kind : kinds().info(k).descendants) {
    if (static_cast<std::size_t>(kind) >= byKind_.size()) continue;
    for (const Listed& l : byKind_[static_cast<std::size_t>(kind)]) {
      if (l.e == &self || !valid(l, kind)) continue;
      const BBox other = keptBox(*l.e);
      // A gap is never less than its larger side: most are ruled out by
      // their sideways part alone.
      const Real dx = std::max<Real>(0, std::max(box.left - other.right, other.left - box.right));
      if (dx >= d) continue;
      const Real dy = std::max<Real>(0, std::max(box.top - other.bottom, other.top - box.bottom));
      if (dy >= d) continue;
      if (pmath::hypot(dx, dy) < d) return true;
    }
  }
  return false;
}

Real World::distanceToPoint(const Entity& self, Real px, Real py) const {
  return boxGap(self.bbox(), BBox{px, py, px, py});
}

void World::snapToGrid(Entity& self, Real w, Real h) {
  if (w > 0) self.x = std::round(self.x / w) * w;
  if (h > 0) self.y = std::round(self.y / h) * h;
}

void World::moveTowards(Entity& self, Real px, Real py, Real s) {
  self.setMotion(s, pointDirection(self.x, self.y, px, py));
}

void World::stepTowardsAvoiding(Entity& self, Real px, Real py, Real s, KindId k) {
  const Real dx = px - self.x, dy = py - self.y;
  const Real dist = pmath::hypot(dx, dy);
  if (dist == 0 || s <= 0) return;
  Real nx = px, ny = py;
  if (dist > s) {
    nx = self.x + dx / dist * s;
    ny = self.y + dy / dist * s;
  }
  if (!overlapsAt(self, nx, ny, k)) {
    self.x = nx;
    self.y = ny;
  }
}

}  // namespace eng
