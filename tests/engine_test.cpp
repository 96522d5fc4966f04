// The runtime's semantics, on small kinds of the tests' own.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/world.h"
#include "test_support.h"

namespace {

using eng::Entity;
using eng::Real;

std::vector<std::string> gLog;
void note(const Entity& e, const std::string& what) {
  gLog.push_back(e.world().kinds().info(e.kind()).name + "." + what);
}

// The tests' own kinds, sprite, path and rooms: none of the game's.
eng::Catalogue& catalogue() {
  static eng::Catalogue c;
  return c;
}

const eng::KindRef tLogger{"tLogger"};
const eng::KindRef tKeeper{"tKeeper"};
const eng::KindRef tParent{"tParent"};
const eng::KindRef tChild{"tChild"};
const eng::KindRef tOwnChild{"tOwnChild"};
const eng::KindRef tChanger{"tChanger"};
const eng::KindRef tChanged{"tChanged"};
const eng::KindRef tHitter{"tHitter"};
const eng::KindRef tVictim{"tVictim"};
const eng::KindRef tPainter{"tPainter"};
const eng::KindRef tPlain{"tPlain"};
const eng::KindRef tLeaver{"tLeaver"};

// Notes every event it sees, to show their order.
class Logger : public eng::Behaviour {
 public:
  void onCreate(Entity& e) override { note(e, "create"); }
  void onGameStart(Entity& e) override { note(e, "gameStart"); }
  void onRoomStart(Entity& e) override { note(e, "roomStart"); }
  void onRoomEnd(Entity& e) override { note(e, "roomEnd"); }
  void onAlarm(Entity& e, int i) override { note(e, "alarm" + std::to_string(i)); }
  void onKeyPress(Entity& e, eng::Key k) override { note(e, "key" + std::string(eng::keyName(k))); }
  void onFocusLost(Entity& e) override { note(e, "focusLost"); }
  void onGlobalTap(Entity& e) override { note(e, "globalTap"); }
  void onStep(Entity& e) override { note(e, "step"); }
  void onDraw(Entity& e) override { note(e, "draw"); }
  void onDrawOverlay(Entity& e) override { note(e, "overlay"); }
  void contacts(eng::Contacts& c) override { c.on(tPlain, &Logger::touch); }
  void touch(Entity& e, Entity&) { note(e, "contact"); }
};

// A persistent kind with a field of its own.
class Keeper : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real count = 0;
    void visit(eng::FieldVisitor& v) override { v.field("count", count); }
  };
  void onCreate(Entity& e) override { note(e, "create"); }
  void onRoomStart(Entity& e) override { e.data<Data>().count += 1; }
};

class Parent : public eng::Behaviour {
 public:
  void onStep(Entity& e) override { note(e, "parentStep"); }
};
class Child : public Parent {};
class OwnChild : public Parent {
 public:
  void onStep(Entity& e) override { note(e, "ownStep"); }
};

// Changes into tChanged in its step and goes on writing the changed entity.
class Changer : public eng::Behaviour {
 public:
  struct Data : eng::EntityData {
    Real mark = 7;
    void visit(eng::FieldVisitor& v) override { v.field("mark", mark); }
  };
  void onDestroy(Entity& e) override { note(e, "destroy"); }
  void onStep(Entity& e) override {
    e.world().changeInto(e, tChanged);
    e.x = 99;
  }
};
class Changed : public eng::Behaviour {
 public:
  void onCreate(Entity& e) override { note(e, "create"); }
};

// Destroys any victim it touches; a victim destroyed earlier in the frame is
// not touched again.
class Hitter : public eng::Behaviour {
 public:
  void contacts(eng::Contacts& c) override { c.on(tVictim, &Hitter::hit); }
  void hit(Entity& e, Entity& other) {
    note(e, "hit" + std::to_string(other.id()));
    e.world().destroy(other);
  }
};
class Victim : public eng::Behaviour {};

// Draws text after setting only the colour: the rest of the state carries over.
class Painter : public eng::Behaviour {
 public:
  void onDraw(Entity& e) override {
    if (e.world().frameNumber() == 1) {
      e.world().setHAlign(eng::HAlign::Center);
      e.world().setColour(eng::kYellow);
    }
    e.world().drawText(e.x, e.y, "hello");
  }
};
class Plain : public eng::Behaviour {};
class Leaver : public eng::Behaviour {
 public:
  void onOutsideRoom(Entity& e) override { note(e, "outside"); }
};

eng::SpriteId gBox = eng::kNone;
eng::PathId gPath = eng::kNone;

void addRoom(const std::string& name, std::vector<eng::Placement> placements) {
  eng::Room r;
  r.name = name;
  r.width = 200;
  r.height = 100;
  r.placements = std::move(placements);
  catalogue().assets.addRoom(std::move(r));
}

