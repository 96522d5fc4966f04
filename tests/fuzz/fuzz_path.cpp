// The path reader: any text gives a measured path that can be walked, or one
// clear error line.
#include <cmath>

#include "engine/asset_loader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = fuzz::text(data, size);
  const std::string file = "assets/paths/pFuzz.path";
  eng::Path p;
  std::string error;
  if (!eng::parsePath(source, file, p, &error)) {
    fuzz::expectErrorLine(error, file, source);
    return 0;
  }
  fuzz::expect(!p.points.empty() && p.lengths.size() == p.points.size(), "every point is measured");
  for (const eng::Real d : {-1.0, 0.0, p.length() / 3, p.length(), p.length() + 5}) {
    const auto [x, y] = p.at(d);
    // Points are finite; only their distances can overflow, and then the walk stays finite too.
    fuzz::expect(std::isfinite(x) && std::isfinite(y), "a walk along the path stays at finite points");
  }
  return 0;
}
