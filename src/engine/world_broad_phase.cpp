// The broad phase: a grid of cells that tests against a kind with many
// entities look in.
#include "engine/world.h"

#include <algorithm>
#include <cmath>

#include "engine/world_scope.h"

namespace eng {

// ---- the broad phase ----

void World::buildIsA() {
  const std::size_t n = static_cast<std::size_t>(kinds().size());
  isA_.assign(n * n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    for (KindId d : kinds().info(static_cast<KindId>(k)).descendants) {
      isA_[static_cast<std::size_t>(d) * n + k] = 1;
    }
  }
}

bool World::gridWorthIt(KindId k) const {
  if (!inFrame_) return false;  // between frames anything may have moved
  return static_cast<std::size_t>(k) < listedUnder_.size() &&
         listedUnder_[static_cast<std::size_t>(k)] > static_cast<std::size_t>(std::max(0, config_.broadPhaseAbove));
}

int World::gridColumn(Real x) const {
  const Real c = std::floor((x - gridX_) / kCell);
  if (!(c > 0)) return 0;  // NaN too
  return c >= gridColumns_ - 1 ? gridColumns_ - 1 : static_cast<int>(c);
}

int World::gridRow(Real y) const {
  const Real r = std::floor((y - gridY_) / kCell);
  if (!(r > 0)) return 0;
  return r >= gridRows_ - 1 ? gridRows_ - 1 : static_cast<int>(r);
}

// Files an entity in every cell its box covers (entities beyond the grid's
// edge go in the edge cells, which keeps every test that looks at the cells
// a box covers complete).
void World::gridFile(Entity& e) {
  const BBox b = e.bbox();
  e.gridBox_ = b;
  e.gridBuild_ = gridBuild_;
  e.gridX0_ = gridColumn(b.left);
  e.gridX1_ = gridColumn(b.right);
  e.gridY0_ = gridRow(b.top);
  e.gridY1_ = gridRow(b.bottom);
  for (int gy = e.gridY0_; gy <= e.gridY1_; ++gy) {
    for (int gx = e.gridX0_; gx <= e.gridX1_; ++gx) {
      const std::int32_t c = gy * gridColumns_ + gx;
      auto& items = grid_[static_cast<std::size_t>(c)].items;
      if (items.empty()) usedCells_.push_back(c);
      items.push_back(&e);
    }
  }
}

void World::gridUnfile(Entity& e) {
  if (e.gridBuild_ != gridBuild_) return;
  for (int gy = e.gridY0_; gy <= e.gridY1_; ++gy) {
    for (int gx = e.gridX0_; gx <= e.gridX1_; ++gx) {
      auto& items = grid_[static_cast<std::size_t>(gy * gridColumns_ + gx)].items;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == &e) {
          items[i] = items.back();
          items.pop_back();
          break;
        }
      }
    }
  }
  e.gridBuild_ = 0;
}

void World::gridUpdate(Entity& e) {
  if (e.gridBuild_ != gridBuild_) {
    if (e.alive_) gridFile(e);  // made since the grid was built
    return;
  }
  const BBox b = e.bbox();
  const BBox& o = e.gridBox_;
  if (b.left == o.left && b.right == o.right && b.top == o.top && b.bottom == o.bottom) return;
  if (gridColumn(b.left) == e.gridX0_ && gridColumn(b.right) == e.gridX1_ && gridRow(b.top) == e.gridY0_ &&
      gridRow(b.bottom) == e.gridY1_) {
    e.gridBox_ = b;
    return;
  }
  gridUnfile(e);
  gridFile(e);
}