class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    eng::Sprite box;
    box.name = "sTestBox16";
    box.width = box.height = 16;
    box.maskRight = box.maskBottom = 16;
    box.speed = 0;
    box.frames.assign(1, std::vector<eng::Rgba>(256, 0xffffffff));
    gBox = catalogue().assets.addSprite(box);
    eng::Sprite off;  // 8 x 4 about its middle, its mask a column in from each side
    off.name = "sTestOffset";
    off.width = 8;
    off.height = 4;
    off.originX = 4;
    off.originY = 2;
    off.maskLeft = 1;
    off.maskRight = 7;
    off.maskBottom = 4;
    off.frames.assign(1, std::vector<eng::Rgba>(32, 0xffffffff));
    catalogue().assets.addSprite(off);
    eng::Path p;
    p.name = "pTestLine";
    p.points = {{0, 0}, {10, 0}, {10, 10}};
    p.measure();
    gPath = catalogue().assets.addPath(p);
    eng::Kinds& k = catalogue().kinds;
    k.add<Logger>("tLogger", {.sprite = "sTestBox16"});
    k.add<Keeper>("tKeeper", {.persistent = true});
    k.add<Parent>("tParent", {.sprite = "sTestBox16"});
    k.add<Child>("tChild", {.parent = "tParent", .sprite = "sTestBox16"});
    k.add<OwnChild>("tOwnChild", {.parent = "tParent", .sprite = "sTestBox16"});
    k.add<Changer>("tChanger", {.sprite = "sTestBox16"});
    k.add<Changed>("tChanged");
    k.add<Hitter>("tHitter", {.sprite = "sTestBox16"});
    k.add<Victim>("tVictim", {.sprite = "sTestBox16"});
    k.add<Painter>("tPainter");
    k.add<Plain>("tPlain", {.sprite = "sTestBox16"});
    k.add<Leaver>("tLeaver", {.sprite = "sTestBox16"});
    ASSERT_EQ(catalogue().resolveKinds(), "");
    addRoom("tRoomA", {{"tKeeper", 0, 0, {}}, {"tLogger", 10, 10, {{"alarm2", 2.0}}}});
    addRoom("tRoomB", {{"tKeeper", 0, 0, {}}, {"tLogger", 50, 50, {}}});
    addRoom("tEmpty", {});
  }
  void SetUp() override { gLog.clear(); }

  eng::World make() {
    eng::WorldConfig c;
    c.dataDir = dir_.str();
    return eng::World(catalogue(), c);
  }
  eng::Catalogue::Use inUse_{catalogue()};  // the kind constants name the tests' kinds
  sbtest::TempDir dir_;
};

std::vector<std::string> only(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& s : log) {
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  }
  return out;
}

TEST_F(EngineTest, LaunchAndFramePhasesRunInOrder) {
  eng::WorldConfig c;
  eng::World w(catalogue(), c);
  w.launch("tRoomA");
  EXPECT_EQ(gLog,
            (std::vector<std::string>{"tKeeper.create", "tLogger.create", "tLogger.gameStart", "tLogger.roomStart"}));
  gLog.clear();
  Entity& plain = w.spawn(tPlain, 10, 10);  // overlaps the logger: a contact every frame
  w.frame({sbtest::keyDown(eng::Key::S), sbtest::tap(150, 90)});
  EXPECT_EQ(gLog, (std::vector<std::string>{"tLogger.keyS", "tLogger.globalTap", "tLogger.step", "tLogger.contact",
                                            "tLogger.draw", "tLogger.overlay"}));
  gLog.clear();
  w.frame();  // the alarm set to 2 by the room's settings fires in the second frame
  EXPECT_EQ(gLog.front(), "tLogger.alarm2");
  w.destroy(plain);
  gLog.clear();
  w.frame();
  EXPECT_TRUE(only(gLog, "tLogger.contact").empty());
}

TEST_F(EngineTest, ALostFocusIsToldOnceAFrameAfterTheKeys) {
  eng::World w(catalogue());
  w.launch("tRoomA");
  eng::InputEvent lost;
  lost.type = eng::InputEvent::Type::FocusLost;
  gLog.clear();
  w.frame({lost, sbtest::keyDown(eng::Key::S), lost});
  EXPECT_EQ(gLog, (std::vector<std::string>{"tLogger.keyS", "tLogger.focusLost", "tLogger.step", "tLogger.draw",
                                            "tLogger.overlay"}));
  gLog.clear();
  w.frame();
  EXPECT_TRUE(only(gLog, "tLogger.focusLost").empty()) << "the next frame has no loss of its own";
}

