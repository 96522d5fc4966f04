// Runs the game as the command line asks.
#pragma once

#include <memory>
#include <optional>

#include "app/options.h"
#include "engine/platform.h"
#include "engine/world.h"

namespace app {

class RunViewer;

int run(const Options& options);

// The same run, one pass of its loop at a time, for a host that must get
// control back between two display refreshes (a browser's animation frames).
// run() is start(), step() until it says the run is over, then finish().
class Run {
 public:
  Run();
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Everything before the first frame: assets, options, platform, world,
  // launch. Returns the exit status when the run cannot start (its reason
  // printed on stderr), nothing when it can go on.
  std::optional<int> start(const Options& options);
  // One pass: the frames the platform says are due, then the frame shown.
  // Returns false once the run is over (quit, the game ended, --frames done).
  bool step();
  // After the last step: the room-end handlers save progress, the recording
  // and the dump are closed, the screenshot written. Returns the exit status.
  int finish();

  // What the run plays on; null before start().
  eng::World* world();
  eng::Platform* platform();
  // The frame as the screen shows it (with the services' overlays); after start().
  const eng::DrawList& shown();
  // The frames run so far.
  long long framesRun() const;
  // The run from a board being watched, if one is; null otherwise.
  RunViewer* viewer();

 private:
  bool watch();

  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace app
