// The server's API over both databases: real runs of the game posted,
// verified by replay and read back; tampered runs refused; retries, hostile
// names, limits and a full verification pool.
#include <gtest/gtest.h>

#include <cctype>
#include <future>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include "server/tests/server_support.h"

namespace srvtest {
namespace {

// Signed-in autopilot runs that pop within their frames.
const Recorded& alice() { return recordedRun("Level6", 6, 3000); }
const Recorded& bob() { return recordedRun("Level6", 8, 3000); }
const Recorded& level4() { return recordedRun("Level4", 4, 7000); }

// A failed ASSERT here ends this helper but not the test that called it; the test is marked as
// failed and runs on.
void expectPlayed(const Recorded& r) {
  ASSERT_FALSE(r.text.empty()) << "the game did not record the run";
  ASSERT_GT(r.score, 0) << "the recorded run posted no score";
}

// The fixture holds no state of its own. The parameter names the database, and the tests pass it
// on to the LiveServer they start for themselves.
class ServerApi : public ::testing::TestWithParam<Backend> {};

TEST_P(ServerApi, RunsOfTwoPlayersInTwoLevelsAreVerifiedAndReadBack) {
  for (const Recorded* r : {&alice(), &bob(), &level4()}) expectPlayed(*r);
  // The entry counts below need two separate boards: on a shared one, Alice's Level4 run would mix
  // with the Level6 scores and change her entry there.
  ASSERT_NE(alice().board, level4().board);
  LiveServer s(GetParam());
  ASSERT_TRUE(s.up());
  const std::string a = s.token("Alice"), b = s.token("Bob");

  const Reply first = s.postRun(a, "a-1", alice().board, alice().score, alice().text);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.body["status"], "verified");
  EXPECT_EQ(first.body["score"], alice().score);
  EXPECT_EQ(first.body["rank"], 1);
  // Rank 1 for the later post holds only because Bob's recorded score is the higher one.
  // Recordings that turned this order round would break the ranks and the order of entries
  // expected below.
  const Reply second = s.postRun(b, "b-1", bob().board, bob().score, bob().text);
  ASSERT_EQ(second.status, 200) << second.text;
  EXPECT_EQ(second.body["rank"], 1) << "Bob's " << bob().score << " beats Alice's " << alice().score;
  // The same player needs a new post id for a new run, since a repeated id gets the first answer
  // back.
  const Reply other = s.postRun(a, "a-2", level4().board, level4().score, level4().text);
  ASSERT_EQ(other.status, 200) << other.text;

  const Reply board = s.board(alice().board, a);
  ASSERT_EQ(board.status, 200) << board.text;
  ASSERT_EQ(board.body["entries"].size(), 2u) << board.text;
  // Whole objects are compared, so a field added to the entries fails here just as a wrong value
  // does.
  EXPECT_EQ(board.body["entries"][0],
            (nlohmann::json{{"rank", 1}, {"name", "Bob"}, {"score", bob().score}, {"run", second.body["run"]}}));
  EXPECT_EQ(board.body["entries"][1],
            (nlohmann::json{{"rank", 2}, {"name", "Alice"}, {"score", alice().score}, {"run", first.body["run"]}}));
  EXPECT_EQ(board.body["me"], (nlohmann::json{{"rank", 2}, {"score", alice().score}}));

  const Reply four = s.board(level4().board, b);
  ASSERT_EQ(four.status, 200);
  ASSERT_EQ(four.body["entries"].size(), 1u);
  EXPECT_EQ(four.body["entries"][0]["name"], "Alice");
  EXPECT_EQ(four.body["entries"][0]["score"], level4().score);
  EXPECT_FALSE(four.body.contains("me")) << "Bob has no score on Level4's board";
  EXPECT_EQ(s.board(level4().board, "", "?limit=1").body["entries"].size(), 1u);

