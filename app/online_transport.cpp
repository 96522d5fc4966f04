/*
 * Connects the app to the platform layer's HTTP code: one function builds a transport from the
 * server address and data folder, the other passes a request for a run straight on.
 */
#include "app/online_transport.h"

#include "platform/net/http_transport.h"

namespace app {

std::unique_ptr<plat::OnlineTransport> makeOnlineTransport(const std::string& serverUrl, const std::string& dataDir) {
  plat::HttpTransportOptions o;
  o.serverUrl = serverUrl;
  o.dataDir = dataDir;
  return std::make_unique<plat::HttpTransport>(std::move(o));
}

bool fetchRecording(const std::string& serverUrl, const std::string& run, std::string& recording, std::string& reason) {
  return plat::fetchRun(serverUrl, run, recording, reason);
}

}  // namespace app
