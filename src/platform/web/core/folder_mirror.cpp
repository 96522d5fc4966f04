/*
 * Finds what changed in one folder by comparing a fresh directory scan with the state remembered
 * from the previous one. The constructor stores a full scan with contents as the baseline. Each
 * later call to changes() scans inode, size and time alone, reads the files whose stamps differ,
 * reports real differences and removals, and then makes the new scan the baseline.
 */
#include "platform/web/core/folder_mirror.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/storage.h"

namespace plat::web {

namespace {

bool endsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool readWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

}  // namespace

FolderMirror::FolderMirror(std::string dir) : dir_(std::move(dir)) { seen_ = scan(true); }

bool FolderMirror::transient(const std::string& name) {
  // The leading-dot test also drops the "." and ".." entries that readdir returns.
  return name.empty() || name[0] == '.' || eng::Storage::isScratch(name) || endsWith(name, "-journal") ||
         endsWith(name, "-wal") || endsWith(name, "-shm");
}

std::map<std::string, FolderMirror::Seen> FolderMirror::scan(bool readAll) const {
  std::map<std::string, Seen> now;
  DIR* d = ::opendir(dir_.c_str());
  if (!d) return now;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (transient(name)) continue;
    struct stat st {};
    const std::string path = dir_ + "/" + name;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    Seen s;
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds are joined in one number, so 2 s and 5 ns become 2000000005 and two
    // writes within the same second can still differ.
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (readAll && !readWhole(path, s.content)) continue;
    now.emplace(name, std::move(s));
  }
  ::closedir(d);
  return now;
}

std::vector<FolderMirror::Change> FolderMirror::changes() {
  std::vector<Change> out;
  std::map<std::string, Seen> now = scan(false);
  std::vector<std::string> unreadable;
  for (auto& [name, s] : now) {
    auto old = seen_.find(name);
    const bool same = old != seen_.end() && old->second.inode == s.inode && old->second.size == s.size &&
                      old->second.mtimeNs == s.mtimeNs;
    if (same) {
      // An equal stamp is taken as equal content, so the file is not read. The old text can be
      // moved out because seen_ is replaced at the end and the removal loop looks at names alone.
      s.content = std::move(old->second.content);
      continue;
    }
    // Something touched the file: read it, and pass it on when it is
    // different from the copy already kept.
    if (!readWhole(dir_ + "/" + name, s.content)) {
      // Not readable just now: keep what was known, and look again next time.
      if (old != seen_.end()) {
        // The old stamp comes back along with the old content, so the next scan still sees a
        // mismatch and tries the read again.
        s = old->second;
      } else {
        // Erased from the new state after the loop, since erasing here would invalidate the
        // iteration. The file then counts as new on the next call.
        unreadable.push_back(name);
      }
      continue;
    }
    // A file rewritten with the same bytes gets its new stamp remembered but is not reported.
    if (old == seen_.end() || old->second.content != s.content) out.push_back(Change{name, false, s.content});
  }
  for (const std::string& name : unreadable) now.erase(name);
  for (const auto& [name, s] : seen_) {
    if (!now.count(name) && std::find(unreadable.begin(), unreadable.end(), name) == unreadable.end()) {
      out.push_back(Change{name, true, {}});
    }
  }
  seen_ = std::move(now);
  return out;
}

}  // namespace plat::web
