// The engine's peers on the swarm (bench/swarm.h): the same rules written
// without the engine, as a program made for this one workload would write
// them, with packed arrays per kind and one of two ways of finding what a
// box may meet: a uniform grid rebuilt by a counting sort, or Box2D's
// b2DynamicTree (Debian's libbox2d-dev) kept up to date move by move. Each
// phase runs kind by kind (spike balls, then shards, then balloons), where the
// engine runs every entity in the order it was made; a pickup, knock-out or
// scatter still moves, removes or makes entities in the middle of the
// contacts, and the index must answer truly after each.
//
// And the floor: touching every entity record of the engine's once a frame
// (a position read and written) and writing the draw list, which no frame
// can do without.
#include <benchmark/benchmark.h>

#include <box2d/b2_dynamic_tree.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "bench/swarm.h"
#include "engine/draw.h"
#include "engine/entity.h"
#include "engine/random.h"

namespace {

namespace sw = bench::swarm;
using eng::Real;

// One kind's entities in packed arrays; a slot freed in a frame is reused
// from the next.
struct Family {
  std::vector<Real> x, y, vx, vy;
  std::vector<std::uint8_t> alive;
  std::vector<int> free, freed;
  int count = 0;
  int add(Real px, Real py, Real pvx, Real pvy) {
    ++count;
    if (!free.empty()) {
      const int i = free.back();
      free.pop_back();
      x[static_cast<std::size_t>(i)] = px;
      y[static_cast<std::size_t>(i)] = py;
      vx[static_cast<std::size_t>(i)] = pvx;
      vy[static_cast<std::size_t>(i)] = pvy;
      alive[static_cast<std::size_t>(i)] = 1;
      return i;
    }
    x.push_back(px);
    y.push_back(py);
    vx.push_back(pvx);
    vy.push_back(pvy);
    alive.push_back(1);
    return static_cast<int>(x.size()) - 1;
  }
  void remove(int i) {
    alive[static_cast<std::size_t>(i)] = 0;
    freed.push_back(i);
    --count;
  }
  void sweep() {
    free.insert(free.end(), freed.begin(), freed.end());
    freed.clear();
  }
  int slots() const { return static_cast<int>(x.size()); }
};

struct Box {
  Real l, t, r, b;
  bool overlaps(const Box& o) const { return l < o.r && o.l < r && t < o.b && o.t < b; }
};
Box moverBox(const Family& f, int i) {
  const Real x = f.x[static_cast<std::size_t>(i)], y = f.y[static_cast<std::size_t>(i)];
  return {x, y, x + sw::kMover, y + sw::kMover};
}

// A uniform grid of 32 px cells over the room and a margin, built as one
// counting sort: each mover is filed once, by its box's top-left corner, so a
// query looks one cell further up and left. Entities moved or made since the
// build are kept on a short list and tested from there.
class GridIndex {
 public:
  void setRoom(int width) {
    columns_ = (width + 2 * kMargin) / kCell + 2;
    rows_ = (sw::kHeight + 2 * kMargin) / kCell + 2;
  }
  void rebuild(const Family& f) {
    const std::size_t cells = static_cast<std::size_t>(columns_ * rows_);
    start_.assign(cells + 1, 0);
    cellOf_.resize(static_cast<std::size_t>(f.slots()));
    movedFlag_.assign(static_cast<std::size_t>(f.slots()), 0);
    moved_.clear();
    for (int i = 0; i < f.slots(); ++i) {
      if (!f.alive[static_cast<std::size_t>(i)]) continue;
      const int c = cell(f.x[static_cast<std::size_t>(i)], f.y[static_cast<std::size_t>(i)]);
      cellOf_[static_cast<std::size_t>(i)] = c;
      ++start_[static_cast<std::size_t>(c) + 1];
    }
    for (std::size_t c = 1; c <= cells; ++c) start_[c] += start_[c - 1];
    items_.resize(static_cast<std::size_t>(start_[cells]));
    fill_.assign(start_.begin(), start_.end() - 1);
    for (int i = 0; i < f.slots(); ++i) {
      if (!f.alive[static_cast<std::size_t>(i)]) continue;
      items_[static_cast<std::size_t>(fill_[static_cast<std::size_t>(cellOf_[static_cast<std::size_t>(i)])]++)] = i;
    }
  }
  void moved(int i) {
    if (static_cast<std::size_t>(i) >= movedFlag_.size()) movedFlag_.resize(static_cast<std::size_t>(i) + 1, 0);
    if (!movedFlag_[static_cast<std::size_t>(i)]) {
      movedFlag_[static_cast<std::size_t>(i)] = 1;
      moved_.push_back(i);
    }
  }
  // fn(slot) for every live mover of f whose box overlaps `box`.
  template <class F>
  void query(const Family& f, const Box& box, F&& fn) const {
    const int x0 = column(box.l - sw::kMover), x1 = column(box.r);
    const int y0 = row(box.t - sw::kMover), y1 = row(box.b);
    for (int gy = y0; gy <= y1; ++gy) {
      const std::size_t base = static_cast<std::size_t>(gy * columns_);
      const int from = start_[base + static_cast<std::size_t>(x0)],
                to = start_[base + static_cast<std::size_t>(x1) + 1];
      for (int k = from; k < to; ++k) {
        const int i = items_[static_cast<std::size_t>(k)];
        if (!movedFlag_[static_cast<std::size_t>(i)] && f.alive[static_cast<std::size_t>(i)] &&
            box.overlaps(moverBox(f, i))) {
          fn(i);
        }
      }
    }
    for (int i : moved_) {
      if (f.alive[static_cast<std::size_t>(i)] && box.overlaps(moverBox(f, i))) fn(i);
    }
  }

