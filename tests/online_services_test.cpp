// The online game services as the game meets them: the server's answers
// change what the game sees only between frames, a run's post carries the
// session's recording, the leaderboard view shows what the server said (or
// that it cannot be reached), and the recorded answers alone replay the
// session frame for frame. The transport here is the test's own: it answers
// when the test says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/dump.h"
#include "app/input_script.h"
#include "core/scripts.h"
#include "platform/net/online_game_services.h"
#include "services/leaderboard_buttons.h"
#include "services/service_settings.h"
#include "test_support.h"

namespace {

using eng::Real;

// Keeps what the client sends in order, so tests can index the requests, and holds answers in
// ready until the client calls receive. Pushing to ready alone changes nothing in the game.
class FakeTransport final : public plat::OnlineTransport {
 public:
  void send(plat::OnlineRequest r) override { sent.push_back(std::move(r)); }
  std::vector<eng::ServiceEvent> receive() override {
    // Copied out and then cleared, so an answer is handed over once; leaving it in ready would
    // deliver it again at the next pump.
    std::vector<eng::ServiceEvent> out(ready.begin(), ready.end());
    ready.clear();
    return out;
  }
  std::vector<plat::OnlineRequest> sent;
  std::deque<eng::ServiceEvent> ready;  // handed over at the next pump
};

// The type is written after the other fields are moved in, so it replaces a "type" that the caller
// may have put among them.
eng::ServiceEvent message(const std::string& type, std::map<std::string, eng::Value> more) {
  eng::ServiceEvent e;
  e.fields = std::move(more);
  e.fields["type"] = type;
  return e;
}

eng::ServiceEvent signedIn(const std::string& name) {
  // Texts are wrapped in std::string because a bare literal can convert to bool, which the field's
  // value type can also hold.
  return message(plat::kSignInType, {{"success", true}, {"name", name}, {"player", std::string("P-7")}});
}

// A game on the online services, with the recording of answers kept as Run keeps it.
struct OnlineGame {
  // Building the client already sends the sign-in when a player is named, before a game exists.
  // Both callbacks capture this and read game, which is null until start, so the object must stay
  // at its address and no answer may be pumped before start.
  explicit OnlineGame(std::unique_ptr<plat::OnlineTransport> t, const std::string& player = "Ada") {
    plat::OnlineGameServicesOptions o;
    o.signedIn = player;
    // passes() counts the frames already run, so adding 1 names the frame in progress or about to
    // run: after three frames an answer is filed under 4.
    o.recordingSoFar = [this] { return "recording up to " + std::to_string(game->passes() + 1); };
    o.onAnswer = [this](const eng::ServiceEvent& e) { answers[game->passes() + 1].push_back(e); };
    auto client = std::make_unique<plat::OnlineGameServices>(std::move(o), std::move(t));
    // The raw pointer is taken before the client is moved into the services, which own it from
    // then on; it is valid as long as services is.
    online = client.get();
    services =
        std::make_unique<plat::LocalServices>(plat::LocalServices::Other{}, plat::LocalAdsOptions{}, std::move(client));
  }
  void start(const std::string& room) { game = std::make_unique<sbtest::Game>(room, 1, dir.str(), services.get()); }
  sbtest::TempDir dir;
  std::unique_ptr<plat::LocalServices> services;
  plat::OnlineGameServices* online = nullptr;
  // Declared after services and dir, so it is destroyed before them; the game is given a pointer
  // to the services and the directory's path.
  std::unique_ptr<sbtest::Game> game;
  // Keyed by the frame an answer came before, counted from 1; answers handed over together share
  // one entry, so size() counts frames, not answers.
  std::map<long long, std::vector<eng::ServiceEvent>> answers;
};

// Levels count from 1 and the ids from 0, so level 3 reads index 2. A level of 0 would turn into a
// huge index.
std::string boardOf(sbtest::Game& g, int level) {
  return g.world().context<sb::LeaderboardSettings>().leaderboardIds[static_cast<std::size_t>(level - 1)];
}

// Ends the run directly, without playing up to it. A failed ASSERT leaves this function but not
// the test that called it, so the caller's later checks still run.
void pop(sbtest::Game& g) {
  eng::Entity* balloon = g.first(sb::k::oBalloon);
  ASSERT_NE(balloon, nullptr);
  g.world().changeInto(*balloon, sb::k::oBalloonDestroyed);
  sb::scr_gameover(g.world());
}

// Composes the services' overlay over the world's draw list and picks out its texts. The overlay
// flag keeps the room's own texts out, and each text is a slice of one shared pool, copied here so
// that it outlives the next compose.
std::vector<std::string> overlayTexts(plat::LocalServices& s, const eng::World& w) {
  const eng::DrawList& shown = s.compose(w.drawList());
  std::vector<std::string> out;
  for (const eng::DrawCommand& c : shown.commands) {
    if (c.overlay && c.type == eng::DrawCommand::Type::Text)
      out.push_back(shown.textPool.substr(c.textOffset, c.textLength));
  }
  return out;
}

// Matches a whole drawn text, not a part of one, so "40" is not found inside a longer line.
bool has(const std::vector<std::string>& texts, const std::string& t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

TEST(OnlineGameServices, SigningInPostingAndTheBoardReachTheGameOnlyBetweenFrames) {
  auto transport = std::make_unique<FakeTransport>();
  // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
  // reference holds as long as s does.
  FakeTransport& fake = *transport;
  OnlineGame s(std::move(transport));
  // The sign-in went out while the client was built; the game has not been started yet.
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0].kind, plat::OnlineRequest::Kind::SignIn);
  EXPECT_EQ(fake.sent[0].name, "Ada");
  s.start("Level3");
  sbtest::Game& g = *s.game;
  g.frames(3);
  fake.ready.push_back(signedIn("Ada"));
  EXPECT_FALSE(s.online->isSignedIn()) << "an answer waits for the next frame";
  g.frame();
  EXPECT_TRUE(s.online->isSignedIn());
  ASSERT_EQ(s.answers.size(), 1u) << "every answer is recorded with the frame it came before";
  EXPECT_EQ(s.answers.begin()->first, 4);

