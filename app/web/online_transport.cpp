// The page's way to the online server: the browser's fetch, driven by the
// page (Module.sbHost.online in web/app.js), which keeps the player's token
// and the posts not yet delivered in the browser's storage. Its answers come
// back through the sbweb_online_* calls below, between animation frames, and
// wait here until the game's services take them in at their next pump, as the
// desktop's HTTP thread's do.
#include <emscripten.h>

#include <string>
#include <utility>
#include <vector>

#include "app/online_transport.h"

namespace {

EM_JS(void, sbjs_online_send, (int kind, const char* name, const char* board, double score, const char* recording),
      { Module.sbHost.online.send(kind, UTF8ToString(name), UTF8ToString(board), score, UTF8ToString(recording)); });

class FetchTransport;
FetchTransport* gLive = nullptr;  // the page runs one game at a time
eng::ServiceEvent gComing;        // the answer the page is filling in

int kindNumber(plat::OnlineRequest::Kind k) {
  switch (k) {
    case plat::OnlineRequest::Kind::SignIn:
      return 0;
    case plat::OnlineRequest::Kind::Post:
      return 1;
    case plat::OnlineRequest::Kind::Read:
      return 2;
    case plat::OnlineRequest::Kind::AskName:
      return 3;
    case plat::OnlineRequest::Kind::Watch:
      return 4;
  }
  return 2;
}

class FetchTransport final : public plat::OnlineTransport {
 public:
  FetchTransport() { gLive = this; }
  ~FetchTransport() override {
    if (gLive == this) gLive = nullptr;
  }
  void send(plat::OnlineRequest r) override {
    // A run to watch is named where a player's name goes.
    const std::string& name = r.kind == plat::OnlineRequest::Kind::Watch ? r.run : r.name;
    sbjs_online_send(kindNumber(r.kind), name.c_str(), r.leaderboardId.c_str(), r.score, r.recording.c_str());
  }
  std::vector<eng::ServiceEvent> receive() override { return std::exchange(answers_, {}); }
  void answer(eng::ServiceEvent e) { answers_.push_back(std::move(e)); }

 private:
  std::vector<eng::ServiceEvent> answers_;
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void sbweb_online_text(const char* key, const char* value) {
  gComing.fields[key] = std::string(value);
}
EMSCRIPTEN_KEEPALIVE void sbweb_online_number(const char* key, double value) { gComing.fields[key] = value; }
EMSCRIPTEN_KEEPALIVE void sbweb_online_flag(const char* key, int value) { gComing.fields[key] = value != 0; }
// The answer filled in is complete: it waits for the game's next pump.
EMSCRIPTEN_KEEPALIVE void sbweb_online_end() {
  eng::ServiceEvent e = std::exchange(gComing, {});
  if (gLive) gLive->answer(std::move(e));
}
}

namespace app {

std::unique_ptr<plat::OnlineTransport> makeOnlineTransport(const std::string&, const std::string&) {
  return std::make_unique<FetchTransport>();
}

// The page cannot wait on the network: its runs are watched from the boards.
bool fetchRecording(const std::string&, const std::string&, std::string&, std::string& reason) {
  reason = "the page watches runs from its leaderboards, not from its address";
  return false;
}

}  // namespace app
