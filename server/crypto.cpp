/*
 * Turns bytes from OpenSSL into lowercase hex text. Both public functions fill a buffer, throw
 * std::runtime_error when the library call fails, and hand the buffer to one shared encoder.
 */
#include "server/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace srv {

namespace {

std::string hex(const unsigned char* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    // The high four bits come first: byte 0x3a is written as 3, then a.
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

}  // namespace

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  // Without good random bytes there is no safe token to hand out.
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) throw std::runtime_error("no secure random bytes");
  return hex(buf.data(), buf.size());
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  // Only the bytes EVP_Digest reports are encoded, 32 for SHA-256; the buffer has room for longer
  // digests.
  return hex(digest, size);
}

}  // namespace srv