TEST_F(EngineTest, AlarmsFireAfterTheirCountAndThenStayOff) {
  eng::World w = make();
  w.launch("tEmpty");
  Entity& e = w.spawn(tLogger, 0, 0);
  struct Case {
    int slot;
    int set;
    int firesOnFrame;
    int others;  // every other alarm: stopped, each way an alarm can be
  };
  for (Case c : {Case{5, 1, 1, -1}, Case{5, 3, 3, 0}, Case{5, 60, 60, -1}, Case{0, 2, 2, INT_MIN}, Case{9, 2, 2, 0},
                 Case{11, 1, 1, -1}, Case{3, 4, 4, 0}}) {
    SCOPED_TRACE("alarm " + std::to_string(c.slot) + " set to " + std::to_string(c.set));
    e.alarm.fill(c.others);
    e.alarm[static_cast<std::size_t>(c.slot)] = c.set;
    const std::string mine = "tLogger.alarm" + std::to_string(c.slot);
    int fired = 0, firedOn = 0, othersFired = 0;
    for (int f = 1; f <= c.set + 5; ++f) {
      gLog.clear();
      w.frame();
      if (!only(gLog, mine).empty()) ++fired, firedOn = f;
      for (const std::string& line : gLog) othersFired += line.starts_with("tLogger.alarm") && line != mine;
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedOn, c.firesOnFrame);
    EXPECT_EQ(othersFired, 0);
    for (int a = 0; a < eng::kAlarmCount; ++a) {
      EXPECT_EQ(e.alarm[static_cast<std::size_t>(a)], a == c.slot ? -1 : c.others) << "alarm " << a;
    }
  }
}

TEST_F(EngineTest, RoomChangesKeepOnePersistentEntityWithItsFields) {
  eng::World w = make();
  w.launch("tRoomA");
  Entity* keeper = w.first(tKeeper);
  ASSERT_NE(keeper, nullptr);
  const auto id = keeper->id();
  w.gotoRoom("tRoomB");
  gLog.clear();
  w.frame();
  // Room end of the old room, then the new room's entities, then room start.
  EXPECT_EQ(gLog, (std::vector<std::string>{"tLogger.step", "tLogger.draw", "tLogger.overlay", "tLogger.roomEnd",
                                            "tLogger.create", "tLogger.roomStart"}));
  w.gotoRoom("tRoomA");
  w.frame();
  EXPECT_EQ(w.count(tKeeper), 1);
  EXPECT_EQ(w.first(tKeeper)->id(), id);
  EXPECT_EQ(w.first(tKeeper)->data<Keeper::Data>().count, 3) << "one room start for each of the three rooms";
  EXPECT_EQ(w.count(tLogger), 1);
  EXPECT_EQ(w.first(tLogger)->x, 10);
}

TEST_F(EngineTest, ChangeIntoKeepsTheRecordAndTheRunningHandlerGoesOn) {
  eng::World w = make();
  w.launch("tEmpty");
  Entity& e = w.spawn(tChanger, 5, 6);
  e.hSpeed = 1;
  e.data<Changer::Data>().mark = 42;
  const eng::Handle h = e.handle();
  w.frame();
  Entity* same = w.get(h);
  ASSERT_NE(same, nullptr) << "a handle survives a change of kind";
  EXPECT_EQ(same->kind(), tChanged.id());
  EXPECT_EQ(gLog, (std::vector<std::string>{"tChanger.destroy", "tChanged.create"}));
  EXPECT_EQ(same->x, 100) << "written after the change (99), then moved by its kept speed";
  EXPECT_EQ(same->data<Changer::Data>().mark, 42);
  EXPECT_EQ(same->sprite, eng::kNone) << "the new kind's sprite";
  EXPECT_FALSE(w.exists(tChanger));
  EXPECT_EQ(w.count(tChanged), 1);
}

TEST_F(EngineTest, DestroyedEntityIsNotMatchedLaterInTheSameFrame) {
  eng::World w = make();
  w.launch("tEmpty");
  Entity& a = w.spawn(tHitter, 0, 0);
  Entity& b = w.spawn(tHitter, 4, 4);
  Entity& v = w.spawn(tVictim, 8, 8);
  (void)a;
  (void)b;
  const auto victim = v.id();
  w.frame();
  EXPECT_EQ(gLog, (std::vector<std::string>{"tHitter.hit" + std::to_string(victim)}));
  EXPECT_FALSE(w.exists(tVictim));
  // Spawned during the frame: seen at once by later tests.
  Entity& fresh = w.spawn(tVictim, 2, 2);
  EXPECT_TRUE(w.overlapsAt(a, 0, 0, tVictim));
  EXPECT_FALSE(w.overlapsAt(fresh, 2, 2, tVictim)) << "an entity never overlaps itself";
}

