// The simulation: the entities of the current room, the frame in its seven
// phases, room changes, and every runtime operation kinds call. It is a
// function of its state, the frame's input and the seed: platforms feed it
// input and service messages and replay its draw list and sound calls.
//
// Leaving the room (frame phase 6). An entity is outside when its box lies
// wholly outside the room. The right edge is where things come in: an entity
// that has not been inside since it was created (or changed into its kind)
// and lies wholly beyond the right edge, level with the room, is waiting to
// scroll in and gets no onOutsideRoom. Any other way of being outside gets
// the event once, in the first phase 6 that finds the entity there, and again
// only after it has come back in:
//   - an entity that was inside and goes out on any side, the right included;
//   - an entity wholly above, below or left of the room (a corner beyond the
//     right edge counts), wherever it was made, so one made below the bottom
//     edge hears it in its first frame, and one that waited beyond the right
//     edge hears it as soon as it drifts wholly above or below the room.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/assets.h"
#include "engine/broad_phase.h"
#include "engine/catalogue.h"
#include "engine/draw.h"
#include "engine/entity.h"
#include "engine/input.h"
#include "engine/kind.h"
#include "engine/random.h"
#include "engine/services.h"
#include "engine/storage.h"

namespace eng {

struct WorldConfig {
  AudioBackend* audio = nullptr;  // null: sounds go nowhere
  AdsClient* ads = nullptr;       // null: the null ad client
  GameServicesClient* gameServices = nullptr;
  std::string dataDir = ".";   // where storage files live
  std::uint64_t seed = 0;      // what a reseed takes
  bool recordCalls = true;     // keep sound and service calls for dumps and tests
  FontId messageFont = kNone;  // font of the message box
  // Collision tests against a kind with more entities than this look only at
  // nearby cells of a grid; against fewer they walk the kind's entities. The
  // answers are the same either way (tests set it out of reach to compare).
  int broadPhaseAbove = 48;
};

class World : public ServiceSink {
 public:
  // The world keeps a reference to the catalogue: it must outlive the world.
  explicit World(const Catalogue& catalogue, WorldConfig config = {});
  ~World() override;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- running ----
  // Creates the first room's entities, runs onGameStart and onRoomStart.
  void launch(RoomId firstRoom);
  void launch(std::string_view firstRoom) { launch(assets().roomId(firstRoom)); }
  // One frame with the given input events (in room pixels).
  // While suspended it runs no phase and counts no frame: see setSuspended.
  void frame(const std::vector<InputEvent>& input = {});
  // A full-screen view of a service (a rewarded video, a leaderboard) covers
  // the game: as a phone suspends an app under one, the game stands still
  // and its sound is held until the view closes. frame() then keeps the input
  // it is given for the first frame after (the latest event of each type and
  // key: a key let go, the last tilt); service messages wait as they always do.
  void setSuspended(bool on);
  bool suspended() const { return suspended_; }
  // Ends the game as the quit button does: room-end handlers run at once.
  void shutdown();
  bool ended() const { return ended_; }
  std::uint64_t frameNumber() const { return frameNumber_; }
  // Called after drawing, before destroyed entities are swept and a pending
  // room change happens: the moment a dump line is written.
  std::function<void(World&)> onFrameDrawn;
  // Messages from service clients, delivered at the start of the next frame.
  void post(ServiceEvent e) override;

  // ---- entities ----
  Entity& spawn(KindId k, Real x, Real y);
  Entity& spawnAtDepth(KindId k, Real x, Real y, Real depth);
  void changeInto(Entity& e, KindId k);
  void destroy(Entity& e);
  void destroyAll(KindId k);
  bool exists(KindId k) const { return count(k) > 0; }
  int count(KindId k) const;
  Entity* first(KindId k);  // the first one created, or null
  Entity* nearest(KindId k, Real x, Real y);
  Entity* get(Handle h);
  // Runs fn for every live entity of k (or derived), in creation order.
  template <class F>
  void forEach(KindId k, F&& fn);
  // Every live entity, in creation order.
  template <class F>
  void forEachEntity(F&& fn);
  int entityCount() const;
  // The grid the tests against many entities go through (what it holds is
  // for tests and benchmarks to check).
  const BroadPhase& broadPhase() const { return grid_; }

