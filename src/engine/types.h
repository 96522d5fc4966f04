// Basic value types of the runtime: reals with a comparison tolerance,
// entity handles and the small variant used by service messages and call logs.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace eng {

using Real = double;

// Two reals closer than this compare equal. It is far below the smallest step
// a game adds (0.01), so twenty steps of 0.05 still reach exactly "1".
inline constexpr Real kRealTolerance = 1e-5;

inline bool eq(Real a, Real b) { return std::fabs(a - b) < kRealTolerance; }
// A number used as a truth value is true above 0.5.
inline bool truth(Real v) { return v > 0.5; }

inline Real clamp(Real v, Real lo, Real hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The angle from the first point to the second, in degrees, counterclockwise
// from the right, with y growing downward.
Real pointDirection(Real x1, Real y1, Real x2, Real y2);

using KindId = std::int32_t;
using SpriteId = std::int32_t;
using SoundId = std::int32_t;
using FontId = std::int32_t;
using PathId = std::int32_t;
using RoomId = std::int32_t;
inline constexpr std::int32_t kNone = -1;

// A reference to an entity: its id, checked before use. Id 0 is "None".
struct Handle {
  std::uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const Handle&) const = default;
};

// The values that travel in service messages and recorded calls.
using Value = std::variant<Real, std::string, bool>;
using ValueList = std::vector<Value>;

// One recorded sound, ad or game-service call, as listed in a dump line.
struct Call {
  std::string name;
  ValueList args;
};

}  // namespace eng