TEST_F(EngineTest, ParentTestsMatchDescendantsAndHandlersAreInherited) {
  eng::World w = make();
  w.launch("tEmpty");
  w.spawn(tChild, 0, 0);
  w.spawn(tOwnChild, 100, 0);
  EXPECT_EQ(w.count(tParent), 2);
  EXPECT_EQ(w.count(tChild), 1);
  EXPECT_EQ(w.first(tParent)->kind(), tChild.id());
  EXPECT_EQ(w.nearest(tParent, 90, 0)->kind(), tOwnChild.id());
  Entity& probe = w.spawn(tPlain, 95, 0);
  EXPECT_TRUE(w.overlaps(probe, tParent));
  EXPECT_FALSE(w.overlaps(probe, tChild));
  EXPECT_DOUBLE_EQ(w.distanceTo(probe, tChild), 79);  // 95 - 16
  EXPECT_GT(w.distanceTo(probe, tVictim), 1e6) << "very large when there is none";
  w.frame();
  EXPECT_EQ(gLog, (std::vector<std::string>{"tChild.parentStep", "tOwnChild.ownStep"}));
}

TEST_F(EngineTest, UnknownKindsAreHarmless) {
  eng::World w = make();
  w.launch("tEmpty");
  const eng::KindRef missing{"oNotInThisGame"};
  EXPECT_FALSE(w.exists(missing));
  Entity& e = w.spawn(missing, 1, 2);
  EXPECT_FALSE(e.alive());
  EXPECT_EQ(w.entityCount(), 0);
}

TEST_F(EngineTest, AContactWithAnUnknownKindIsAnErrorNotASilentDrop) {
  eng::Kinds own;
  own.add<Logger>("tLogger");  // touches tPlain, which this registry lacks
  const eng::Assets noSprites;
  EXPECT_EQ(own.resolve(noSprites), "kind tLogger has a contact with an unknown kind tPlain");
  own.add<Plain>("tPlain");
  EXPECT_EQ(own.resolve(noSprites), "");
}

TEST_F(EngineTest, RelativePathRunBackwardsWithContinueRepeatsItsShape) {
  eng::World w = make();
  w.launch("tEmpty");
  Entity& e = w.spawn(tPlain, 100, 50);
  w.startPath(e, gPath, -2, eng::PathEnd::Continue, false);
  // The path is (0,0) (10,0) (10,10), 20 long; backwards it goes up 10, then left 10.
  std::vector<std::pair<Real, Real>> seen;
  for (int i = 0; i < 20; ++i) {
    w.frame();
    seen.emplace_back(e.x, e.y);
  }
  EXPECT_EQ(seen[4], (std::pair<Real, Real>{100, 40}));
  EXPECT_EQ(seen[9], (std::pair<Real, Real>{90, 40}));
  EXPECT_EQ(seen[14], (std::pair<Real, Real>{90, 30})) << "the shape starts again from where it ended";
  EXPECT_EQ(seen[19], (std::pair<Real, Real>{80, 30}));
  // The entity's own moves add to the path's.
  e.y += 100;
  w.frame();
  EXPECT_EQ(e.y, 128);
  w.endPath(e);
  w.frame();
  EXPECT_EQ(e.y, 128);
}

TEST_F(EngineTest, OutsideRoomMarksLeavingNotStartingOrStayingOutside) {
  eng::World w = make();
  w.launch("tEmpty");                           // 200 x 100
  Entity& waiting = w.spawn(tLeaver, 210, 50);  // starts beyond the right edge, scrolls in
  waiting.hSpeed = -4;
  Entity& leaving = w.spawn(tLeaver, 20, 50);  // scrolls out on the left
  leaving.hSpeed = -4;
  std::vector<int> firedOn;
  for (int f = 1; f <= 40; ++f) {
    gLog.clear();
    w.frame();
    if (!gLog.empty()) firedOn.push_back(f);
  }
  // The leaving one's box is wholly outside once x <= -16: frame 9. The waiting
  // one enters at frame 3 and is still inside at frame 40.
  EXPECT_EQ(firedOn, std::vector<int>{9});
}

