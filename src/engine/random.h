// The one seeded generator of a simulation. Its output is the same on every
// compiler and platform, so a seed and an input log give the same game.
#pragma once

#include <cstdint>

#include "engine/types.h"

namespace eng {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { this->seed(seed); }
  void seed(std::uint64_t s);
  std::uint64_t next();  // xoshiro256**
  // A uniform real in [0, 1).
  Real unit() { return static_cast<Real>(next() >> 11) * (1.0 / 9007199254740992.0); }
  // A uniform real between 0 and n, n excluded; for n <= 0, between n and 0.
  Real real(Real n) { return unit() * n; }
  std::size_t index(std::size_t count) { return static_cast<std::size_t>(unit() * static_cast<Real>(count)); }
  std::uint64_t state(int i) const { return s_[i]; }

 private:
  std::uint64_t s_[4] = {};
};

}  // namespace eng
