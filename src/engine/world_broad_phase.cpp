// The world's side of the broad phase: when a test goes through the grid,
// keeping the grid true to entities that moved, and contacts found through it.
#include "engine/world.h"

#include <algorithm>
#include <cmath>

#include "engine/world_scope.h"

namespace eng {

void World::buildIsA() {
  const std::size_t n = static_cast<std::size_t>(kinds().size());
  isA_.assign(n * n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    for (KindId d : kinds().info(static_cast<KindId>(k)).descendants) {
      isA_[static_cast<std::size_t>(d) * n + k] = 1;
    }
  }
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
    if (grid_.valid() && e->alive_) grid_.update(*e);
    if (handlerDepth_ > 0 && e->touchSerial_ == handlerSerial_ && e->alive_) {
      dirty_[kept++] = e;
    } else {
      e->inDirty_ = false;
    }
  }
  dirty_.resize(kept);
}

// The grid, refreshed if a test needs it and it is not up.
void World::useGrid() {
  if (!grid_.valid()) grid_.refresh(roomWidth_, roomHeight_, order_);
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
    grid_.forEachCandidate(mine, [&](Entity& e) {
      if (&e == &self || !e.alive_ || !kindIsA(e.kind_, contact.with)) return false;
      if (last && (e.kind_ < lastKind || (e.kind_ == lastKind && e.kindSerial_ <= lastSerial))) return false;
      if (mine.overlaps(BroadPhase::filedBox(e))) contactScratch_.push_back(&e);
      return false;
    });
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
