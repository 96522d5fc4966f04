// Emscripten 3.1's C++ library has std::from_chars for whole numbers only; the
// engine reads reals with it too. This gives the browser build that overload,
// with the standard's rules: no leading whitespace or '+', no hexadecimal
// without being asked, the longest number at the start read, and a value out
// of range reported without touching the result. (Force-included into every
// file of the browser build; the desktop's library has its own.)
#pragma once

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  // strtod would also take whitespace, a '+' and a "0x" prefix: from_chars
  // takes none of them (for "0x1" it reads the 0).
  if (p == last || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v' || *p == '+') {
    return {first, errc::invalid_argument};
  }
  std::string text(first, last);
  const bool hexLooking = (p + 1 < last) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (hexLooking) text.resize(static_cast<std::size_t>(p - first) + 1);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, errc::result_out_of_range};
  value = v;
  return {stop, errc{}};
}

}  // namespace std
