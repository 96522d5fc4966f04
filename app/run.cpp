#include "app/run.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "app/autopilot.h"
#include "app/dump.h"
#include "app/game_setup.h"
#include "app/input_script.h"
#include "app/online_transport.h"
#include "app/replay.h"
#include "app/run_viewer.h"
#include "app/window_platform.h"
#include "engine/printable.h"
#include "platform/common/letterbox.h"
#include "platform/common/sound_switch.h"
#include "platform/headless/headless_platform.h"
#include "platform/net/online_game_services.h"

namespace app {

namespace {

std::uint64_t freshSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

struct Run::State {
  // The game's kinds and assets, in use on the loop's thread while the run lasts.
  const eng::Catalogue* game = nullptr;
  std::optional<eng::Catalogue::Use> inUse;
  Options options;
  InputScript script;
  std::unique_ptr<ScratchFolder> scratch;  // the data folder of a replay that brings its own save
  std::unique_ptr<eng::Platform> platform;
  std::unique_ptr<plat::LocalServices> services;
  std::unique_ptr<eng::World> world;
  std::unique_ptr<DumpWriter> dump;
  Recorder recorder;
  Autopilot autopilot;
  std::unique_ptr<RunViewer> viewer;  // a run from a board being watched
  plat::SoundSwitch sound;
  std::optional<long long> frames;
  std::vector<eng::InputEvent> events;
  long long done = 0;
  bool quit = false;
  bool finished = false;

  bool over() const { return quit || world->ended() || (frames && done >= *frames); }
};

Run::Run() = default;
Run::~Run() = default;

eng::World* Run::world() { return s_ ? s_->world.get() : nullptr; }
eng::Platform* Run::platform() { return s_ ? s_->platform.get() : nullptr; }

std::optional<int> Run::start(const Options& given) {
  s_ = std::make_unique<State>();
  State& s = *s_;
  s.options = given;
  const Options& options = s.options;
  std::string error;
  s.game = setupGame(assetDir(), &error);
  if (!s.game) {
    std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
    return 2;
  }
  // A run kept on the server plays as its recording in a file would; the
  // server only hands it over, it plays no part in the replay.
  if (!options.replayRun.empty()) {
    std::string url = options.servicesUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    s.options.replayName = eng::printable(url + "/api/runs/" + options.replayRun);
    if (!fetchRecording(url, options.replayRun, s.options.replayText, error)) {
      std::fprintf(stderr, "skyballoon: %s: %s\n", s.options.replayName.c_str(), eng::printable(error).c_str());
      return 1;
    }
    s.options.servicesUrl.clear();
  }
  s.inUse.emplace(*s.game);

  InputScript& script = s.script;
  const std::string& scriptFile = !options.replayFile.empty() ? options.replayFile : options.inputFile;
  // A recording (a file to --replay, or one in memory) must end with its closing line.
  const ScriptKind kind =
      !options.replayFile.empty() || !options.replayText.empty() ? ScriptKind::recording : ScriptKind::handWritten;
  const bool scriptRead = !options.replayText.empty()
                              ? parseInputScript(options.replayText, options.replayName, script, &error, kind)
                              : scriptFile.empty() || loadInputScript(scriptFile, script, &error, kind);
  if (!scriptRead) {
    std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
    return 2;
  }
  const std::uint64_t seed = options.seed ? *options.seed : (script.seed ? *script.seed : freshSeed());
  const std::string room = !options.room.empty() ? options.room : script.room.value_or("");
  if (!room.empty() && s.game->assets.roomId(room) == eng::kNone) {
    const std::string where = !options.room.empty()
                                  ? std::string("--room")
                                  : eng::printable(scriptFile) + ":" + std::to_string(script.roomLine);
    std::fprintf(stderr, "skyballoon: %s: there is no room %s\n", where.c_str(),
                 eng::printable(room, eng::kPrintableWord).c_str());
    return 2;
  }
  // A recording that brings the save it started from plays in a folder of
  // its own, unless told which: the player's progress is not the replay's.
  std::string dataDir = options.dataDir.empty() ? defaultDataDir() : options.dataDir;
  if (script.save && options.dataDir.empty()) {
    s.scratch = std::make_unique<ScratchFolder>();
    if (s.scratch->path().empty()) {
      std::fprintf(stderr, "skyballoon: cannot make a folder for the replay in the temporary folder\n");
      return 1;
    }
    dataDir = s.scratch->path();
  }
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec)
    std::fprintf(stderr, "skyballoon: %s: cannot create the data folder: %s\n", eng::printable(dataDir).c_str(),
                 ec.message().c_str());
  if (script.save && !placeRecordedSave(*script.save, dataDir, &error)) {
    std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
    return 1;
  }

