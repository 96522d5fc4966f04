#include "engine/entity.h"

#include <cmath>
#include <numbers>

#include "engine/assets.h"
#include "engine/portable_math.h"

namespace eng {

namespace {
constexpr Real kDegrees = 180.0 / std::numbers::pi;
}

Real pointDirection(Real x1, Real y1, Real x2, Real y2) {
  Real d = pmath::atan2(-(y2 - y1), x2 - x1) * kDegrees;
  if (d < 0) d += 360;
  return d;
}

Real Entity::speed() const { return pmath::hypot(hSpeed, vSpeed); }

Real Entity::direction() const {
  if (hSpeed == 0 && vSpeed == 0) return lastDirection_;
  return pointDirection(0, 0, hSpeed, vSpeed);
}

void Entity::setMotion(Real s, Real degrees) {
  lastDirection_ = degrees;
  const Real r = degrees / kDegrees;
  // The same bits on every platform (see portable_math.h).
  hSpeed = pmath::cos(r) * s;
  vSpeed = -pmath::sin(r) * s;
  // Keep exact zeros where the angle is a right angle.
  if (std::fabs(hSpeed) < 1e-12) hSpeed = 0;
  if (std::fabs(vSpeed) < 1e-12) vSpeed = 0;
}

void Entity::setSpeed(Real s) { setMotion(s, direction()); }

}  // namespace eng