  // The verified run is served back as the text the game replays.
  const Reply run = s.get("/api/runs/" + first.body["run"].get<std::string>());
  EXPECT_EQ(run.status, 200);
  EXPECT_EQ(run.text, alice().text);
  EXPECT_EQ(s.get("/api/runs/R-0000000000000000").status, 404);
}

// The recording with its first input line `by` frames later.
std::string moveFirstInput(const std::string& text, int by) {
  // `at` stands at the start of a line in each round, and the loop's step moves it just past the
  // next newline.
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
      // On a last line without a newline, find gives npos, and npos + 1 wraps to 0: without this
      // break the scan would start over for ever.
      if (text.find('\n', at) == std::string::npos) break;
      continue;
    }
    const std::size_t blank = text.find(' ', at);
    // An input line is a frame number, a blank and the event, so with `by` at 45 the line "100
    // keydown S" becomes "145 keydown S". The rest of the text stays as it was, the old checksum
    // included, so the caller reseals it when the checksum is meant to match.
    const long long frame = std::stoll(text.substr(at, blank - at)) + by;
    return text.substr(0, at) + std::to_string(frame) + text.substr(blank);
  }
  return text;
}

// PREFIX followed by lowercase hex digits and nothing else.
bool hexAfter(const std::string& text, const std::string& prefix, std::size_t digits) {
  // The length is part of the test, so "P-" with 16 digits means exactly 18 characters. Capital A
  // to F do not pass.
  return text.size() == prefix.size() + digits && text.compare(0, prefix.size(), prefix) == 0 &&
         text.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// The recording with `line` added before its frames line, resealed.
std::string withLine(const std::string& text, const std::string& line) {
  // The + 1 below leaves the newline with the text before it, so the added line starts a line of
  // its own. It lands directly before the frames line whatever frame number it carries, and so is
  // not sorted in among the earlier inputs.
  const std::size_t at = text.rfind("\nframes ");
  return reseal(text.substr(0, at + 1) + line + "\n" + text.substr(at + 1));
}

// The recording as if it had ended at `frames`, resealed.
std::string endingAt(const std::string& text, int frames) {
  // The old frames line and all that follows it are left out of the copy; sealed() is given the
  // new count instead.
  const std::size_t at = text.rfind("\nframes ");
  std::string cut;
  std::istringstream lines(text.substr(0, at + 1));
  for (std::string line; std::getline(lines, line);) {
    // stoi stops at the blank and so reads just the frame number. With `frames` at 600, an input
    // at 600 stays and one at 601 goes; lines that do not start with a digit are kept.
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && std::stoi(line) > frames) continue;
    cut += line + "\n";
  }
  return sealed(cut, frames);
}

TEST_P(ServerApi, TamperedRecordingsAreRefusedWithTheirReasonAndChangeNoBoard) {
  expectPlayed(alice());
  expectPlayed(level4());
  LiveServer s(GetParam());
  ASSERT_TRUE(s.up());
  const std::string token = s.token("Mallory");
  const Recorded& r = alice();
  struct Case {
    const char* what;
    std::string recording;
    long long score;
    std::string board;
    const char* reason;  // a part of the reason given
  };
  // The resealed cases carry a matching checksum, so their refusal has to come from what the
  // recording contains or how it replays. The case with another level's run pairs a genuine
  // recording and its own score with the wrong board. Ending at 600 works only while Alice's
  // balloon pops later than that frame.
  const Case cases[] = {
      {"score changed", r.text, r.score + 1, r.board, "a different score"},
      {"one input moved", reseal(moveFirstInput(r.text, 45)), r.score, r.board, ""},
      {"one input moved, not resealed", moveFirstInput(r.text, 45), r.score, r.board, "checksum does not match"},
      {"developer key S", withLine(r.text, "100 keydown S"), r.score, r.board, "developer key (S"},
      {"developer key Tab", withLine(r.text, "100 keydown Tab"), r.score, r.board, "developer key (Tab"},
      {"developer key B", withLine(r.text, "2000 keydown B"), r.score, r.board, "developer key (B"},
      {"another level's run", level4().text, level4().score, r.board, "another level's run"},
      {"cut short", r.text.substr(0, r.text.size() / 2), r.score, r.board, "cut short"},
      {"cut before the pop", endingAt(r.text, 600), r.score, r.board, "ends before a score is posted"},
      {"unparsable", withLine(r.text, "12 jump"), r.score, r.board, "does not parse"},
  };
  // Ten cases and the good post at the end make eleven posts by one player. The post budget
  // LiveServer starts with has to cover them, or a 429 would come in place of the expected status.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Catches a helper that gave its input back, as moveFirstInput does when it finds no input
    // line. The honest run would then be accepted and look like tampering that got through.
    ASSERT_TRUE(c.recording != r.text || c.score != r.score) << "the case changes nothing";
    // Each case needs its own id, because a refusal is kept as the answer to its id and would be
    // repeated for the next case.
    const Reply reply = s.postRun(token, "t-" + std::to_string(++n), c.board, c.score, c.recording);
    EXPECT_EQ(reply.status, 422) << reply.text;
    EXPECT_EQ(reply.body["status"], "refused") << reply.text;
    EXPECT_NE(reply.body.value("reason", "").find(c.reason), std::string::npos) << reply.text;
  }
  // Both boards are read, since the run sent for the wrong level could have been counted on the
  // board of its own level.
  for (const std::string& board : {r.board, level4().board}) {
    const Reply b = s.board(board, token);
    EXPECT_TRUE(b.body["entries"].empty()) << b.text;
    EXPECT_FALSE(b.body.contains("me"));
  }
  // The untouched run still counts.
  EXPECT_EQ(s.postRun(token, "t-ok", r.board, r.score, r.text).status, 200);
}

