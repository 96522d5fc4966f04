// Kinds: the Type Object of an entity. A kind has a name, an optional parent,
// default sprite and depth, and a stateless behaviour object whose virtual
// methods are its event handlers. A behaviour class derived from its parent
// kind's class inherits the parent's handlers unless it has its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/entity.h"
#include "engine/input.h"
#include "engine/services.h"
#include "engine/types.h"

namespace eng {

class Behaviour;
using ContactFn = void (Behaviour::*)(Entity& self, Entity& other);

class KindRef;

// The contact handlers of a kind: onCollision(K) for each K, in order.
class Contacts {
 public:
  template <class T>
  void on(const KindRef& with, void (T::*fn)(Entity&, Entity&));
  struct Entry {
    const KindRef* with;
    ContactFn fn;
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

class Behaviour {
 public:
  virtual ~Behaviour() = default;
  virtual void onCreate(Entity&) {}
  virtual void onDestroy(Entity&) {}
  virtual void onStep(Entity&) {}
  virtual void onAlarm(Entity&, int /*index*/) {}
  virtual void onDraw(Entity&) {}
  virtual void onDrawOverlay(Entity&) {}
  virtual void onRoomStart(Entity&) {}
  virtual void onRoomEnd(Entity&) {}
  virtual void onGameStart(Entity&) {}
  virtual void onOutsideRoom(Entity&) {}  // when it is heard: the top of world.h
  virtual void onAnimationEnd(Entity&) {}
  virtual void onTap(Entity&) {}
  virtual void onGlobalTap(Entity&) {}
  virtual void onPress(Entity&) {}
  virtual void onRelease(Entity&) {}
  virtual void onPointerLeave(Entity&) {}
  virtual void onGlobalRightRelease(Entity&) {}
  virtual void onKeyPress(Entity&, Key) {}
  virtual void onServiceEvent(Entity&, const ServiceEvent&) {}
  // The window lost the input focus during the frame (told once, after the
  // frame's keys).
  virtual void onFocusLost(Entity&) {}
  // Declares the kind's onCollision(K) handlers. A derived kind that declares
  // one for the same K replaces the inherited one.
  virtual void contacts(Contacts&) {}
};

// Which events a kind handles, own or inherited.
enum Event : unsigned {
  EvCreate = 1u << 0,
  EvDestroy = 1u << 1,
  EvStep = 1u << 2,
  EvAlarm = 1u << 3,
  EvDraw = 1u << 4,
  EvDrawOverlay = 1u << 5,
  EvRoomStart = 1u << 6,
  EvRoomEnd = 1u << 7,
  EvGameStart = 1u << 8,
  EvOutsideRoom = 1u << 9,
  EvAnimationEnd = 1u << 10,
  EvTap = 1u << 11,
  EvGlobalTap = 1u << 12,
  EvPress = 1u << 13,
  EvRelease = 1u << 14,
  EvPointerLeave = 1u << 15,
  EvGlobalRightRelease = 1u << 16,
  EvKeyPress = 1u << 17,
  EvServiceEvent = 1u << 18,
  EvFocusLost = 1u << 19,
};

struct KindInfo {
  std::string name;
  std::string parentName;
  KindId id = kNone;
  KindId parent = kNone;
  std::string spriteName;  // default sprite, may be empty
  SpriteId sprite = kNone;
  Real depth = 0;
  bool persistent = false;
  bool visible = true;
  // A backdrop takes a tap only where no other entity that answers taps lies
  // under it, so a button in front of it keeps its own taps.
  bool backdrop = false;
  unsigned events = 0;
  std::unique_ptr<Behaviour> behaviour;
  void (*makeData)(Entity&) = nullptr;  // creates the kind's data blocks
  // Resolved after registration:
  std::vector<KindId> descendants;  // itself and every kind derived from it
  std::vector<KindId> ancestors;    // itself, its parent, and so on up
  struct Contact {
    KindId with;
    ContactFn fn;
  };
  std::vector<Contact> contacts;
  bool isA(KindId other) const;  // this kind is other or derived from it
};

struct KindOptions {
  const char* parent = nullptr;
  const char* sprite = nullptr;
  Real depth = 0;
  bool persistent = false;
  bool visible = true;
  bool backdrop = false;
};

namespace detail {
template <class T>
constexpr unsigned eventsOf() {
  unsigned e = 0;
#define ENG_EV(bit, name) \
  if constexpr (!std::is_same_v<decltype(&T::name), decltype(&Behaviour::name)>) e |= bit;
  ENG_EV(EvCreate, onCreate)
  ENG_EV(EvDestroy, onDestroy)
  ENG_EV(EvStep, onStep)
  ENG_EV(EvAlarm, onAlarm)
  ENG_EV(EvDraw, onDraw)
  ENG_EV(EvDrawOverlay, onDrawOverlay)
  ENG_EV(EvRoomStart, onRoomStart)
  ENG_EV(EvRoomEnd, onRoomEnd)
  ENG_EV(EvGameStart, onGameStart)
  ENG_EV(EvOutsideRoom, onOutsideRoom)
  ENG_EV(EvAnimationEnd, onAnimationEnd)
  ENG_EV(EvTap, onTap)
  ENG_EV(EvGlobalTap, onGlobalTap)
  ENG_EV(EvPress, onPress)
  ENG_EV(EvRelease, onRelease)
  ENG_EV(EvPointerLeave, onPointerLeave)
  ENG_EV(EvGlobalRightRelease, onGlobalRightRelease)
  ENG_EV(EvKeyPress, onKeyPress)
  ENG_EV(EvServiceEvent, onServiceEvent)
  ENG_EV(EvFocusLost, onFocusLost)
#undef ENG_EV
  return e;
}
template <class T, class = void>
struct HasData : std::false_type {};
template <class T>
struct HasData<T, std::void_t<typename T::Data>> : std::true_type {};
}  // namespace detail

class Assets;

// A game's registry of kinds (it belongs to the game's Catalogue). Kinds are
// registered once, then resolve() links parents, descendants and contacts.
class Kinds {
 public:
  template <class T>
  KindId add(const char* name, KindOptions opts = {}) {
    KindInfo info;
    info.name = name;
    info.parentName = opts.parent ? opts.parent : "";
    info.spriteName = opts.sprite ? opts.sprite : "";
    info.depth = opts.depth;
    info.persistent = opts.persistent;
    info.visible = opts.visible;
    info.backdrop = opts.backdrop;
    info.events = detail::eventsOf<T>();
    info.behaviour = std::make_unique<T>();
    if constexpr (detail::HasData<T>::value) {
      info.makeData = [](Entity& e) { e.data<typename T::Data>(); };
    }
    return addInfo(std::move(info));
  }
  // The same, named by its constant: the way the game registers its kinds.
  template <class T>
  KindId add(const KindRef& kind, KindOptions opts = {});
  // Links parents and contacts and resolves sprite names in `assets`. Returns
  // an error text naming the first problem, or an empty string.
  std::string resolve(const Assets& assets);