 private:
  static constexpr int kCell = 32, kMargin = 64;
  int column(Real x) const { return std::clamp(static_cast<int>(std::floor((x + kMargin) / kCell)), 0, columns_ - 1); }
  int row(Real y) const { return std::clamp(static_cast<int>(std::floor((y + kMargin) / kCell)), 0, rows_ - 1); }
  int cell(Real x, Real y) const { return row(y) * columns_ + column(x); }
  int columns_ = 1, rows_ = 1;
  std::vector<int> start_, fill_, items_, cellOf_, moved_;
  std::vector<std::uint8_t> movedFlag_;
};

// Box2D's dynamic tree: a proxy per mover, moved after every move (it
// reinserts only when a box leaves its fattened box).
class TreeIndex {
 public:
  void setRoom(int) {}
  void rebuild(const Family& f) {
    proxy_.resize(static_cast<std::size_t>(f.slots()), -1);
    for (int i = 0; i < f.slots(); ++i) {
      if (f.alive[static_cast<std::size_t>(i)])
        place(f, i, f.vx[static_cast<std::size_t>(i)], f.vy[static_cast<std::size_t>(i)]);
    }
  }
  void moved(const Family& f, int i) { place(f, i, 0, 0); }
  void removed(int i) {
    tree_.DestroyProxy(proxy_[static_cast<std::size_t>(i)]);
    proxy_[static_cast<std::size_t>(i)] = -1;
  }
  template <class F>
  void query(const Family& f, const Box& box, F&& fn) {
    found_.clear();
    Collect collect{this};
    tree_.Query(&collect, aabb(box));
    for (int i : found_) {
      if (f.alive[static_cast<std::size_t>(i)] && box.overlaps(moverBox(f, i))) fn(i);
    }
  }
  bool QueryCallback(int proxy) {
    found_.push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(tree_.GetUserData(proxy))));
    return true;
  }

 private:
  struct Collect {
    TreeIndex* index;
    bool QueryCallback(int proxy) { return index->QueryCallback(proxy); }
  };
  // Box2D works in metres and sizes its margins for bodies of 0.1 to 10 m:
  // 32 px to the metre makes a mover half a metre.
  static constexpr float kPerPixel = 1.0f / 32;
  static b2AABB aabb(const Box& b) {
    b2AABB a;
    a.lowerBound.Set(static_cast<float>(b.l) * kPerPixel, static_cast<float>(b.t) * kPerPixel);
    a.upperBound.Set(static_cast<float>(b.r) * kPerPixel, static_cast<float>(b.b) * kPerPixel);
    return a;
  }
  void place(const Family& f, int i, Real dx, Real dy) {
    if (static_cast<std::size_t>(i) >= proxy_.size()) proxy_.resize(static_cast<std::size_t>(i) + 1, -1);
    int& p = proxy_[static_cast<std::size_t>(i)];
    const b2AABB a = aabb(moverBox(f, i));
    if (p < 0) {
      p = tree_.CreateProxy(a, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
    } else {
      tree_.MoveProxy(p, a, b2Vec2(static_cast<float>(dx) * kPerPixel, static_cast<float>(dy) * kPerPixel));
    }
  }
  b2DynamicTree tree_;
  std::vector<int> proxy_;
  std::vector<int> found_;
};