  // ---- geometry ----
  bool overlapsAt(const Entity& self, Real x, Real y, KindId k) { return overlapsAnyAt(self, x, y, {k}); }
  bool overlaps(const Entity& self, KindId k) { return overlapsAt(self, self.x, self.y, k); }
  // Whether the mask at (x, y) overlaps an entity of any of the kinds: the
  // same answer as asking overlapsAt of each in turn, with one box.
  bool overlapsAnyAt(const Entity& self, Real x, Real y, std::initializer_list<KindId> kinds);
  bool overlapsAny(const Entity& self, std::initializer_list<KindId> kinds) {
    return overlapsAnyAt(self, self.x, self.y, kinds);
  }
  // Of the entities of k that the mask moved to (x, y) overlaps, the first created.
  Entity* overlapAt(const Entity& self, Real x, Real y, KindId k);
  Real distanceTo(const Entity& self, KindId k);
  // Whether distanceTo(self, k) < d, without looking further than it must.
  bool withinDistance(const Entity& self, KindId k, Real d);
  Real distanceToPoint(const Entity& self, Real px, Real py) const;
  void snapToGrid(Entity& self, Real w, Real h);
  void moveTowards(Entity& self, Real px, Real py, Real s);
  void stepTowardsAvoiding(Entity& self, Real px, Real py, Real s, KindId k);

  // ---- paths ----
  void startPath(Entity& self, PathId p, Real speed, PathEnd end, bool absolute);
  void endPath(Entity& self);

  // ---- random numbers ----
  Real random(Real n) { return rng_.real(n); }
  template <class T, class... Ts>
  T choose(T a, Ts... rest) {
    T items[] = {a, static_cast<T>(rest)...};
    return items[rng_.index(sizeof...(Ts) + 1)];
  }
  void reseed() { rng_.seed(config_.seed); }  // the controller's launch reseed
  Random& rng() { return rng_; }

  // ---- rooms ----
  void gotoRoom(RoomId r);
  void gotoRoom(std::string_view name) { gotoRoom(assets().roomId(name)); }
  void restartRoom();
  void endGame();
  // Performs a requested room change now rather than at the end of a frame:
  // for going straight to a room after launch.
  void applyPendingRoomChange() {
    if (pendingRoomChange_) changeRoomNow();
  }
  RoomId roomId() const { return room_; }
  // How many rooms have started since the world was made (restarts count).
  std::uint64_t roomsStarted() const { return roomsStarted_; }
  const std::string& roomName() const;
  int roomWidth() const { return roomWidth_; }
  int roomHeight() const { return roomHeight_; }

  // ---- sound ----
  void playSound(SoundId s, int priority, bool loop);
  void stopSound(SoundId s);
  void stopAllSounds();
  void pauseAllSounds();
  void resumeAllSounds();
  void loadAudioGroup(int g);
  void stopAudioGroup(int g);

  // ---- services (recorded) ----
  AdsClient& ads() { return *adsProxy_; }
  GameServicesClient& gameServices() { return *servicesProxy_; }
  void showMessageAsync(const std::string& text);
  const std::deque<std::string>& messages() const { return messages_; }

  // ---- storage ----
  Storage& storage() { return storage_; }

  // ---- input queries ----
  // A finger, the left button, or a finger key (Space, Up) held.
  bool pointerHeld() const {
    return input_.pointerHeld || input_.held[static_cast<int>(Key::Space)] || input_.held[static_cast<int>(Key::Up)];
  }
  Real pointerX() const { return input_.pointerX; }
  Real pointerY() const { return input_.pointerY; }
  bool keyHeld(Key k) const { return input_.held[static_cast<int>(k)]; }
  bool keyPressed(Key k) const { return input_.pressed[static_cast<int>(k)]; }
  Real tiltX() const { return input_.tiltX; }
  Real tiltY() const { return input_.tiltY; }
  bool isLandscape() const { return input_.orientation == Orientation::Landscape; }
  Orientation orientation() const { return input_.orientation; }
  Controls controls() const { return input_.controls; }
  int displayWidth() const { return input_.displayWidth; }
  int displayHeight() const { return input_.displayHeight; }
  void setDisplaySize(int w, int h) {
    input_.displayWidth = w;
    input_.displayHeight = h;
  }

