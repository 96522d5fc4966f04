/*
 * Reads a message field as a number or as text, whichever of real, bool or string it holds,
 * converting where they differ.
 */
#include "engine/services.h"

namespace eng {

Real ServiceEvent::number(const std::string& key, Real fallback) const {
  auto it = fields.find(key);
  if (it == fields.end()) return fallback;
  if (const Real* r = std::get_if<Real>(&it->second)) return *r;
  if (const bool* b = std::get_if<bool>(&it->second)) return *b ? 1 : 0;
  const std::string& s = std::get<std::string>(it->second);
  try {
    std::size_t used = 0;
    Real v = std::stod(s, &used);
    // The whole string must be a number: "12" gives 12, but "12px" uses 2 of 4 characters and
    // gives the fallback.
    return used == s.size() ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

std::string ServiceEvent::text(const std::string& key) const {
  auto it = fields.find(key);
  if (it == fields.end()) return "";
  if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
  if (const bool* b = std::get_if<bool>(&it->second)) return *b ? "1" : "0";
  Real r = std::get<Real>(it->second);
  // Whole numbers are written without decimals: 3.0 gives "3", while 2.5 gives "2.500000".
  if (r == static_cast<long long>(r)) return std::to_string(static_cast<long long>(r));
  return std::to_string(r);
}

}  // namespace eng
