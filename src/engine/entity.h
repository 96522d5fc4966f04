// An entity record: the base fields every kind shares, plus the data blocks
// that kinds attach to it. The record is what survives a change of kind; the
// kind's behaviour is a stateless object that works on the record.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/assets.h"
#include "engine/types.h"

namespace eng {

class World;

// Visits the named fields of a data block: used by the dump and by the
// creation settings of placed entities.
class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void field(std::string_view name, Real& value) = 0;
  virtual void field(std::string_view name, std::string& value) = 0;
  virtual void field(std::string_view name, Handle& value) = 0;
  // An enumeration, shown by name: names[value].
  virtual void enumField(std::string_view name, int& value, const char* const* names, int count) = 0;
};

// A kind's own fields. A kind declares `struct Data : eng::EntityData` and
// reaches it with `self.data<Data>()`; the block stays with the entity when it
// changes kind.
class EntityData {
 public:
  virtual ~EntityData() = default;
  virtual void visit(FieldVisitor& v) = 0;
};

template <class E>
void visitEnum(FieldVisitor& v, std::string_view name, E& value, const char* const* names, int count) {
  int i = static_cast<int>(value);
  v.enumField(name, i, names, count);
  value = static_cast<E>(i);
}

inline constexpr int kAlarmCount = 12;

struct BBox {
  Real left = 0, top = 0, right = 0, bottom = 0;  // half-open
  bool empty() const { return right <= left || bottom <= top; }
  bool overlaps(const BBox& o) const {
    // Without short-circuits: collision tests run by the thousand each frame and
    // their outcomes are too random for branch prediction.
    return static_cast<bool>((left < o.right) & (o.left < right) & (top < o.bottom) & (o.top < bottom) &
                             (left < right) & (top < bottom) & (o.left < o.right) & (o.top < o.bottom));
  }
  // The same answer, giving up at the first side that keeps them apart: for
  // the tests that walk a kind's few entities, which are mostly far apart
  // along x, so the branches are well predicted.
  bool meets(const BBox& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom && left < right && top < bottom &&
           o.left < o.right && o.top < o.bottom;
  }
  bool contains(Real px, Real py) const { return px >= left && px < right && py >= top && py < bottom; }
};

enum class PathEnd { Stop, Restart, Continue, Reverse };

// A record starts a cache line, and the fields the phases of every frame read
// come first, so that a walk over all entities touches few of each record's
// lines: the lists and the motion, a collision box, the grid and the path, the
// alarms and the last position, drawing and animation, a line each.
class alignas(64) Entity {
  std::uint32_t id_ = 0;
  KindId kind_ = kNone;
  bool alive_ = false;
  bool inDirty_ = false;
  bool drawListed_ = false;    // in the world's drawing order
  bool beenInside_ = false;    // inside the room at some look since it was placed
  bool outsideHeard_ = false;  // onOutsideRoom ran and it has not come back in since
  bool pointerOver_ = false;   // for onPointerLeave
  mutable bool maskMissing_ = true;

 public:
  Real x = 0, y = 0;
  Real hSpeed = 0, vSpeed = 0;
  Real gravity = 0;
  SpriteId sprite = kNone;

 private:
  // The mask's edges about the origin for the sprite and scales they were
  // worked out for, so a box is four adds while those stay the same.
  mutable SpriteId maskSprite_ = INT32_MIN;  // no sprite's: measured at the first box

 public:
  Real xScale = 1, yScale = 1;

 private:
  mutable std::uint64_t maskXScale_ = 0, maskYScale_ = 0;  // the scales' bits
  mutable Real maskLeft_ = 0, maskTop_ = 0, maskRight_ = 0, maskBottom_ = 0;
  // The broad phase (see World::refreshTracking): the cells the entity is filed
  // in, for the grid of build gridBuild_, and whether it may have moved since.
  BBox gridBox_;
  std::int32_t gridX0_ = 0, gridY0_ = 0, gridX1_ = -1, gridY1_ = -1;
  std::uint32_t gridBuild_ = 0;
  std::uint32_t touchSerial_ = 0;  // the handler during which it was last handed out
  std::uint32_t kindSerial_ = 0;   // changes with every change of kind

 public:
  // Path following state (see World::startPath).
  PathId path = kNone;
  std::array<int, kAlarmCount> alarm{};
  Real xPrevious = 0, yPrevious = 0;
  Real frame = 0;
  Real frameSpeed = 1;
  Real depth = 0;
  Real angle = 0;
  Real alpha = 1;
  Real xStart = 0, yStart = 0;
  Real pathSpeed = 0;

  Entity() { alarm.fill(-1); }

  std::uint32_t id() const { return id_; }
  Handle handle() const { return Handle{id_}; }
  KindId kind() const { return kind_; }
  bool alive() const { return alive_; }
  World& world() const { return *world_; }

  // speed and direction are the same motion as hSpeed and vSpeed.
  Real speed() const;
  Real direction() const;
  void setSpeed(Real s);
  void setMotion(Real speed, Real degrees);

  // The collision box from the sprite's mask at the current position and scale.
  BBox bbox() const { return bboxAt(x, y); }
  // (Inline, in world.h: collision tests ask for boxes by the thousand each frame.)
  BBox bboxAt(Real px, Real py) const;

  template <class T>
  T& data() {
    const void* key = typeKey<T>();
    for (std::size_t i = 0; i < activeData_; ++i) {
      if (data_[i].first == key) return static_cast<T&>(*data_[i].second);
    }
    // A block this record had in an earlier life comes back as new; the
    // active blocks stay first, in the order they were asked for.
    std::size_t i = activeData_;
    while (i < data_.size() && data_[i].first != key) ++i;
    if (i == data_.size()) {
      data_.emplace_back(key, std::make_unique<T>());
    } else if constexpr (std::is_move_assignable_v<T>) {
      static_cast<T&>(*data_[i].second) = T{};
    } else {
      data_[i].second = std::make_unique<T>();
    }
    std::rotate(data_.begin() + static_cast<std::ptrdiff_t>(activeData_),
                data_.begin() + static_cast<std::ptrdiff_t>(i), data_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return static_cast<T&>(*data_[activeData_++].second);
  }
  void visitData(FieldVisitor& v) {
    for (std::size_t i = 0; i < activeData_; ++i) data_[i].second->visit(v);
  }

  Real pathPosition = 0;  // distance along the path
  PathEnd pathEnd = PathEnd::Stop;

 private:
  friend class World;
  friend class BroadPhase;
  template <class T>
  static const void* typeKey() {
    static const char key = 0;
    return &key;
  }

  std::uint32_t boxEpoch_ = 0;
  BBox box_;                // the collision box as of boxEpoch_
  Real lastDirection_ = 0;  // kept while speed is 0
  World* world_ = nullptr;
  std::vector<std::pair<const void*, std::unique_ptr<EntityData>>> data_;
  std::size_t activeData_ = 0;  // data_[0, activeData_) belong to this life
  void measureMask() const;
};

}  // namespace eng