TEST_P(ServerApi, TheSamePostSentTwiceCountsOnce) {
  expectPlayed(alice());
  expectPlayed(bob());
  LiveServer s(GetParam());
  ASSERT_TRUE(s.up());
  const std::string token = s.token("Retry");
  const Reply first = s.postRun(token, "post-7", alice().board, alice().score, alice().text);
  ASSERT_EQ(first.status, 200) << first.text;
  // A retry with the same id, even with another body, gets the first answer.
  const Reply again = s.postRun(token, "post-7", bob().board, bob().score, bob().text);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.text, first.text);
  // Two at once: one of them plays the run, both get its answer.
  auto one =
      std::async(std::launch::async, [&] { return s.postRun(token, "post-8", bob().board, bob().score, bob().text); });
  // std::launch::async gives the other post a thread of its own; a deferred one would not start
  // until get(), after this one had its answer. Either may arrive first, so the test compares the
  // two answers and does not say which post played.
  const Reply two = s.postRun(token, "post-8", bob().board, bob().score, bob().text);
  EXPECT_EQ(one.get().text, two.text);
  // A refusal is kept as the answer too.
  const Reply refused = s.postRun(token, "post-9", alice().board, alice().score + 5, alice().text);
  EXPECT_EQ(refused.status, 422);
  // The score is right this time, but the id already has its answer, so the text of the 422 comes
  // back and the run is not accepted.
  EXPECT_EQ(s.postRun(token, "post-9", alice().board, alice().score, alice().text).text, refused.text);

  const Reply board = s.board(alice().board, token);
  // Runs with both scores were accepted for this player, yet the board shows one entry with the
  // better score, which is Bob's recording.
  ASSERT_EQ(board.body["entries"].size(), 1u) << board.text;
  EXPECT_EQ(board.body["entries"][0]["score"], bob().score);
}

