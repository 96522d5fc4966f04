// The simulation's own sin, cos, atan2 and hypot: close to the C library's
// everywhere the game uses them, exact where the answer is, and following the
// C library for zeros, infinities and NaN.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "engine/portable_math.h"

namespace {

// How many representable doubles lie between a and b.
std::int64_t ulps(double a, double b) {
  if (a == b) return 0;
  auto key = [](double d) {
    const auto u = std::bit_cast<std::int64_t>(d);
    return u < 0 ? std::numeric_limits<std::int64_t>::min() - u : u;
  };
  const std::int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}

constexpr double kPi = 3.14159265358979323846;

TEST(PortableMath, SinAndCosAreWithinTwoUnitsOfTheLibrarysOverTheGamesAngles) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> degrees(-3600, 3600);
  std::int64_t worstSin = 0, worstCos = 0;
  for (int i = 0; i < 200000; ++i) {
    // Whole degrees, eighths of a degree and anything in between, as radians.
    double d = degrees(rng);
    if (i % 3 == 0) d = std::floor(d);
    if (i % 3 == 1) d = std::floor(d * 8) / 8;
    const double r = d * kPi / 180;
    // Near a zero of the function the absolute error is what counts.
    const double s = eng::pmath::sin(r), c = eng::pmath::cos(r);
    if (std::fabs(std::sin(r)) > 1e-3) worstSin = std::max(worstSin, ulps(s, std::sin(r)));
    if (std::fabs(std::cos(r)) > 1e-3) worstCos = std::max(worstCos, ulps(c, std::cos(r)));
    ASSERT_NEAR(s, std::sin(r), 1e-15) << r;
    ASSERT_NEAR(c, std::cos(r), 1e-15) << r;
  }
  EXPECT_LE(worstSin, 2);
  EXPECT_LE(worstCos, 2);
}

TEST(PortableMath, Atan2IsWithinThreeUnitsOfTheLibrarysInEveryQuadrant) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> coord(-1200, 1200);
  std::int64_t worst = 0;
  for (int i = 0; i < 200000; ++i) {
    double y = coord(rng), x = coord(rng);
    if (i % 4 == 0) {
      y = std::round(y);
      x = std::round(x);
    }
    if (i % 7 == 0) y *= 1e-6;  // nearly flat
    worst = std::max(worst, ulps(eng::pmath::atan2(y, x), std::atan2(y, x)));
  }
  EXPECT_LE(worst, 3);
}

TEST(PortableMath, HypotIsWithinOneUnitOfTheLibrarysAndExactOnPythagoreanTriples) {
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> coord(-1200, 1200);
  std::int64_t worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const double x = coord(rng), y = coord(rng);
    worst = std::max(worst, ulps(eng::pmath::hypot(x, y), std::hypot(x, y)));
  }
  EXPECT_LE(worst, 1);
  for (auto [a, b, c] : {std::tuple{3.0, 4.0, 5.0}, {5.0, 12.0, 13.0}, {-8.0, 15.0, 17.0}, {0.0, -7.5, 7.5}}) {
    EXPECT_EQ(eng::pmath::hypot(a, b), c);
  }
  // Far outside the game's scale, still no overflow or underflow.
  EXPECT_EQ(ulps(eng::pmath::hypot(3e300, 4e300), 5e300), 0);
  EXPECT_LE(ulps(eng::pmath::hypot(3e-320, 4e-320), std::hypot(3e-320, 4e-320)), 1);
}

TEST(PortableMath, ExactValuesZerosInfinitiesAndNaN) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(eng::pmath::sin(0.0), 0.0);
  EXPECT_TRUE(std::signbit(eng::pmath::sin(-0.0)));
  EXPECT_EQ(eng::pmath::cos(0.0), 1.0);
  EXPECT_EQ(eng::pmath::sin(kPi / 2), 1.0);
  EXPECT_EQ(eng::pmath::cos(kPi), -1.0);
  EXPECT_LT(std::fabs(eng::pmath::cos(kPi / 2)), 1e-16);
  EXPECT_LT(std::fabs(eng::pmath::sin(kPi)), 1e-15);
  EXPECT_TRUE(std::isnan(eng::pmath::sin(inf)));
  EXPECT_TRUE(std::isnan(eng::pmath::cos(nan)));

  // atan2 as the C library has it, for every special case.
  const double cases[][2] = {{0.0, 1.0},  {-0.0, 1.0},  {0.0, -1.0},  {-0.0, -1.0}, {0.0, 0.0},  {-0.0, 0.0},
                             {0.0, -0.0}, {-0.0, -0.0}, {1.0, 0.0},   {-1.0, -0.0}, {inf, 1.0},  {-inf, 1.0},
                             {1.0, inf},  {1.0, -inf},  {-1.0, -inf}, {inf, inf},   {inf, -inf}, {-inf, -inf},
                             {1.0, 1.0},  {1.0, -1.0},  {-2.0, -2.0}};
  for (const auto& c : cases) {
    const double got = eng::pmath::atan2(c[0], c[1]), want = std::atan2(c[0], c[1]);
    EXPECT_LE(ulps(got, want), 1) << "atan2(" << c[0] << ", " << c[1] << ") = " << got << ", the library says " << want;
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << "atan2(" << c[0] << ", " << c[1] << ")";
  }
  EXPECT_TRUE(std::isnan(eng::pmath::atan2(nan, 1.0)));
  EXPECT_TRUE(std::isnan(eng::pmath::atan2(1.0, nan)));
  EXPECT_EQ(eng::pmath::hypot(inf, nan), inf);
  EXPECT_TRUE(std::isnan(eng::pmath::hypot(nan, 1.0)));
}

}  // namespace