// Beyond the right edge is the way in; every other way of being outside is
// heard, once per stay, wherever the entity was made.
TEST_F(EngineTest, OutsideRoomSparesOnlyWhatWaitsBeyondTheRightEdge) {
  struct Row {
    const char* what;
    Real x, y, hSpeed, vSpeed;
    std::vector<int> firedOn;  // frames 1..40
  };
  // The room is 200 x 100, the box 16 x 16 from (x, y).
  const Row table[] = {
      {"waits beyond the right edge, never moving", 230, 50, 0, 0, {}},
      {"waits beyond the right edge, then drifts wholly above", 230, 20, 0, -4, {9}},  // bottom <= 0 at y <= -16
      {"waits beyond the right edge, then sinks wholly below", 230, 70, 0, 4, {8}},    // top >= 100 at y >= 100
      {"made wholly below the room", 50, 110, 0, 1, {1}},
      {"made wholly left of the room", -30, 50, 0, 0, {1}},
      {"made beyond the bottom-right corner", 230, 130, 0, 0, {1}},
      {"goes out on the right", 180, 50, 4, 0, {5}},  // left >= 200 at x >= 200
      {"goes out on the left and stays out", 4, 50, -4, 0, {5}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    eng::World w = make();
    w.launch("tEmpty");
    Entity& e = w.spawn(tLeaver, row.x, row.y);
    e.hSpeed = row.hSpeed;
    e.vSpeed = row.vSpeed;
    std::vector<int> firedOn;
    for (int f = 1; f <= 40; ++f) {
      gLog.clear();
      w.frame();
      if (!gLog.empty()) firedOn.push_back(f);
    }
    EXPECT_EQ(firedOn, row.firedOn);
  }
  // Back in and out again: heard a second time.
  eng::World w = make();
  w.launch("tEmpty");
  Entity& e = w.spawn(tLeaver, 4, 50);
  e.hSpeed = -4;
  std::vector<int> firedOn;
  for (int f = 1; f <= 20; ++f) {
    if (f == 10) e.hSpeed = 4;   // from x -32: back in at frame 14 (x -12)
    if (f == 16) e.hSpeed = -8;  // from x -8: out again at once (x -16)
    gLog.clear();
    w.frame();
    if (!gLog.empty()) firedOn.push_back(f);
  }
  EXPECT_EQ(firedOn, (std::vector<int>{5, 16}));
}

TEST_F(EngineTest, DrawStateCarriesOverAcrossEntitiesAndFrames) {
  eng::World w = make();
  w.launch("tEmpty");
  w.spawn(tPainter, 10, 20);
  w.frame();
  w.frame();
  const eng::DrawList& d = w.drawList();
  ASSERT_EQ(d.commands.size(), 1u);
  EXPECT_EQ(d.commands[0].hAlign, eng::HAlign::Center) << "set in frame 1, still in force in frame 2";
  EXPECT_EQ(d.commands[0].colour, eng::kYellow);
  EXPECT_EQ(d.text(d.commands[0]), "hello");
}

TEST_F(EngineTest, DrawingGoesFromHighestDepthToLowest) {
  eng::World w = make();
  w.launch("tEmpty");
  Entity& back = w.spawn(tPlain, 0, 0);
  Entity& front = w.spawn(tPlain, 20, 0);
  Entity& middle = w.spawn(tPlain, 40, 0);
  back.depth = 10;
  front.depth = -10;
  middle.depth = 0;
  w.frame();
  const auto& c = w.drawList().commands;
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].x, 0);
  EXPECT_EQ(c[1].x, 40);
  EXPECT_EQ(c[2].x, 20);
}

TEST_F(EngineTest, RealsCompareWithATolerance) {
  Real alpha = 0;
  for (int i = 0; i < 20; ++i) alpha += 0.05;
  EXPECT_NE(alpha, 1.0) << "the sum is not exactly 1 in binary";
  EXPECT_TRUE(eng::eq(alpha, 1));
  for (int i = 0; i < 20; ++i) alpha -= 0.05;
  EXPECT_TRUE(eng::eq(alpha, 0));
  EXPECT_FALSE(eng::eq(0.99, 1)) << "the tolerance is far below the smallest step of 0.01";
  EXPECT_TRUE(eng::truth(0.51));
  EXPECT_FALSE(eng::truth(0.5));
}

TEST_F(EngineTest, RandomIsSeededAndCoversNegativeBounds) {
  eng::Random a(7), b(7), c(8);
  EXPECT_EQ(a.next(), b.next());
  EXPECT_NE(a.next(), c.next());
  for (int i = 0; i < 1000; ++i) {
    Real v = a.real(10);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 10);
    Real n = a.real(-5);
    EXPECT_LE(n, 0);
    EXPECT_GT(n, -5);
  }
  EXPECT_EQ(a.real(0), 0);
}