  if (options.headless) {
    s.platform = std::make_unique<plat::HeadlessPlatform>();
  } else {
    s.platform = makeWindowPlatform(*s.game, &error);
    if (!s.platform) {
      std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
      return 1;
    }
  }

  // The embedded ad network and game services stand in for a phone's; the
  // game services are the online server's when the session played online.
  const sb::ServiceSettings settings = loadSettings(dataDir);
  const std::string signedIn = !options.signedIn.empty() ? options.signedIn : script.signedIn.value_or("");
  // A replay of an online session answers from its recording; otherwise the
  // server named on the command line or in the settings serves.
  const std::string serverUrl = !options.servicesUrl.empty() ? options.servicesUrl : settings.servicesUrl;
  std::unique_ptr<plat::OnlineTransport> transport;
  if (!script.onlineServices && !serverUrl.empty()) transport = makeOnlineTransport(serverUrl, dataDir);
  const bool online = script.onlineServices || transport;
  if (online) {
    State* st = &s;
    plat::OnlineGameServicesOptions o;
    o.signedIn = signedIn.empty() ? settings.signedIn : signedIn;
    o.titles = boardTitles(settings);
    o.recordingSoFar = [st] { return st->recorder.textUpTo(st->done + 1); };
    o.onAnswer = [st](const eng::ServiceEvent& e) { st->recorder.recordMessage(st->done + 1, e); };
    if (!transport) {
      transport = std::make_unique<plat::ReplayTransport>(std::move(script.messages), [st] { return st->done + 1; });
    }
    s.services = makeServices(settings, std::make_unique<plat::OnlineGameServices>(std::move(o), std::move(transport)));
  } else {
    s.services = makeLocalServices(settings, dataDir, signedIn);
  }

  eng::WorldConfig config = baseConfig(*s.game);
  config.audio = s.platform->audio();
  config.ads = &s.services->ads();
  config.gameServices = &s.services->client();
  config.dataDir = dataDir;
  config.seed = seed;
  config.recordCalls = !options.dumpFile.empty() || options.recordCalls;
  s.world = std::make_unique<eng::World>(*s.game, config);
  eng::World& world = *s.world;
  prepareWorld(world, settings);

  if (!options.dumpFile.empty()) {
    s.dump = std::make_unique<DumpWriter>();
    if (!s.dump->open(options.dumpFile, &error)) {
      std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
      return 2;
    }
    world.onFrameDrawn = [dump = s.dump.get()](eng::World& w) { dump->write(w); };
  }
  // The name the services signed in with, whether from the command line, the
  // recording or the settings: a replay elsewhere must sign in the same player.
  const std::string player = s.services->client().player();
  RecordingExtras extras;
  extras.onlineServices = online;
  extras.saveRecorded = true;
  extras.save = saveAtLaunch(dataDir);
  // An online session keeps its recording in memory, so any of its runs can be posted with it.
  if ((online || !options.recordFile.empty()) &&
      !s.recorder.open(options.recordFile, seed, room, player, &error, extras, online)) {
    std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
    return 2;
  }

  // The player's sound choice, before the title music starts.
  std::vector<std::string> soundMessages;
  s.sound.load(world.storage(), soundMessages);
  for (const std::string& m : soundMessages) std::fprintf(stderr, "skyballoon: warning: %s\n", m.c_str());
  s.platform->setMuted(s.sound.muted());

  world.launch("TitleScreen");
  if (!room.empty()) {
    world.gotoRoom(room);
    world.applyPendingRoomChange();
  }
  s.platform->setRoomSize(world.roomWidth(), world.roomHeight());

