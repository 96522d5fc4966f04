// Entities: their records, creation, change of kind, destruction and the
// lookups by kind.
#include "engine/world.h"

#include <algorithm>

#include "engine/portable_math.h"
#include "engine/world_scope.h"

namespace eng {

// ---- entities ----

void World::list(Entity& e) {
  e.kindSerial_ = serial_++;
  const auto k = static_cast<std::size_t>(e.kind_);
  if (byKind_.size() <= k) {
    const std::size_t from = byKind_.size();
    byKind_.resize(static_cast<std::size_t>(kinds().size()));
    liveCount_.resize(static_cast<std::size_t>(kinds().size()), 0);
    // Every kind's list with room for a few, so the first explosions and
    // dice of a run do not allocate.
    for (std::size_t i = from; i < byKind_.size(); ++i) byKind_[i].reserve(8);
  }
  byKind_[k].push_back(Listed{&e, e.kindSerial_});
  ++liveCount_[k];
  if (listedUnder_.size() < byKind_.size()) listedUnder_.resize(byKind_.size(), 0);
  for (KindId a = e.kind_; a >= 0; a = kinds().info(a).parent) ++listedUnder_[static_cast<std::size_t>(a)];
}

Entity& World::create(KindId k, Real x, Real y, bool runCreate) {
  if (k < 0 || k >= kinds().size()) {
    // A kind the game does not have (yet): hand back a record nobody sees.
    scratch_ = Entity{};
    return scratch_;
  }
  if (pool_.empty()) growStore();
  Entity& e = *pool_.back();
  pool_.pop_back();
  // A fresh record, but the data blocks of its earlier lives are kept, to be
  // reused without an allocation when a kind asks for one of their types.
  auto blocks = std::move(e.data_);
  e = Entity{};
  e.data_ = std::move(blocks);
  const KindInfo& info = kinds().info(k);
  e.id_ = nextId_++;
  e.kind_ = k;
  e.alive_ = true;
  e.world_ = this;
  e.x = e.xStart = e.xPrevious = x;
  e.y = e.yStart = e.yPrevious = y;
  e.sprite = info.sprite;
  e.depth = info.depth;
  if (const Sprite* s = assets().sprite(e.sprite)) e.frameSpeed = s->speed;
  if (info.makeData) info.makeData(e);
  order_.push_back(&e);
  list(e);
  touch(e);  // filed in the grid at the next test
  if (runCreate && (info.events & EvCreate)) {
    HandlerScope hs(*this, e);
    info.behaviour->onCreate(e);
  }
  markPlaced(e);
  return e;
}

Entity& World::spawn(KindId k, Real x, Real y) { return create(k, x, y, true); }

World::Outside World::outsideRoom(const Entity& e) const {
  const BBox b = e.bbox();
  bool left, right, above, below;
  if (b.empty()) {  // no mask: the point itself, inside when 0 <= x < width and likewise y
    left = e.x < 0, right = e.x >= roomWidth_, above = e.y < 0, below = e.y >= roomHeight_;
  } else {
    left = b.right <= 0, right = b.left >= roomWidth_, above = b.bottom <= 0, below = b.top >= roomHeight_;
  }
  if (left || above || below) return Outside::Away;
  return right ? Outside::BeyondRight : Outside::No;
}

void World::markPlaced(Entity& e) const {
  e.beenInside_ = outsideRoom(e) == Outside::No;
  e.outsideHeard_ = false;
}

Entity& World::spawnAtDepth(KindId k, Real x, Real y, Real depth) {
  // The depth is given before onCreate runs, so a kind that sets its own depth wins.
  if (k < 0 || k >= kinds().size()) return create(k, x, y, true);
  Entity& e = create(k, x, y, false);
  e.depth = depth;
  const KindInfo& info = kinds().info(k);
  if (info.events & EvCreate) {
    HandlerScope hs(*this, e);
    info.behaviour->onCreate(e);
  }
  markPlaced(e);
  return e;
}

void World::changeInto(Entity& e, KindId k) {
  if (!e.alive_ || k < 0 || k >= kinds().size()) return;
  const KindInfo& old = kindOf(e);
  if (old.events & EvDestroy) {
    HandlerScope hs(*this, e);
    old.behaviour->onDestroy(e);
  }
  if (!e.alive_) return;  // its destroy handler removed it
  --liveCount_[static_cast<std::size_t>(e.kind_)];
  e.kind_ = k;
  touch(e);  // a new sprite, a new box
  const KindInfo& info = kinds().info(k);
  e.sprite = info.sprite;
  if (const Sprite* s = assets().sprite(e.sprite)) e.frameSpeed = s->speed;
  if (info.makeData) info.makeData(e);
  list(e);
  sweepNeeded_ = true;  // the old kind's list holds a stale entry
  if (info.events & EvCreate) {
    HandlerScope hs(*this, e);
    info.behaviour->onCreate(e);
  }
  markPlaced(e);
}

void World::destroy(Entity& e) {
  if (!e.alive_ || e.world_ != this) return;
  e.alive_ = false;
  --liveCount_[static_cast<std::size_t>(e.kind_)];
  sweepNeeded_ = true;
  const KindInfo& info = kindOf(e);
  if (info.events & EvDestroy) {
    HandlerScope hs(*this, e);
    info.behaviour->onDestroy(e);
  }
}

void World::destroyAll(KindId k) {
  forEach(k, [this](Entity& e) { destroy(e); });
}

int World::count(KindId k) const {
  if (k < 0 || k >= kinds().size()) return 0;
  int n = 0;
  for (KindId d : kinds().info(k).descendants) {
    if (static_cast<std::size_t>(d) < liveCount_.size()) n += liveCount_[static_cast<std::size_t>(d)];
  }
  return n;
}

Entity* World::first(KindId k) {
  if (k < 0 || k >= kinds().size()) return nullptr;
  Entity* best = nullptr;
  for (KindId d : kinds().info(k).descendants) {
    if (static_cast<std::size_t>(d) >= byKind_.size()) continue;
    for (const Listed& l : byKind_[static_cast<std::size_t>(d)]) {
      if (!valid(l, d)) continue;
      if (!best || l.e->id_ < best->id_) best = l.e;
      break;  // lists are in creation order
    }
  }
  if (best) touch(*best);
  return best;
}

Entity* World::nearest(KindId k, Real x, Real y) {
  if (k < 0 || k >= kinds().size()) return nullptr;
  Entity* best = nullptr;
  Real bestDistance = 0;
  for (KindId d : kinds().info(k).descendants) {
    if (static_cast<std::size_t>(d) >= byKind_.size()) continue;
    for (const Listed& l : byKind_[static_cast<std::size_t>(d)]) {
      if (!valid(l, d)) continue;
      Real dist = pmath::hypot(l.e->x - x, l.e->y - y);
      if (!best || dist < bestDistance || (dist == bestDistance && l.e->id_ < best->id_)) {
        best = l.e;
        bestDistance = dist;
      }
    }
  }
  if (best) touch(*best);
  return best;
}

Entity* World::get(Handle h) {
  if (!h) return nullptr;
  auto it = std::lower_bound(order_.begin(), order_.end(), h.id,
                             [](const Entity* e, std::uint32_t id) { return e->id_ < id; });
  if (it == order_.end() || (*it)->id_ != h.id || !(*it)->alive_) return nullptr;
  touch(**it);
  return *it;
}

int World::entityCount() const {
  int n = 0;
  for (const Entity* e : order_) n += e->alive_ ? 1 : 0;
  return n;
}

void World::sweep() {
  if (!sweepNeeded_) return;
  sweepNeeded_ = false;
  for (std::size_t k = 0; k < byKind_.size(); ++k) {
    auto& l = byKind_[k];
    // A list as long as its kind's live count holds no stale entry: each
    // live entity has one entry of its kind's serial.
    if (k < liveCount_.size() && l.size() == static_cast<std::size_t>(liveCount_[k])) continue;
    l.erase(std::remove_if(l.begin(), l.end(), [&](const Listed& x) { return !valid(x, static_cast<KindId>(k)); }),
            l.end());
  }
  // Dead records go back to the pool.
  for (Entity* e : order_) {
    if (!e->alive_) {
      e->activeData_ = 0;
      grid_.forget(*e);
      pool_.push_back(e);
    }
  }
  order_.erase(std::remove_if(order_.begin(), order_.end(), [](const Entity* e) { return !e->alive_; }), order_.end());
  // How many list entries each kind and its descendants have now.
  std::fill(listedUnder_.begin(), listedUnder_.end(), 0);
  for (std::size_t k = 0; k < byKind_.size() && k < listedUnder_.size(); ++k) {
    for (KindId a = static_cast<KindId>(k); a >= 0; a = kinds().info(a).parent) {
      listedUnder_[static_cast<std::size_t>(a)] += byKind_[k].size();
    }
  }
  drawOrder_.erase(std::remove_if(drawOrder_.begin(), drawOrder_.end(), [](const Entity* e) { return !e->alive_; }),
                   drawOrder_.end());
}

}  // namespace eng
