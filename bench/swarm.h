// The swarm: the scaling workload that the engine and its peers (a packed
// per-kind grid, Box2D's dynamic tree) run under the same rules, so their
// frames can be set side by side.
//
// N movers, spike balls and shards alternately, start on a lattice of
// columns 48 px apart with 8 to a column, in a room as wide as the lattice
// (about 95 to a 568 x 320 screen whatever N is), with one balloon per
// screen width bobbing up and down at a fixed x. Every frame, in this order:
//   alarms   a spark goes 20 frames after it was made;
//   step     balloons turn at y 16 and 288 (2 px a frame); spike balls and
//            shards scroll left 2 px a frame, spike balls bob between y 16
//            and 288 (1 px a frame); a shard that overlaps a spike ball
//            dodges to another height; a mover that has gone 32 px past
//            the left edge comes round again 32 px beyond the right edge;
//   motion   every mover by its speeds;
//   contacts a balloon that meets a shard picks it up: a spark where it
//            was, and the shard goes half a room on (wrapping round); a
//            balloon that meets a spike ball knocks it out: it is
//            destroyed and a new one made half a room on; a spike
//            ball that meets another scatters to another height;
//   drawing  a sprite command for everything, in depth order.
// The population stays the same from frame to frame (knocked-out spike
// balls are replaced; sparks come and go at the rate of pickups), so a
// fixed number of frames after a fixed warm-up measures a steady state.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "engine/types.h"

namespace bench::swarm {

using eng::Real;

constexpr int kRows = 8;
constexpr int kColumnGap = 48;
constexpr int kRowGap = 36;
constexpr int kScreenWidth = 568;
constexpr int kHeight = 320;
constexpr int kWarmUpFrames = 600;  // past the start's burst of knock-outs and scatters
constexpr int kFrames = 1000;       // timed, after the warm-up
constexpr Real kScroll = -2;
constexpr Real kTop = 16, kBottom = 288;  // where bobbing turns
constexpr Real kMover = 16;               // spike balls and shards are 16 x 16
constexpr Real kBalloonW = 24, kBalloonH = 32;
constexpr Real kSpark = 8;
constexpr int kSparkLife = 20;
constexpr std::uint64_t kSeed = 11;

inline int roomWidth(int movers) { return std::max(kScreenWidth, (movers + kRows - 1) / kRows * kColumnGap); }
inline int balloons(int movers) { return std::max(1, roomWidth(movers) / kScreenWidth); }
// Where mover i starts and whether it is a spike ball.
inline Real startX(int i) { return static_cast<Real>(i / kRows * kColumnGap); }
inline Real startY(int i) { return static_cast<Real>(16 + i % kRows * kRowGap); }
inline bool startsAsSpike(int i) { return (i % kRows + i / kRows) % 2 == 0; }
inline Real balloonX(int b) { return static_cast<Real>(100 + b * kScreenWidth); }
inline Real balloonY(int b) { return static_cast<Real>(40 + (b * 97) % 200); }
// A mover past the left edge comes round beyond the right one.
inline Real wrapped(Real x, int width) { return x <= -32 ? x + width + 64 : x; }
// Half a room on, wrapping round.
inline Real halfOn(Real x, int width) {
  x += width / 2;
  return x > width + 32 ? x - (width + 64) : x;
}
// A dodge's new height, from a uniform number in [0, 1).
inline Real dodgeY(Real unit) { return kTop + unit * (kBottom - kTop); }

// The benchmark's counters of a run.
struct Tally {
  double pickups = 0, knockOuts = 0, dodges = 0, scatters = 0;
};

// Reports what the swarm did in the timed frames, per frame.
inline void reportTally(benchmark::State& state, const Tally& before, const Tally& after, long long frames) {
  const double n = static_cast<double>(frames ? frames : 1);
  state.counters["pickups_per_frame"] = (after.pickups - before.pickups) / n;
  state.counters["knockouts_per_frame"] = (after.knockOuts - before.knockOuts) / n;
  state.counters["dodges_per_frame"] = (after.dodges - before.dodges) / n;
  state.counters["scatters_per_frame"] = (after.scatters - before.scatters) / n;
}

}  // namespace bench::swarm
