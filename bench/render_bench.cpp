// Drawing a level frame with the game's SDL renderer, the one the window and
// the screenshots use: SDL's software renderer on an offscreen surface the
// size of the room (this machine has no GPU; a window's accelerated renderer
// would only be faster). The frame is the draw list of the level after the
// built-in player has played it for ten seconds.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <string>

#include "bench/bench_support.h"
#include "platform/sdl/sdl_renderer.h"

namespace {

void BM_DrawLevelFrame(benchmark::State& state, const char* room) {
  bench::LevelSession session(room, 7);
  for (int i = 0; i < 600; ++i) session.frame();
  const eng::DrawList& frame = session.world().drawList();
  plat::SurfacePtr surface(
      SDL_CreateRGBSurfaceWithFormat(0, frame.roomWidth, frame.roomHeight, 32, SDL_PIXELFORMAT_ARGB8888));
  SDL_Renderer* software = surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr;
  if (!software) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  {
    plat::SdlRenderer renderer(software);
    renderer.draw(frame);  // the textures are made on first use
    SDL_RenderFlush(software);
    for (auto _ : state) {
      renderer.draw(frame);
      SDL_RenderFlush(software);
    }
  }
  SDL_DestroyRenderer(software);
  state.counters["draw_commands"] = static_cast<double>(frame.commands.size());
  state.counters["pixels"] = frame.roomWidth * frame.roomHeight;
}

#define SB_LEVEL(n) BENCHMARK_CAPTURE(BM_DrawLevelFrame, Level##n, "Level" #n)->Unit(benchmark::kMicrosecond)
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