TEST_F(EngineTest, SnapStepAndMotionHelpers) {
  eng::World w = make();
  w.launch("tEmpty");
  Entity& e = w.spawn(tPlain, 23, 41);
  w.snapToGrid(e, 16, 16);
  EXPECT_EQ(e.x, 16);
  EXPECT_EQ(e.y, 48);
  w.moveTowards(e, 16, 0, 3);
  EXPECT_NEAR(e.hSpeed, 0, 1e-9);
  EXPECT_NEAR(e.vSpeed, -3, 1e-9);
  EXPECT_NEAR(e.direction(), 90, 1e-9);
  e.setSpeed(0);
  EXPECT_NEAR(e.direction(), 90, 1e-9) << "direction is kept while standing";
  // A step that would end inside a wall is not taken.
  Entity& wall = w.spawn(tVictim, 16, 30);
  (void)wall;
  w.stepTowardsAvoiding(e, 16, 0, 10, tVictim);
  EXPECT_EQ(e.y, 48);
  w.stepTowardsAvoiding(e, 100, 48, 10, tVictim);
  EXPECT_EQ(e.x, 26);
}

// A box follows every change of the sprite and its scales, in any order and
// back again (each record keeps its mask's edges between changes).
TEST_F(EngineTest, ABoxFollowsItsSpriteAndScales) {
  eng::World w = make();
  w.launch("tEmpty");
  Entity& e = w.spawn(tPlain, 100, 50);
  const eng::SpriteId box16 = catalogue().assets.spriteId("sTestBox16");
  const eng::SpriteId offset = catalogue().assets.spriteId("sTestOffset");
  struct Case {
    eng::SpriteId sprite;
    Real xScale, yScale;
    eng::BBox want;
  };
  const Case cases[] = {
      {box16, 1, 1, {100, 50, 116, 66}},  {box16, 2, 0.5, {100, 50, 132, 58}},     {offset, 2, 0.5, {94, 49, 106, 51}},
      {offset, 1, 1, {97, 48, 103, 52}},  {offset, -2, 1, {94, 48, 106, 52}},      {offset, 1, 1, {97, 48, 103, 52}},
      {offset, 1, -3, {97, 44, 103, 56}}, {eng::kNone, 1, -3, {100, 50, 100, 50}}, {box16, 1, 1, {100, 50, 116, 66}},
  };
  for (const Case& c : cases) {
    e.sprite = c.sprite;
    e.xScale = c.xScale;
    e.yScale = c.yScale;
    const eng::BBox b = e.bbox();
    const std::string what =
        std::to_string(c.sprite) + " at " + std::to_string(c.xScale) + " x " + std::to_string(c.yScale);
    EXPECT_EQ(b.left, c.want.left) << what;
    EXPECT_EQ(b.top, c.want.top) << what;
    EXPECT_EQ(b.right, c.want.right) << what;
    EXPECT_EQ(b.bottom, c.want.bottom) << what;
    const eng::BBox at = e.bboxAt(0, 0);
    EXPECT_EQ(at.right - at.left, c.want.right - c.want.left) << what;
  }
}

// The two forms of the overlap test agree on the edge cases: boxes that only
// touch (half-open), empty boxes on either side, and NaN edges.
TEST(BBox, MeetsGivesTheAnswerOfOverlaps) {
  const Real nan = std::nan("");
  const eng::BBox a{0, 0, 10, 10};
  const eng::BBox others[] = {
      {5, 5, 15, 15},   {10, 0, 20, 10},  {-10, 0, 0, 10},  {0, 10, 10, 20}, {2, 2, 3, 3},
      {-5, -5, 20, 20}, {5, 5, 5, 8},     {5, 8, 7, 8},     {7, 5, 6, 9},    {nan, 0, 5, 5},
      {0, 0, nan, 5},   {20, 20, 30, 30}, {-30, 5, -20, 6},
  };
  for (const eng::BBox& o : others) {
    EXPECT_EQ(a.meets(o), a.overlaps(o)) << o.left << " " << o.top << " " << o.right << " " << o.bottom;
    EXPECT_EQ(o.meets(a), o.overlaps(a)) << o.left << " " << o.top << " " << o.right << " " << o.bottom;
  }
  EXPECT_TRUE(a.meets(others[0]));
  EXPECT_FALSE(a.meets(others[1])) << "touching is not overlapping";
  EXPECT_FALSE((eng::BBox{5, 5, 5, 8}.meets(a))) << "an empty box meets nothing";
}

