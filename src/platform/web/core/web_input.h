// The names a browser gives its keys and screen orientations, as the
// engine's. (What a pointer, a controller or the motion sensor becomes is the
// same on every platform: platform/common/input_policy.h.)
#pragma once

#include <optional>
#include <string_view>

#include "engine/input.h"

namespace plat::web {

// A key of the keyboard event's `key` value ("a", "ArrowLeft", "Escape", " ").
// Keys the game has no use for give nothing.
std::optional<eng::Key> keyFromDom(std::string_view key);

// The screen's orientation from `screen.orientation.type`
// ("landscape-primary", ...), or, where a browser lacks it, from the older
// `window.orientation` angle (90, -90, 0, 180).
std::optional<eng::Orientation> orientationFromDom(std::string_view type, int angle);

}  // namespace plat::web