  // The shard count is what the game posts as the score, so it must be set before the run ends.
  g.controller().shards = 17;
  pop(g);
  // Four frames have run, so these are frames 5 to 10, and the post made on the last of them
  // carries a recording up to 10.
  g.frames(6);
  ASSERT_EQ(fake.sent.size(), 2u);
  const plat::OnlineRequest& post = fake.sent[1];
  EXPECT_EQ(post.kind, plat::OnlineRequest::Kind::Post);
  EXPECT_EQ(post.leaderboardId, boardOf(g, 3));
  EXPECT_EQ(post.score, 17);
  EXPECT_EQ(post.recording, "recording up to 10") << "the post carries the recording up to its own frame";

  eng::Entity* button = g.first(sb::k::Obj_GooglePlayServices_Leaderboard_Show);
  ASSERT_NE(button, nullptr) << "a signed-in player is offered the board";
  // A copy of the button's box, used again below to tap the same place once the board has been
  // closed.
  const eng::BBox b = button->bbox();
  g.frame({sbtest::tap((b.left + b.right) / 2, (b.top + b.bottom) / 2)});
  ASSERT_TRUE(s.online->overlayOpen());
  ASSERT_EQ(fake.sent.size(), 3u);
  EXPECT_EQ(fake.sent[2].kind, plat::OnlineRequest::Kind::Read);
  EXPECT_TRUE(has(overlayTexts(*s.services, g.world()), "Reading the leaderboard..."));

  // The board as the server answers it, with a name no font can draw.
  nlohmann::json board = {{"entries",
                           {{{"rank", 1}, {"name", "\x1b[31mEve\xc3\xa9\t#1"}, {"score", 40}, {"run", "R-1"}},
                            {{"rank", 2}, {"name", "Ada"}, {"score", 17}, {"run", "R-2"}}}},
                          {"me", {{"rank", 2}, {"score", 17}}}};
  // The board travels as JSON text inside one field, because a message's fields are flat: the
  // script parser refuses nested objects.
  fake.ready.push_back(
      message(plat::kBoardType, {{"success", true}, {"leaderboardId", boardOf(g, 3)}, {"board", board.dump()}}));
  g.frame();
  const std::vector<std::string> texts = overlayTexts(*s.services, g.world());
  // The escape byte gives the first mark; the three bytes of the accented letter and the tab give
  // the other two, so marks do not match bytes one for one.
  EXPECT_TRUE(has(texts, "?[31mEve??#1")) << "what the font lacks is drawn as ?";
  EXPECT_TRUE(has(texts, "Ada"));
  EXPECT_TRUE(has(texts, "40"));
  // The line joins the signed-in name with the rank and score from the answer's "me" part.
  EXPECT_TRUE(has(texts, "You (Ada): #2 with 17"));
  const plat::LeaderboardView* v = s.online->view();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->rows.size(), 2u);
  EXPECT_FALSE(v->rows[0].mine);
  EXPECT_TRUE(v->rows[1].mine);

  // The same board again, the server gone this time.
  g.frame({sbtest::keyDown(eng::Key::Escape)});
  EXPECT_FALSE(s.online->overlayOpen());
  g.frame({sbtest::tap((b.left + b.right) / 2, (b.top + b.bottom) / 2)});
  fake.ready.push_back(
      message(plat::kBoardType,
              {{"success", false}, {"leaderboardId", boardOf(g, 3)}, {"reason", std::string("connection refused")}}));
  g.frame();
  // The player reads a fixed sentence; the server's own reason is not what is looked for here.
  EXPECT_TRUE(has(overlayTexts(*s.services, g.world()), "The leaderboard server cannot be reached."));
}