TEST_F(EngineTest, OverlapsAnyIsTrueWhenOneOfItsKindsOverlaps) {
  eng::World w = make();
  w.launch("tEmpty");
  Entity& e = w.spawn(tPlain, 0, 0);
  w.spawn(tVictim, 8, 8);
  w.spawn(tHitter, 200, 200);
  w.spawn(tChild, 40, 0);
  EXPECT_TRUE(w.overlapsAny(e, {tHitter, tVictim}));
  EXPECT_TRUE(w.overlapsAny(e, {tVictim, eng::KindId{-5}, eng::KindId{9999}}));
  EXPECT_FALSE(w.overlapsAny(e, {tHitter, tPlain}));  // never itself
  EXPECT_FALSE(w.overlapsAny(e, {}));
  EXPECT_TRUE(w.overlapsAnyAt(e, 30, 0, {tHitter, tParent})) << "a parent stands for its children";
  EXPECT_FALSE(w.overlapsAnyAt(e, 30, 40, {tHitter, tParent, tVictim}));
  e.sprite = eng::kNone;  // no mask, no overlap
  EXPECT_FALSE(w.overlapsAny(e, {tVictim}));
}

TEST_F(EngineTest, MessageBoxesQueueAndTapsDismissThem) {
  eng::World w = make();
  w.launch("tEmpty");
  w.spawn(tLogger, 0, 0);
  w.showMessageAsync("one");
  w.showMessageAsync("two");
  w.frame();
  ASSERT_EQ(w.messages().size(), 2u);
  bool drawn = false;
  for (const auto& c : w.drawList().commands) drawn = drawn || (c.overlay && w.drawList().text(c) == "one");
  EXPECT_TRUE(drawn);
  gLog.clear();
  w.frame({sbtest::tap(150, 90)});
  EXPECT_EQ(w.messages().size(), 1u);
  EXPECT_TRUE(only(gLog, "tLogger.globalTap").empty()) << "the dismissing tap goes no further";
  w.frame({sbtest::keyDown(eng::Key::Escape)});
  EXPECT_TRUE(w.messages().empty());
}

TEST_F(EngineTest, ShortPressAndReleaseIsATapLongOneIsNot) {
  eng::World w = make();
  w.launch("tEmpty");
  w.spawn(tLogger, 0, 0);
  struct Case {
    int heldFrames;
    bool tap;
  };
  // A release at most kTapFrames frames after its press is a tap.
  for (Case c : {Case{0, true}, Case{5, true}, Case{eng::kTapFrames - 1, true}, Case{eng::kTapFrames, false}}) {
    gLog.clear();
    w.frame({sbtest::press(100, 50)});
    EXPECT_TRUE(w.pointerHeld());
    for (int i = 0; i < c.heldFrames; ++i) w.frame();
    w.frame({sbtest::release(100, 50)});
    EXPECT_FALSE(w.pointerHeld());
    EXPECT_EQ(only(gLog, "tLogger.globalTap").size(), c.tap ? 1u : 0u) << "held " << c.heldFrames << " frames";
  }
}

