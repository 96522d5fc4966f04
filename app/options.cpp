/*
 * Turns the command line into an Options and picks the fallback data folder. parseOptions() lets
 * CLI11 write text and flags straight into the caller's struct, then converts the two numbers
 * itself, then rejects replay sources that conflict. Every refusal prints a line to stderr and
 * returns 2, by which time the struct may be partly filled, so a caller should go on with it only
 * when nothing is returned.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "engine/printable.h"

namespace app {

std::string defaultDataDir() {
  // A variable set to an empty string counts as unset. With XDG_DATA_HOME empty and HOME=/home/u
  // the result is /home/u/.local/share/skyballoon; with neither it is the current directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/skyballoon";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/skyballoon";
  return ".";
}

std::optional<int> parseOptions(int argc, char** argv, Options& out) {
  CLI::App cli{"Sky Balloon: steer a balloon through eight levels. Hold to rise, let go to sink, tap to kick."};
  cli.set_version_flag("--version", std::string("skyballoon ") + SKYBALLOON_VERSION);
  // Read as text and checked here, so a bad number gets a message of its own
  // rather than a wrapped or clamped value.
  std::string frames, seed;
  cli.add_flag("--headless", out.headless, "Run without a window or audio device");
  auto* framesOpt = cli.add_option("--frames", frames, "Stop after N frames");
  auto* seedOpt = cli.add_option("--seed", seed, "Seed the random numbers with N (0 to 18446744073709551615)");
  cli.add_option("--data-dir", out.dataDir, "Folder for the save file, settings and leaderboards");
  cli.add_option("--room", out.room, "Go straight to room NAME after launch");
  cli.add_option("--input", out.inputFile, "Play the input script FILE (one event a line: FRAME EVENT ARGS)");
  cli.add_option("--record", out.recordFile, "Record the seed, room, player and every input event to FILE");
  cli.add_option("--replay", out.replayFile,
                 "Play back a recording made with --record (refused if cut short or changed)");
  cli.add_option("--replay-run", out.replayRun,
                 "Play back run ID from the online server named by --services, as --replay plays a file");
  cli.add_option("--dump", out.dumpFile, "Write one JSON line per frame to FILE");
  cli.add_option("--screenshot", out.screenshotFile, "Save the last frame drawn as a PNG");
  cli.add_option("--signed-in", out.signedIn, "Sign player NAME in to the game services");
  cli.add_option("--services", out.servicesUrl,
                 "Play against the online game server at URL (http://HOST:PORT); without it the game's own services "
                 "serve");
  cli.add_flag("--autopilot", out.autopilot, "Let the built-in player drive the pointer and keys");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // CLI11 reports --help and --version as exceptions derived from ParseError, so this handler
    // has to come before the general one; exit() prints the text and gives 0.
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "skyballoon: " << eng::printable(e.what()) << " (see --help)\n";
    return 2;
  }
  // Digits only: no sign, no blanks, no fraction.
  auto whole = [](const std::string& text, unsigned long long max, unsigned long long& value) {
    // Twenty digits is the length of the largest 64-bit value. 21 digits are refused even when
    // some are leading zeros, while 99999999999999999999 passes here and is caught by ERANGE
    // below.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoull leaves errno alone on success, so an ERANGE left from earlier would refuse a good
    // number.
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno != ERANGE && value <= max;
  };
  unsigned long long v = 0;
  if (*framesOpt) {
    // The limit is that of long long, which keeps the cast below from overflowing.
    if (!whole(frames, std::numeric_limits<long long>::max(), v) || v == 0) {
      std::cerr << "skyballoon: --frames: needs a whole number from 1 to 9223372036854775807, got "
                << eng::inQuotes(frames) << "\n";
      return 2;
    }
    out.frames = static_cast<long long>(v);
  }
  // Zero is a valid seed, so an option left out shows only as out.seed staying empty.
  if (*seedOpt) {
    if (!whole(seed, std::numeric_limits<std::uint64_t>::max(), v)) {
      std::cerr << "skyballoon: --seed: needs a whole number from 0 to 18446744073709551615, got "
                << eng::inQuotes(seed) << "\n";
      return 2;
    }
    out.seed = v;
  }
  if (!out.replayFile.empty() && !out.inputFile.empty()) {
    std::cerr << "skyballoon: --replay and --input cannot be used together (see --help)\n";
    return 2;
  }
  if (!out.replayRun.empty()) {
    if (!out.replayFile.empty() || !out.inputFile.empty()) {
      std::cerr << "skyballoon: --replay-run cannot be used with --replay or --input (see --help)\n";
      return 2;
    }
    if (out.servicesUrl.empty()) {
      std::cerr << "skyballoon: --replay-run needs --services URL, the server that keeps the run (see --help)\n";
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace app
