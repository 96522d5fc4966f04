// The records and statistics buttons: while a finger is held on one, it
// shows a panel over the top of the room. What the player has yet to reach
// stays hidden; the numbers are always shown.
#pragma once

#include <span>

#include "core/game_state.h"
#include "engine/kind.h"

namespace sb {

// One line of a panel: its label and value, and the unlock flag that shows
// the line (records) or names it (statistics); null when always shown.
struct PanelRow {
  Real y;
  const char* label;
  Real GameState::*value;
  Real GameState::*shownBy;
};

// Opens on a press over the button and closes on a release over it; a
// release elsewhere leaves it open.
class PanelButton : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real showStats = 0;  // 1 while the panel is open
    void visit(eng::FieldVisitor& v) override;
  };
  void onCreate(eng::Entity& self) override;
  void onPress(eng::Entity& self) override;
  void onRelease(eng::Entity& self) override;
  void onDraw(eng::Entity& self) override;

 protected:
  virtual Real panelHeight() const = 0;
  virtual std::span<const PanelRow> rows() const = 0;
  // The text of a row whose flag is not set, or null to leave its line empty.
  virtual const char* hiddenLabel() const = 0;
};

// Per-level high scores; the rows of levels 4 to 7 are left out while locked.
class RecordsButton final : public PanelButton {
 protected:
  Real panelHeight() const override { return 200; }
  std::span<const PanelRow> rows() const override;
  const char* hiddenLabel() const override { return nullptr; }
};

// Lifetime counts; a hazard is named only once its level is open.
class StatsButton final : public PanelButton {
 protected:
  Real panelHeight() const override { return 256; }
  std::span<const PanelRow> rows() const override;
  const char* hiddenLabel() const override { return "?????: "; }
};

}  // namespace sb