// A signed-in game at its game-over screen with the board open and answered:
// Eve's score has a run to watch, Ada's has none.
struct BoardOpen {
  // Points into the transport owned through s, so it must not be used once s is gone.
  FakeTransport* fake = nullptr;
  std::unique_ptr<OnlineGame> s;
  // The order matters: the sign-in is answered before the run ends, so that the leaderboard button
  // is offered, and the board's answer is queued after the tap that asks for it.
  BoardOpen() {
    auto transport = std::make_unique<FakeTransport>();
    fake = transport.get();
    s = std::make_unique<OnlineGame>(std::move(transport));
    s->start("Level3");
    fake->ready.push_back(signedIn("Ada"));
    s->game->frame();
    pop(*s->game);
    s->game->frame();
    s->game->tapOn(sb::k::Obj_GooglePlayServices_Leaderboard_Show);
    nlohmann::json board = {{"entries",
                             {{{"rank", 1}, {"name", "Eve"}, {"score", 40}, {"run", "R-1"}},
                              {{"rank", 2}, {"name", "Ada"}, {"score", 17}}}}};
    fake->ready.push_back(message(
        plat::kBoardType, {{"success", true}, {"leaderboardId", boardOf(*s->game, 3)}, {"board", board.dump()}}));
    s->game->frame();
  }
  std::size_t watchRequests() const {
    return static_cast<std::size_t>(std::count_if(fake->sent.begin(), fake->sent.end(), [](const auto& r) {
      return r.kind == plat::OnlineRequest::Kind::Watch;
    }));
  }
};

TEST(OnlineGameServices, ATapOnAScoreWithARunAsksForItAndAnyOtherTapClosesTheBoard) {
  struct Case {
    const char* what;
    // Room pixels. The panel spans 284 - 170 = 114 to 284 + 170 = 454, so x = 120 is inside and
    // 100 outside. A tap at y = 52 still counts for the row at 54, and 76 falls in the next row,
    // at 72.
    Real x, y;
    // Decides two things at once: whether a request for the run goes out and whether the board
    // stays open.
    bool watch;
  };
  // The panel is 340 pixels wide around the middle of the 568-pixel room; its
  // rows are 18 pixels apart from y = 54.
  const Case cases[] = {
      {"Eve's row, which has a run", 284, 58, true},
      {"Eve's row at the panel's left edge", 120, 52, true},
      {"Ada's row, which has none", 284, 76, false},
      {"below the rows", 284, 200, false},
      {"level with Eve's row, beside the panel", 100, 58, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh session for each case, since a tap may close the board and would leave nothing for
    // the next one to hit.
    BoardOpen b;
    ASSERT_TRUE(b.s->online->overlayOpen());
    // Taken after the sign-in and board answers were recorded, so a later rise could come only
    // from the run's answers.
    const std::size_t recorded = b.s->answers.size();
    b.s->game->frame({sbtest::tap(c.x, c.y)});
    EXPECT_EQ(b.watchRequests(), c.watch ? 1u : 0u);
    EXPECT_EQ(b.s->online->overlayOpen(), c.watch) << "the board stays while its run is fetched";
    // The board is closed in these cases and no run is on its way, so the rest does not apply.
    if (!c.watch) continue;
    EXPECT_EQ(b.fake->sent.back().run, "R-1");
    EXPECT_TRUE(has(overlayTexts(*b.s->services, b.s->game->world()), "Fetching the run..."));
    // Another run's late answer is not this one; this one's goes to the viewer, unrecorded.
    b.fake->ready.push_back(
        message(plat::kRunType, {{"success", true}, {"run", std::string("R-0")}, {"recording", std::string("other")}}));
    b.s->game->frame();
    // R-0 is not the run asked for, so it is dropped while the wait for R-1 goes on.
    EXPECT_FALSE(b.s->online->takeRunToWatch().has_value());
    b.fake->ready.push_back(message(
        plat::kRunType, {{"success", true}, {"run", std::string("R-1")}, {"recording", std::string("seed 1\n")}}));
    b.s->game->frame();
    // Taking the run empties the client's slot, which is why the second call below finds nothing.
    const std::optional<plat::RunToWatch> run = b.s->online->takeRunToWatch();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->recording, "seed 1\n");
    EXPECT_EQ(run->name, "Eve");
    // The viewer's title is the board's id, and the name comes from the tapped row, as the run's
    // answer carries neither.
    EXPECT_EQ(run->title, boardOf(*b.s->game, 3));
    EXPECT_FALSE(b.s->online->takeRunToWatch().has_value()) << "a run is handed over once";
    EXPECT_EQ(b.s->answers.size(), recorded) << "a watched run is not the session's: nothing of it is recorded";
    EXPECT_FALSE(has(overlayTexts(*b.s->services, b.s->game->world()), "Fetching the run..."));
  }
}

