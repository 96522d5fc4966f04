// The font reader: any text gives a font whose glyphs fit its cell, or one
// clear error line; measuring text with it never fails.
#include "engine/asset_loader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = fuzz::text(data, size);
  const std::string file = "assets/fonts/fnt_fuzz.font";
  eng::Font f;
  std::string error;
  if (!eng::parseFont(source, file, f, &error)) {
    fuzz::expectErrorLine(error, file, source);
    return 0;
  }
  fuzz::expect(f.height >= 1 && f.lineHeight >= 1 && !f.glyphs.empty(), "a font has a height, a line and glyphs");
  for (const auto& [c, g] : f.glyphs) {
    fuzz::expect(g.pixels.size() == static_cast<std::size_t>(g.width) * static_cast<std::size_t>(f.height),
                 "every glyph is width x height pixels");
  }
  // The text itself, measured with the font it describes.
  fuzz::expect(f.textWidth(source) >= 0 && f.textHeight(source) >= 0, "text measures are not negative");
  return 0;
}
