// Tokens and their hashes, from OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace srv {

// `bytes` bytes from the system's secure random source, as lowercase hex.
std::string randomHex(std::size_t bytes);
// The SHA-256 of `data` as 64 lowercase hex digits.
std::string sha256Hex(std::string_view data);

}  // namespace srv
