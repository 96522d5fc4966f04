// The platform with a real window, sound and input devices.
#pragma once

#include <memory>
#include <string>

#include "engine/platform.h"

namespace app {

std::unique_ptr<eng::Platform> makeWindowPlatform(std::string* error);

}  // namespace app