TEST(OnlineGameServices, ARunThatCannotBeFetchedIsSaidOnTheBoardAndOneAskedForAClosedBoardIsDropped) {
  {
    BoardOpen b;
    // Hits the first row, Eve's, whose run is R-1; the answer below must name the same run to be
    // accepted.
    b.s->game->frame({sbtest::tap(284, 58)});
    b.fake->ready.push_back(
        message(plat::kRunType,
                {{"success", false}, {"run", std::string("R-1")}, {"reason", std::string("there is no such run")}}));
    b.s->game->frame();
    EXPECT_FALSE(b.s->online->takeRunToWatch().has_value());
    EXPECT_TRUE(has(overlayTexts(*b.s->services, b.s->game->world()), "The run cannot be fetched right now."));
  }
  {
    BoardOpen b;
    b.s->game->frame({sbtest::tap(284, 58)});
    // Closing the board abandons the pending run, so even a successful answer with the matching id
    // yields nothing to watch.
    b.s->game->frame({sbtest::keyDown(eng::Key::Escape)});
    ASSERT_FALSE(b.s->online->overlayOpen());
    b.fake->ready.push_back(message(
        plat::kRunType, {{"success", true}, {"run", std::string("R-1")}, {"recording", std::string("seed 1\n")}}));
    b.s->game->frame();
    EXPECT_FALSE(b.s->online->takeRunToWatch().has_value()) << "the player left the board before the run came";
  }
}

TEST(OnlineGameServices, NobodySignedInPostsNothingAndANotSignedInAnswerSignsOut) {
  auto transport = std::make_unique<FakeTransport>();
  FakeTransport& fake = *transport;
  OnlineGame s(std::move(transport));
  s.start("Level3");
  sbtest::Game& g = *s.game;
  // The failed answer arrives before the first frame, so nobody is signed in by the time the run
  // ends.
  fake.ready.push_back(message(plat::kSignInType, {{"success", false}, {"reason", std::string("no server")}}));
  g.frames(2);
  EXPECT_FALSE(s.online->isSignedIn());
  pop(g);
  // Longer than the six frames in which a signed-in player's post goes out, so a missing post is
  // not merely a late one.
  g.frames(8);
  EXPECT_EQ(fake.sent.size(), 1u) << "only the sign-in went out";
  EXPECT_EQ(g.first(sb::k::Obj_GooglePlayServices_Leaderboard_Show), nullptr);
}

