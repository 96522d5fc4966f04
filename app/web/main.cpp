// The browser build's entry: the page loads the module, fills the data
// folder from its storage, then calls sbweb_start with a command line (the
// same options as the desktop's, from the page's address). From then on the
// application's run loop takes one pass per animation frame.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/dump.h"
#include "app/options.h"
#include "app/run.h"
#include "app/run_viewer.h"
#include "platform/web/web_platform.h"

namespace {

std::unique_ptr<app::Run> gRun;

plat::web::WebPlatform* platform() { return plat::web::WebPlatform::current(); }

EM_JS(void, sbjs_finished, (int status), { Module.sbHost.finished(status); });

// The whole of each pass that ran the game, kept only when the page asks
// (the measures): the milliseconds from the animation frame's start to the
// picture on the canvas (simulation, drawing, presenting), and how many
// frames the pass ran.
struct PassTime {
  float ms;
  int frames;
};
std::vector<PassTime> gPassTimes;

EM_BOOL onAnimationFrame(double nowMs, void*) {
  if (!gRun) return EM_FALSE;
  const bool timed = gPassTimes.size() < gPassTimes.capacity();
  const double t0 = timed ? emscripten_get_now() : 0;
  const long long before = timed ? gRun->framesRun() : 0;
  if (plat::web::WebPlatform* p = platform()) p->refresh(nowMs);
  const bool more = gRun->step();
  if (timed && gRun->framesRun() != before) {
    gPassTimes.push_back({static_cast<float>(emscripten_get_now() - t0), static_cast<int>(gRun->framesRun() - before)});
  }
  if (more) return EM_TRUE;
  const int status = gRun->finish();
  if (plat::web::WebPlatform* p = platform()) p->syncStorage();  // what the room-end handlers saved
  sbjs_finished(status);
  return EM_FALSE;
}

}  // namespace

int main() { return 0; }

namespace {

// The words of a command line as argv, with the given data folder unless
// another is named.
std::vector<std::string> commandLine(const char* lines, const char* dataDir) {
  std::vector<std::string> words{"skyballoon"};
  std::istringstream in(lines ? lines : "");
  for (std::string w; std::getline(in, w);) {
    if (!w.empty()) words.push_back(w);
  }
  bool hasDataDir = false;
  for (const std::string& w : words) hasDataDir = hasDataDir || w == "--data-dir";
  if (!hasDataDir) {
    words.push_back("--data-dir");
    words.push_back(dataDir);
  }
  return words;
}

std::optional<int> parse(std::vector<std::string>& words, app::Options& options) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return app::parseOptions(static_cast<int>(argv.size()), argv.data(), options);
}

}  // namespace