// The swarm on packed arrays with one index per mover family.
template <class Index>
class PeerSwarm {
 public:
  explicit PeerSwarm(int movers) : width_(sw::roomWidth(movers)), rng_(sw::kSeed) {
    for (int i = 0; i < movers; ++i) {
      (sw::startsAsSpike(i) ? spikes_ : shards_).add(sw::startX(i), sw::startY(i), 0, sw::startsAsSpike(i) ? 1 : 0);
    }
    for (int b = 0; b < sw::balloons(movers); ++b) balloons_.add(sw::balloonX(b), sw::balloonY(b), 0, 2);
    spikeIndex_.setRoom(width_);
    shardIndex_.setRoom(width_);
    spikeIndex_.rebuild(spikes_);
    shardIndex_.rebuild(shards_);
    draw_.commands.reserve(static_cast<std::size_t>(movers) * 2);
  }

  void frame() {
    // Alarms: sparks go.
    for (std::size_t i = 0; i < sparkLife_.size(); ++i) {
      if (sparks_.alive[i] && --sparkLife_[i] == 0) sparks_.remove(static_cast<int>(i));
    }
    // Step.
    for (int i = 0; i < balloons_.slots(); ++i) {
      Real& vy = balloons_.vy[static_cast<std::size_t>(i)];
      const Real y = balloons_.y[static_cast<std::size_t>(i)];
      if (y < sw::kTop) vy = 2;
      if (y > sw::kBottom) vy = -2;
    }
    for (int i = 0; i < spikes_.slots(); ++i) {
      const auto s = static_cast<std::size_t>(i);
      if (!spikes_.alive[s]) continue;
      spikes_.vx[s] = sw::kScroll;
      if (spikes_.y[s] < sw::kTop) spikes_.vy[s] = 1;
      if (spikes_.y[s] > sw::kBottom) spikes_.vy[s] = -1;
      if (wrap(spikes_, i)) moved(spikeIndex_, spikes_, i);
    }
    for (int i = 0; i < shards_.slots(); ++i) {
      const auto s = static_cast<std::size_t>(i);
      if (!shards_.alive[s]) continue;
      shards_.vx[s] = sw::kScroll;
      bool hit = false;
      spikeIndex_.query(spikes_, moverBox(shards_, i), [&](int) { hit = true; });
      if (hit) {
        shards_.y[s] = sw::dodgeY(rng_.unit());
        tally_.dodges += 1;
      }
      if (wrap(shards_, i)) moved(shardIndex_, shards_, i);
    }
    // Motion.
    move(balloons_);
    move(spikes_);
    move(shards_);
    spikeIndex_.rebuild(spikes_);
    shardIndex_.rebuild(shards_);
    // Contacts.
    for (int b = 0; b < balloons_.slots(); ++b) {
      const auto bs = static_cast<std::size_t>(b);
      const Box mine{balloons_.x[bs], balloons_.y[bs], balloons_.x[bs] + sw::kBalloonW,
                     balloons_.y[bs] + sw::kBalloonH};
      hits_.clear();
      shardIndex_.query(shards_, mine, [&](int i) { hits_.push_back(i); });
      for (int i : hits_) {
        const auto s = static_cast<std::size_t>(i);
        addSpark(shards_.x[s], shards_.y[s]);
        shards_.x[s] = sw::halfOn(shards_.x[s], width_);
        moved(shardIndex_, shards_, i);
        tally_.pickups += 1;
      }
      hits_.clear();
      spikeIndex_.query(spikes_, mine, [&](int i) { hits_.push_back(i); });
      for (int i : hits_) {
        const Real x = spikes_.x[static_cast<std::size_t>(i)];
        removeSpike(i);
        const int n = spikes_.add(sw::halfOn(x, width_), sw::dodgeY(rng_.unit()), sw::kScroll, 1);
        moved(spikeIndex_, spikes_, n);
        tally_.knockOuts += 1;
      }
    }
    for (int i = 0; i < spikes_.slots(); ++i) {
      const auto s = static_cast<std::size_t>(i);
      if (!spikes_.alive[s]) continue;
      hits_.clear();
      spikeIndex_.query(spikes_, moverBox(spikes_, i), [&](int o) {
        if (o != i) hits_.push_back(o);
      });
      for (int o : hits_) {
        // Each meeting is tested against where the scatters so far left it.
        if (!moverBox(spikes_, i).overlaps(moverBox(spikes_, o))) continue;
        spikes_.y[s] = sw::dodgeY(rng_.unit());
        moved(spikeIndex_, spikes_, i);
        tally_.scatters += 1;
      }
    }
    // Drawing, deepest first.
    draw_.clear();
    drawAll(spikes_, spikeSprite_);
    drawAll(shards_, shardSprite_);
    drawAll(sparks_, sparkSprite_);
    drawAll(balloons_, balloonSprite_);
    spikes_.sweep();
    shards_.sweep();
    sparks_.sweep();
  }
  int population() const { return spikes_.count + shards_.count + balloons_.count + sparks_.count; }
  const sw::Tally& tally() const { return tally_; }
  std::size_t drawn() const { return draw_.commands.size(); }

