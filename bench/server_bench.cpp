// The online server: how fast a run is verified by replaying it, and what a
// board read and a post cost on a board of 1,000,000 players, on SQLite and
// on PostgreSQL (a private cluster started for the run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/run.h"
#include "bench/bench_support.h"
#include "server/store.h"
#include "server/tests/pg_cluster.h"
#include "server/verifier.h"

namespace {

// A signed-in autopilot run of Level4 that pops within its 7,000 frames,
// recorded by the game once per process.
struct RecordedRun {
  std::string text;
  std::string board;
  long long score = 0;
};

const RecordedRun& levelFourRun() {
  static const RecordedRun run = [] {
    bench::setupGame();
    RecordedRun r;
    const std::string dir = bench::scratchDir("server-verify");
    app::Options o;
    o.headless = true;
    o.autopilot = true;
    o.room = "Level4";
    o.seed = 4;
    o.frames = 7000;
    o.signedIn = "Bench";
    o.dataDir = dir + "/data";
    o.recordFile = dir + "/run.rec";
    if (app::run(o) != 0) return r;
    std::ifstream in(o.recordFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    r.text = text.str();
    const srv::Boards boards = srv::loadBoards();
    for (const auto& [id, room] : boards.roomOf) {
      if (room == "Level4") r.board = id;
    }
    r.score = srv::verifyRun(r.text, r.board, -1, boards, dir).score;
    return r;
  }();
  return run;
}

// Verification on the calling thread (one core): the replay of the whole
// recording, from the game's launch to its last frame.
void BM_VerifyRun(benchmark::State& state) {
  const RecordedRun& run = levelFourRun();
  const srv::Boards boards = srv::loadBoards();
  // Where the server replays: memory when the system has it.
  const std::string scratch = srv::defaultScratchRoot(bench::scratchDir("server-verify-loop"));
  long long frames = 0;
  for (auto _ : state) {
    const srv::Verdict v = srv::verifyRun(run.text, run.board, run.score, boards, scratch);
    if (!v.verified) {
      state.SkipWithError(("the recorded run was not verified: " + v.reason).c_str());
      return;
    }
    frames += v.frames;
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  // Seconds of play verified per second: the target is at least 1,000.
  state.counters["times_real_time"] =
      benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyRun)->Unit(benchmark::kMillisecond);

// 1,000,000; SKYBALLOON_BENCH_BOARD_PLAYERS sets a smaller board for a quick
// run that only shows the benchmarks work (scripts/test).
const long long kBoardPlayers = [] {
  const char* text = std::getenv("SKYBALLOON_BENCH_BOARD_PLAYERS");
  const long long n = text ? std::atoll(text) : 0;
  return n > 0 ? n : 1'000'000LL;
}();
const char* const kBoard = "BENCH-BOARD";

// One player a row, with the best score (i * 7919) % 400 (a spread like the
// game's: a few hundred distinct scores, thousands of players on each) and
// the run order i, written by the database itself.
void fill(srv::Store& store) {
  srv::Db& db = store.db();
  if (srv::asWhole(db.query("SELECT COUNT(*) FROM bests WHERE board = ?", {kBoard}).at(0).at(0)) == kBoardPlayers) {
    return;
  }
  const std::string n = std::to_string(kBoardPlayers);
  const std::string numbers =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < CAST(? AS BIGINT)) ";
  db.transact([&](srv::Db& tx) {
    tx.query(numbers +
                 "INSERT INTO players (id, name, token_hash, created) "
                 "SELECT 'P-b' || i, 'Player ' || i, 'h' || i, 0 FROM n",
             {n});
    tx.query(numbers +
                 "INSERT INTO bests (board, player, score, seq, run) "
                 "SELECT ?, 'P-b' || i, (CAST(i AS BIGINT) * 7919) % 400, i, 'R-b' || i FROM n",
             {n, kBoard});
    tx.query(
        "INSERT INTO score_counts (board, score, players) "
        "SELECT board, score, COUNT(*) FROM bests WHERE board = ? GROUP BY board, score",
        {kBoard});
    tx.query("UPDATE counters SET value = CAST(? AS BIGINT) WHERE name = 'runs'", {n});
  });
  if (db.kind() == "postgresql") db.query("ANALYZE");
}

// The store of a backend with the board filled, made once per process.
srv::Store* boardStore(const std::string& backend, benchmark::State& state) {
  static std::map<std::string, std::unique_ptr<srv::Store>> stores;
  if (auto it = stores.find(backend); it != stores.end()) return it->second.get();
  std::unique_ptr<srv::Store> store;
  try {
    if (backend == "postgresql") {
      srvtest::PgCluster* cluster = srvtest::PgCluster::shared();
      if (!cluster) {
        state.SkipWithError(srvtest::PgCluster::why().c_str());
        return nullptr;
      }
      store = srv::openStore(cluster->freshDatabase(), "");
    } else {
      const std::string dir = bench::scratchDir("server-board");
      std::filesystem::remove(dir + "/board.db");
      store = srv::openStore("", dir + "/board.db");
    }
    fill(*store);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
  return stores.emplace(backend, std::move(store)).first->second.get();
}

std::string backendOf(const benchmark::State& state) { return state.range(0) == 0 ? "sqlite" : "postgresql"; }

// What GET /api/leaderboards/ID asks of the store for a signed-in player:
// the top 10 and the player's own rank (players all over the board in turn).
void BM_BoardRead(benchmark::State& state) {
  srv::Store* store = boardStore(backendOf(state), state);
  if (!store) return;
  long long k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->top(kBoard, 10));
    const std::string player = "P-b" + std::to_string((k++ * 104729) % kBoardPlayers + 1);
    benchmark::DoNotOptimize(store->standing(kBoard, player));
  }
  state.SetLabel(backendOf(state));
}
BENCHMARK(BM_BoardRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A verified run stored: a new player's first score on the board (a new best,
// the counts moved, the rank answered), without the replay.
void BM_PostOnBoard(benchmark::State& state) {
  srv::Store* store = boardStore(backendOf(state), state);
  if (!store) return;
  static long long made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string name = "Poster " + std::to_string(++made);
    const srv::Player p = store->createPlayer(name, "bench-" + backendOf(state) + "-" + std::to_string(made));
    state.ResumeTiming();
    benchmark::DoNotOptimize(store->addRun(p.id, "post-1", kBoard, made % 400, "recording"));
  }
  state.SetLabel(backendOf(state));
}
BENCHMARK(BM_PostOnBoard)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
