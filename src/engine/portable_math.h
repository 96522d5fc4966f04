// The few transcendental functions the simulation uses, computed the same
// way on every platform: the C libraries of the desktop and of the browser
// build round some results differently in the last bit, and one differing bit
// in a speed is enough for two runs of the same seed and input to part ways.
// These use only operations IEEE 754 rounds exactly (+, -, *, /, sqrt), in a
// fixed order, so every build gets the same bits. They are accurate to a
// few units in the last place and follow the C library's rules for
// zeros, infinities and NaN.
#pragma once

namespace eng::pmath {

double sin(double x);
double cos(double x);
double atan2(double y, double x);
double hypot(double x, double y);

}  // namespace eng::pmath
