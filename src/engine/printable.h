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

// One word from a file, in single quotes for a message: "unknown key 'Hyper'".
// A word is cut sooner than a whole text (ten million digits show as forty).
inline constexpr std::size_t kPrintableWord = 40;
std::string inQuotes(std::string_view word);

}  // namespace eng
