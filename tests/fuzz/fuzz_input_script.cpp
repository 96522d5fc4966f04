// The input-script reader (also what --replay reads): any text is a script
// or one clear error line, and every event it reads is written back by the
// recorder as a line that reads back as the same event; so does the player's
// name, however it is spelt.
#include "app/input_script.h"
#include "fuzz_support.h"

namespace {

bool same(const eng::InputEvent& a, const eng::InputEvent& b) {
  return a.type == b.type && a.x == b.x && a.y == b.y && a.key == b.key && a.orientation == b.orientation;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = fuzz::text(data, size);
  const std::string file = "fuzz-input.txt";
  app::InputScript script;
  std::string error;
  if (!app::parseInputScript(source, file, script, &error)) {
    fuzz::expectErrorLine(error, file, source);
    return 0;
  }
  // What a recording of the same events says, read back.
  std::string again;
  if (script.signedIn) again += "signedin " + app::quoteWord(*script.signedIn) + "\n";
  for (const auto& [frame, events] : script.events) {
    fuzz::expect(frame >= 1, "frames count from 1");
    for (const eng::InputEvent& e : events) again += std::to_string(frame) + " " + app::formatEvent(e) + "\n";
  }
  app::InputScript back;
  fuzz::expect(app::parseInputScript(again, "again.txt", back, &error), "a recorded line reads back", error);
  fuzz::expect(back.signedIn == script.signedIn, "a recording keeps the player's name byte for byte");
  fuzz::expect(back.events.size() == script.events.size(), "a recording keeps every frame");
  for (const auto& [frame, events] : script.events) {
    const auto& other = back.events[frame];
    fuzz::expect(other.size() == events.size(), "a recording keeps every event of a frame");
    for (std::size_t i = 0; i < events.size(); ++i) {
      fuzz::expect(same(events[i], other[i]), "a recorded event reads back the same", app::formatEvent(events[i]));
    }
  }
  return 0;
}