  // ---- drawing ----
  void drawSelf(const Entity& e);
  void drawSprite(SpriteId s, Real frame, Real x, Real y);
  void drawSpriteExt(SpriteId s, Real frame, Real x, Real y, Real xScale, Real yScale, Real angle, Rgba colour,
                     Real alpha);
  void drawText(Real x, Real y, std::string_view text);
  void drawRect(Real x1, Real y1, Real x2, Real y2, bool outline);
  void setColour(Rgba c) { colour_ = c; }
  void setFont(FontId f) { font_ = f; }
  void setHAlign(HAlign a) { hAlign_ = a; }
  void setVAlign(VAlign a) { vAlign_ = a; }
  Rgba colour() const { return colour_; }
  FontId font() const { return font_; }
  HAlign hAlign() const { return hAlign_; }
  VAlign vAlign() const { return vAlign_; }
  const DrawList& drawList() const { return draw_; }

  // ---- recorded calls since the last take ----
  std::vector<Call> takeSoundCalls() { return std::exchange(soundCalls_, {}); }
  std::vector<Call> takeServiceCalls() { return std::exchange(serviceCalls_, {}); }
  const std::vector<Call>& soundCalls() const { return soundCalls_; }
  const std::vector<Call>& serviceCalls() const { return serviceCalls_; }
  void recordServiceCall(std::string name, ValueList args);

