/*
 * Turns a request path into a file's bytes and content type. The path is first checked as text,
 * step by step, then resolved on disk and compared with the resolved page folder, and only then is
 * the file read. Every refusal gives the same empty result, so a caller cannot tell a missing file
 * from a forbidden one.
 */
#include "server/page_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace srv {

namespace {

// The page's largest file is the game's WebAssembly, a few MiB.
constexpr std::uintmax_t kMaxPageFile = 64ull << 20;

// The match is case-sensitive: x.PNG is sent as application/octet-stream.
std::string contentTypeOf(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".json" || ext == ".webmanifest") return "application/json";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

std::optional<PageFile> readPageFile(const std::string& pageDir, const std::string& requestPath) {
  if (pageDir.empty() || requestPath.empty() || requestPath[0] != '/') return std::nullopt;
  std::string relative = requestPath.substr(1);
  // "/" becomes index.html and "/assets/" becomes assets/index.html, while "/assets" stays as it
  // is and fails as a folder further down.
  if (relative.empty() || relative.back() == '/') relative += "index.html";
  // Each step of the path is a plain name: no "..", ".", empty step, hidden
  // file, backslash or NUL.
  std::filesystem::path rel;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // The length 2 keeps the NUL in the search set; without it the literal would end at the
    // backslash.
    if (part.empty() || part[0] == '.' || part.find_first_of(std::string("\\\0", 2)) != std::string::npos) {
      return std::nullopt;
    }
    rel /= part;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::canonical(pageDir, ec);
  if (ec) return std::nullopt;
  // With every link followed, the file must still lie inside the folder.
  const std::filesystem::path file = std::filesystem::canonical(root / rel, ec);
  if (ec) return std::nullopt;
  // The closing slash matters: without it, a root of /srv/page would also match /srv/page-old/x.
  const std::string rootText = root.string() + "/";
  if (file.string().compare(0, rootText.size(), rootText) != 0) return std::nullopt;
  // A failed file_size() returns the largest value of its type, so it is refused here too.
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) > kMaxPageFile || ec) {
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream body;
  body << in.rdbuf();
  // The type comes from the resolved file, so a link is served under its target's extension.
  return PageFile{body.str(), contentTypeOf(file)};
}

}  // namespace srv
