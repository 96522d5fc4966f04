// The --dump file: one JSON object per frame, written after drawing.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/output_file.h"
#include "engine/world.h"

namespace app {

// A number as the dump writes it: a whole number reads as one.
nlohmann::json number(eng::Real v);

// The dump line of the world's current frame.
nlohmann::json frameJson(eng::World& world);

class DumpWriter {
 public:
  bool open(const std::string& path, std::string* error);
  void write(eng::World& world);
  // False, with "FILE: cannot be written (why)", when any line failed.
  bool close(std::string* error);

 private:
  eng::OutputFile file_;
};

}  // namespace app
