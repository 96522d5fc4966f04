/*
 * Fixes the scale first, then the rounded picture size, then splits what is left into bars.
 */
#include "platform/common/letterbox.h"

#include <algorithm>
#include <cmath>

namespace plat {

Scaling scalingFor(double devicePixelRatio) {
  return devicePixelRatio >= 2 ? Scaling::Fractional : Scaling::WholeMultiples;
}

Letterbox fitRoom(int displayWidth, int displayHeight, int roomWidth, int roomHeight, Scaling scaling) {
  Letterbox lb;
  if (displayWidth <= 0 || displayHeight <= 0 || roomWidth <= 0 || roomHeight <= 0) return lb;
  const double fit =
      std::min(static_cast<double>(displayWidth) / roomWidth, static_cast<double>(displayHeight) / roomHeight);
  // 1920x1080 over a 568x320 room fits 3.375 times, floored to 3; below 1 the floor would give 0,
  // which roomX() divides by.
  lb.scale = fit >= 1 && scaling == Scaling::WholeMultiples ? std::floor(fit) : fit;
  lb.w = static_cast<int>(std::lround(roomWidth * lb.scale));
  lb.h = static_cast<int>(std::lround(roomHeight * lb.scale));
  // An odd leftover pixel goes to the right bar.
  lb.x = (displayWidth - lb.w) / 2;
  lb.y = (displayHeight - lb.h) / 2;
  return lb;
}

}  // namespace plat
