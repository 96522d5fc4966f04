#include "engine/portable_math.h"

#include <cmath>
#include <iterator>
#include <limits>

// A fused multiply-add would round differently from a multiply and an add:
// none may be made here. (GCC fuses none in ISO C++ mode, which the build uses.)
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace eng::pmath {

namespace {

// pi / 2 in three parts for reducing an angle: the first two have trailing
// zero bits, so k * part is exact for the quadrant counts that occur.
constexpr double kPio2a = 0x1.921fb54400000p+0;
constexpr double kPio2b = 0x1.0b4611a600000p-34;
constexpr double kPio2c = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kPi = 0x1.921fb54442d18p+1, kPiLo = 0x1.1a62633145c07p-53;
constexpr double kPio2 = 0x1.921fb54442d18p+0, kPio2Lo = 0x1.1a62633145c07p-54;
constexpr double kPio4 = 0x1.921fb54442d18p-1, kPio4Lo = 0x1.1a62633145c07p-55;
constexpr double kTanPio8 = 0x1.a827999fcef32p-2;  // sqrt(2) - 1

// Taylor series about 0, good for |r| <= pi / 4.
double sinKernel(double r) {
  const double w = r * r;
  double p = 0x1.952c77030ad4ap-49;  // 1 / 17!
  p = -0x1.ae7f3e733b81fp-41 + w * p;
  p = 0x1.6124613a86d09p-33 + w * p;
  p = -0x1.ae64567f544e4p-26 + w * p;
  p = 0x1.71de3a556c734p-19 + w * p;
  p = -0x1.a01a01a01a01ap-13 + w * p;
  p = 0x1.1111111111111p-7 + w * p;
  p = -0x1.5555555555555p-3 + w * p;  // -1 / 3!
  return r + r * w * p;
}

double cosKernel(double r) {
  const double w = r * r;
  double p = 0x1.ae7f3e733b81fp-45;  // 1 / 16!
  p = -0x1.93974a8c07c9dp-37 + w * p;
  p = 0x1.1eed8eff8d898p-29 + w * p;
  p = -0x1.27e4fb7789f5cp-22 + w * p;
  p = 0x1.a01a01a01a01ap-16 + w * p;
  p = -0x1.6c16c16c16c17p-10 + w * p;
  p = 0x1.5555555555555p-5 + w * p;  // 1 / 4!
  return 1.0 - (0.5 * w - w * w * p);
}

// The angle modulo pi / 2 and its quadrant.
double reduce(double x, int& quadrant) {
  const double k = std::floor(x * kTwoOverPi + 0.5);
  quadrant = static_cast<int>(std::fmod(k, 4.0));
  if (quadrant < 0) quadrant += 4;
  return ((x - k * kPio2a) - k * kPio2b) - k * kPio2c;
}

// atan for 0 <= z <= sqrt(2) - 1.
double atanSeries(double z) {
  static constexpr double kTerms[] = {
      0x1.0000000000000p+0,  -0x1.5555555555555p-2, 0x1.999999999999ap-3,  -0x1.2492492492492p-3, 0x1.c71c71c71c71cp-4,
      -0x1.745d1745d1746p-4, 0x1.3b13b13b13b14p-4,  -0x1.1111111111111p-4, 0x1.e1e1e1e1e1e1ep-5,  -0x1.af286bca1af28p-5,
      0x1.8618618618618p-5,  -0x1.642c8590b2164p-5, 0x1.47ae147ae147bp-5,  -0x1.2f684bda12f68p-5, 0x1.1a7b9611a7b96p-5,
      -0x1.0842108421084p-5, 0x1.f07c1f07c1f08p-6,  -0x1.d41d41d41d41dp-6, 0x1.bacf914c1bad0p-6,  -0x1.a41a41a41a41ap-6,
      0x1.8f9c18f9c18fap-6,  -0x1.7d05f417d05f4p-6, 0x1.6c16c16c16c17p-6,  -0x1.5c9882b931057p-6, 0x1.4e5e0a72f0539p-6,
      -0x1.4141414141414p-6,
  };
  const double w = z * z;
  double p = 0;
  for (int i = static_cast<int>(std::size(kTerms)) - 1; i >= 0; --i) p = kTerms[i] + w * p;
  return z * p;
}

// atan for 0 <= z <= 1.
double atanUnit(double z) {
  if (z <= kTanPio8) return atanSeries(z);
  // atan(z) = pi/4 + atan((z - 1) / (z + 1)), the second argument small.
  const double t = (z - 1.0) / (z + 1.0);
  const double a = t < 0 ? -atanSeries(-t) : atanSeries(t);
  return kPio4 + (a + kPio4Lo);
}

}  // namespace

double sin(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return x;  // keeps the sign of a zero
  int q = 0;
  const double r = reduce(x, q);
  switch (q) {
    case 0:
      return sinKernel(r);
    case 1:
      return cosKernel(r);
    case 2:
      return -sinKernel(r);
    default:
      return -cosKernel(r);
  }
}

double cos(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  int q = 0;
  const double r = reduce(x, q);
  switch (q) {
    case 0:
      return cosKernel(r);
    case 1:
      return -sinKernel(r);
    case 2:
      return -cosKernel(r);
    default:
      return sinKernel(r);
  }
}

double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  const bool yNeg = std::signbit(y), xNeg = std::signbit(x);
  const double ay = std::fabs(y), ax = std::fabs(x);
  double a;
  if (ay == 0) {
    a = xNeg ? kPi : 0.0;  // atan2(+-0, -0) is +-pi, atan2(+-0, +0) is +-0
  } else if (ax == 0) {
    a = kPio2;
  } else if (std::isinf(ax) && std::isinf(ay)) {
    a = xNeg ? 3 * kPio4 : kPio4;
  } else if (std::isinf(ax)) {
    a = xNeg ? kPi : 0.0;
  } else if (std::isinf(ay)) {
    a = kPio2;
  } else {
    if (ay <= ax) {
      a = atanUnit(ay / ax);
    } else {
      a = kPio2 - (atanUnit(ax / ay) - kPio2Lo);
    }
    if (xNeg) a = kPi - (a - kPiLo);
  }
  return yNeg ? -a : a;
}

double hypot(double x, double y) {
  if (std::isinf(x) || std::isinf(y)) return std::numeric_limits<double>::infinity();
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  double a = std::fabs(x), b = std::fabs(y);
  if (a < b) {
    const double t = a;
    a = b;
    b = t;
  }
  if (b == 0) return a;
  // Squares that neither overflow nor lose their bits to underflow.
  if (a < 0x1p500 && b > 0x1p-500) return std::sqrt(a * a + b * b);
  const double r = b / a;
  return a * std::sqrt(1.0 + r * r);
}

}  // namespace eng::pmath
