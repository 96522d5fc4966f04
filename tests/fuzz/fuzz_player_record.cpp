// The player-record reader: the JSON text the game services send for the
// signed-in player. Any text is a record with its display name, or no record;
// nothing the services send can stop the game.
#include <string>

#include "app/game_setup.h"
#include "core/kind_names.h"
#include "fuzz_support.h"
#include "services/leaderboard_buttons.h"

namespace {

class Shown final : public eng::FieldVisitor {
 public:
  void field(std::string_view, eng::Real&) override {}
  void field(std::string_view, std::string& v) override { total += v.size(); }
  void field(std::string_view, eng::Handle&) override {}
  void enumField(std::string_view, int&, const char* const*, int) override {}
  std::size_t total = 0;
};

eng::World* world = nullptr;
eng::Handle record;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string error;
  const eng::Catalogue* game = app::setupGame(app::assetDir(), &error);
  if (!game) fuzz::broken("the game's assets load", error);
  world = new eng::World(*game, app::baseConfig(*game));
  world->launch("TitleScreen");
  eng::Entity& e = world->spawn(game->kinds.id("obj_leaderboard"), 0, 0);
  record = e.handle();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::text(data, size);
  const std::optional<nlohmann::json> parsed = sb::parseRecord(text);
  fuzz::expect(!parsed || parsed->is_object(), "a record is a JSON object or nothing");

  eng::ServiceEvent e;
  e.fields["type"] = std::string("GooglePlayServices_Player_Current");
  e.fields["success"] = true;
  e.fields["player"] = text;
  world->post(std::move(e));
  world->frame();
  eng::Entity* self = world->get(record);
  fuzz::expect(self != nullptr, "the record outlives any message");
  auto& d = self->data<sb::LeaderboardRecord::Data>();
  const bool named = parsed && parsed->contains("displayName") && (*parsed)["displayName"].is_string();
  fuzz::expect(d.playerInfo.has_value() == named, "a record is kept exactly when it has a display name");
  if (named) fuzz::expect(d.displayNameOfPlayer == (*parsed)["displayName"].get<std::string>(), "the name is read");
  // The dump shows the record as text.
  Shown shown;
  d.visit(shown);
  return 0;
}
