#include "app/online_transport.h"

#include <cstdio>

namespace app {

// The page has no way to the server yet: it plays on the game's own services.
std::unique_ptr<plat::OnlineTransport> makeOnlineTransport(const std::string& serverUrl, const std::string&) {
  std::fprintf(stderr, "skyballoon: %s: the page cannot reach an online server; the game's own services serve\n",
               serverUrl.c_str());
  return nullptr;
}

}  // namespace app
