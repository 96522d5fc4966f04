// The sound and music readers: any text is a sound the synthesizer can
// render, or one clear error line. The first byte picks effect or track.
#include "engine/asset_loader.h"
#include "engine/synth.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool music = data[0] & 1;
  const std::string source = fuzz::text(data + 1, size - 1);
  const std::string file = music ? "assets/music/bgm_fuzz.music" : "assets/sounds/snd_fuzz.sound";
  eng::Sound s;
  std::string error;
  if (!eng::parseSound(source, file, s, &error)) {
    fuzz::expectErrorLine(error, file, source);
    return 0;
  }
  fuzz::expect(s.music == music, "the extension picks the format");
  fuzz::expect(s.volume >= 0 && s.volume <= 1, "the volume is from 0 to 1");
  // Rendering is what loading promises will work; keep it to sounds of sane length.
  const eng::Real seconds = eng::soundSeconds(s);
  fuzz::expect(seconds >= 0, "a sound does not last a negative time");
  if (seconds <= 4) {
    const auto samples = eng::renderSound(s, 8000);
    fuzz::expect(samples.size() <= static_cast<std::size_t>(seconds * 8000) + 8000, "the samples fit the length");
  }
  return 0;
}
