// Text from outside the game (a file's name, a word from a file, a room name
// from a recording) shown in a message: control characters become '?', so an
// escape sequence cannot reach the terminal and the message stays one line,
// and a long text is cut, ending in "...".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace eng {

inline constexpr std::size_t kPrintableLength = 200;

std::string printable(std::string_view text, std::size_t most = kPrintableLength);

}  // namespace eng