  // ---- the game's own shared state (service locator) ----
  template <class T>
  T& context() {
    // Keyed by the address of a variable of each type's own: a pointer
    // comparison, where type_index may compare names.
    const void* key = contextKey<T>();
    for (auto& [type, ptr] : contexts_) {
      if (type == key) return *static_cast<T*>(ptr.get());
    }
    contexts_.emplace_back(key, std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); }));
    return *static_cast<T*>(contexts_.back().second.get());
  }

  const WorldConfig& config() const { return config_; }
  // The game's kinds and assets this world runs.
  const Catalogue& catalogue() const { return catalogue_; }
  const Kinds& kinds() const { return catalogue_.kinds; }
  const Assets& assets() const { return catalogue_.assets; }

 private:
  struct Listed {
    Entity* e;
    std::uint32_t serial;
  };
  class RecordingAds;
  class RecordingServices;

  Entity& create(KindId k, Real x, Real y, bool runCreate);
  void growStore();
  // A list entry still names the entity it was made for (the tests call this
  // for every entry they walk, so it lives here where they can inline it).
  bool valid(const Listed& l, KindId) const { return l.e->alive_ && l.e->kindSerial_ == l.serial; }
  // Where an entity's box lies against the room, and the bookkeeping for
  // onOutsideRoom (see the top of this file).
  enum class Outside { No, BeyondRight, Away };
  Outside outsideRoom(const Entity& e) const;
  void markPlaced(Entity& e) const;  // created, placed or changed kind: a fresh history
  // The collision box, computed once per entity while nothing has moved.
  const BBox& box(Entity& e) {
    if (e.boxEpoch_ != boxEpoch_) {
      e.box_ = e.bbox();
      e.boxEpoch_ = boxEpoch_;
    }
    return e.box_;
  }
  void list(Entity& e);
  void sweep();
  void changeRoomNow();
  void startRoom(RoomId r);
  void runRoomEnd();
  void deliverInput(const std::vector<InputEvent>& input);
  void deliverTap(Real x, Real y);
  void deliverSkyTap(bool global);
  // The one loop of every "for each entity with this event": fn(behaviour,
  // entity) for each live entity among the first n in creation order whose
  // kind handles the event and that `wanted` accepts, inside a HandlerScope.
  // (Defined in world_scope.h: only the world's own files call them.)
  template <class Wanted, class F>
  void dispatchIf(unsigned event, std::size_t n, Wanted&& wanted, F&& fn);
  template <class F>
  void dispatch(unsigned event, std::size_t n, F&& fn);
  template <class F>
  void dispatch(unsigned event, F&& fn) {
    dispatch(event, order_.size(), std::forward<F>(fn));
  }
  void advancePath(Entity& e);
  void drawPhase();
  void drawMessageBox();
  void recordSound(const char* name, ValueList args);

  // ---- the broad phase ----
  // Inside a frame, tests against a kind with many entities ask the broad
  // phase (broad_phase.h) which entities the tested box may meet. Its grid is built
  // when a test first needs it and thrown away whenever every entity may have
  // moved (at the start of a frame, after motion). In between, an entity can
  // only move while a handler has it: its own handlers, or one that was handed
  // it by the world (first, get, nearest, forEach, a contact's partner, a
  // spawn...). Each of those is "touched" and filed again, if it moved, before
  // the next test; those handed out during the running handler stay on the
  // list until it returns, since it may still move them.
  class HandlerScope;
  bool gridWorthIt(KindId k) const {
    if (!inFrame_) return false;  // between frames anything may have moved
    return static_cast<std::size_t>(k) < listedUnder_.size() &&
           listedUnder_[static_cast<std::size_t>(k)] > static_cast<std::size_t>(std::max(0, config_.broadPhaseAbove));
  }
  // No entity of k or derived is listed: a test against k has nothing to look at.
  bool noneListed(KindId k) const {
    return static_cast<std::size_t>(k) >= listedUnder_.size() || listedUnder_[static_cast<std::size_t>(k)] == 0;
  }
  void refreshTracking();
  bool boxMeets(const Entity& self, const BBox& box, KindId k);
  void gridContacts(Entity& self, KindId kind, const KindInfo::Contact& contact);
  void useGrid();
  // An entity's collision box, kept from one test to the next inside a frame
  // while nothing can have moved it (see refreshTracking).
  BBox keptBox(Entity& e) {
    if (!inFrame_ || e.inDirty_) return e.bbox();
    if (e.boxEpoch_ != boxEpoch_) {
      e.box_ = e.bbox();
      e.boxEpoch_ = boxEpoch_;
    }
    return e.box_;
  }
  // Everything may have moved: the grid and every kept box are dropped.
  void invalidateGrid() {
    grid_.invalidate();
    ++boxEpoch_;
    for (Entity* e : dirty_) e->inDirty_ = false;
    dirty_.clear();
  }
  void touch(Entity& e) {
    if (!inFrame_) return;
    e.touchSerial_ = handlerSerial_;
    if (!e.inDirty_) {
      e.inDirty_ = true;
      dirty_.push_back(&e);
    }
  }
  bool kindIsA(KindId kind, KindId k) {
    const std::size_t n = static_cast<std::size_t>(kinds().size());
    if (isA_.size() != n * n) buildIsA();
    return isA_[static_cast<std::size_t>(kind) * n + static_cast<std::size_t>(k)] != 0;
  }
  void buildIsA();
  const KindInfo& kindOf(const Entity& e) const { return kinds().info(e.kind_); }

  const Catalogue& catalogue_;
  WorldConfig config_;
  NullAudio nullAudio_;
  NullAds nullAds_;
  NullGameServices nullServices_;
  AudioBackend* audio_;
  std::unique_ptr<AdsClient> adsProxy_;
  std::unique_ptr<GameServicesClient> servicesProxy_;
  Storage storage_;
  Random rng_;

  Entity scratch_;                                 // what spawning a kind the game does not have returns
  std::vector<std::unique_ptr<Entity[]>> chunks_;  // every record
  std::vector<Entity*> pool_;                      // free records for reuse
  std::vector<Entity*> order_;                     // live entities, creation order
  std::vector<std::vector<Listed>> byKind_;        // per exact kind
  std::vector<int> liveCount_;                     // per exact kind
  std::vector<std::size_t> listedUnder_;           // list entries of each kind and its descendants
  std::uint32_t nextId_ = 1;
  std::uint32_t serial_ = 1;
  std::uint32_t boxEpoch_ = 1;  // moves on whenever an entity may have moved
  bool sweepNeeded_ = false;

  RoomId room_ = kNone;
  RoomId pendingRoom_ = kNone;
  bool pendingRoomChange_ = false;
  bool endRequested_ = false;
  bool ended_ = false;
  int roomWidth_ = 0, roomHeight_ = 0;
  std::uint64_t frameNumber_ = 0;
  std::uint64_t roomsStarted_ = 0;

  InputState input_;
  std::vector<ServiceEvent> pendingEvents_;
  std::deque<std::string> messages_;

  DrawList draw_;
  std::vector<Entity*> drawOrder_;  // kept from frame to frame
  std::vector<Entity*> drawScratch_;
  RoomId backgroundFor_ = kNone;  // the room whose background sprite is backgroundSprite_
  SpriteId backgroundSprite_ = kNone;
  bool inOverlay_ = false;
  Rgba colour_ = kWhite;
  FontId font_ = kNone;
  HAlign hAlign_ = HAlign::Left;
  VAlign vAlign_ = VAlign::Top;

  bool inFrame_ = false;
  std::uint32_t handlerSerial_ = 1;  // moves on with every outermost handler call
  int handlerDepth_ = 0;
  BroadPhase grid_;
  std::vector<Entity*> dirty_;
  std::vector<Entity*> contactScratch_;  // a contact's partners in the grid, in the order they come due
  std::vector<std::uint8_t> isA_;        // kinds x kinds: row kind is column kind or derived from it

  std::vector<Call> soundCalls_;
  bool suspended_ = false;
  std::vector<InputEvent> heldInput_;  // given while suspended
  std::vector<Call> serviceCalls_;
  template <class T>
  static const void* contextKey() {
    static const char key = 0;
    return &key;
  }
  std::vector<std::pair<const void*, std::shared_ptr<void>>> contexts_;
};

