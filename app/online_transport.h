// The way to the online server on this device: HTTP on a thread of its own
// on the desktop (app/online_transport.cpp), the browser's fetch in the page
// (app/web/online_transport.cpp).
#pragma once

#include <memory>
#include <string>

#include "platform/net/online_game_services.h"

namespace app {

std::unique_ptr<plat::OnlineTransport> makeOnlineTransport(const std::string& serverUrl, const std::string& dataDir);

// The verified recording of run `run` on the server, waited for (for the
// command line). False, with the reason, when it cannot be had.
bool fetchRecording(const std::string& serverUrl, const std::string& run, std::string& recording, std::string& reason);

}  // namespace app