TEST_P(ServerApi, NamesAreStoredByteForByteAndBadOnesRefused) {
  expectPlayed(alice());
  // Eight good names and ten bad ones go out from one address in quick succession. The raised
  // burst keeps the account limit from answering 429 where 201 or 400 is expected.
  LiveServer s(GetParam(), [](srv::ServerConfig& c) { c.playersBurst = 100; });
  ASSERT_TRUE(s.up());
  const std::vector<std::string> hostile = {
      "Robert'); DROP TABLE players;--",
      "<script>alert(1)</script>",
      "%s%n%x%d ${HOME} $(id)",
      "\"quoted\" \\back\\ 'single'",
      "名前はテストです",
      "Zoë 🎈 Ünïcödé",
      "   spaced   out   ",
      "?",
  };
  std::set<std::string> sent;
  int n = 0;
  for (std::string name : hostile) {
    // Keep to 24 characters (counted in UTF-8 characters).
    std::size_t chars = 0, cut = 0;
    for (; cut < name.size(); ++cut) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted. The
      // loop stops on the first byte of the 25th character and never splits one: "Robert'); DROP
      // TABLE players;--" is cut to "Robert'); DROP TABLE pla".
      if ((static_cast<unsigned char>(name[cut]) & 0xC0) != 0x80 && ++chars > 24) break;
    }
    name.resize(cut);
    const Reply made = s.createPlayer(name);
    ASSERT_EQ(made.status, 201) << name << ": " << made.text;
    EXPECT_EQ(made.body["name"], name);
    EXPECT_TRUE(hexAfter(made.body.value("token", ""), "", 64)) << made.text;
    EXPECT_TRUE(hexAfter(made.body.value("player", ""), "P-", 16)) << made.text;
    const Reply posted =
        s.postRun(made.body["token"], "n-" + std::to_string(++n), alice().board, alice().score, alice().text);
    ASSERT_EQ(posted.status, 200) << posted.text;
    sent.insert(name);
  }
  // The largest limit the server takes leaves room for all eight players. They tie on the same
  // recorded score, so sets are compared and their order is left open.
  const Reply board = s.board(alice().board, "", "?limit=100");
  std::set<std::string> stored;
  for (const auto& e : board.body["entries"]) stored.insert(e["name"].get<std::string>());
  EXPECT_EQ(stored, sent);

  // 25 letters are one over the limit. The NUL name states its length of 8 because the literal
  // alone would end at the NUL. c2 85 is the control character U+0085, c0 af an overlong form of
  // "/", and ed a0 80 the surrogate U+D800.
  const std::vector<std::string> bad = {
      "",        std::string(25, 'x'), "tab\there",     "new\nline",         std::string("nul\0byte", 8),
      "del\x7f", "c1\xc2\x85",         "bad utf8 \xff", "overlong \xc0\xaf", "surrogate \xed\xa0\x80"};
  for (const std::string& name : bad) {
    // Sent as raw JSON text, so that bytes JSON could not carry reach the server too.
    std::string json = "{\"name\": \"";
    for (char c : name) {
      if (static_cast<unsigned char>(c) < 0x20) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned char>(c));
        json += esc;
      } else {
        json += c;
      }
    }
    json += "\"}";
    const Reply r = s.post("/api/players", json);
    EXPECT_EQ(r.status, 400) << "name of " << name.size() << " bytes: " << r.text;
  }
}

TEST_P(ServerApi, TokensBoardsAndRequestsAreChecked) {
  expectPlayed(alice());
  LiveServer s(GetParam());
  ASSERT_TRUE(s.up());
  const std::string token = s.token("Checker");
  EXPECT_EQ(s.postRun("", "x", alice().board, alice().score, alice().text).status, 401);
  // 64 hex digits have the form of a real token, so this one is refused for being unknown and not
  // for its shape.
  EXPECT_EQ(s.postRun(std::string(64, 'a'), "x", alice().board, alice().score, alice().text).status, 401);
  EXPECT_EQ(s.postRun(token, "not an id!", alice().board, alice().score, alice().text).status, 400);
  EXPECT_EQ(s.postRun(token, std::string(65, 'p'), alice().board, alice().score, alice().text).status, 400);
  EXPECT_EQ(s.postRun(token, "x", "NoSuchBoard", alice().score, alice().text).status, 404);
  EXPECT_EQ(s.post("/api/runs", "{not json", token).status, 400);
  EXPECT_EQ(s.post("/api/runs", R"({"post":"x","leaderboard":"b","score":1.5,"recording":""})", token).status, 400);
  EXPECT_EQ(s.board("NoSuchBoard").status, 404);
  // 0 and 101 lie just outside the accepted range; other tests here use 1 and 100 as good limits.
  for (const char* limit : {"?limit=0", "?limit=101", "?limit=-1", "?limit=ten"}) {
    EXPECT_EQ(s.board(alice().board, "", limit).status, 400) << limit;
  }
  const Reply health = s.get("/api/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, (nlohmann::json{{"ok", true}}));
  const Reply unknown = s.get("/api/nothing");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.body.contains("error")) << unknown.text;
  // An unknown token reads the board without a "me".
  EXPECT_FALSE(s.board(alice().board, std::string(64, 'b')).body.contains("me"));
}

