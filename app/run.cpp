#include "app/run.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "app/autopilot.h"
#include "app/dump.h"
#include "app/game_setup.h"
#include "app/input_script.h"
#include "app/window_platform.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/sdl_renderer.h"

namespace app {

namespace {

std::uint64_t freshSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

int run(const Options& options) {
  std::string error;
  if (!setupGame(assetDir(), &error)) {
    std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
    return 2;
  }

  InputScript script;
  const std::string& scriptFile = !options.replayFile.empty() ? options.replayFile : options.inputFile;
  if (!scriptFile.empty() && !loadInputScript(scriptFile, script, &error)) {
    std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
    return 2;
  }
  const std::uint64_t seed = options.seed ? *options.seed : (script.seed ? *script.seed : freshSeed());
  const std::string room = !options.room.empty() ? options.room : script.room.value_or("");
  if (!room.empty() && eng::assets().roomId(room) == eng::kNone) {
    std::fprintf(stderr, "skyballoon: --room: there is no room %s\n", room.c_str());
    return 2;
  }
  const std::string dataDir = options.dataDir.empty() ? defaultDataDir() : options.dataDir;
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec)
    std::fprintf(stderr, "skyballoon: %s: cannot create the data folder: %s\n", dataDir.c_str(), ec.message().c_str());

  std::unique_ptr<eng::Platform> platform;
  if (options.headless) {
    platform = std::make_unique<plat::HeadlessPlatform>();
  } else {
    platform = makeWindowPlatform(&error);
    if (!platform) {
      std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
      return 1;
    }
  }

  // The embedded ad network and game services stand in for a phone's.
  const sb::ServiceSettings settings = loadSettings(dataDir);
  std::unique_ptr<plat::LocalServices> services = makeLocalServices(settings, dataDir, options.signedIn);

  eng::WorldConfig config = baseConfig();
  config.audio = platform->audio();
  config.ads = &services->ads();
  config.gameServices = &services->gameServices();
  config.dataDir = dataDir;
  config.seed = seed;
  config.recordCalls = !options.dumpFile.empty();
  eng::World world(config);
  prepareWorld(world, settings);

  DumpWriter dump;
  if (!options.dumpFile.empty()) {
    if (!dump.open(options.dumpFile, &error)) {
      std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
      return 2;
    }
    world.onFrameDrawn = [&dump](eng::World& w) { dump.write(w); };
  }
  Recorder recorder;
  if (!options.recordFile.empty() && !recorder.open(options.recordFile, seed, room, &error)) {
    std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
    return 2;
  }

  world.launch("TitleScreen");
  if (!room.empty()) {
    world.gotoRoom(room);
    world.applyPendingRoomChange();
  }
  platform->setRoomSize(world.roomWidth(), world.roomHeight());

  std::optional<long long> frames = options.frames;
  if (!frames && script.frames) frames = script.frames;
  if (!frames && options.headless && !options.autopilot) frames = std::max<long long>(1, script.lastFrame());

  Autopilot autopilot;
  std::vector<eng::InputEvent> events;
  long long done = 0;
  bool quit = false;
  while (!quit && !world.ended() && (!frames || done < *frames)) {
    int due = platform->framesDue();
    for (int i = 0; i < due && !quit && !world.ended() && (!frames || done < *frames); ++i) {
      events.clear();
      if (i == 0) platform->poll(events);
      const long long next = done + 1;
      if (auto it = script.events.find(next); it != script.events.end()) {
        events.insert(events.end(), it->second.begin(), it->second.end());
      }
      if (options.autopilot) {
        auto more = autopilot.next(world);
        events.insert(events.end(), more.begin(), more.end());
      }
      recorder.record(next, events);
      for (const eng::InputEvent& e : events) quit = quit || e.type == eng::InputEvent::Type::Quit;
      world.setDisplaySize(platform->displayWidth(), platform->displayHeight());
      // An open ad or leaderboard overlay takes the input meant for it; the
      // services' messages arrive between frames.
      services->beforeFrame(world, events, platform->displayWidth(), platform->displayHeight(), world.roomWidth(),
                            world.roomHeight());
      world.frame(events);
      done = next;
      platform->setRoomSize(world.roomWidth(), world.roomHeight());
    }
    platform->present(services->compose(world.drawList()));
    if (platform->quitRequested()) quit = true;
  }
  world.shutdown();  // the room-end handlers save progress
  recorder.close(done);

  if (!options.screenshotFile.empty() &&
      !plat::writeScreenshot(services->compose(world.drawList()), options.screenshotFile, &error)) {
    std::fprintf(stderr, "skyballoon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace app
