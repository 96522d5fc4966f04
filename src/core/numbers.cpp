#include "core/numbers.h"

#include <charconv>
#include <cmath>

namespace sb {

std::string wholeNumber(eng::Real v) {
  if (!std::isfinite(v)) return "0";
  // Counts are whole already; rounding only removes noise from real arithmetic.
  const double r = std::round(v);
  if (std::fabs(r) >= 9.0e18) return r > 0 ? "9000000000000000000" : "-9000000000000000000";
  const long long n = static_cast<long long>(r);
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;  // what "%lld" gives, without printf's cost
  return std::string(buf, end);
}

}  // namespace sb
