// What the server accepts from players as text.
#pragma once

#include <string_view>

namespace srv {

// A display name: 1 to 24 characters of well-formed UTF-8, none of them a
// control character (C0, DEL, C1, the line and paragraph separators). It is
// stored byte for byte; the game draws '?' for anything its font lacks.
bool validName(std::string_view name);

// A post id made by the client: 1 to 64 of A-Z, a-z, 0-9 and '-'.
bool validPostId(std::string_view id);

}  // namespace srv