 private:
  bool wrap(Family& f, int i) {
    Real& x = f.x[static_cast<std::size_t>(i)];
    const Real w = sw::wrapped(x, width_);
    if (w == x) return false;
    x = w;
    return true;
  }
  static void move(Family& f) {
    for (std::size_t i = 0; i < f.x.size(); ++i) {
      f.x[i] += f.vx[i];
      f.y[i] += f.vy[i];
    }
  }
  static void moved(GridIndex& index, const Family&, int i) { index.moved(i); }
  static void moved(TreeIndex& index, const Family& f, int i) { index.moved(f, i); }
  void removeSpike(int i) {
    spikes_.remove(i);
    if constexpr (std::is_same_v<Index, TreeIndex>) spikeIndex_.removed(i);
  }
  void addSpark(Real x, Real y) {
    const int i = sparks_.add(x, y, 0, 0);
    if (static_cast<std::size_t>(i) >= sparkLife_.size()) sparkLife_.resize(static_cast<std::size_t>(i) + 1);
    sparkLife_[static_cast<std::size_t>(i)] = sw::kSparkLife;
  }
  void drawAll(const Family& f, eng::SpriteId sprite) {
    for (std::size_t i = 0; i < f.x.size(); ++i) {
      if (!f.alive[i]) continue;
      eng::DrawCommand& c = draw_.commands.emplace_back();
      c.sprite = sprite;
      c.x = f.x[i];
      c.y = f.y[i];
    }
  }

  int width_;
  eng::Random rng_;
  Family spikes_, shards_, balloons_, sparks_;
  std::vector<int> sparkLife_;
  Index spikeIndex_, shardIndex_;
  std::vector<int> hits_;
  sw::Tally tally_;
  eng::DrawList draw_;
  eng::SpriteId spikeSprite_ = 1, shardSprite_ = 2, sparkSprite_ = 3, balloonSprite_ = 4;
};

template <class Index>
void BM_Peer(benchmark::State& state) {
  PeerSwarm<Index> swarm(static_cast<int>(state.range(0)));
  for (int i = 0; i < sw::kWarmUpFrames; ++i) swarm.frame();
  const sw::Tally before = swarm.tally();
  bench::timeSteadyFrames(
      state, [&] { swarm.frame(); }, [&] { return swarm.population(); });
  sw::reportTally(state, before, swarm.tally(), sw::kFrames);
}

// The floor: the engine's own records, each read and written once (its
// position moved by its speed), and a sprite command for each in a draw list.
void BM_Floor(benchmark::State& state) {
  const int movers = static_cast<int>(state.range(0));
  const int population = movers + sw::balloons(movers);
  std::vector<eng::Entity> records(static_cast<std::size_t>(population));
  for (int i = 0; i < population; ++i) {
    records[static_cast<std::size_t>(i)].x = sw::startX(i);
    records[static_cast<std::size_t>(i)].hSpeed = sw::kScroll;
  }
  eng::DrawList draw;
  draw.commands.reserve(records.size());
  bench::timeSteadyFrames(
      state,
      [&] {
        draw.clear();
        for (eng::Entity& e : records) {
          e.x += e.hSpeed;
          e.y += e.vSpeed;
          eng::DrawCommand& c = draw.commands.emplace_back();
          c.sprite = e.sprite;
          c.x = e.x;
          c.y = e.y;
        }
        benchmark::DoNotOptimize(draw.commands.data());
        benchmark::ClobberMemory();
      },
      [&] { return population; });
  state.counters["record_bytes"] = sizeof(eng::Entity);
}

#define SB_SWARM_SIZES          \
  Arg(100)                      \
      ->Arg(300)                \
      ->Arg(1000)               \
      ->Arg(3000)               \
      ->Arg(10000)              \
      ->Arg(30000)              \
      ->UseManualTime()         \
      ->Iterations(sw::kFrames) \
      ->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Peer<GridIndex>)->Name("BM_PeerGrid")->SB_SWARM_SIZES;
BENCHMARK(BM_Peer<TreeIndex>)->Name("BM_PeerBox2DTree")->SB_SWARM_SIZES;
BENCHMARK(BM_Floor)->SB_SWARM_SIZES;
#undef SB_SWARM_SIZES

}  // namespace
