// The INI reader the engine's storage expects, for the browser build, where
// the system's inih library is not to be had. It reads exactly as Debian's
// inih 55 does with its stock settings (checked against it by the tests):
// [section] lines, name=value or name:value pairs with the whitespace around
// both stripped, ';' and '#' comments at the start of a line, ';' comments
// after whitespace (but kept in the indented continuation lines of a
// multi-line value), a
// UTF-8 byte-order mark, lines read in pieces of at most 199 characters, and
// the number of the first bad line returned while the rest is still read.
#pragma once

namespace plat::web {

using IniHandler = int (*)(void* user, const char* section, const char* name, const char* value);

// Parses a zero-terminated text; returns 0, or the first bad line's number.
int parseIniString(const char* text, IniHandler handler, void* user);

}  // namespace plat::web
