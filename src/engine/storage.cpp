#include "engine/storage.h"

#include <fcntl.h>
#include <ini.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace eng {

std::string formatNumber(Real v) {
  if (!std::isfinite(v)) return "0";
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    return buf;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

IniFile::Section& IniFile::section(const std::string& name) {
  for (Section& s : sections_) {
    if (s.name == name) return s;
  }
  sections_.push_back(Section{name, {}});
  return sections_.back();
}

const IniFile::Section* IniFile::findSection(const std::string& name) const {
  for (const Section& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

bool IniFile::parse(const std::string& text, std::string* error) {
  auto handler = [](void* user, const char* sectionName, const char* key, const char* value) -> int {
    auto* self = static_cast<IniFile*>(user);
    if (key == nullptr) {  // a section with no keys yet
      self->section(sectionName);
      return 1;
    }
    self->writeText(sectionName, key, value ? value : "");
    return 1;
  };
  // The INI reader stops at a NUL byte, and cuts a line longer than its
  // buffer into pieces it reads as lines of their own: such a line is blanked
  // here (the line count stays) and reported as the unreadable line it is.
  constexpr std::size_t kLongestLine = 190;
  std::string checked;
  checked.reserve(text.size());
  int badLine = 0;
  const char* badWhy = "";
  int number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    std::string_view one(text.data() + start, end - start);
    const bool hasNul = one.find('\0') != std::string_view::npos;
    if (hasNul || one.size() > kLongestLine) {
      if (!badLine) {
        badLine = number;
        badWhy = hasNul ? ": a NUL byte in the line" : ": the line is longer than 190 characters";
      }
      one = {};
    }
    checked.append(one);
    if (end < text.size()) checked += '\n';
    start = end + 1;
  }
  int line = ini_parse_string(checked.c_str(), handler, this);
  if (badLine && (line == 0 || badLine < line)) {
    if (error) *error = "line " + std::to_string(badLine) + badWhy;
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
  for (const auto& [k, v] : s->keys) {
    if (k == key) return &v;
  }
  return nullptr;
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
  Section& s = section(sectionName);
  for (auto& [k, v] : s.keys) {
    if (k == key) {
      v = value;
      return;
    }
  }
  s.keys.emplace_back(key, value);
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

std::string Storage::pathOf(const std::string& name) const {
  if (dir_.empty()) return name;
  return dir_.back() == '/' ? dir_ + name : dir_ + "/" + name;
}

bool Storage::exists(const std::string& name) const {
  struct stat st {};
  return ::stat(pathOf(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Storage::remove(const std::string& name) const { return ::unlink(pathOf(name).c_str()) == 0; }

IniFile Storage::open(const std::string& name, std::string* warning) const {
  IniFile file;
  std::ifstream in(pathOf(name), std::ios::binary);
  if (!in) return file;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string error;
  if (!file.parse(buffer.str(), &error) && warning) *warning = pathOf(name) + ":" + error.substr(5);
  return file;
}

bool Storage::close(const std::string& name, const IniFile& file, std::string* error) const {
  return write(name, file.text(), error);
}

bool Storage::write(const std::string& name, const std::string& text, std::string* error, int mode) const {
  const std::string path = pathOf(name);
  const std::string temp = path + ".new";
  auto fail = [&](const char* what) {
    if (error) *error = path + ": " + what + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  };
  ::mkdir(dir_.c_str(), 0755);  // the data folder may not exist yet on a first launch
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, static_cast<mode_t>(mode));
  if (fd < 0) return fail("cannot create the new file");
  // A left-over temporary file keeps its old bits: set them.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    ::close(fd);
    return fail("cannot set the file's permissions");
  }
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return fail("cannot write");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    ::close(fd);
    return fail("cannot flush");
  }
  if (::close(fd) != 0) return fail("cannot close");
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace the old file");
  // The rename lives in the folder: flush it too, so a power cut right after
  // a save keeps the new file rather than bringing back the old one.
  const std::string folder = dir_.empty() ? "." : dir_;
  if (int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dirFd >= 0) {
    ::fsync(dirFd);  // best effort: the file itself is already whole either way
    ::close(dirFd);
  }
  return true;
}

}  // namespace eng