  s.frames = options.frames;
  if (!s.frames && script.frames) s.frames = script.frames;
  if (!s.frames && options.headless && !options.autopilot) s.frames = std::max<long long>(1, script.lastFrame());
  return std::nullopt;
}

bool Run::step() {
  if (!s_ || !s_->world || s_->finished) return false;
  State& s = *s_;
  eng::World& world = *s.world;
  eng::Platform& platform = *s.platform;
  if (s.over()) return false;
  if (s.viewer) return watch();
  const int due = platform.framesDue();
  for (int i = 0; i < due && !s.over(); ++i) {
    std::vector<eng::InputEvent>& events = s.events;
    events.clear();
    if (i == 0) platform.poll(events);
    const long long next = s.done + 1;
    if (auto it = s.script.events.find(next); it != s.script.events.end()) {
      events.insert(events.end(), it->second.begin(), it->second.end());
    }
    if (s.options.autopilot) {
      auto more = s.autopilot.next(world);
      events.insert(events.end(), more.begin(), more.end());
    }
    // The mute key is the player's, not the game's: it is neither recorded nor played.
    std::string soundError;
    if (s.sound.take(events, world.storage(), &soundError)) platform.setMuted(s.sound.muted());
    if (!soundError.empty()) std::fprintf(stderr, "skyballoon: %s\n", soundError.c_str());
    s.recorder.record(next, events);
    for (const eng::InputEvent& e : events) s.quit = s.quit || e.type == eng::InputEvent::Type::Quit;
    world.setDisplaySize(platform.displayWidth(), platform.displayHeight());
    // An open ad or leaderboard overlay takes the input meant for it; the
    // services' messages arrive between frames.
    s.services->beforeFrame(world, events, platform.displayWidth(), platform.displayHeight(), world.roomWidth(),
                            world.roomHeight(),
                            platform.fractionalScaling() ? plat::Scaling::Fractional : plat::Scaling::WholeMultiples);
    world.frame(events);
    s.done = next;
    platform.setRoomSize(world.roomWidth(), world.roomHeight());
  }
  if (std::optional<plat::RunToWatch> run = s.services->client().takeRunToWatch()) {
    s.viewer = std::make_unique<RunViewer>();
    // A dumped session dumps what it watches beside its own frames (a run's
    // id is letters, digits and '-', as the server makes them).
    if (!s.options.dumpFile.empty() && !run->run.empty() && run->run.size() <= 64 &&
        run->run.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-") ==
            std::string::npos) {
      s.viewer->setDumpFile(s.options.dumpFile + ".run-" + run->run);
    }
    std::string error;
    if (!s.viewer->open(std::move(*run), &error)) {
      std::fprintf(stderr, "skyballoon: %s\n", eng::printable(error).c_str());
      s.viewer.reset();
    }
  }
  platform.present(s.services->compose(world.drawList()));
  if (platform.quitRequested()) s.quit = true;
  return !s.over();
}

// While a run from a board is watched the player's session stands still: no
// frame of it runs, nothing of it is recorded, and what the player does goes
// to the viewer.
bool Run::watch() {
  State& s = *s_;
  eng::Platform& platform = *s.platform;
  const int due = platform.framesDue();
  std::vector<eng::InputEvent>& events = s.events;
  events.clear();
  platform.poll(events);
  for (const eng::InputEvent& e : events) s.quit = s.quit || e.type == eng::InputEvent::Type::Quit;
  s.viewer->refresh(due, events);
  if (s.viewer->isOpen() && !s.quit) {
    if (eng::World* w = s.viewer->world()) platform.setRoomSize(w->roomWidth(), w->roomHeight());
    platform.present(s.viewer->picture());
  } else {
    s.viewer.reset();
    platform.setRoomSize(s.world->roomWidth(), s.world->roomHeight());
    platform.present(s.services->compose(s.world->drawList()));
  }
  if (platform.quitRequested()) s.quit = true;
  return !s.over();
}

const eng::DrawList& Run::shown() { return s_->services->compose(s_->world->drawList()); }

long long Run::framesRun() const { return s_ ? s_->done : 0; }

RunViewer* Run::viewer() { return s_ ? s_->viewer.get() : nullptr; }

int Run::finish() {
  if (!s_ || !s_->world || s_->finished) return 0;
  State& s = *s_;
  s.finished = true;
  s.viewer.reset();
  eng::World& world = *s.world;
  world.shutdown();  // the room-end handlers save progress
  world.onFrameDrawn = nullptr;
  // Progress is saved by now: a file that could not be written is told, and
  // the run ends with status 1, but everything else still gets its turn.
  int status = 0;
  std::string error;
  auto failed = [&] {
    std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
    status = 1;
  };
  if (!s.recorder.close(s.done, &error)) failed();
  if (s.dump && !s.dump->close(&error)) failed();
  s.dump.reset();
  if (!s.options.screenshotFile.empty() &&
      !writeScreenshot(s.services->compose(world.drawList()), s.options.screenshotFile, &error)) {
    failed();
  }
  return status;
}

int run(const Options& options) {
  Run r;
  if (const std::optional<int> status = r.start(options)) return *status;
  while (r.step()) {
  }
  return r.finish();
}

}  // namespace app
