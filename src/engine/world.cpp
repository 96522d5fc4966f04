#include "engine/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/portable_math.h"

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
      e.sprite = assets().spriteId(*s);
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

// The gap between two boxes, 0 when they touch or overlap.
Real boxGap(const BBox& a, const BBox& b) {
  Real dx = std::max<Real>(0, std::max(a.left - b.right, b.left - a.right));
  Real dy = std::max<Real>(0, std::max(a.top - b.bottom, b.top - a.bottom));
  return pmath::hypot(dx, dy);
}

constexpr Real kFarAway = 1e10;

}  // namespace

// ---- service proxies: forward every call and record it ----

class World::RecordingAds final : public AdsClient {
 public:
  explicit RecordingAds(World& w) : w_(w) {}
  AdsClient& c() { return w_.config_.ads ? *w_.config_.ads : w_.nullAds_; }
  void init(const std::string& banner, const std::string& app) override {
    if (w_.config_.recordCalls) w_.recordServiceCall("init", {banner, app});
    c().init(banner, app);
  }
  void useTestAds(bool on, const std::string& id) override {
    if (w_.config_.recordCalls) w_.recordServiceCall("useTestAds", {on, id});
    c().useTestAds(on, id);
  }
  void addBannerAt(const std::string& unit, int size, Real x, Real y) override {
    if (w_.config_.recordCalls) w_.recordServiceCall("addBannerAt", {unit, static_cast<Real>(size), x, y});
    c().addBannerAt(unit, size, x, y);
  }
  void removeBanner() override {
    if (w_.config_.recordCalls) w_.recordServiceCall("removeBanner", {});
    c().removeBanner();
  }
  void moveBanner(Real x, Real y) override {
    if (w_.config_.recordCalls) w_.recordServiceCall("moveBanner", {x, y});
    c().moveBanner(x, y);
  }
  Real bannerWidth() override {
    if (w_.config_.recordCalls) w_.recordServiceCall("bannerWidth", {});
    return c().bannerWidth();
  }
  Real bannerHeight() override {
    if (w_.config_.recordCalls) w_.recordServiceCall("bannerHeight", {});
    return c().bannerHeight();
  }
  void loadRewardedVideo(const std::string& unit) override {
    if (w_.config_.recordCalls) w_.recordServiceCall("loadRewardedVideo", {unit});
    c().loadRewardedVideo(unit);
  }
  void showRewardedVideo() override {
    if (w_.config_.recordCalls) w_.recordServiceCall("showRewardedVideo", {});
    c().showRewardedVideo();
  }
  std::string rewardedVideoStatus() override {
    if (w_.config_.recordCalls) w_.recordServiceCall("rewardedVideoStatus", {});
    return c().rewardedVideoStatus();
  }

 private:
  World& w_;
};

class World::RecordingServices final : public GameServicesClient {
 public:
  explicit RecordingServices(World& w) : w_(w) {}
  GameServicesClient& c() { return w_.config_.gameServices ? *w_.config_.gameServices : w_.nullServices_; }
  bool isSignedIn() override {
    if (w_.config_.recordCalls) w_.recordServiceCall("isSignedIn", {});
    return c().isSignedIn();
  }
  void submitScore(const std::string& id, Real score, const std::string& tag) override {
    if (w_.config_.recordCalls) w_.recordServiceCall("submitScore", {id, score, tag});
    c().submitScore(id, score, tag);
  }
  void showLeaderboard(const std::string& id) override {
    if (w_.config_.recordCalls) w_.recordServiceCall("showLeaderboard", {id});
    c().showLeaderboard(id);
  }
  void currentPlayer() override {
    if (w_.config_.recordCalls) w_.recordServiceCall("currentPlayer", {});
    c().currentPlayer();
  }
  std::string getAccount() override {
    if (w_.config_.recordCalls) w_.recordServiceCall("getAccount", {});
    return c().getAccount();
  }

 private:
  World& w_;
};

