// The settings reader (settings.ini in the data folder is the player's to
// edit): any text leaves usable settings, with one clear line per problem
// (for the first 20 of them).
#include "fuzz_support.h"
#include "services/service_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = fuzz::text(data, size);
  const std::string file = "data/settings.ini";
  sb::ServiceSettings settings;
  std::vector<std::string> warnings;
  sb::readServiceSettings(source, file, settings, warnings);
  // At most 20 problems are told line by line; the rest are one count at the end.
  const std::string more = file + ": ";
  const bool counted = warnings.size() == 21 && warnings.back().compare(0, more.size(), more) == 0 &&
                       warnings.back().find(" more bad line") != std::string::npos;
  fuzz::expect(warnings.size() <= 20 || counted, "a flood of bad lines is told in 20 lines and a count",
               warnings.empty() ? "" : warnings.back());
  for (std::size_t i = 0; i < warnings.size() && i < 20; ++i) fuzz::expectErrorLine(warnings[i], file, source);
  fuzz::expect(settings.bannerLoadFrames >= 0 && settings.videoLoadFrames >= 0 && settings.videoFrames >= 0,
               "frame counts are not negative");
  return 0;
}