// With nobody named at launch, the game's first asking for a player (the
// pop's post, a leaderboard button) asks the device for a name, once a
// session; the name it signs in with posts the runs after it.
TEST(OnlineGameServices, NobodyNamedAtLaunchAsksTheDeviceForANameOnceThenPostsAsThem) {
  auto transport = std::make_unique<FakeTransport>();
  FakeTransport& fake = *transport;
  // With an empty name no sign-in is sent at construction, so the first request seen below is the
  // one for a name.
  OnlineGame s(std::move(transport), "");
  s.start("Level3");
  sbtest::Game& g = *s.game;
  g.frames(2);
  pop(g);
  g.frames(8);
  // A second occasion that needs a player, after the ended run's post; the single request below
  // shows that it does not ask again.
  s.online->showLeaderboard(boardOf(g, 3));
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0].kind, plat::OnlineRequest::Kind::AskName);
  EXPECT_FALSE(s.online->overlayOpen()) << "no view without a player";

  fake.ready.push_back(signedIn("Quinn"));
  g.frames(2);
  ASSERT_TRUE(s.online->isSignedIn());
  EXPECT_EQ(s.online->player(), "Quinn");
  s.online->submitScore(boardOf(g, 3), 4, "");
  // The name request and this score of 4 make two: the run that ended before anyone had a name is
  // not posted afterwards.
  ASSERT_EQ(fake.sent.size(), 2u);
  EXPECT_EQ(fake.sent[1].kind, plat::OnlineRequest::Kind::Post);
  EXPECT_EQ(fake.sent[1].score, 4);
}

// Plays a session on the online services and returns every frame's dump and
// overlay; `answers` is what the transport hands over before which frame.
struct Session {
  // Index 0 holds frame 1, so frame n is at n - 1.
  std::vector<std::string> frames;
  std::map<long long, std::vector<eng::ServiceEvent>> recorded;
};

// Both sessions run through this one script of inputs, so they can differ only by their transport.
// live points into t for the first session and is null for the replay, where answers goes unused.
Session play(std::unique_ptr<plat::OnlineTransport> t, FakeTransport* live,
             const std::map<long long, std::vector<eng::ServiceEvent>>& answers) {
  OnlineGame s(std::move(t));
  s.start("Level3");
  sbtest::Game& g = *s.game;
  Session out;
  // Counts from 1 to match the keys of the recorded answers; an answer listed for frame f is
  // queued just before frame f runs.
  for (long long f = 1; f <= 90; ++f) {
    if (live) {
      if (auto it = answers.find(f); it != answers.end())
        live->ready.insert(live->ready.end(), it->second.begin(), it->second.end());
    }
    std::vector<eng::InputEvent> input;
    if (f == 20) {
      g.controller().shards = 9;
      pop(g);
    }
    if (f == 40) {
      // The button exists only for a signed-in player. If a replay lost the sign-in, no tap would
      // be made and the frames would differ, which the comparison reports.
      if (const eng::Entity* button = g.first(sb::k::Obj_GooglePlayServices_Leaderboard_Show)) {
        const eng::BBox b = button->bbox();
        input.push_back(sbtest::tap((b.left + b.right) / 2, (b.top + b.bottom) / 2));
      }
    }
    g.frame(input);
    nlohmann::json line = app::frameJson(g.world());
    // The overlay is added by the services when they compose, not by the world, so it is put
    // beside the world's dump to be compared as well.
    line["overlay"] = overlayTexts(*s.services, g.world());
    out.frames.push_back(line.dump());
  }
  out.recorded = s.answers;
  return out;
}

TEST(OnlineReplay, TheRecordedAnswersAloneReplayTheSessionFrameForFrame) {
  nlohmann::json board = {{"entries", {{{"rank", 1}, {"name", "Bo"}, {"score", 9}, {"run", "R-3"}}}},
                          {"me", {{"rank", 1}, {"score", 9}}}};
  // Fitted to the script in play: signed in at 12, run ended at 20, post answered at 31, button
  // tapped at 40, board answered at 55.
  const std::map<long long, std::vector<eng::ServiceEvent>> answers = {
      {12, {signedIn("Ada")}},
      {31, {message(plat::kSubmitScoreType, {{"success", true}, {"status", std::string("verified")}, {"rank", 1.0}})}},
      {55,
       {message(plat::kBoardType,
                {{"success", true}, {"leaderboardId", std::string("CgkI00000000EAIQAw")}, {"board", board.dump()}})}}};
  auto live = std::make_unique<FakeTransport>();
  // Taken before the move below, which leaves live null.
  FakeTransport* fake = live.get();
  const Session first = play(std::move(live), fake, answers);
  ASSERT_EQ(first.recorded.size(), 3u);
  EXPECT_TRUE(first.recorded.count(12) && first.recorded.count(31) && first.recorded.count(55));
  // Index 60 is frame 61, six frames after the board's answer.
  EXPECT_NE(first.frames[60].find("You (Ada): #1 with 9"), std::string::npos) << "the board was shown";

  // The recorded answers go through the recording's own text and back.
  std::string text;
  for (const auto& [frame, list] : first.recorded) {
    // Gives lines such as "12 service {...}". The map is walked in rising frame order, and answers
    // for one frame keep the order in which they came.
    for (const eng::ServiceEvent& e : list) text += std::to_string(frame) + " service " + app::formatMessage(e) + "\n";
  }
  app::InputScript script;
  std::string error;
  ASSERT_TRUE(app::parseInputScript(text, "rec", script, &error)) << error;
  long long next = 0;
  // The counter goes up by one per call, so it equals the frame number as long as the transport
  // asks once a frame, from the first on. It is captured by reference and must outlive the replay.
  auto replay = std::make_unique<plat::ReplayTransport>(script.messages, [&next] { return ++next; });
  // No live transport and no answers are passed, so what the replay knows of the server comes from
  // the parsed script alone.
  const Session second = play(std::move(replay), nullptr, {});
  ASSERT_EQ(second.frames.size(), first.frames.size());
  // Stops at the first difference, since later frames would mostly repeat it; the equal sizes
  // checked above keep both indexes in range.
  for (std::size_t i = 0; i < first.frames.size(); ++i) {
    ASSERT_EQ(second.frames[i], first.frames[i]) << "frame " << i + 1 << " differs";
  }
}

