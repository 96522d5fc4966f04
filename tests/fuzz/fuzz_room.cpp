// The room reader: any text gives a room whose numbers are usable, or one
// clear error line.
#include <cmath>

#include "engine/asset_loader.h"
#include "fuzz_support.h"

// Treats the input as the text of a room file and checks both outcomes: a rejected text must leave
// a well-formed error line, an accepted one a room within its bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = fuzz::text(data, size);
  const std::string file = "assets/rooms/Fuzz.json";
  eng::Room room;
  std::string error;
  if (!eng::parseRoom(source, file, room, &error)) {
    fuzz::expectErrorLine(error, file, source);
    return 0;
  }
  fuzz::expect(error.empty(), "a room that loads leaves no error");
  // The name comes from the path, so "assets/rooms/Fuzz.json" gives "Fuzz" whatever the text
  // holds.
  fuzz::expect(room.name == "Fuzz", "a room is named after its file");
  fuzz::expect(room.width >= 1 && room.width <= 100000 && room.height >= 1 && room.height <= 100000,
               "a room's size is from 1 to 100000 pixels");
  for (const eng::Placement& p : room.placements) {
    fuzz::expect(!p.kind.empty(), "every placement names a kind");
    // Rules out NaN as well as infinity; the kind is passed along so the abort message tells which
    // placement failed.
    fuzz::expect(std::isfinite(p.x) && std::isfinite(p.y), "every placement is at a finite position", p.kind);
  }
  return 0;
}
