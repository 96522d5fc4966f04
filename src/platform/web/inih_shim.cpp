// The engine's storage reads INI text with inih's ini_parse_string; the
// browser build has no system inih, so this gives it ours, which reads the
// same way (tests/web_core_test.cpp checks the two against each other).
#include <ini.h>

#include "platform/web/core/ini_parse.h"

extern "C" int ini_parse_string(const char* string, ini_handler handler, void* user) {
  return plat::web::parseIniString(string, handler, user);
}