TEST(RecordingText, QuotedTextsAndMessagesReadBackByteForByte) {
  std::string everyByte;
  // The counter is an int because a char type could not reach 256 and the loop would not end. The
  // string includes the zero byte, so its length must not be found by looking for a terminator.
  for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
  const std::vector<std::string> texts = {"",           "Bob Smith",  "a#b # c", "say \"hi\" \\ bye",
                                          "\r\v\f\n\t", "Zo\xc3\xab", everyByte, "[Scores]\nlevel1Highscore=12\n"};
  for (const std::string& t : texts) {
    // Through a recording's lines: the save and a message carrying the text.
    eng::ServiceEvent e = message(plat::kSignInType, {{"name", t}, {"success", true}, {"rank", 3.5}});
    const std::string lines = "save text " + app::quoteWord(t) + "\n7 service " + app::formatMessage(e) + "\n";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << "two lines whatever the text holds";
    EXPECT_EQ(app::formatMessage(e).find('#'), std::string::npos) << "a message's JSON holds no comment mark";
    app::InputScript script;
    std::string error;
    ASSERT_TRUE(app::parseInputScript(lines, "rec", script, &error)) << error;
    // An optional inside an optional: the outer one is set when a save line was read, the inner
    // one is empty for "save none".
    ASSERT_TRUE(script.save && *script.save);
    EXPECT_EQ(**script.save, t);
    ASSERT_EQ(script.messages[7].size(), 1u);
    const eng::ServiceEvent& got = script.messages[7][0];
    // Only the message may change this text; the quoted save above has already been checked to
    // return the same 256 bytes.
    if (t == everyByte) {
      // JSON carries UTF-8 only: bytes that are none come back as U+FFFD.
      EXPECT_NE(got.text("name").find("\xef\xbf\xbd"), std::string::npos);
    } else {
      EXPECT_EQ(got.text("name"), t);
    }
    // 3.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(got.number("rank"), 3.5);
    // Throws if the field is missing or came back as another type, such as a number or text, so
    // the type is checked too.
    EXPECT_TRUE(std::get<bool>(got.fields.at("success")));
  }
  app::InputScript none;
  std::string error;
  ASSERT_TRUE(app::parseInputScript("save none\nservices online\n", "rec", none, &error)) << error;
  EXPECT_TRUE(none.save && !*none.save);
  EXPECT_TRUE(none.onlineServices);

  // Each line with the start of its complaint: a save without exactly one quoted word, a message
  // that is an array, lacks a type or nests an object, and an unknown services word.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"save abc", "save needs none, or text"},
      {"save text", "save needs none, or text"},
      {"save text a b", "save needs none, or text"},
      {"4 service [1, 2]", "service needs a JSON object"},
      {"4 service {\"name\": \"x\"}", "service needs a JSON object"},
      {"4 service {\"type\": \"x\", \"deep\": {\"a\": 1}}", "service needs a JSON object"},
      {"services offline", "services needs the word online"},
  };
  for (const auto& [line, why] : bad) {
    app::InputScript s;
    std::string e;
    EXPECT_FALSE(app::parseInputScript("seed 1\n" + line + "\n", "rec", s, &e)) << line;
    EXPECT_NE(e.find("rec:2: " + why), std::string::npos) << line << " said " << e;
  }
}

}  // namespace