TEST_P(ServerApi, PostsAndRequestsOverTheirRateAreToldWhenToComeBack) {
  expectPlayed(alice());
  LiveServer s(GetParam(), [](srv::ServerConfig& c) {
    c.postsBurst = 2;
    c.postsPerMinute = 1;
    c.playersBurst = 3;
    c.playersPerMinute = 1;
  });
  ASSERT_TRUE(s.up());
  // These two accounts spend two of the burst of three, "Three" takes the last and "Four" is
  // refused. At one a minute, a place is earned back after 60 seconds, so the steps up to each 429
  // have to finish sooner than that.
  const std::string a = s.token("One"), b = s.token("Two");
  EXPECT_EQ(s.postRun(a, "r-1", alice().board, alice().score, alice().text).status, 200);
  EXPECT_EQ(s.postRun(a, "r-2", alice().board, alice().score, alice().text).status, 200);
  const Reply limited = s.postRun(a, "r-3", alice().board, alice().score, alice().text);
  EXPECT_EQ(limited.status, 429) << limited.text;
  // atoi gives 0 for text that is not a number, so a missing or malformed header fails this check
  // too.
  EXPECT_GE(std::atoi(limited.retryAfter.c_str()), 1) << "Retry-After: " << limited.retryAfter;
  // A retry of an answered post is answered over the rate: only new runs count.
  EXPECT_EQ(s.postRun(a, "r-1", alice().board, alice().score, alice().text).status, 200);
  // Another player is not held back by the first one's posts.
  EXPECT_EQ(s.postRun(b, "r-1", alice().board, alice().score, alice().text).status, 200);
  // New accounts from one address.
  EXPECT_EQ(s.createPlayer("Three").status, 201);
  const Reply tooMany = s.createPlayer("Four");
  EXPECT_EQ(tooMany.status, 429);
  EXPECT_FALSE(tooMany.retryAfter.empty());

  // The address limit gets a server of its own, as a budget of five requests would also have cut
  // off the posts above.
  LiveServer t(GetParam(), [](srv::ServerConfig& c) {
    c.addressBurst = 5;
    c.addressPerMinute = 1;
  });
  ASSERT_TRUE(t.up());
  // Five requests are the whole burst, so nothing before this loop may spend any of it, or the
  // fifth would already get 429.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.get("/api/health").status, 200) << i;
  const Reply blocked = t.get("/api/health");
  EXPECT_EQ(blocked.status, 429);
  EXPECT_GE(std::atoi(blocked.retryAfter.c_str()), 1);
}

TEST_P(ServerApi, AFullVerificationQueueAnswersBusyAndKeepsNothing) {
  expectPlayed(alice());
  // One thread and no waiting places give the server room for a single run, which the row inserted
  // below takes up.
  LiveServer s(GetParam(), [](srv::ServerConfig& c) {
    c.verifyThreads = 1;
    c.verifyQueue = 0;
  });
  ASSERT_TRUE(s.up());
  // createPlayer is used here because the test needs the player's id as well as the token, for the
  // inserted row and for isPending.
  const Reply made = s.createPlayer("Patient");
  ASSERT_EQ(made.status, 201);
  const std::string token = made.body["token"], player = made.body["player"];
  // The one place of the queue is taken by a run another server holds.
  s.server().store().db().query(
      "INSERT INTO pending (player, post, board, score, recording, queued, lease_until, claimed_by, attempts) "
      "VALUES (?, 'held', ?, 1, 'x', 0, CAST(? AS BIGINT), 'elsewhere', 0)",
      {player, alice().board, std::to_string(std::numeric_limits<long long>::max())});
  // The held row's lease ends at the largest long long, so this server's own worker cannot claim
  // it and free the place while the post comes in.
  const Reply busy = s.postRun(token, "b-1", alice().board, alice().score, alice().text);
  EXPECT_EQ(busy.status, 503) << busy.text;
  EXPECT_EQ(busy.body, (nlohmann::json{{"error", "busy"}}));
  EXPECT_GE(std::atoi(busy.retryAfter.c_str()), 1);
  EXPECT_TRUE(s.board(alice().board).body["entries"].empty());
  // Unlike a 422, a busy answer is not kept for its id; that is what lets the same "b-1" be played
  // further down.
  EXPECT_FALSE(s.server().store().isPending(player, "b-1"));
  s.server().store().db().query("DELETE FROM pending WHERE post = 'held'");
  // The same post, retried once the queue has room, is played then.
  const Reply later = s.postRun(token, "b-1", alice().board, alice().score, alice().text);
  EXPECT_EQ(later.status, 200) << later.text;
}

// Every ServerApi test runs once for each database. backendName supplies the last part of the test
// name, so it has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ServerApi, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace srvtest
