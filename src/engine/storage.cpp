#include "engine/storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "engine/file_read.h"
#include "engine/ini_reader.h"
#include "engine/printable.h"

namespace eng {

std::string formatNumber(Real v) {
  if (!std::isfinite(v)) return "0";
  char buf[400];  // the largest double has 309 digits
  if (v == std::floor(v)) {
    if (std::fabs(v) < 1e15) {
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    } else {
      std::snprintf(buf, sizeof buf, "%.0f", v);  // every digit: no exponent to misread
    }
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// ---- IniFile ----

IniFile::Section& IniFile::Section::operator=(const Section& other) {
  if (this != &other) {
    name = other.name;
    keys = other.keys;
    reindex();
  }
  return *this;
}

void IniFile::Section::reindex() {
  index.clear();
  index.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) index.emplace(keys[i].first, i);
}

std::string* IniFile::Section::find(std::string_view key) {
  const auto it = index.find(key);
  return it == index.end() ? nullptr : &keys[it->second].second;
}

void IniFile::Section::set(std::string_view key, std::string_view value) {
  // Stored first, so the index can hold a view of the stored key: one lookup
  // for a new key, the usual case.
  keys.emplace_back(key, value);
  const auto [it, added] = index.try_emplace(keys.back().first, keys.size() - 1);
  if (!added) {
    keys.pop_back();
    keys[it->second].second.assign(value);
  }
}

IniFile::Section& IniFile::section(const std::string& name) {
  const auto [it, added] = sectionIndex_.try_emplace(name, sections_.size());
  if (added) sections_.emplace_back(name);
  return sections_[it->second];
}

const IniFile::Section* IniFile::findSection(const std::string& name) const {
  const auto it = sectionIndex_.find(name);
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

bool IniFile::parse(std::string_view text, std::string* error) {
  // The reader names the section at every key: the last one is kept at
  // hand, so a long section costs one lookup per key, not two.
  struct Reading {
    IniFile* file;
    std::string name;
    Section* section = nullptr;
  } reading{this, {}, nullptr};
  auto handler = [](void* user, const char* sectionName, const char* key, const char* value) -> int {
    auto* r = static_cast<Reading*>(user);
    if (!r->section || r->name != sectionName) {
      r->name = sectionName;
      r->section = &r->file->section(r->name);
    }
    if (key == nullptr) return 1;  // a section with no keys yet
    r->section->set(key, value ? value : "");
    return 1;
  };
  // A lone '\r' ends a line as '\n' does (old Mac files). The INI reader
  // stops at a NUL byte: a line holding one is blanked here (the line count
  // stays) and reported as the unreadable line it is.
  std::string checked;
  checked.reserve(text.size());
  int badLine = 0;
  int number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    std::string_view one = text.substr(start, end - start);
    if (one.find('\0') != std::string_view::npos) {
      if (!badLine) badLine = number;
      one = {};
    }
    checked.append(one);
    if (end < text.size()) checked += '\n';
    start = end + 1;
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++start;
  }
  const int line = parseIni(checked, handler, &reading);
  if (badLine && (line == 0 || badLine < line)) {
    if (error) *error = "line " + std::to_string(badLine) + ": a NUL byte in the line";
    return false;
  }
  if (line != 0) {
    if (error) *error = "line " + std::to_string(line) + ": not a [section] or key=value line";
    return false;
  }
  return true;
}

const std::string* IniFile::readText(const std::string& sectionName, const std::string& key) const {
  const Section* s = findSection(sectionName);
  if (!s) return nullptr;
  const auto it = s->index.find(key);
  return it == s->index.end() ? nullptr : &s->keys[it->second].second;
}

bool IniFile::has(const std::string& sectionName, const std::string& key) const {
  return readText(sectionName, key) != nullptr;
}

Real IniFile::readReal(const std::string& sectionName, const std::string& key, Real fallback) const {
  const std::string* text = readText(sectionName, key);
  if (!text) return fallback;
  const char* begin = text->c_str();
  char* end = nullptr;
  errno = 0;
  Real v = std::strtod(begin, &end);
  // Anything but a whole finite number (trailing blanks allowed) reads as 0.
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (end == begin || (end && *end != '\0') || errno == ERANGE || !std::isfinite(v)) return 0;
  return v;
}

void IniFile::writeText(const std::string& sectionName, const std::string& key, const std::string& value) {
  section(sectionName).set(key, value);
}

void IniFile::writeReal(const std::string& sectionName, const std::string& key, Real value) {
  writeText(sectionName, key, formatNumber(value));
}

std::string IniFile::text() const {
  std::string out;
  for (const Section& s : sections_) {
    out += "[" + s.name + "]\n";
    for (const auto& [k, v] : s.keys) out += k + "=" + v + "\n";
  }
  return out;
}

// ---- Storage ----

namespace {

constexpr const char* kTempMark = ".tmp-";
constexpr std::size_t kTempTail = 8;  // random characters after the mark

std::string errnoText() { return std::strerror(errno); }

// Why a file's text is not a whole file as the storage writes it (every
// line ends in '\n', no NUL byte), or nullptr when it is.
const char* tornBecause(const std::string& text) {
  if (text.empty()) return "the file is empty";
  if (text.find('\0') != std::string::npos) return "the file holds NUL bytes";
  if (text.back() != '\n') return "the file ends in the middle of a line";
  return nullptr;
}

std::string uniqueSuffix() {
  // The online client writes its files from a thread of its own.
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  static std::mt19937_64 rng = [] {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return std::mt19937_64((static_cast<std::uint64_t>(device()) << 32) ^ now ^ static_cast<std::uint64_t>(::getpid()));
  }();
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s;
  for (std::size_t i = 0; i < kTempTail; ++i) s += kChars[rng() % (sizeof kChars - 1)];
  return s;
}

// The lock on a temporary being written: it is a write under way until its
// writer lets go, after the rename, and the sweep of a claimed folder
// (removeStaleTemporaries) leaves it be, whichever thread or copy of the game
// writes it. The lock is held on a file of its own, opened for reading, so
// the written file is closed before the rename as ever.
struct Held {
  int fd = -1;
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (fd >= 0) ::close(fd);
  }
};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Creates a file of a new name beginning with base, exclusively (a name
// already taken, by a file or a link, is passed over, so no link is ever
// followed) and without waiting on anything, locked in held; -1 with errno
// on failure.
int createUnique(const std::string& base, std::string& made, int mode, Held& held) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = base + kTempMark + uniqueSuffix();
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) {
      if (errno != EEXIST) return fd;
      continue;
    }
    const int lock = ::open(made.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (lock < 0 && errno == ENOENT) {
      ::close(fd);  // a sweep took it away already: another name
      continue;
    }
    if (lock < 0) return fd;  // a file that cannot be read back: written unlocked, as before
    struct stat mine {};
    struct stat locked {};
    struct stat named {};
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        ::close(lock);
        return fd;  // a folder without locks: likewise
      }
      // A sweep holds it: it is taken away. Another name.
    } else if (::fstat(fd, &mine) == 0 && ::fstat(lock, &locked) == 0 && ::lstat(made.c_str(), &named) == 0 &&
               sameFile(mine, locked) && sameFile(mine, named)) {
      held.fd = lock;
      return fd;
    }
    // Otherwise a sweep got to it before the lock and took it away: another name.
    ::close(lock);
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Writes text to a new file beside `final` and flushes it; the new file's
// name comes back in temp, its lock in held, to keep until it is renamed. On
// failure nothing is left and what says which step.
bool writeNew(const std::string& final, std::string_view text, std::string& temp, Held& held, const char*& what,
              int mode = 0644) {
  const int fd = createUnique(final, temp, mode, held);
  if (fd < 0) {
    what = "cannot create the new file";
    return false;
  }
  auto fail = [&](const char* step) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = saved;
    what = step;
    return false;
  };
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) return fail("cannot flush");
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    what = "cannot close";
    return false;
  }
  return true;
}

}  // namespace

