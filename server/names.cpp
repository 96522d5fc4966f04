/*
 * Checks text from players without changing it. Names are decoded from UTF-8 one code point at a
 * time and refused at the first bad one; post ids are compared byte by byte with a small ASCII
 * set.
 */
#include "server/names.h"

#include <cstdint>

namespace srv {

bool validName(std::string_view name) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    std::uint32_t cp = 0;
    std::size_t length = 0;
    if (b < 0x80) {
      cp = b;
      length = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      // C0 and C1 could only begin overlong forms and are refused as lead bytes, so the overlong
      // test below skips length 2.
      cp = b & 0x1F;
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F;
      length = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      cp = b & 0x07;
      length = 4;
    } else {
      return false;  // a continuation byte first, or a byte UTF-8 never uses
    }
    if (i + length > name.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(name[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) return false;
    i += length;
    ++characters;
  }
  // Code points are counted, not bytes: 24 four-byte ones, 96 bytes, still pass.
  return characters >= 1 && characters <= 24;
}

bool validPostId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace srv
