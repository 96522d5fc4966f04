// Drawing a level frame: the draw list of the level after the built-in player
// has played it for ten seconds.
// - BM_DrawLevelFrame: as the window draws it, with the game's rasterizer into
//   a room-sized picture, uploaded to a streaming texture and copied onto a
//   room-sized target (SDL's software renderer on an offscreen surface: this
//   machine has no GPU; a window's accelerated renderer only scales the
//   texture on top).
// - BM_DrawLevelFrameWithSdlRenderer: the same frame drawn with SDL's own
//   renderer (one texture per sprite, SDL's blitters), as the window drew it
//   before the rasterizer: the figure the rasterizer is measured against.
// - BM_WholeLevelFrame: the whole of a frame as the window runs it, from the
//   start of Level1 for a fixed number of frames: the built-in player's input,
//   the simulation, the rasterizer, and the picture uploaded and copied as
//   above; median and 99th percentile a frame (bench/web_measure.js puts the
//   page's own whole frame beside it).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "platform/common/rasterizer.h"
#include "reference/sdl_reference_renderer.h"

namespace {

// A room-sized surface with SDL's software renderer on it.
struct Offscreen {
  plat::SurfacePtr surface;
  SDL_Renderer* renderer = nullptr;
  Offscreen(int w, int h, Uint32 format) : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)) {
    if (surface) renderer = SDL_CreateSoftwareRenderer(surface.get());
  }
  ~Offscreen() {
    if (renderer) SDL_DestroyRenderer(renderer);
  }
  Offscreen(const Offscreen&) = delete;
  Offscreen& operator=(const Offscreen&) = delete;
};

void counters(benchmark::State& state, const eng::DrawList& frame) {
  state.counters["draw_commands"] = static_cast<double>(frame.commands.size());
  state.counters["pixels"] = frame.roomWidth * frame.roomHeight;
}

void BM_DrawLevelFrame(benchmark::State& state, const char* room) {
  bench::LevelSession session(room, 7);
  for (int i = 0; i < 600; ++i) session.frame();
  const eng::DrawList& frame = session.world().drawList();
  // The target in the picture's own format, so the copy is a copy, as the
  // GPU's is.
  Offscreen out(frame.roomWidth, frame.roomHeight, SDL_PIXELFORMAT_RGBA32);
  SDL_Texture* texture = out.renderer
                             ? SDL_CreateTexture(out.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                                 frame.roomWidth, frame.roomHeight)
                             : nullptr;
  if (!texture) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  plat::Rasterizer picture;
  picture.draw(frame);  // sprites are packed on first use
  for (auto _ : state) {
    picture.draw(frame);
    SDL_UpdateTexture(texture, nullptr, picture.bytes(), picture.width() * 4);
    SDL_RenderCopy(out.renderer, texture, nullptr, nullptr);
    SDL_RenderFlush(out.renderer);
  }
  SDL_DestroyTexture(texture);
  counters(state, frame);
}

void BM_DrawLevelFrameWithSdlRenderer(benchmark::State& state, const char* room) {
  bench::LevelSession session(room, 7);
  for (int i = 0; i < 600; ++i) session.frame();
  const eng::DrawList& frame = session.world().drawList();
  // ARGB8888, the format SDL's blitters are fastest on.
  Offscreen out(frame.roomWidth, frame.roomHeight, SDL_PIXELFORMAT_ARGB8888);
  if (!out.renderer) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  {
    sbref::SdlRenderer renderer(out.renderer);
    renderer.draw(frame);  // the textures are made on first use
    SDL_RenderFlush(out.renderer);
    for (auto _ : state) {
      renderer.draw(frame);
      SDL_RenderFlush(out.renderer);
    }
  }  // the textures go before their renderer
  counters(state, frame);
}

// As many frames as the page's measure runs.
constexpr int kWholeFrames = 1800;

void BM_WholeLevelFrame(benchmark::State& state) {
  bench::LevelSession session("Level1", 7);
  std::unique_ptr<Offscreen> out;  // made at the room's size on the first frame
  SDL_Texture* texture = nullptr;
  int textureW = 0, textureH = 0;
  plat::Rasterizer picture;
  bench::Samples samples;
  bool failed = false;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    session.frame();
    const eng::DrawList& frame = session.world().drawList();
    picture.draw(frame);
    if (!texture || textureW != picture.width() || textureH != picture.height()) {
      if (texture) SDL_DestroyTexture(texture);
      textureW = picture.width();
      textureH = picture.height();
      out = std::make_unique<Offscreen>(textureW, textureH, SDL_PIXELFORMAT_RGBA32);
      texture = out->renderer ? SDL_CreateTexture(out->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                                  textureW, textureH)
                              : nullptr;
      if (!texture) {
        failed = true;
        break;
      }
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    }
    SDL_UpdateTexture(texture, nullptr, picture.bytes(), picture.width() * 4);
    SDL_RenderCopy(out->renderer, texture, nullptr, nullptr);
    SDL_RenderFlush(out->renderer);
    const double t = bench::seconds(t0, std::chrono::steady_clock::now());
    state.SetIterationTime(t);
    samples.add(t);
  }
  if (texture) SDL_DestroyTexture(texture);
  if (failed) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  samples.report(state);
  state.counters["frames"] = kWholeFrames;
}
BENCHMARK(BM_WholeLevelFrame)->UseManualTime()->Iterations(kWholeFrames)->Unit(benchmark::kMicrosecond);

#define SB_LEVEL(n)                                                                          \
  BENCHMARK_CAPTURE(BM_DrawLevelFrame, Level##n, "Level" #n)->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(BM_DrawLevelFrameWithSdlRenderer, Level##n, "Level" #n)->Unit(benchmark::kMicrosecond)
SB_LEVEL(1);
SB_LEVEL(2);
SB_LEVEL(3);
SB_LEVEL(4);
SB_LEVEL(5);
SB_LEVEL(6);
SB_LEVEL(7);
SB_LEVEL(8);
#undef SB_LEVEL

}  // namespace