  KindId id(std::string_view name) const;  // kNone when unknown
  const KindInfo& info(KindId id) const { return kinds_[static_cast<std::size_t>(id)]; }
  KindInfo& info(KindId id) { return kinds_[static_cast<std::size_t>(id)]; }
  int size() const { return static_cast<int>(kinds_.size()); }
  bool resolved() const { return resolved_; }
  // Moves on with every kind added: what a KindRef resolved earlier is checked against.
  std::uint32_t stamp() const { return stamp_; }

  // The registry this thread's kind constants resolve against, or null (see
  // Catalogue::Use: a world puts its own in use while its handlers run).
  static const Kinds* inUse() { return inUse_; }

 private:
  friend class Catalogue;
  KindId addInfo(KindInfo info);
  std::vector<KindInfo> kinds_;
  bool resolved_ = false;
  std::uint32_t stamp_ = newStamp();
  static inline thread_local constinit const Kinds* inUse_ = nullptr;
};

// A kind named once as a constant. It stands for the kind of that name in the
// registry in use on the thread, looked up once per registry.
class KindRef {
 public:
  constexpr explicit KindRef(const char* name) : name_(name) {}
  KindId id() const {
    const Kinds* in = Kinds::inUse();
    if (!in) return kNone;
    // The registry's stamp and the id it gave, in one word: worlds on several
    // threads may resolve the same constant at once.
    const std::uint64_t cached = cache_.load(std::memory_order_relaxed);
    if (static_cast<std::uint32_t>(cached >> 32) == in->stamp()) return static_cast<KindId>(cached & 0xffffffffu);
    const KindId id = in->id(name_);
    cache_.store(std::uint64_t{in->stamp()} << 32 | static_cast<std::uint32_t>(id), std::memory_order_relaxed);
    return id;
  }
  operator KindId() const { return id(); }  // NOLINT: a ref stands for its id
  const char* name() const { return name_; }

 private:
  const char* name_;
  mutable std::atomic<std::uint64_t> cache_{0};  // stamp 0 is never given
};

template <class T>
KindId Kinds::add(const KindRef& kind, KindOptions opts) {
  return add<T>(kind.name(), opts);
}

template <class T>
void Contacts::on(const KindRef& with, void (T::*fn)(Entity&, Entity&)) {
  entries_.push_back(Entry{&with, static_cast<ContactFn>(fn)});
}

}  // namespace eng
