/*
 * Turns a world's current frame into one line of JSON and writes it to a file. frameJson gathers
 * the room, game state, controller, entities, drawn texts and the frame's calls, handing a
 * JsonFields visitor to the objects that list their own fields. DumpWriter puts the result on a
 * single line and leaves opening, writing and closing to its file.
 */
#include "app/dump.h"

#include <cmath>

#include "core/controller.h"
#include "core/game_state.h"

namespace app {

using nlohmann::json;

json number(eng::Real v) {
  // JSON has no NaN or infinity, so those become null.
  if (!std::isfinite(v)) return nullptr;
  // 3.0 is written as 3, while 2.5 stays a fraction. The bound lies just under 2^53, where doubles
  // still hold every whole number exactly, and keeps the cast within range.
  if (v == std::floor(v) && std::fabs(v) < 9e15) return static_cast<long long>(v);
  return v;
}

namespace {

json value(const eng::Value& v) {
  if (const eng::Real* r = std::get_if<eng::Real>(&v)) return number(*r);
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  return std::get<std::string>(v);
}

json calls(const std::vector<eng::Call>& list) {
  json out = json::array();
  for (const eng::Call& c : list) {
    json args = json::array();
    for (const eng::Value& a : c.args) args.push_back(value(a));
    out.push_back({{"call", c.name}, {"args", args}});
  }
  return out;
}

// Collects named fields into a JSON object.
class JsonFields final : public eng::FieldVisitor {
 public:
  explicit JsonFields(json& out, eng::World& w) : out_(out), world_(w) {}
  void field(std::string_view name, eng::Real& v) override { out_[std::string(name)] = number(v); }
  void field(std::string_view name, std::string& v) override { out_[std::string(name)] = v; }
  // A handle is written as the id of the entity it leads to, or null when the world finds none.
  void field(std::string_view name, eng::Handle& h) override {
    eng::Entity* e = world_.get(h);
    out_[std::string(name)] = e ? json(e->id()) : json(nullptr);
  }
  void enumField(std::string_view name, int& v, const char* const* names, int count) override {
    // An index outside the name table is written as the bare number, so the table is never read
    // past its end.
    out_[std::string(name)] = v >= 0 && v < count ? json(names[v]) : json(v);
  }

 private:
  json& out_;
  eng::World& world_;
};

}  // namespace

json frameJson(eng::World& world) {
  json line;
  line["frame"] = world.frameNumber();
  line["room"] = world.roomName();
  line["roomWidth"] = world.roomWidth();
  line["roomHeight"] = world.roomHeight();
  json state = json::object();
  JsonFields stateFields(state, world);
  sb::gameState(world).visit(stateFields);
  line["state"] = state;
  json controller = json::object();
  if (eng::Entity* c = sb::controller(world)) {
    JsonFields fields(controller, world);
    c->visitData(fields);
  }
  line["controller"] = controller;
  json entities = json::array();
  world.forEachEntity([&](eng::Entity& e) {
    json j;
    j["id"] = e.id();
    j["kind"] = world.kinds().info(e.kind()).name;
    j["x"] = number(e.x);
    j["y"] = number(e.y);
    j["hSpeed"] = number(e.hSpeed);
    j["vSpeed"] = number(e.vSpeed);
    j["gravity"] = number(e.gravity);
    j["depth"] = number(e.depth);
    const eng::Sprite* s = world.assets().sprite(e.sprite);
    j["sprite"] = s ? json(s->name) : json(nullptr);
    j["frame"] = number(e.frame);
    j["alpha"] = number(e.alpha);
    const eng::BBox b = e.bbox();
    j["bbox"] = {number(b.left), number(b.top), number(b.right), number(b.bottom)};
    // These fields go into the same object as the common ones above, so a field that shares a name
    // such as x or frame replaces the common value.
    JsonFields own(j, world);
    e.visitData(own);
    entities.push_back(std::move(j));
  });
  line["entities"] = std::move(entities);
  json texts = json::array();
  const eng::DrawList& draw = world.drawList();
  for (const eng::DrawCommand& c : draw.commands) {
    if (c.type != eng::DrawCommand::Type::Text) continue;
    texts.push_back({{"x", number(c.x)}, {"y", number(c.y)}, {"text", std::string(draw.text(c))}});
  }
  line["texts"] = std::move(texts);
  line["sounds"] = calls(world.takeSoundCalls());
  line["services"] = calls(world.takeServiceCalls());
  return line;
}

bool DumpWriter::open(const std::string& path, std::string* error) { return file_.open(path, error); }

void DumpWriter::write(eng::World& world) {
  if (!file_.isOpen()) return;  // the frame's sound and service calls are taken even after a failed write
  // Indent -1 keeps the object on one line, and line breaks inside strings are escaped, so each
  // line holds one frame. With replace, invalid UTF-8 becomes a substitute character; the default
  // handler would throw.
  std::string text = frameJson(world).dump(-1, ' ', false, json::error_handler_t::replace);
  text += '\n';
  file_.write(text);
}

bool DumpWriter::close(std::string* error) { return file_.close(error); }

}  // namespace app
