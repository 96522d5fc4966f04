#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>

namespace app {

std::string defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/skyballoon";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/skyballoon";
  return ".";
}

std::optional<int> parseOptions(int argc, char** argv, Options& out) {
  CLI::App cli{"Sky Balloon: steer a balloon through eight levels. Hold to rise, let go to sink, tap to kick."};
  cli.set_version_flag("--version", std::string("skyballoon ") + SKYBALLOON_VERSION);
  long long frames = 0;
  std::uint64_t seed = 0;
  cli.add_flag("--headless", out.headless, "Run without a window or audio device");
  auto* framesOpt = cli.add_option("--frames", frames, "Stop after N frames")->check(CLI::PositiveNumber);
  auto* seedOpt = cli.add_option("--seed", seed, "Seed the random numbers with N");
  cli.add_option("--data-dir", out.dataDir, "Folder for the save file, settings and leaderboards");
  cli.add_option("--room", out.room, "Go straight to room NAME after launch");
  cli.add_option("--input", out.inputFile, "Play the input script FILE (one event a line: FRAME EVENT ARGS)");
  cli.add_option("--record", out.recordFile, "Record the seed, room and every input event to FILE");
  cli.add_option("--replay", out.replayFile, "Play back a recording made with --record");
  cli.add_option("--dump", out.dumpFile, "Write one JSON line per frame to FILE");
  cli.add_option("--screenshot", out.screenshotFile, "Save the last frame drawn as a PNG");
  cli.add_option("--signed-in", out.signedIn, "Sign player NAME in to the game services");
  cli.add_flag("--autopilot", out.autopilot, "Let the built-in player drive the pointer and keys");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "skyballoon: " << e.what() << "\n" << cli.help();
    return 2;
  }
  if (*framesOpt) out.frames = frames;
  if (*seedOpt) out.seed = seed;
  if (!out.replayFile.empty() && !out.inputFile.empty()) {
    std::cerr << "skyballoon: --replay and --input cannot be used together\n" << cli.help();
    return 2;
  }
  return std::nullopt;
}

}  // namespace app
