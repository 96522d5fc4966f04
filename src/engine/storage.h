// INI key/value storage in the game's data folder. A file is written whole:
// close() writes a new file beside the old one, flushes it and renames it
// over the old one, so a file on disk is always the whole old or the whole
// new content.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/types.h"

namespace eng {

class IniFile {
 public:
  // Reads text in INI form; returns false and sets error ("line N: ...") on a
  // line that is not a section, a key=value pair, a comment or blank. Lines
  // read before the error are kept.
  bool parse(const std::string& text, std::string* error = nullptr);
  // A number from section and key: fallback when missing, 0 when the value is
  // not a finite number.
  Real readReal(const std::string& section, const std::string& key, Real fallback) const;
  bool has(const std::string& section, const std::string& key) const;
  const std::string* readText(const std::string& section, const std::string& key) const;
  void writeReal(const std::string& section, const std::string& key, Real value);
  void writeText(const std::string& section, const std::string& key, const std::string& value);
  std::string text() const;  // sections and keys in the order first written
  bool empty() const { return sections_.empty(); }
  void clear() { sections_.clear(); }

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  Section& section(const std::string& name);
  const Section* findSection(const std::string& name) const;
  std::vector<Section> sections_;
};

// Formats a number as the game writes it: whole numbers without a fraction.
std::string formatNumber(Real v);

class Storage {
 public:
  explicit Storage(std::string dir = ".") : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }
  void setDir(std::string dir) { dir_ = std::move(dir); }
  std::string pathOf(const std::string& name) const;

  bool exists(const std::string& name) const;
  bool remove(const std::string& name) const;
  // Opens an INI file: empty when it does not exist. A line it cannot read
  // is reported in warning ("PLX.sav:3: ...") and skipped.
  IniFile open(const std::string& name, std::string* warning = nullptr) const;
  // Writes the file whole (temporary file, flush, rename). On failure the old
  // file stays and error says why.
  bool close(const std::string& name, const IniFile& file, std::string* error = nullptr) const;
  // The same for any text: written whole, with the given permission bits
  // (0600 for a file only the player may read).
  bool write(const std::string& name, const std::string& text, std::string* error = nullptr, int mode = 0644) const;

 private:
  std::string dir_;
};

}  // namespace eng
