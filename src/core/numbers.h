// How the game writes a number for the player: a plain whole number, without
// leading zeros, decimals or a sign on zero ("0", "42", "-3").
#pragma once

#include <string>

#include "engine/types.h"

namespace sb {

std::string wholeNumber(eng::Real v);

}  // namespace sb
