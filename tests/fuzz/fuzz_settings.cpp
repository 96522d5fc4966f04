// The settings reader (settings.ini in the data folder is the player's to
// edit): any text leaves usable settings, with one clear line per problem.
#include "fuzz_support.h"
#include "services/service_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = fuzz::text(data, size);
  const std::string file = "data/settings.ini";
  sb::ServiceSettings settings;
  std::vector<std::string> warnings;
  sb::readServiceSettings(source, file, settings, warnings);
  for (const std::string& w : warnings) fuzz::expectErrorLine(w, file, source);
  fuzz::expect(settings.bannerLoadFrames >= 0 && settings.videoLoadFrames >= 0 && settings.videoFrames >= 0,
               "frame counts are not negative");
  return 0;
}