extern "C" {

// Starts the game with one option or value a line ("--seed\n7\n--room\nLevel1").
// Returns -1 when it runs, else the exit status (the reason on stderr).
EMSCRIPTEN_KEEPALIVE int sbweb_start(const char* lines, int displayWidth, int displayHeight, double devicePixelRatio) {
  if (gRun) return 2;
  std::vector<std::string> words = commandLine(lines, plat::web::kDataDir);
  app::Options options;
  if (const std::optional<int> status = parse(words, options)) return *status;
  if (options.dataDir != plat::web::kDataDir) {
    std::fprintf(stderr, "skyballoon: --data-dir: the browser keeps its files in %s\n", plat::web::kDataDir);
    return 2;
  }
  gRun = std::make_unique<app::Run>();
  if (const std::optional<int> status = gRun->start(options)) {
    gRun.reset();
    return *status;
  }
  if (plat::web::WebPlatform* p = platform()) p->setDisplay(displayWidth, displayHeight, devicePixelRatio);
  emscripten_request_animation_frame_loop(onAnimationFrame, nullptr);
  return -1;
}

// Runs a whole headless game here and now, frames back to back, as the
// desktop's --headless does (a data folder of its own, never the player's;
// no canvas, no sound): what the measures compare with the native build.
// Returns the exit status.
EMSCRIPTEN_KEEPALIVE int sbweb_run_headless(const char* lines) {
  std::vector<std::string> words = commandLine(lines, "/tmp/headless");
  words.insert(words.begin() + 1, "--headless");
  app::Options options;
  if (const std::optional<int> status = parse(words, options)) return *status;
  return app::run(options);
}

// What drawing costs in the browser: 0, the milliseconds spent drawing
// frames into the picture; 1, the frames drawn.
EMSCRIPTEN_KEEPALIVE double sbweb_stat(int which) {
  const plat::web::WebPlatform* p = platform();
  if (!p) return 0;
  return which == 0 ? p->drawMs() : static_cast<double>(p->framesDrawn());
}

// Keeps the time of the next `passes` passes that run the game (call it
// before sbweb_start); then 0, how many are kept; 1 + 2i, the milliseconds of
// pass i; 2 + 2i, the frames it ran.
EMSCRIPTEN_KEEPALIVE void sbweb_time_passes(int passes) {
  gPassTimes.clear();
  if (passes > 0) gPassTimes.reserve(static_cast<std::size_t>(passes));
}

EMSCRIPTEN_KEEPALIVE double sbweb_pass_time(int which) {
  if (which <= 0) return static_cast<double>(gPassTimes.size());
  const std::size_t i = static_cast<std::size_t>(which - 1) / 2;
  if (i >= gPassTimes.size()) return -1;
  return which % 2 ? gPassTimes[i].ms : gPassTimes[i].frames;
}

EMSCRIPTEN_KEEPALIVE void sbweb_display(int width, int height, double devicePixelRatio) {
  if (plat::web::WebPlatform* p = platform()) p->setDisplay(width, height, devicePixelRatio);
}

// kind: 0 down, 1 up, 2 move, 3 cancel; device: 0 mouse, 1 touch, 2 pen.
EMSCRIPTEN_KEEPALIVE void sbweb_pointer(int kind, int id, int device, int button, double x, double y) {
  if (plat::web::WebPlatform* p = platform()) p->pointer(kind, id, device, button, x, y);
}

EMSCRIPTEN_KEEPALIVE void sbweb_key(const char* key, int down) {
  if (plat::web::WebPlatform* p = platform()) p->key(key ? key : "", down != 0);
}

EMSCRIPTEN_KEEPALIVE void sbweb_motion(double ax, double ay) {
  if (plat::web::WebPlatform* p = platform()) p->motion(ax, ay);
}

// The first game controller's state (standard layout), whenever it changes.
EMSCRIPTEN_KEEPALIVE void sbweb_gamepad(int connected, double stickX, double stickY, unsigned buttons) {
  plat::GamepadReading r;
  r.connected = connected != 0;
  r.stickX = stickX;
  r.stickY = stickY;
  r.buttons = buttons;
  if (plat::web::WebPlatform* p = platform()) p->gamepad(r);
}

EMSCRIPTEN_KEEPALIVE void sbweb_orientation(const char* type, int angle) {
  if (plat::web::WebPlatform* p = platform()) p->orientation(type ? type : "", angle);
}

EMSCRIPTEN_KEEPALIVE void sbweb_focus_lost() {
  if (plat::web::WebPlatform* p = platform()) p->focusLost();
}

EMSCRIPTEN_KEEPALIVE void sbweb_visibility(int visible, double nowMs) {
  if (plat::web::WebPlatform* p = platform()) p->visibility(visible != 0, nowMs);
}

// The number of the last frame run, -1 before the game starts.
EMSCRIPTEN_KEEPALIVE int sbweb_frame() {
  app::Run* r = gRun.get();
  return r && r->world() ? static_cast<int>(r->world()->frameNumber()) : -1;
}

// What the viewer of a run from a board is doing (app::RunViewer::Phase as
// a number), -1 when no run is watched.
EMSCRIPTEN_KEEPALIVE int sbweb_watching() {
  app::RunViewer* v = gRun ? gRun->viewer() : nullptr;
  return v ? static_cast<int>(v->phase()) : -1;
}

// The last frame as a --dump line (room, game state, controller, entities,
// texts), for the page's checks; "" before the game starts. The text lives
// until the next call.
EMSCRIPTEN_KEEPALIVE const char* sbweb_state() {
  static std::string text;
  app::Run* r = gRun.get();
  text = r && r->world() ? app::frameJson(*r->world()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                         : std::string();
  return text.c_str();
}

}  // extern "C"
