/*
 * Makes text fit for a one-line message. The limit counts bytes, and the added dots come on top of
 * it.
 */
#include "engine/printable.h"

namespace eng {

std::string printable(std::string_view text, std::size_t most) {
  const bool cut = text.size() > most;
  if (cut) {
    text = text.substr(0, most);
    // Cut between characters, not inside a UTF-8 sequence.
    std::size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xc0) == 0x80) --lead;
    if (lead > 0) {
      const auto first = static_cast<unsigned char>(text[lead - 1]);
      // The lead byte tells the sequence's length: "aé" (61 c3 a9) cut to 2 bytes ends in c3,
      // which needs 2 bytes but has 1, so "a..." comes out.
      const std::size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
      if (text.size() - (lead - 1) < length) text = text.substr(0, lead - 1);
    }
  }
  std::string out;
  out.reserve(text.size() + 3);
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (cut) out += "...";
  return out;
}

std::string inQuotes(std::string_view word) { return "'" + printable(word, kPrintableWord) + "'"; }

}  // namespace eng
