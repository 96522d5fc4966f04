// Saves progress in a loop until it is killed. The crash-safety tests start
// it, kill it with SIGKILL at a random moment and check that "PLX.sav" holds
// the whole of one save: the last one finished, or the one under way.
//
//   skyballoon_save_loop DIR [COUNT]
//
// Every save n gives the i-th stored key the value n + i, so a file mixing two
// saves cannot pass for either. It starts from the save it finds in DIR (0 when
// there is none) and writes "n\n" on standard output after save n returns.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/game_state.h"
#include "core/save_file.h"
#include "core/scripts.h"
#include "engine/world.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: skyballoon_save_loop DIR [COUNT]\n");
    return 2;
  }
  const long long count = argc == 3 ? std::atoll(argv[2]) : -1;
  eng::WorldConfig config;
  config.dataDir = argv[1];
  const eng::Catalogue none;  // only the save file is wanted: no kinds, no assets
  eng::World world(none, config);
  sb::GameState& gs = sb::gameState(world);
  sb::scr_load(world);
  const auto keys = sb::saveKeys();
  long long n = static_cast<long long>(gs.*keys[0].field);
  for (long long done = 0; count < 0 || done < count; ++done) {
    ++n;
    for (std::size_t i = 0; i < keys.size(); ++i)
      gs.*keys[i].field = static_cast<sb::Real>(n + static_cast<long long>(i));
    sb::scr_save(world);
    const std::string ack = std::to_string(n) + "\n";
    if (::write(STDOUT_FILENO, ack.data(), ack.size()) < 0) return 1;
  }
  return 0;
}