void World::gridRebuild() {
  for (std::int32_t c : usedCells_) grid_[static_cast<std::size_t>(c)].items.clear();
  usedCells_.clear();
  gridX_ = -kGridMargin;
  gridY_ = -kGridMargin;
  gridColumns_ = static_cast<int>(std::ceil((roomWidth_ + 2 * kGridMargin) / kCell)) + 1;
  gridRows_ = static_cast<int>(std::ceil((roomHeight_ + 2 * kGridMargin) / kCell)) + 1;
  const std::size_t cells = static_cast<std::size_t>(gridColumns_) * static_cast<std::size_t>(gridRows_);
  if (grid_.size() < cells) {
    // Room for a few entries in every cell from the start, so that a running
    // room soon stops growing them.
    const std::size_t from = grid_.size();
    grid_.resize(cells);
    for (std::size_t c = from; c < cells; ++c) grid_[c].items.reserve(8);
  }
  if (++gridBuild_ == 0) ++gridBuild_;  // 0 means "not filed"
  for (Entity* e : order_) {
    if (e->alive_) gridFile(*e);
  }
  gridValid_ = true;
}

// Makes the grid and the kept collision boxes tell the truth before a test
// through the grid: every entity touched since the last look is filed again
// (when the grid is up) and its kept box dropped. Those handed out during the
// running handler stay on the list: it may move them again. (A test that
// walks a kind's list needs none of it: keptBox never trusts an entity on
// the list.)
void World::refreshTracking() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < dirty_.size(); ++i) {
    Entity* e = dirty_[i];
    e->boxEpoch_ = 0;
    if (gridValid_ && e->alive_) gridUpdate(*e);
    if (handlerDepth_ > 0 && e->touchSerial_ == handlerSerial_ && e->alive_) {
      dirty_[kept++] = e;
    } else {
      e->inDirty_ = false;
    }
  }
  dirty_.resize(kept);
}

// The grid, built if a test needs it and it is not up.
void World::useGrid() {
  if (!gridValid_) gridRebuild();
}

// One contact handler of self against a kind with many entities: the partners
// come from the grid cells self's box covers, in the order a walk over the
// kind's lists meets them (by kind, then by when each joined its kind's list),
// each tested when it comes due. After a handler runs anything may have
// moved, so the partners still to come are looked up again.
void World::gridContacts(Entity& self, KindId kind, const KindInfo::Contact& contact) {
  auto before = [](const Entity* a, const Entity* b) {
    return a->kind_ < b->kind_ || (a->kind_ == b->kind_ && a->kindSerial_ < b->kindSerial_);
  };
  const Entity* last = nullptr;  // the last partner met
  KindId lastKind = kNone;
  std::uint32_t lastSerial = 0;
  for (;;) {
    if (!self.alive_ || self.kind_ != kind) return;
    const BBox mine = self.bbox();
    if (mine.empty()) return;
    refreshTracking();
    useGrid();
    contactScratch_.clear();
    const int x0 = gridColumn(mine.left), x1 = gridColumn(mine.right);
    const int y0 = gridRow(mine.top), y1 = gridRow(mine.bottom);
    for (int gy = y0; gy <= y1; ++gy) {
      for (int gx = x0; gx <= x1; ++gx) {
        for (Entity* e : grid_[static_cast<std::size_t>(gy * gridColumns_ + gx)].items) {
          if (e == &self || !e->alive_ || !kindIsA(e->kind_, contact.with)) continue;
          if (last && (e->kind_ < lastKind || (e->kind_ == lastKind && e->kindSerial_ <= lastSerial))) continue;
          if (mine.overlaps(e->gridBox_)) contactScratch_.push_back(e);
        }
      }
    }
    if (contactScratch_.empty()) return;
    // The earliest due; an entity filed in several cells is met once.
    Entity* next = *std::min_element(contactScratch_.begin(), contactScratch_.end(), before);
    last = next;
    lastKind = next->kind_;
    lastSerial = next->kindSerial_;
    {
      HandlerScope hs(*this, self);
      touch(*next);
      (kinds().info(kind).behaviour.get()->*contact.fn)(self, *next);
    }
    ++boxEpoch_;  // the handler may have moved anything
  }
}

}  // namespace eng
