// The page's static files: only regular files inside the page folder, after
// every link is followed; no "..", no hidden files, nothing outside.
#pragma once

#include <optional>
#include <string>

namespace srv {

struct PageFile {
  std::string body;
  std::string contentType;
};

// The file that `requestPath` ("/", "/index.html", "/assets/x.png") names in
// `pageDir`, or nothing when there is none or it is not to be served.
std::optional<PageFile> readPageFile(const std::string& pageDir, const std::string& requestPath);

}  // namespace srv
