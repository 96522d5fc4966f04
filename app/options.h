// The command line of the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  bool headless = false;
  std::optional<long long> frames;  // stop after this many frames
  std::optional<std::uint64_t> seed;
  std::string dataDir;  // empty: the XDG data folder
  std::string room;     // go straight to this room after launch
  std::string inputFile;
  std::string recordFile;
  std::string replayFile;
  std::string replayRun;  // a run on the online server (--services) to replay
  std::string dumpFile;
  std::string screenshotFile;
  std::string signedIn;     // a player signed in to the game services
  std::string servicesUrl;  // the online server to play against; empty: the embedded services
  // A recording already in memory to replay, in place of --replay's file
  // (what the server replays to check a posted run); replayName names it in messages.
  std::string replayText;
  std::string replayName = "recording";
  bool autopilot = false;
  // Not on the command line: keep the world's sound and service calls for a
  // host that reads them frame by frame (the server's run verification).
  bool recordCalls = false;
};

// Parses argv. Returns the exit status to leave with when the program should
// stop now (0 after --help or --version, 2 after a bad option, with the
// message printed), or nothing to go on.
std::optional<int> parseOptions(int argc, char** argv, Options& out);

// The default data folder: $XDG_DATA_HOME/skyballoon or ~/.local/share/skyballoon.
std::string defaultDataDir();

}  // namespace app
