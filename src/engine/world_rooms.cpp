// Rooms: starting one with its placed entities and their settings, changing
// rooms at the end of a frame, launching and ending the game.
#include "engine/world.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/world_scope.h"

namespace eng {

namespace {

// Sets a base field of an entity from a creation setting; false when the name
// is not a base field.
bool setBaseField(Entity& e, const std::string& name, const Value& value) {
  const Real* r = std::get_if<Real>(&value);
  const bool* b = std::get_if<bool>(&value);
  Real v = r ? *r : (b ? (*b ? 1 : 0) : 0);
  if (name == "sprite") {
    if (const std::string* s = std::get_if<std::string>(&value)) {
      e.sprite = e.world().assets().spriteId(*s);
      return true;
    }
    return false;
  }
  if (!r && !b) return false;
  struct Named {
    const char* name;
    Real Entity::*field;
  };
  static const Named fields[] = {
      {"x", &Entity::x},
      {"y", &Entity::y},
      {"hSpeed", &Entity::hSpeed},
      {"vSpeed", &Entity::vSpeed},
      {"gravity", &Entity::gravity},
      {"frame", &Entity::frame},
      {"frameSpeed", &Entity::frameSpeed},
      {"alpha", &Entity::alpha},
      {"angle", &Entity::angle},
      {"xScale", &Entity::xScale},
      {"yScale", &Entity::yScale},
      {"depth", &Entity::depth},
      {"pathSpeed", &Entity::pathSpeed},
  };
  for (const Named& f : fields) {
    if (name == f.name) {
      e.*(f.field) = v;
      return true;
    }
  }
  if (name.rfind("alarm", 0) == 0 && name.size() > 5) {
    int i = std::atoi(name.c_str() + 5);
    if (i >= 0 && i < kAlarmCount) {
      e.alarm[static_cast<std::size_t>(i)] = static_cast<int>(v);
      return true;
    }
  }
  return false;
}

// Sets a field of one of the entity's data blocks by name.
class SettingWriter final : public FieldVisitor {
 public:
  SettingWriter(const std::string& name, const Value& value) : name_(name), value_(value) {}
  bool done = false;
  void field(std::string_view name, Real& v) override {
    if (name != name_) return;
    if (const Real* r = std::get_if<Real>(&value_)) v = *r, done = true;
    if (const bool* b = std::get_if<bool>(&value_)) v = *b ? 1 : 0, done = true;
  }
  void field(std::string_view name, std::string& v) override {
    if (name != name_) return;
    if (const std::string* s = std::get_if<std::string>(&value_)) v = *s, done = true;
  }
  void field(std::string_view, Handle&) override {}
  void enumField(std::string_view name, int& v, const char* const* names, int count) override {
    if (name != name_) return;
    if (const std::string* s = std::get_if<std::string>(&value_)) {
      for (int i = 0; i < count; ++i) {
        if (*s == names[i]) v = i, done = true;
      }
    } else if (const Real* r = std::get_if<Real>(&value_)) {
      if (*r >= 0 && *r < count) v = static_cast<int>(*r), done = true;
    }
  }

 private:
  const std::string& name_;
  const Value& value_;
};

}  // namespace

// ---- rooms ----

const std::string& World::roomName() const {
  static const std::string none;
  const Room* r = assets().room(room_);
  return r ? r->name : none;
}

void World::gotoRoom(RoomId r) {
  if (!assets().room(r)) return;
  pendingRoom_ = r;
  pendingRoomChange_ = true;
}

void World::restartRoom() { gotoRoom(room_); }

void World::endGame() { endRequested_ = true; }

void World::runRoomEnd() {
  dispatch(EvRoomEnd, [](Behaviour& b, Entity& e) { b.onRoomEnd(e); });
}

void World::startRoom(RoomId r) {
  const Room* room = assets().room(r);
  room_ = r;
  ++roomsStarted_;
  roomWidth_ = room ? room->width : 0;
  roomHeight_ = room ? room->height : 0;
  if (!room) return;
  for (const Placement& p : room->placements) {
    const KindId k = kinds().id(p.kind);
    if (k == kNone) continue;  // the assets check refuses such rooms at start-up
    // A persistent entity that is alive already is not created again.
    if (kinds().info(k).persistent && liveCount_.size() > static_cast<std::size_t>(k) &&
        liveCount_[static_cast<std::size_t>(k)] > 0) {
      continue;
    }
    Entity& e = spawn(k, p.x, p.y);
    for (const auto& [name, value] : p.settings) {
      if (!e.alive_) break;
      if (setBaseField(e, name, value)) continue;
      SettingWriter writer(name, value);
      e.visitData(writer);
      if (!writer.done) {
        std::fprintf(stderr, "room %s: %s has no setting %s\n", room->name.c_str(), p.kind.c_str(), name.c_str());
      }
    }
    if (e.alive_) markPlaced(e);  // the settings may have moved it
  }
}

void World::launch(RoomId firstRoom) {
  startRoom(firstRoom);
  dispatch(EvGameStart, [](Behaviour& b, Entity& e) { b.onGameStart(e); });
  dispatch(EvRoomStart, [](Behaviour& b, Entity& e) { b.onRoomStart(e); });
  sweep();
}

void World::changeRoomNow() {
  pendingRoomChange_ = false;
  runRoomEnd();
  for (Entity* e : order_) {
    if (e->alive_ && !kindOf(*e).persistent) {
      e->alive_ = false;  // leaving the room is not a destruction: no destroy handler
      --liveCount_[static_cast<std::size_t>(e->kind_)];
      sweepNeeded_ = true;
    }
  }
  sweep();
  startRoom(pendingRoom_);
  dispatch(EvRoomStart, [](Behaviour& b, Entity& e) { b.onRoomStart(e); });
  sweep();
}

void World::shutdown() {
  if (ended_) return;
  runRoomEnd();
  ended_ = true;
}

}  // namespace eng
