#!/usr/bin/env bash
# Builds the game and its benchmarks in Release (build/bench) and runs one
# group of them, or all: the figures in docs/performance.md come from here.
# The build uses BENCH_JOBS parallel jobs (3 unless told).
#
#   bench/run.sh [all|frame|level|stress|session|draw|startup|memory|save|server|page|plot]
#
# Each group writes build/bench/<group>.json as well as the table on stdout
# (the page's group, build/bench/page.txt: the page's whole frame in headless
# Chromium beside the native one, from the page built by scripts/web build).
# The window start-up and window memory runs need a display; without one
# they run under xvfb-run when it is installed. `plot` runs the scaling
# group and draws docs/frame_cost.svg from it.
set -euo pipefail
cd "$(dirname "$0")/.."
group="${1:-all}"
out="${BENCH_BUILD:-build/bench}"  # another build folder: BENCH_BUILD=build/mine bench/run.sh

build() {
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKYBALLOON_TESTS=OFF >/dev/null
  cmake --build "$out" --target skyballoon skyballoon_bench -j "${BENCH_JOBS:-3}"
}

# run NAME FILTER [display] [repetitions]
run() {
  local name="$1" filter="$2" display="${3:-}" repetitions="${4:-1}"
  local cmd=("$out/skyballoon_bench" "--benchmark_filter=$filter" "--benchmark_out=$out/$name.json"
    "--benchmark_out_format=json" "--benchmark_counters_tabular=true" "--benchmark_repetitions=$repetitions")
  if [[ -n "$display" && -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    cmd=(xvfb-run -a "${cmd[@]}")
  fi
  echo "== $name: ${cmd[*]}"
  "${cmd[@]}"
}

case "$group" in
  all | frame | level | stress | session | draw | startup | memory | save | server | page | plot) ;;
  *)
    echo "bench/run.sh: unknown group '$group' (all, frame, level, stress, session, draw, startup, memory, save, server, page, plot)" >&2
    exit 2
    ;;
esac

# The page's whole frame: the page is built by scripts/web (emscripten, from
# the project's own set-up), and timed beside this build's native frame.
page() {
  echo "== page: node bench/web_measure.js --page build/web --native $out/skyballoon --only whole"
  if ! scripts/web build >"$out/page-build.log" 2>&1; then
    echo "bench/run.sh: the page could not be built (see $out/page-build.log): no page figures in this run" >&2
    return 1
  fi
  NODE_PATH=/usr/share/nodejs node bench/web_measure.js --page build/web --native "$out/skyballoon" --only whole |
    tee "$out/page.txt"
}

build
case "$group" in
  frame) run frame 'BM_FrameWith100MovingEntities' ;;
  level) run level 'BM_LevelFrame' '' 3 ;;
  stress) run stress 'BM_Stress|BM_Peer|BM_Floor' '' 3 ;;
  session) run session 'BM_LongSession' ;;
  draw) run draw 'BM_DrawLevelFrame|BM_WholeLevelFrame' ;;
  startup) run startup 'BM_StartUp' display ;;
  memory) run memory 'BM_PeakMemory' display ;;
  save) run save 'BM_SaveGame|BM_LoadSaveOfManyKeys' ;;
  server) run server 'BM_VerifyRun|BM_BoardRead|BM_PostOnBoard' ;;
  page) page ;;
  plot)
    run stress 'BM_Stress|BM_Peer|BM_Floor' '' 3
    python3 bench/plot_frame_cost.py "$out/stress.json" docs/frame_cost.svg
    ;;
  all)
    run frame 'BM_FrameWith100MovingEntities'
    run level 'BM_LevelFrame' '' 3
    run stress 'BM_Stress|BM_Peer|BM_Floor' '' 3
    run session 'BM_LongSession'
    run draw 'BM_DrawLevelFrame|BM_WholeLevelFrame'
    run startup 'BM_StartUp' display
    run memory 'BM_PeakMemory' display
    run save 'BM_SaveGame|BM_LoadSaveOfManyKeys'
    run server 'BM_VerifyRun|BM_BoardRead|BM_PostOnBoard'
    run assets 'BM_LoadAllAssets|BM_Render'
    page || true  # the rest of the run stands without it
    python3 bench/plot_frame_cost.py "$out/stress.json" docs/frame_cost.svg
    python3 bench/tables.py "$out" >"$out/tables.md"
    echo "== the tables of docs/performance.md: $out/tables.md"
    ;;
  *)
    echo "bench/run.sh: unknown group '$group' (all, frame, level, stress, session, draw, startup, memory, save, server, page, plot)" >&2
    exit 2
    ;;
esac
