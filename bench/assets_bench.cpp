// The cost of loading every asset at start-up and of synthesising sounds
// (a track is rendered the first time it plays, so it must be quick).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/asset_loader.h"
#include "engine/synth.h"

namespace {

const std::string kAssetDir = SKYBALLOON_ASSET_DIR;

void BM_LoadAllAssets(benchmark::State& state) {
  eng::Assets registry;
  std::string error;
  for (auto _ : state) {
    if (!eng::loadAssets(kAssetDir, registry, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(registry.sprites().data());
  }
}
BENCHMARK(BM_LoadAllAssets)->Unit(benchmark::kMillisecond);

// One whole loop of a track, at the mixer's rate.
void BM_RenderTrack(benchmark::State& state, const char* name) {
  eng::Assets registry;
  std::string error;
  if (!eng::loadAssets(kAssetDir, registry, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const eng::Sound* track = registry.sound(registry.soundId(name));
  if (!track) {
    state.SkipWithError("no such track");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(eng::renderSound(*track, 44100).data());
  state.counters["seconds of audio"] = eng::soundSeconds(*track);
}
BENCHMARK_CAPTURE(BM_RenderTrack, title, "bgm_title")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderTrack, space, "bgm_balloon_4")->Unit(benchmark::kMillisecond);

void BM_RenderEffect(benchmark::State& state) {
  eng::Assets registry;
  std::string error;
  if (!eng::loadAssets(kAssetDir, registry, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const eng::Sound* effect = registry.sound(registry.soundId("snd_wisp_pickup"));
  if (!effect) {
    state.SkipWithError("no such effect");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(eng::renderSound(*effect, 44100).data());
}
BENCHMARK(BM_RenderEffect)->Unit(benchmark::kMicrosecond);

}  // namespace
