// The INI reader of the storage. It reads as Debian's inih 55 does with its
// stock settings: [section] lines, name=value or name:value pairs with the
// whitespace around both stripped, ';' and '#' comments at the start of a
// line, ';' comments after whitespace (but kept in the indented continuation
// lines of a multi-line value), a UTF-8 byte-order mark, section names cut to
// 49 characters, and the number of the first bad line returned while the
// rest is still read. Unlike inih, a line has no length limit unless one is
// asked for (inih reads a line in pieces of at most 199 characters, each
// piece a line of its own: maxLine = 200 reads exactly as it does, and the
// tests hold the two side by side).
#pragma once

#include <cstddef>
#include <string_view>

namespace eng {

using IniHandler = int (*)(void* user, const char* section, const char* name, const char* value);

// Parses text up to its first NUL byte, if any; returns 0, or the first bad
// line's number. Only '\n' ends a line ("\r\n" reads the same, the '\r' being
// whitespace).
int parseIni(std::string_view text, IniHandler handler, void* user, std::size_t maxLine = 0);

}  // namespace eng