TEST_F(EngineTest, StorageWritesWholeFilesAndReadsNumbers) {
  eng::Storage s(dir_.str());
  EXPECT_FALSE(s.exists("a.ini"));
  eng::IniFile f = s.open("a.ini");
  EXPECT_TRUE(f.empty());
  f.writeReal("Scores", "Level 1 Highscore", 12);
  f.writeReal("Stats", "Half", 0.5);
  f.writeText("Stats", "Bad", "12abc");
  ASSERT_TRUE(s.close("a.ini", f));
  eng::IniFile g = s.open("a.ini");
  EXPECT_EQ(g.text(), "[Scores]\nLevel 1 Highscore=12\n[Stats]\nHalf=0.5\nBad=12abc\n");
  EXPECT_EQ(g.readReal("Scores", "Level 1 Highscore", -1), 12);
  EXPECT_EQ(g.readReal("Scores", "Missing", -1), -1);
  EXPECT_EQ(g.readReal("Stats", "Bad", -1), 0) << "not a number reads as 0";
  // A write into a folder that cannot take it leaves the old file whole.
  eng::Storage nowhere(dir_.file("no/such/deep/folder"));
  std::string error;
  EXPECT_FALSE(nowhere.close("a.ini", f, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

// ---- catalogues ----

const eng::KindRef tShared{"tShared"};
const eng::SpriteRef sShared{"sShared"};

// Makes one of tShared each frame, showing sShared: both named by constant.
class Spawner : public eng::Behaviour {
 public:
  void onStep(Entity& e) override { e.world().spawn(tShared, 0, 0).sprite = sShared; }
};

// A catalogue where tShared and sShared come after `padding` others of their
// own sort, and sShared is `width` wide.
void fill(eng::Catalogue& c, int padding, int width) {
  for (int i = 0; i < padding; ++i) {
    eng::Sprite pad;
    pad.name = "sPad" + std::to_string(i);
    c.assets.addSprite(pad);
  }
  eng::Sprite shared;
  shared.name = "sShared";
  shared.width = width;
  shared.height = 1;
  shared.maskRight = width;
  shared.maskBottom = 1;
  shared.frames.assign(1, std::vector<eng::Rgba>(static_cast<std::size_t>(width), 0xffffffff));
  c.assets.addSprite(shared);
  static const char* const pads[] = {"tPad0", "tPad1", "tPad2"};
  for (int i = 0; i < padding; ++i) c.kinds.add<Plain>(pads[i]);
  c.kinds.add<Plain>("tShared");
  c.kinds.add<Spawner>("tSpawner");
  ASSERT_EQ(c.resolveKinds(), "");
  eng::Room r;
  r.name = "tRoom";
  r.width = r.height = 100;
  r.placements = {{"tSpawner", 0, 0, {}}};
  c.assets.addRoom(std::move(r));
}

// What world w has made: every entity but the spawner is the catalogue's own
// tShared showing its own sShared.
void expectOwn(eng::World& w, const eng::Catalogue& c, int width, int frames) {
  const eng::KindId shared = c.kinds.id("tShared");
  EXPECT_EQ(w.count(shared), frames);
  EXPECT_EQ(w.entityCount(), frames + 1);
  w.forEachEntity([&](Entity& e) {
    if (e.kind() == c.kinds.id("tSpawner")) return;
    EXPECT_EQ(e.kind(), shared);
    EXPECT_EQ(e.sprite, c.assets.spriteId("sShared"));
    EXPECT_EQ(e.bbox().right - e.bbox().left, width);
  });
}

// Two catalogues give the same names other ids: each world's constants name
// its own kinds and sprites, frame by frame on one thread and side by side on
// two, and a catalogue changed after a constant was resolved is looked up anew.
TEST(Catalogue, EachWorldsConstantsNameItsOwnKindsAndAssets) {
  eng::Catalogue a, b;
  fill(a, 0, 4);
  fill(b, 3, 8);
  ASSERT_NE(a.kinds.id("tShared"), b.kinds.id("tShared"));
  {
    eng::World wa(a), wb(b);
    wa.launch("tRoom");
    wb.launch("tRoom");
    for (int f = 0; f < 5; ++f) {
      wa.frame();
      wb.frame();
    }
    expectOwn(wa, a, 4, 5);
    expectOwn(wb, b, 8, 5);
  }
  {
    eng::World wa(a), wb(b);
    std::thread ta([&] {
      wa.launch("tRoom");
      for (int f = 0; f < 300; ++f) wa.frame();
    });
    std::thread tb([&] {
      wb.launch("tRoom");
      for (int f = 0; f < 300; ++f) wb.frame();
    });
    ta.join();
    tb.join();
    expectOwn(wa, a, 4, 300);
    expectOwn(wb, b, 8, 300);
  }
  // Outside any handler the constants name the catalogue in use.
  {
    const eng::Catalogue::Use inUse(a);
    EXPECT_EQ(tShared.id(), a.kinds.id("tShared"));
    EXPECT_EQ(sShared.id(), a.assets.spriteId("sShared"));
    const eng::Catalogue::Use inner(b);
    EXPECT_EQ(sShared.id(), b.assets.spriteId("sShared"));
  }
  eng::Catalogue c;
  const eng::Catalogue::Use inUse(c);
  EXPECT_EQ(sShared.id(), eng::kNone);
  fill(c, 1, 2);
  EXPECT_EQ(sShared.id(), c.assets.spriteId("sShared")) << "added after the constant found nothing";
  EXPECT_EQ(tShared.id(), c.kinds.id("tShared"));
}

// Scopes may end out of order (a watched run outlives the session that found
// its gate): the newest live scope's catalogue stays in use, and once a scope
// ends its catalogue is never in use again.
TEST(Catalogue, AScopeThatEndsBeforeANewerOneLeavesTheNewerInUse) {
  eng::Catalogue a, b;
  fill(a, 0, 4);
  fill(b, 3, 8);
  const eng::Catalogue::Use outer(a);
  {
    auto inner = std::make_unique<eng::Catalogue::Use>(b);
    auto middle = std::make_unique<eng::Catalogue::Use>(a);
    inner.reset();  // b's scope ends first, under a's newer one
    EXPECT_EQ(eng::Kinds::inUse(), &a.kinds);
    middle.reset();
    EXPECT_EQ(eng::Kinds::inUse(), &a.kinds) << "b's scope has ended: a's outer scope is the one left";
    EXPECT_EQ(eng::Assets::inUse(), &a.assets);
  }
  {
    auto first = std::make_unique<eng::Catalogue::Use>(b);
    auto second = std::make_unique<eng::Catalogue::Use>(b);
    first.reset();
    EXPECT_EQ(sShared.id(), b.assets.spriteId("sShared"));
    second.reset();
  }
  EXPECT_EQ(tShared.id(), a.kinds.id("tShared"));
}

}  // namespace
