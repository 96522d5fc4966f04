// The world's making, its sound and service calls (recorded as they pass).
#include "engine/world.h"

#include "engine/world_scope.h"

namespace eng {

// ---- service proxies: forward every call and record it ----

class World::RecordingAds final : public AdsClient {
 public:
  // Runs inside World's initialiser list, before storage_ and rng_ are built, so it may only keep
  // the reference and must not use the world yet.
  explicit RecordingAds(World& w) : w_(w) {}
  // The target is looked up on each call: the configured client, or the world's own null client
  // when the pointer is null, so callers never have to test for one.
  AdsClient& c() { return w_.config_.ads ? *w_.config_.ads : w_.nullAds_; }
  void init(const std::string& banner, const std::string& app) override {
    // Recording comes before forwarding, so anything the client records in turn is listed after
    // the call that caused it. recordServiceCall tests recordCalls too; testing it here as well
    // saves building the argument list when recording is off.
    if (w_.config_.recordCalls) w_.recordServiceCall("init", {banner, app});
    c().init(banner, app);
  }
  void useTestAds(bool on, const std::string& id) override {
    if (w_.config_.recordCalls) w_.recordServiceCall("useTestAds", {on, id});
    c().useTestAds(on, id);
  }
  void addBannerAt(const std::string& unit, int size, Real x, Real y) override {
    // Value has no integer alternative, so size is recorded as a Real.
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
    // Queries are recorded like commands, so asking for the width twice leaves two entries.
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

// Ad and game-service calls go into the one list, serviceCalls_, which keeps their order relative
// to each other.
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

// ---- construction ----

World::World(const Catalogue& catalogue, WorldConfig config)
    : catalogue_(catalogue),
      config_(std::move(config)),
      audio_(config_.audio ? config_.audio : &nullAudio_),
      adsProxy_(std::make_unique<RecordingAds>(*this)),
      servicesProxy_(std::make_unique<RecordingServices>(*this)),
      storage_(config_.dataDir),
      rng_(config_.seed) {
  // The parameter was moved from in the initialiser list, so settings are read from config_ here.
  // The initialisers of audio_, storage_ and rng_ do the same, which relies on config_ being
  // declared before them.
  font_ = config_.messageFont;
  // These reserves only spare early reallocations; they set no limit.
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
  // chunks_ owns the records and pool_ only points at them. When chunks_ itself reallocates, it
  // moves the owning pointers and not the arrays, so entity addresses stay good.
  chunks_.push_back(std::make_unique<Entity[]>(kChunk));
  Entity* chunk = chunks_.back().get();
  // The first call leaves pool_ holding records 63 down to 0, with record 0 at the back.
  for (std::size_t i = kChunk; i-- > 0;) pool_.push_back(chunk + i);  // lowest address first out
}

// ---- sound ----

void World::recordSound(const char* name, ValueList args) {
  // The list grows until takeSoundCalls empties it.
  if (config_.recordCalls) soundCalls_.push_back(Call{name, std::move(args)});
}

namespace {
// Calls are recorded under the sound's name rather than its number; an id the assets don't know is
// recorded as "?".
Value soundName(const Assets& assets, SoundId s) {
  const Sound* sound = assets.sound(s);
  return sound ? Value{sound->name} : Value{std::string("?")};
}
}  // namespace

void World::playSound(SoundId s, int priority, bool loop) {
  // The test here skips the name lookup and string copy when recording is off. An unknown id still
  // goes on to the backend.
  if (config_.recordCalls) recordSound("playSound", {soundName(assets(), s), static_cast<Real>(priority), loop});
  audio_->playSound(s, priority, loop);
}
void World::stopSound(SoundId s) {
  if (config_.recordCalls) recordSound("stopSound", {soundName(assets(), s)});
  audio_->stopSound(s);
}
void World::stopAllSounds() {
  // With no arguments to build, the test inside recordSound is enough.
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
void World::setSuspended(bool on) {
  // Holds don't nest: after two calls with true, a single false releases the sound. Repeats
  // neither add a record nor reach the backend.
  if (on == suspended_) return;
  suspended_ = on;
  // A hold is recorded under names of its own, apart from pauseAllSounds and resumeAllSounds.
  recordSound(on ? "holdAllSounds" : "releaseAllSounds", {});
  audio_->holdAll(on);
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
  // The text is queued whether or not calls are recorded, and no service client is involved.
  messages_.push_back(text);
}

}  // namespace eng
