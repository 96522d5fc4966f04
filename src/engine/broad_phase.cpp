#include "engine/broad_phase.h"

#include <cmath>

#include "engine/world.h"  // an entity's box is its world's sprite's mask

namespace eng {

// Files an entity in every cell its box covers (entities beyond the grid's
// edge go in the edge cells, which keeps every look at the cells a box
// covers complete).
void BroadPhase::file(Entity& e) {
  const BBox b = e.bbox();
  e.gridBox_ = b;
  e.gridBuild_ = build_;
  e.gridX0_ = column(b.left);
  e.gridX1_ = column(b.right);
  e.gridY0_ = row(b.top);
  e.gridY1_ = row(b.bottom);
  for (int gy = e.gridY0_; gy <= e.gridY1_; ++gy) {
    for (int gx = e.gridX0_; gx <= e.gridX1_; ++gx) {
      const std::int32_t c = gy * columns_ + gx;
      Cell& cell = cells_[static_cast<std::size_t>(c)];
      if (!cell.used) {
        cell.used = true;
        usedCells_.push_back(c);
      }
      cell.items.push_back(&e);
    }
  }
}

void BroadPhase::unfile(Entity& e) {
  if (e.gridBuild_ != build_) return;
  for (int gy = e.gridY0_; gy <= e.gridY1_; ++gy) {
    for (int gx = e.gridX0_; gx <= e.gridX1_; ++gx) {
      auto& items = cells_[static_cast<std::size_t>(gy * columns_ + gx)].items;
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

// (Written into the refresh's walk as well: it runs for every entity there.)
[[gnu::always_inline]] inline void BroadPhase::follow(Entity& e) {
  if (e.gridBuild_ != build_) {
    if (e.alive_) file(e);  // made since the grid was built
    return;
  }
  const BBox b = e.bbox();
  const BBox& o = e.gridBox_;
  if (b.left == o.left && b.right == o.right && b.top == o.top && b.bottom == o.bottom) return;
  if (column(b.left) == e.gridX0_ && column(b.right) == e.gridX1_ && row(b.top) == e.gridY0_ &&
      row(b.bottom) == e.gridY1_) {
    e.gridBox_ = b;
    return;
  }
  unfile(e);
  file(e);
}

void BroadPhase::update(Entity& e) { follow(e); }

void BroadPhase::refresh(int roomWidth, int roomHeight, const std::vector<Entity*>& all) {
  const int columns = static_cast<int>(std::ceil((roomWidth + 2 * kMargin) / kCell)) + 1;
  const int rows = static_cast<int>(std::ceil((roomHeight + 2 * kMargin) / kCell)) + 1;
  if (build_ != 0 && columns == columns_ && rows == rows_) {
    for (Entity* e : all) {
      if (e->alive_) follow(*e);
    }
    valid_ = true;
    return;
  }
  for (std::int32_t c : usedCells_) {
    cells_[static_cast<std::size_t>(c)].items.clear();
    cells_[static_cast<std::size_t>(c)].used = false;
  }
  usedCells_.clear();
  x_ = -kMargin;
  y_ = -kMargin;
  columns_ = columns;
  rows_ = rows;
  lastColumn_ = columns - 1;
  lastRow_ = rows - 1;
  const std::size_t cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  if (cells_.size() < cells) {
    // Room for a few entries in every cell from the start, so that a running
    // room soon stops growing them.
    const std::size_t from = cells_.size();
    cells_.resize(cells);
    for (std::size_t c = from; c < cells; ++c) cells_[c].items.reserve(8);
  }
  if (++build_ == 0) ++build_;  // 0 means "not filed"
  for (Entity* e : all) {
    if (e->alive_) file(*e);
  }
  valid_ = true;
}

}  // namespace eng
