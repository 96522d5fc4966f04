// The broad phase: a uniform grid over the room and a margin around it, where
// each entity is filed in every cell its collision box covers. It answers one
// question, which entities a box may meet, and leaves the exact test, the
// kinds and the order of the answers to the world.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity.h"
#include "engine/types.h"

namespace eng {

class BroadPhase {
 public:
  static constexpr Real kCell = 32;     // px, about the size of the game's larger sprites
  static constexpr Real kMargin = 256;  // px around the room where cells are still told apart

  // Makes the grid true to every live entity of `all`, for a room of this
  // size: a grid already laid out for that size files again only those that
  // left their cells (most move less than a cell between two looks), any
  // other is laid out and filed afresh.
  void refresh(int roomWidth, int roomHeight, const std::vector<Entity*>& all);
  // Everything may have moved: the grid is refreshed before its next use.
  void invalidate() { valid_ = false; }
  bool valid() const { return valid_; }
  // Files a live entity again where its box is now, or for the first time if
  // it was made since the grid was laid out.
  void update(Entity& e);
  // Takes an entity out of the cells, as its record is about to be reused:
  // a dead one stays filed (every look skips the dead) until then.
  void forget(Entity& e) { unfile(e); }

  // The box an entity was filed with: what a candidate's test compares.
  static const BBox& filedBox(const Entity& e) { return e.gridBox_; }

  // Calls fn(Entity&) for every entity filed in the cells `box` covers (cells
  // beyond the grid's edge are its edge cells): the candidates the box may
  // meet. One filed in several of those cells comes once for each; fn
  // returns true to stop.
  template <class F>
  bool forEachCandidate(const BBox& box, F&& fn) const {
    const int x0 = column(box.left), x1 = column(box.right);
    const int y0 = row(box.top), y1 = row(box.bottom);
    for (int gy = y0; gy <= y1; ++gy) {
      for (int gx = x0; gx <= x1; ++gx) {
        for (Entity* e : cell(gx, gy)) {
          if (fn(*e)) return true;
        }
      }
    }
    return false;
  }

  // The same for the ring of cells r cells out from those `box` covers
  // (r = 0: those cells), for searches that go outward from a box. An entity
  // first met in ring r is at least (r - 1) cells away.
  template <class F>
  void forEachCandidateInRing(const BBox& box, int r, F&& fn) const {
    const int x0 = column(box.left), x1 = column(box.right);
    const int y0 = row(box.top), y1 = row(box.bottom);
    auto visit = [&](int gx, int gy) {
      if (gx < 0 || gy < 0 || gx >= columns_ || gy >= rows_) return;
      for (Entity* e : cell(gx, gy)) fn(*e);
    };
    if (r == 0) {
      for (int gy = y0; gy <= y1; ++gy) {
        for (int gx = x0; gx <= x1; ++gx) visit(gx, gy);
      }
      return;
    }
    for (int gx = x0 - r; gx <= x1 + r; ++gx) {
      visit(gx, y0 - r);
      visit(gx, y1 + r);
    }
    for (int gy = y0 - r + 1; gy <= y1 + r - 1; ++gy) {
      visit(x0 - r, gy);
      visit(x1 + r, gy);
    }
  }
  // Rings beyond this hold no cell.
  int rings() const { return columns_ > rows_ ? columns_ : rows_; }

  // What the grid holds: its entries (one per entity and cell), and the cells
  // that have held any since the layout, out of all its cells.
  std::size_t entries() const {
    std::size_t n = 0;
    for (std::int32_t c : usedCells_) n += cells_[static_cast<std::size_t>(c)].items.size();
    return n;
  }
  std::size_t usedCells() const { return usedCells_.size(); }
  std::size_t cellCount() const { return static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_); }

 private:
  struct Cell {
    std::vector<Entity*> items;
    bool used = false;  // listed in usedCells_
  };
  const std::vector<Entity*>& cell(int gx, int gy) const {
    return cells_[static_cast<std::size_t>(gy * columns_ + gx)].items;
  }
  // The cell a coordinate falls in, clamped to the grid (NaN: the first).
  // (Below 1 it is cell 0 either way, and from 1 up truncating is floor.)
  // Both clamps are selects, without a branch: the compiler makes them a
  // compare-and-mask and a minimum.
  static int cellOf(Real offset, Real last) {
    Real c = offset * (1 / kCell);  // exact: the cell is a power of two
    c = c >= 1 ? c : 0;
    c = c < last ? c : last;
    return static_cast<int>(c);
  }
  int column(Real x) const { return cellOf(x - x_, lastColumn_); }
  int row(Real y) const { return cellOf(y - y_, lastRow_); }
  void follow(Entity& e);  // update's work
  void file(Entity& e);
  void unfile(Entity& e);

  bool valid_ = false;
  std::uint32_t build_ = 0;  // moves on with every new layout; 0 means "not filed"
  Real x_ = 0, y_ = 0;       // room pixel of the top-left corner of cell (0, 0)
  int columns_ = 0, rows_ = 0;
  Real lastColumn_ = 0, lastRow_ = 0;  // columns_ - 1 and rows_ - 1
  std::vector<Cell> cells_;
  std::vector<std::int32_t> usedCells_;  // each cell that has held entries since the layout, once
};

}  // namespace eng