// A scale's bits (std::bit_cast is not in every standard library the game
// builds with).
inline std::uint64_t scaleBits(Real v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

inline void Entity::measureMask() const {
  maskSprite_ = sprite;
  maskXScale_ = scaleBits(xScale);
  maskYScale_ = scaleBits(yScale);
  const Sprite* s = world_ ? world_->assets().sprite(sprite) : nullptr;
  maskMissing_ = s == nullptr;
  if (!s) return;
  Real l = (s->maskLeft - s->originX) * xScale;
  Real r = (s->maskRight - s->originX) * xScale;
  Real t = (s->maskTop - s->originY) * yScale;
  Real b = (s->maskBottom - s->originY) * yScale;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  maskLeft_ = l;
  maskTop_ = t;
  maskRight_ = r;
  maskBottom_ = b;
}

inline BBox Entity::bboxAt(Real px, Real py) const {
  // Scales are compared bit for bit: -0 and 0 give edges of other signs.
  if (sprite != maskSprite_ || scaleBits(xScale) != maskXScale_ || scaleBits(yScale) != maskYScale_) {
    measureMask();
  }
  if (maskMissing_) return BBox{px, py, px, py};
  return BBox{px + maskLeft_, py + maskTop_, px + maskRight_, py + maskBottom_};
}

template <class F>
void World::forEach(KindId k, F&& fn) {
  if (k < 0 || k >= kinds().size()) return;
  // Walk in creation order; entities spawned by fn are not visited.
  const std::size_t n = order_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Entity* e = order_[i];
    if (e->alive_ && kindIsA(e->kind_, k)) {
      touch(*e);
      fn(*e);
    }
  }
}

template <class F>
void World::forEachEntity(F&& fn) {
  const std::size_t n = order_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (order_[i]->alive_) {
      touch(*order_[i]);
      fn(*order_[i]);
    }
  }
}

}  // namespace eng
