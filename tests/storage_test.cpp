// The storage's INI reader and file format: read as the system's inih reads,
// but with lines of any length and any of the three line endings; numbers
// written so that they read back the same.
#include <gtest/gtest.h>
#include <ini.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/ini_reader.h"
#include "engine/storage.h"

namespace {

// One call of the handler. The defaulted comparison covers all three strings, so two readers agree
// only if section, name and value all match.
struct Entry {
  std::string section, name, value;
  bool operator==(const Entry&) const = default;
};

// Handler shared by both readers; user must point to the vector to fill. A null becomes a visible
// marker, since a std::string cannot be built from it and it should differ from an empty value.
// Returning nonzero tells inih to carry on.
int collect(void* user, const char* section, const char* name, const char* value) {
  static_cast<std::vector<Entry>*>(user)->push_back(
      {section ? section : "<null>", name ? name : "<null>", value ? value : "<null>"});
  return 1;
}

// Compares the entries in order and also the return value, which in inih is 0 or the number of the
// first bad line. The text must not contain a NUL, as inih gets it as a C string and would stop
// there.
void expectSameAsInih(const std::string& text) {
  std::vector<Entry> ours, theirs;
  const int ourLine = eng::parseIni(text, collect, &ours, 200);
  const int theirLine = ::ini_parse_string(text.c_str(), collect, &theirs);
  EXPECT_EQ(ourLine, theirLine) << "for the text:\n" << text;
  EXPECT_EQ(ours.size(), theirs.size()) << "for the text:\n" << text;
  // Runs to the shorter length, so a differing count is reported above without reading past the
  // end of either list.
  for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
    EXPECT_EQ(ours[i], theirs[i]) << "entry " << i << ": [" << ours[i].section << "] " << ours[i].name << "="
                                  << ours[i].value << " against [" << theirs[i].section << "] " << theirs[i].name << "="
                                  << theirs[i].value << "\nfor the text:\n"
                                  << text;
  }
}

TEST(IniReader, ReadsAsTheSystemsInihDoes) {
  // The value of 250, the section of 70 and the name of 60 characters exceed inih's default
  // limits, so cutting off is compared too.
  const std::string longValue(250, 'v');
  const std::string longSection(70, 's');
  const std::vector<std::string> texts = {
      "",
      "[Scores]\nLevel 1 Highscore=12\nLevel 2 Highscore=0\n[Stats]\nShard Bank=3\n",
      "; comment\n# another\n[A]\nkey = value with spaces  \n  \n",
      "[A]\nx=1 ; an inline comment\ny=2;not a comment\nz = ;\n",
      "[A]\nname: colon value\n=no name\nnovalue\n[unclosed\n[B]\nk=v\n",
      "[A]\nmulti = first\n  second line\n\tthird\nnext=1\n",
      "\xEF\xBB\xBF[Bom]\nk=v\n",
      "[A]\r\nk=v\r\nw = x \r\n",
      "k=before any section\n[A]\nk=v",
      "[A]\nk=" + longValue + "\nafter=1\n",
      "[" + longSection + "]\nk=v\n",
      "[A]\n" + std::string(60, 'n') + "=v\n    continued\n",
      "  [Indented]\n  k = v\n",
      "[A]\nk=v\n[A]\nk=w\n[]\nempty=section\n",
      "[A] trailing\nk=v\n",
      "[A ; c]\nk=v\n",
      "[A]\n;k=v\n#k=v\n k=indented first\n",
  };
  for (const std::string& t : texts) expectSameAsInih(t);
}

TEST(IniReader, ReadsRandomTextAsTheSystemsInihDoes) {
  // Short lines from the characters INI syntax cares about.
  const std::string alphabet = "ab[]=:;# \t\r\n\n\nxyz01";
  // A fixed seed with plain remainders instead of a library distribution gives the same texts on
  // every platform.
  std::mt19937 rng(1234);
  for (int round = 0; round < 3000; ++round) {
    std::string t;
    const int n = static_cast<int>(rng() % 120);
    for (int i = 0; i < n; ++i) t += alphabet[rng() % alphabet.size()];
    expectSameAsInih(t);
  }
}

TEST(IniReader, ReadsLinesOfAnyLengthAndEveryLineEnding) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"trailing blanks past inih's buffer", "[Stats]\nGames Played=42" + std::string(400, ' ') + "\nShard Bank=7\n"},
      {"blanks around the '='",
       "[Stats]\nGames Played" + std::string(300, ' ') + "=" + std::string(300, '\t') + "42\nShard Bank=7\n"},
      {"a long comment after the value", "[Stats]\nGames Played=42 ; " + std::string(500, 'c') + "\nShard Bank=7\n"},
      {"only CR line endings", "[Stats]\rGames Played=42\rShard Bank=7\r"},
      {"CR LF line endings", "[Stats]\r\nGames Played=42\r\nShard Bank=7\r\n"},
      {"a byte-order mark", "\xEF\xBB\xBF[Stats]\nGames Played=42\nShard Bank=7\n"},
      {"mixed endings", "[Stats]\rGames Played=42\r\nShard Bank=7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::IniFile f;
    std::string error;
    EXPECT_TRUE(f.parse(c.text, &error)) << error;
    // The fallback of -1 tells a missing key from a stored number.
    EXPECT_EQ(f.readReal("Stats", "Games Played", -1), 42);
    EXPECT_EQ(f.readReal("Stats", "Shard Bank", -1), 7);
    // Writing the file back drops comments, stray blanks and the original line endings, so every
    // case ends in the same text.
    EXPECT_EQ(f.text(), "[Stats]\nGames Played=42\nShard Bank=7\n");
  }
  // A bad line among lone CRs is named by its own number.
  eng::IniFile f;
  std::string error;
  EXPECT_FALSE(f.parse("[Stats]\rGames Played=42\rnonsense\rShard Bank=7\r", &error));
  EXPECT_EQ(error, "line 3: not a [section] or key=value line");
  EXPECT_EQ(f.readReal("Stats", "Shard Bank", -1), 7);
}

TEST(IniFormat, LargeWholeNumbersAreWrittenAsAllTheirDigitsAndReadBackTheSame) {
  for (const double v : {0.0, 12.0, -3.0, 999999999999999.0, 1e15, 1234567890123456789.0, -1e16, 1e300,
                         1.7976931348623157e308, 0.5, 1e-7}) {
    SCOPED_TRACE(v);
    const std::string text = eng::formatNumber(v);
    // Only whole numbers must be free of an exponent and a point; 0.5 and 1e-7 just have to read
    // back exactly.
    if (v == std::floor(v)) {
      EXPECT_EQ(text.find_first_of("eE."), std::string::npos) << text;
    }
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(eng::formatNumber(1e15), "1000000000000000");
  // Doubles of this size are 16 apart, and the nearest one to ...678 is ...680, so the written
  // digits are those of the stored value.
  EXPECT_EQ(eng::formatNumber(123456789012345678.0), "123456789012345680");
}

}  // namespace