// Every handler runs inside one: the entity it runs for may move while it runs.
class World::HandlerScope {
 public:
  HandlerScope(World& w, Entity& e) : w_(w) {
    if (w_.handlerDepth_++ == 0) ++w_.handlerSerial_;
    w_.touch(e);
  }
  ~HandlerScope() { --w_.handlerDepth_; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  World& w_;
};

// ---- construction ----

World::World(WorldConfig config)
    : config_(std::move(config)),
      audio_(config_.audio ? config_.audio : &nullAudio_),
      adsProxy_(std::make_unique<RecordingAds>(*this)),
      servicesProxy_(std::make_unique<RecordingServices>(*this)),
      storage_(config_.dataDir),
      rng_(config_.seed) {
  font_ = config_.messageFont;
  order_.reserve(256);
  pool_.reserve(256);
  dirty_.reserve(256);
  contactScratch_.reserve(64);
  growStore();
  drawOrder_.reserve(256);
  drawScratch_.reserve(256);
  draw_.commands.reserve(512);
  draw_.textPool.reserve(4096);
}

World::~World() = default;

// Records live in chunks, side by side in memory, and never move: handlers
// hold references to them.
void World::growStore() {
  constexpr std::size_t kChunk = 64;
  chunks_.push_back(std::make_unique<Entity[]>(kChunk));
  Entity* chunk = chunks_.back().get();
  for (std::size_t i = kChunk; i-- > 0;) pool_.push_back(chunk + i);  // lowest address first out
}

// ---- entities ----

bool World::valid(const Listed& l, KindId) const { return l.e->alive_ && l.e->kindSerial_ == l.serial; }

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
    l.erase(std::remove_if(l.begin(), l.end(), [&](const Listed& x) { return !valid(x, static_cast<KindId>(k)); }),
            l.end());
  }
  // Dead records go back to the pool.
  for (Entity* e : order_) {
    if (!e->alive_) {
      e->activeData_ = 0;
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

// ---- geometry ----

// ---- the broad phase ----

namespace {
constexpr Real kCell = 32;         // px, about the size of the game's larger sprites
constexpr Real kGridMargin = 256;  // px around the room where cells are still told apart
}  // namespace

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

// ---- geometry ----

bool World::overlapsAt(const Entity& self, Real x, Real y, KindId k) {
  if (k < 0 || k >= kinds().size()) return false;
  const BBox box = self.bboxAt(x, y);
  if (box.empty()) return false;
  if (gridWorthIt(k)) {
    refreshTracking();
    useGrid();
    const int x0 = gridColumn(box.left), x1 = gridColumn(box.right);
    const int y0 = gridRow(box.top), y1 = gridRow(box.bottom);
    for (int gy = y0; gy <= y1; ++gy) {
      for (int gx = x0; gx <= x1; ++gx) {
        for (Entity* e : grid_[static_cast<std::size_t>(gy * gridColumns_ + gx)].items) {
          if (e != &self && e->alive_ && box.overlaps(e->gridBox_) && kindIsA(e->kind_, k)) return true;
        }
      }
    }
    return false;
  }
  for (KindId d : kinds().info(k).descendants) {
    if (static_cast<std::size_t>(d) >= byKind_.size()) continue;
    for (const Listed& l : byKind_[static_cast<std::size_t>(d)]) {
      if (l.e != &self && valid(l, d) && box.overlaps(keptBox(*l.e))) return true;
    }
  }
  return false;
}

Entity* World::overlapAt(const Entity& self, Real x, Real y, KindId k) {
  if (k < 0 || k >= kinds().size()) return nullptr;
  const BBox box = self.bboxAt(x, y);
  if (box.empty()) return nullptr;
  Entity* found = nullptr;
  if (gridWorthIt(k)) {
    refreshTracking();
    useGrid();
    const int x0 = gridColumn(box.left), x1 = gridColumn(box.right);
    const int y0 = gridRow(box.top), y1 = gridRow(box.bottom);
    for (int gy = y0; gy <= y1; ++gy) {
      for (int gx = x0; gx <= x1; ++gx) {
        for (Entity* e : grid_[static_cast<std::size_t>(gy * gridColumns_ + gx)].items) {
          if (e == &self || !e->alive_ || (found && e->id_ >= found->id_) || !kindIsA(e->kind_, k)) continue;
          if (box.overlaps(e->gridBox_)) found = e;
        }
      }
    }
  } else {
    for (KindId d : kinds().info(k).descendants) {
      if (static_cast<std::size_t>(d) >= byKind_.size()) continue;
      for (const Listed& l : byKind_[static_cast<std::size_t>(d)]) {
        if (l.e == &self || !valid(l, d) || (found && l.e->id_ >= found->id_)) continue;
        if (box.overlaps(keptBox(*l.e))) found = l.e;
      }
    }
  }
  if (found) touch(*found);
  return found;
}

Real World::distanceTo(const Entity& self, KindId k) {
  if (k < 0 || k >= kinds().size()) return kFarAway;
  const BBox box = self.bbox();
  Real best = kFarAway;
  if (gridWorthIt(k)) {
    refreshTracking();
    useGrid();
    // Rings of cells around the box's own, nearest first: an entity first
    // met in ring r is at least (r - 1) cells away, so once the best gap is
    // no more than that, no further ring can beat it.
    const int x0 = gridColumn(box.left), x1 = gridColumn(box.right);
    const int y0 = gridRow(box.top), y1 = gridRow(box.bottom);
    const int rings = std::max(gridColumns_, gridRows_);
    auto visit = [&](int gx, int gy) {
      if (gx < 0 || gy < 0 || gx >= gridColumns_ || gy >= gridRows_) return;
      for (Entity* e : grid_[static_cast<std::size_t>(gy * gridColumns_ + gx)].items) {
        if (e == &self || !e->alive_ || !kindIsA(e->kind_, k)) continue;
        best = std::min(best, boxGap(box, e->gridBox_));
      }
    };
    for (int r = 0; r <= rings; ++r) {
      if (r > 0 && best <= (r - 1) * kCell) break;
      if (r == 0) {
        for (int gy = y0; gy <= y1; ++gy) {
          for (int gx = x0; gx <= x1; ++gx) visit(gx, gy);
        }
        continue;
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
    return best;
  }
  for (KindId d : kinds().info(k).descendants) {
    if (static_cast<std::size_t>(d) >= byKind_.size()) continue;
    for (const Listed& l : byKind_[static_cast<std::size_t>(d)]) {
      if (l.e == &self || !valid(l, d)) continue;
      best = std::min(best, boxGap(box, keptBox(*l.e)));
    }
  }
  return best;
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

// ---- paths ----

void World::startPath(Entity& self, PathId p, Real speed, PathEnd end, bool absolute) {
  const Path* path = assets().path(p);
  if (!path || path->points.empty()) {
    self.path = kNone;
    return;
  }
  self.path = p;
  self.pathSpeed = speed;
  self.pathEnd = end;
  self.pathPosition = speed < 0 ? path->length() : 0;
  if (absolute) {
    auto [px, py] = path->at(self.pathPosition);
    self.x = px;
    self.y = py;
  }
}

void World::endPath(Entity& self) {
  self.path = kNone;
  self.pathSpeed = 0;
}

// A path moves its entity by the change of the path point, so moves the
// entity's own code makes (a clamp, a lift, a jump) add to the path's.
void World::advancePath(Entity& e) {
  const Path* path = assets().path(e.path);
  if (!path || e.pathSpeed == 0) return;
  const Real length = path->length();
  Real from = e.pathPosition;
  Real to = from + e.pathSpeed;
  auto moveAlong = [&](Real a, Real b) {
    auto [ax, ay] = path->at(a);
    auto [bx, by] = path->at(b);
    e.x += bx - ax;
    e.y += by - ay;
  };
  if (length <= 0) return;
  // At most a few wraps per frame, however fast the path runs.
  for (int guard = 0; guard < 64 && (to > length || to < 0); ++guard) {
    const bool forward = to > length;
    const Real edge = forward ? length : 0;
    const Real other = forward ? 0 : length;
    moveAlong(from, edge);
    switch (e.pathEnd) {
      case PathEnd::Stop:
        e.pathPosition = edge;
        endPath(e);
        return;
      case PathEnd::Continue:  // the shape repeats from where it ended
        from = other;
        to += forward ? -length : length;
        break;
      case PathEnd::Restart: {  // jump back to the start and go on
        auto [ex, ey] = path->at(edge);
        auto [ox, oy] = path->at(other);
        e.x += ox - ex;
        e.y += oy - ey;
        from = other;
        to += forward ? -length : length;
        break;
      }
      case PathEnd::Reverse:
        from = edge;
        to = edge - (to - edge);
        e.pathSpeed = -e.pathSpeed;
        break;
    }
  }
  to = clamp(to, 0, length);
  moveAlong(from, to);
  e.pathPosition = to;
}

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
  const std::size_t n = order_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Entity* e = order_[i];
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if (info.events & EvRoomEnd) {
      HandlerScope hs(*this, *e);
      info.behaviour->onRoomEnd(*e);
    }
  }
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

void World::dispatch(unsigned event, void (*fn)(Behaviour&, Entity&)) {
  const std::size_t n = order_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Entity* e = order_[i];
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if (info.events & event) {
      HandlerScope hs(*this, *e);
      fn(*info.behaviour, *e);
    }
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

// ---- the frame ----

void World::post(ServiceEvent e) { pendingEvents_.push_back(std::move(e)); }

void World::frame(const std::vector<InputEvent>& input) {
  if (ended_) return;
  ++frameNumber_;
  // Anything may have moved since the last frame: the grid is built afresh
  // when a test first needs it.
  invalidateGrid();
  inFrame_ = true;

  // Service messages that arrived since the last frame.
  if (!pendingEvents_.empty()) {
    std::vector<ServiceEvent> events = std::exchange(pendingEvents_, {});
    for (const ServiceEvent& ev : events) {
      const std::size_t n = order_.size();
      for (std::size_t i = 0; i < n; ++i) {
        Entity* e = order_[i];
        if (!e->alive_) continue;
        const KindInfo& info = kindOf(*e);
        if (info.events & EvServiceEvent) {
          HandlerScope hs(*this, *e);
          info.behaviour->onServiceEvent(*e, ev);
        }
      }
    }
  }

  const std::size_t n = order_.size();  // entities made during a phase wait for the next frame's

  // 1. Alarms.
  for (std::size_t i = 0; i < n; ++i) {
    Entity* e = order_[i];
    if (!e->alive_) continue;
    // Most entities have no alarm running: one look at all twelve at once
    // (the compiler makes it a few vector compares) before walking them.
    int running = 0;
    for (int a = 0; a < kAlarmCount; ++a) running |= e->alarm[static_cast<std::size_t>(a)] > 0 ? 1 : 0;
    if (!running) continue;
    for (int a = 0; a < kAlarmCount; ++a) {
      int& alarm = e->alarm[static_cast<std::size_t>(a)];
      if (alarm <= 0 || --alarm != 0) continue;
      alarm = -1;
      const KindInfo& info = kindOf(*e);
      if (info.events & EvAlarm) {
        HandlerScope hs(*this, *e);
        info.behaviour->onAlarm(*e, a);
      }
      if (!e->alive_) break;
    }
  }

  // 2. Input.
  deliverInput(input);

  // 3. Step.
  for (std::size_t i = 0; i < n; ++i) {
    Entity* e = order_[i];
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if (info.events & EvStep) {
      HandlerScope hs(*this, *e);
      info.behaviour->onStep(*e);
    }
  }

  // 4. Motion.
  for (Entity* e : order_) {
    if (!e->alive_) continue;
    e->xPrevious = e->x;
    e->yPrevious = e->y;
    e->vSpeed += e->gravity;
    e->x += e->hSpeed;
    e->y += e->vSpeed;
    if (e->path != kNone) advancePath(*e);
  }
  invalidateGrid();  // everything moved

  // 5. Contacts, each tested when its handler comes due.
  ++boxEpoch_;
  const std::size_t m = order_.size();
  for (std::size_t i = 0; i < m; ++i) {
    Entity* self = order_[i];
    if (!self->alive_) continue;
    const KindId kind = self->kind_;
    const std::size_t contactCount = kinds().info(kind).contacts.size();
    for (std::size_t c = 0; c < contactCount; ++c) {
      if (!self->alive_ || self->kind_ != kind) break;  // gone, or a different kind now
      const KindInfo::Contact contact = kinds().info(kind).contacts[c];
      if (box(*self).empty()) continue;
      if (gridWorthIt(contact.with)) {
        gridContacts(*self, kind, contact);
        continue;
      }
      for (KindId d : kinds().info(contact.with).descendants) {
        if (static_cast<std::size_t>(d) >= byKind_.size()) continue;
        auto& partners = byKind_[static_cast<std::size_t>(d)];
        for (std::size_t p = 0; p < partners.size(); ++p) {
          if (!self->alive_ || self->kind_ != kind) break;
          const Listed l = partners[p];
          if (l.e == self || !valid(l, d) || !box(*self).overlaps(box(*l.e))) continue;
          {
            HandlerScope hs(*this, *self);
            touch(*l.e);
            (kinds().info(kind).behaviour.get()->*contact.fn)(*self, *l.e);
          }
          ++boxEpoch_;  // the handler may have moved anything
        }
      }
    }
  }

  // 6. Outside the room, animation end.
  for (std::size_t i = 0; i < order_.size(); ++i) {
    Entity* e = order_[i];
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if (info.events & EvOutsideRoom) {
      // Once per stay outside; an entity that has only ever lain beyond the
      // right edge is waiting to come in (the rule is at the top of world.h).
      const Outside where = outsideRoom(*e);
      bool tell = false;
      if (where == Outside::No) {
        e->beenInside_ = true;
        e->outsideHeard_ = false;
      } else if (!e->outsideHeard_ && (where == Outside::Away || e->beenInside_)) {
        e->outsideHeard_ = true;
        tell = true;
      }
      if (tell) {
        HandlerScope hs(*this, *e);
        info.behaviour->onOutsideRoom(*e);
      }
    }
    if (!e->alive_) continue;
    const Sprite* s = assets().sprite(e->sprite);
    if (!s || s->frameCount() == 0 || e->frameSpeed == 0) continue;
    e->frame += e->frameSpeed;
    const Real count = s->frameCount();
    if (e->frame >= count || e->frame < 0) {
      e->frame = std::fmod(e->frame, count);
      if (e->frame < 0) e->frame += count;
      const KindInfo& now = kindOf(*e);
      if (now.events & EvAnimationEnd) {
        HandlerScope hs(*this, *e);
        now.behaviour->onAnimationEnd(*e);
      }
    }
  }

  // 7. Drawing.
  drawPhase();
  inFrame_ = false;
  invalidateGrid();
  if (onFrameDrawn) onFrameDrawn(*this);

  sweep();
  if (endRequested_) {
    runRoomEnd();
    ended_ = true;
    return;
  }
  if (pendingRoomChange_) changeRoomNow();
}

void World::deliverInput(const std::vector<InputEvent>& input) {
  input_.pressed.fill(false);
  if (input_.pointerHeld) ++input_.pressFrames;
  auto each = [this](unsigned event, auto&& fn) {
    const std::size_t n = order_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Entity* e = order_[i];
      if (!e->alive_) continue;
      const KindInfo& info = kindOf(*e);
      if (info.events & event) {
        HandlerScope hs(*this, *e);
        fn(*info.behaviour, *e);
      }
    }
  };
  auto under = [this](unsigned event, Real x, Real y, auto&& fn) {
    const std::size_t n = order_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Entity* e = order_[i];
      if (!e->alive_) continue;
      const KindInfo& info = kindOf(*e);
      if ((info.events & event) && e->bbox().contains(x, y)) {
        HandlerScope hs(*this, *e);
        fn(*info.behaviour, *e);
      }
    }
  };

  // Keys, tilt and orientation first, then a lost focus.
  bool focusLost = false;
  for (const InputEvent& ev : input) {
    switch (ev.type) {
      case InputEvent::Type::KeyDown: {
        const auto k = static_cast<std::size_t>(ev.key);
        if (input_.held[k]) break;  // no repeats
        input_.held[k] = true;
        input_.pressed[k] = true;
        if (ev.key == Key::Escape && !messages_.empty()) {
          messages_.pop_front();  // Escape dismisses the message box
          break;
        }
        each(EvKeyPress, [&](Behaviour& b, Entity& e) { b.onKeyPress(e, ev.key); });
        break;
      }
      case InputEvent::Type::KeyUp:
        input_.held[static_cast<std::size_t>(ev.key)] = false;
        break;
      case InputEvent::Type::Tilt:
        input_.tiltX = saneTilt(ev.x);
        input_.tiltY = saneTilt(ev.y);
        break;
      case InputEvent::Type::Orientation:
        input_.orientation = ev.orientation;
        break;
      case InputEvent::Type::FocusLost:
        focusLost = true;
        break;
      default:
        break;
    }
  }
  if (focusLost) each(EvFocusLost, [](Behaviour& b, Entity& e) { b.onFocusLost(e); });

  // Pointer events; taps are collected and delivered after them.
  Real tapX[8], tapY[8];
  int taps = 0;
  auto press = [&](Real x, Real y) {
    input_.pointerHeld = true;
    input_.pointerX = input_.pressX = x;
    input_.pointerY = input_.pressY = y;
    input_.pressFrames = 0;
    input_.pressMoved = false;
    under(EvPress, x, y, [](Behaviour& b, Entity& e) { b.onPress(e); });
  };
  auto release = [&](Real x, Real y, bool alwaysTap) {
    const bool wasHeld = input_.pointerHeld;
    input_.pointerHeld = false;
    input_.pointerX = x;
    input_.pointerY = y;
    under(EvRelease, x, y, [](Behaviour& b, Entity& e) { b.onRelease(e); });
    const bool tap = alwaysTap || (wasHeld && input_.pressFrames <= kTapFrames && !input_.pressMoved);
    if (tap && taps < 8) {
      tapX[taps] = x;
      tapY[taps] = y;
      ++taps;
    }
  };
  for (const InputEvent& ev : input) {
    switch (ev.type) {
      case InputEvent::Type::Press:
        press(ev.x, ev.y);
        break;
      case InputEvent::Type::Release:
        release(ev.x, ev.y, false);
        break;
      case InputEvent::Type::Tap:
        press(ev.x, ev.y);
        release(ev.x, ev.y, true);
        break;
      case InputEvent::Type::Move:
        input_.pointerX = ev.x;
        input_.pointerY = ev.y;
        if (input_.pointerHeld && pmath::hypot(ev.x - input_.pressX, ev.y - input_.pressY) > kTapSlop) {
          input_.pressMoved = true;
        }
        break;
      case InputEvent::Type::RightRelease:
        each(EvGlobalRightRelease, [](Behaviour& b, Entity& e) { b.onGlobalRightRelease(e); });
        break;
      default:
        break;
    }
  }
  // The pointer leaving an entity.
  each(EvPointerLeave, [this](Behaviour& b, Entity& e) {
    const bool over = e.bbox().contains(input_.pointerX, input_.pointerY);
    const bool left = e.pointerOver_ && !over;
    e.pointerOver_ = over;
    if (left) b.onPointerLeave(e);
  });

  for (int t = 0; t < taps; ++t) {
    if (!messages_.empty()) {
      messages_.pop_front();  // a tap dismisses the message box and goes no further
      continue;
    }
    deliverTap(tapX[t], tapY[t]);
  }
}

void World::deliverTap(Real x, Real y) {
  const std::size_t n = order_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Entity* e = order_[i];
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if ((info.events & EvTap) && e->bbox().contains(x, y)) {
      HandlerScope hs(*this, *e);
      info.behaviour->onTap(*e);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    Entity* e = order_[i];
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if (info.events & EvGlobalTap) {
      HandlerScope hs(*this, *e);
      info.behaviour->onGlobalTap(*e);
    }
  }
}

// ---- drawing ----

void World::drawPhase() {
  draw_.clear();
  const Room* room = assets().room(room_);
  draw_.roomWidth = roomWidth_;
  draw_.roomHeight = roomHeight_;
  draw_.background = room ? room->background : kBlack;
  draw_.backgroundSprite = room && !room->backgroundSprite.empty() ? assets().spriteId(room->backgroundSprite) : kNone;

  // Last frame's order, less the entities that went and plus those that
  // came; sorted again only where it is out of order.
  std::size_t kept = 0;
  for (Entity* e : drawOrder_) {
    if (e->alive_ && kindOf(*e).visible) {
      drawOrder_[kept++] = e;
    } else {
      e->drawListed_ = false;
    }
  }
  drawOrder_.resize(kept);
  for (Entity* e : order_) {
    if (e->alive_ && !e->drawListed_ && kindOf(*e).visible) {
      e->drawListed_ = true;
      drawOrder_.push_back(e);
    }
  }
  // Highest depth first; equal depths in creation order.
  auto before = [](const Entity* a, const Entity* b) {
    return a->depth > b->depth || (a->depth == b->depth && a->id_ < b->id_);
  };
  const auto tail = drawOrder_.begin() + static_cast<std::ptrdiff_t>(kept);
  if (std::is_sorted(drawOrder_.begin(), tail, before)) {
    // Only the newcomers to place: sort them and merge the two runs
    // (through a kept scratch list, so a running room does not allocate).
    std::sort(tail, drawOrder_.end(), before);
    if (tail != drawOrder_.begin() && tail != drawOrder_.end() && before(*tail, *(tail - 1))) {
      drawScratch_.clear();
      std::merge(drawOrder_.begin(), tail, tail, drawOrder_.end(), std::back_inserter(drawScratch_), before);
      drawOrder_.swap(drawScratch_);
    }
  } else {
    // (std::sort needs no scratch memory, unlike a stable sort.)
    std::sort(drawOrder_.begin(), drawOrder_.end(), before);
  }
  for (Entity* e : drawOrder_) {
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if (info.events & EvDraw) {
      {
        HandlerScope hs(*this, *e);
        info.behaviour->onDraw(*e);
      }
    } else {
      drawSelf(*e);
    }
  }
  inOverlay_ = true;
  for (Entity* e : drawOrder_) {
    if (!e->alive_) continue;
    const KindInfo& info = kindOf(*e);
    if (info.events & EvDrawOverlay) {
      HandlerScope hs(*this, *e);
      info.behaviour->onDrawOverlay(*e);
    }
  }
  drawMessageBox();
  inOverlay_ = false;
}

void World::drawMessageBox() {
  if (messages_.empty()) return;
  const Font* f = assets().font(config_.messageFont);
  const std::string& text = messages_.front();
  const Real w = (f ? f->textWidth(text) : static_cast<int>(text.size()) * 6) + 24;
  const Real h = (f ? f->textHeight(text) : 8) + 20;
  const Real x1 = std::round((roomWidth_ - w) / 2), y1 = std::round((roomHeight_ - h) / 2);
  // The box keeps the game's drawing state as it found it.
  const Rgba c = colour_;
  const FontId font = font_;
  const HAlign ha = hAlign_;
  const VAlign va = vAlign_;
  colour_ = kBlack;
  drawRect(x1, y1, x1 + w, y1 + h, false);
  colour_ = kWhite;
  drawRect(x1, y1, x1 + w, y1 + h, true);
  font_ = config_.messageFont;
  hAlign_ = HAlign::Center;
  vAlign_ = VAlign::Middle;
  drawText(x1 + w / 2, y1 + h / 2, text);
  colour_ = c;
  font_ = font;
  hAlign_ = ha;
  vAlign_ = va;
}

void World::drawSelf(const Entity& e) {
  if (e.sprite == kNone) return;
  drawSpriteExt(e.sprite, e.frame, e.x, e.y, e.xScale, e.yScale, e.angle, kWhite, e.alpha);
}

void World::drawSprite(SpriteId s, Real frame, Real x, Real y) { drawSpriteExt(s, frame, x, y, 1, 1, 0, kWhite, 1); }

void World::drawSpriteExt(SpriteId s, Real frame, Real x, Real y, Real xScale, Real yScale, Real angle, Rgba colour,
                          Real alpha) {
  const Sprite* sprite = assets().sprite(s);
  if (!sprite || sprite->frameCount() == 0) return;
  DrawCommand c;
  c.type = DrawCommand::Type::Sprite;
  c.overlay = inOverlay_;
  c.sprite = s;
  // The whole part of the frame, wrapped around the sprite's frame count.
  const long long count = sprite->frameCount();
  long long f = static_cast<long long>(std::floor(frame)) % count;
  if (f < 0) f += count;
  c.frame = static_cast<int>(f);
  c.x = x;
  c.y = y;
  c.xScale = xScale;
  c.yScale = yScale;
  c.angle = angle;
  c.colour = colour;
  c.alpha = alpha;
  draw_.commands.push_back(c);
}

void World::drawText(Real x, Real y, std::string_view text) {
  DrawCommand c;
  c.type = DrawCommand::Type::Text;
  c.overlay = inOverlay_;
  c.x = x;
  c.y = y;
  c.colour = colour_;
  c.font = font_;
  c.hAlign = hAlign_;
  c.vAlign = vAlign_;
  c.textOffset = draw_.textPool.size();
  c.textLength = text.size();
  draw_.textPool.append(text);
  draw_.commands.push_back(c);
}

void World::drawRect(Real x1, Real y1, Real x2, Real y2, bool outline) {
  DrawCommand c;
  c.type = DrawCommand::Type::Rect;
  c.overlay = inOverlay_;
  c.x = x1;
  c.y = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.outline = outline;
  c.colour = colour_;
  draw_.commands.push_back(c);
}

// ---- sound ----

void World::recordSound(const char* name, ValueList args) {
  if (config_.recordCalls) soundCalls_.push_back(Call{name, std::move(args)});
}

namespace {
Value soundName(SoundId s) {
  const Sound* sound = assets().sound(s);
  return sound ? Value{sound->name} : Value{std::string("?")};
}
}  // namespace

void World::playSound(SoundId s, int priority, bool loop) {
  if (config_.recordCalls) recordSound("playSound", {soundName(s), static_cast<Real>(priority), loop});
  audio_->playSound(s, priority, loop);
}
void World::stopSound(SoundId s) {
  if (config_.recordCalls) recordSound("stopSound", {soundName(s)});
  audio_->stopSound(s);
}
void World::stopAllSounds() {
  recordSound("stopAllSounds", {});
  audio_->stopAllSounds();
}
void World::pauseAllSounds() {
  recordSound("pauseAllSounds", {});
  audio_->pauseAllSounds();
}
void World::resumeAllSounds() {
  recordSound("resumeAllSounds", {});
  audio_->resumeAllSounds();
}
void World::loadAudioGroup(int g) {
  if (config_.recordCalls) recordSound("loadAudioGroup", {static_cast<Real>(g)});
  audio_->loadAudioGroup(g);
}
void World::stopAudioGroup(int g) {
  if (config_.recordCalls) recordSound("stopAudioGroup", {static_cast<Real>(g)});
  audio_->stopAudioGroup(g);
}

// ---- services ----

void World::recordServiceCall(std::string name, ValueList args) {
  if (config_.recordCalls) serviceCalls_.push_back(Call{std::move(name), std::move(args)});
}

void World::showMessageAsync(const std::string& text) {
  recordServiceCall("showMessageAsync", {text});
  messages_.push_back(text);
}

}  // namespace eng
