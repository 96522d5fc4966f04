// Runs the game as the command line asks.
#pragma once

#include "app/options.h"

namespace app {

int run(const Options& options);

}  // namespace app