bool writeFileWhole(const std::string& dir, const std::string& name, std::string_view text, int mode,
                    std::string* error) {
  const std::string path = dir.empty() ? name : (dir.back() == '/' ? dir + name : dir + "/" + name);
  ::mkdir(dir.c_str(), 0755);
  std::string temp;
  Held held;
  const char* what = "";
  if (!writeNew(path, text, temp, held, what, mode)) {
    if (error) *error = printable(path) + ": " + what + ": " + errnoText();
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    if (error) *error = printable(path) + ": cannot replace the old file: " + errnoText();
    ::unlink(temp.c_str());
    return false;
  }
  if (int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

Storage::~Storage() {
  if (lockFd_ >= 0) ::close(lockFd_);  // closing lets go of the lock
}

void Storage::setDir(std::string dir) {
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
  claim_ = Claim::notYet;
  keep_.clear();
  whole_.clear();
  loaded_.clear();
  reported_.clear();
  dir_ = std::move(dir);
}

std::string Storage::pathOf(const std::string& name) const {
  if (dir_.empty()) return name;
  return dir_.back() == '/' ? dir_ + name : dir_ + "/" + name;
}

bool Storage::isScratch(std::string_view name) {
  if (name == kLockName) return true;
  const std::size_t mark = name.rfind(kTempMark);
  return mark != std::string_view::npos && mark > 0 && name.size() == mark + std::strlen(kTempMark) + kTempTail;
}

bool Storage::exists(const std::string& name) const {
  struct stat st {};
  return ::stat(pathOf(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Storage::remove(const std::string& name) const { return ::unlink(pathOf(name).c_str()) == 0; }

IniFile Storage::open(const std::string& name, std::string* warning) const {
  IniFile file;
  const std::string path = pathOf(name);
  const FileText read = readRegularFile(path, kLargestFile);
  if (read.refused()) {
    if (warning) *warning = printable(path) + ": " + read.reason;
    return file;
  }
  std::string error;
  if (!file.parse(read.text, &error) && warning) *warning = printable(path) + ":" + error.substr(5);
  return file;
}

void Storage::claimFolder(std::vector<std::string>* messages) {
  if (claim_ != Claim::notYet) return;
  const int fd = ::open(pathOf(kLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    // No folder yet: try again at the first save, which makes it. A folder
    // that takes no new file cannot be saved into either; the save says so.
    if (errno != ENOENT) claim_ = Claim::noLock;
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    claim_ = Claim::noLock;
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lockFd_ = fd;
    claim_ = Claim::held;
    removeStaleTemporaries();
    return;
  }
  const bool taken = errno == EWOULDBLOCK;
  ::close(fd);
  claim_ = taken ? Claim::otherCopy : Claim::noLock;
  if (taken && messages) {
    messages->push_back(printable(dir_.empty() ? "." : dir_) +
                        ": another copy of the game is using this data folder; this one plays on without saving");
  }
}

// Files a copy of the game killed in mid-save left behind. Only the holder of
// the lock calls this, but files beside the save are written without it (the
// online client's, from a thread of its own, or another copy's): a temporary
// still locked by its writer is a write under way and stays.
void Storage::removeStaleTemporaries() const {
  DIR* folder = ::opendir(dir_.empty() ? "." : dir_.c_str());
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name == kLockName || !isScratch(name)) continue;
    const std::string path = pathOf(std::string(name));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      ::unlink(path.c_str());
    } else if (S_ISREG(st.st_mode)) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) ::unlink(path.c_str());
      ::close(fd);
    }
  }
  ::closedir(folder);
}

Storage::Loaded Storage::load(const std::string& name) {
  Loaded out;
  claimFolder(&out.messages);
  loaded_.insert(name);
  const std::string path = pathOf(name);
  const FileText main = readRegularFile(path, kLargestFile);
  if (main.missing()) return out;  // a first launch
  if (main.refused()) {
    keep_.insert(name);
    out.messages.push_back(printable(path) + ": " + main.reason +
                           "; it is kept as it is, and nothing is saved over it in this run");
    return out;
  }
  std::string error;
  if (const char* torn = tornBecause(main.text)) {
    const std::string backupPath = path + ".bak";
    const FileText backup = readRegularFile(backupPath, kLargestFile);
    if (backup.ok() && !tornBecause(backup.text)) {
      out.file.parse(backup.text, &error);
      out.found = true;
      out.messages.push_back(printable(path) + ": " + torn + "; loaded the last whole save, " + printable(backupPath));
      if (!error.empty()) out.messages.push_back(printable(backupPath) + ":" + error.substr(5));
      return out;  // the torn file is no backup: the next save leaves the .bak as it is
    }
  } else {
    whole_.insert(name);
  }
  out.found = true;
  if (!out.file.parse(main.text, &error)) out.messages.push_back(printable(path) + ":" + error.substr(5));
  return out;
}

bool Storage::writable(const std::string& name) const { return claim_ != Claim::otherCopy && keep_.count(name) == 0; }

bool Storage::fail(const std::string& cause, const std::string& line, std::string* error) {
  if (error && reported_.insert(cause).second) *error = line;
  return false;
}

// NAME.bak becomes the file NAME holds now, by a hard link (or a copy where
// links cannot be made) renamed over the old backup: NAME itself is never
// moved, so it is there at every instant.
bool Storage::keepBackup(const std::string& name, std::string* error) {
  const std::string path = pathOf(name);
  const std::string backup = path + ".bak";
  std::string temp;
  Held copied;  // the copy's file, when no link can be made
  bool linked = false;
  for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
    temp = backup + kTempMark + uniqueSuffix();
    if (::link(path.c_str(), temp.c_str()) == 0) {
      linked = true;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (!linked) {
    const FileText current = readRegularFile(path, kLargestFile);
    if (current.missing()) return true;  // nothing there to keep
    const char* what = "cannot copy the file";
    if (!current.ok() || !writeNew(backup, current.text, temp, copied, what)) {
      const std::string why = current.ok() ? errnoText() : current.reason;
      return fail("backup " + std::string(what) + why, printable(backup) + ": " + what + ": " + why, error);
    }
  }
  if (::rename(temp.c_str(), backup.c_str()) != 0) {
    const std::string why = errnoText();
    ::unlink(temp.c_str());
    return fail("backup rename " + why, printable(backup) + ": cannot replace the old backup: " + why, error);
  }
  return true;
}

bool Storage::close(const std::string& name, const IniFile& file, std::string* error) {
  if (error) error->clear();
  if (keep_.count(name)) return false;  // told when it was loaded
  const std::string path = pathOf(name);
  ::mkdir(dir_.c_str(), 0755);  // the data folder may not exist yet on a first launch
  std::vector<std::string> said;
  claimFolder(&said);
  if (claim_ == Claim::otherCopy) return said.empty() ? false : fail("other copy", said.front(), error);

  std::string temp;
  Held held;
  const char* what = "";
  if (!writeNew(path, file.text(), temp, held, what)) {
    const std::string why = errnoText();
    return fail(std::string(what) + why, printable(path) + ": " + what + ": " + why, error);
  }
  // A failed backup is told, but the save itself goes on: it is as whole as ever.
  std::string backupError;
  if (loaded_.count(name) && whole_.count(name)) keepBackup(name, &backupError);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = errnoText();
    ::unlink(temp.c_str());
    return fail("replace" + why, printable(path) + ": cannot replace the old file: " + why, error);
  }
  whole_.insert(name);
  // The rename lives in the folder: flush it too, so a power cut right after
  // a save keeps the new file rather than bringing back the old one.
  const std::string folder = dir_.empty() ? "." : dir_;
  if (int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);  // best effort: the file itself is already whole either way
    ::close(dirFd);
  }
  if (error && !backupError.empty()) *error = backupError;
  return true;
}

}  // namespace eng
