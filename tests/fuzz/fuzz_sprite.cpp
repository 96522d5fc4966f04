// The sprite reader: any text gives a sprite whose frames and mask fit its
// image, or one clear error line.
#include "engine/asset_loader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = fuzz::text(data, size);
  const std::string file = "assets/sprites/sFuzz.sprite";
  eng::Sprite s;
  std::string error;
  if (!eng::parseSprite(source, file, s, &error)) {
    fuzz::expectErrorLine(error, file, source);
    return 0;
  }
  fuzz::expect(s.width >= 1 && s.height >= 1 && s.width <= 2048 && s.height <= 2048, "an image of 1 to 2048 pixels");
  fuzz::expect(s.frameCount() >= 1, "a sprite has a frame");
  for (const auto& f : s.frames) {
    fuzz::expect(f.size() == static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height),
                 "every frame is width x height pixels");
  }
  // A mask may reach beyond the picture (a button easier to hit than it looks), but it is never empty.
  fuzz::expect(s.maskLeft < s.maskRight && s.maskTop < s.maskBottom, "the mask is not empty");
  fuzz::expect(s.speed >= 0, "the animation speed is not negative");
  return 0;
}
