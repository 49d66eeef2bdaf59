// The quivo snapshot and route commands, run as a separate process.
#include <gtest/gtest.h>

#include <string>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/QuickPracticeFixtures.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

using lc::testing::runQuivo;

// Gives each test its own directory. Snapshots are built in memory, encoded and written out, since
// the tool takes them only as files.
class SnapshotCommandsTest : public ::testing::Test {
 protected:
  lc::testing::TemporaryDirectory directory;

  std::string write(const std::string& name, std::string_view bytes) {
    const auto path = directory.path() / name;
    writeFileAtomically(path, bytes);
    return path.string();
  }

  // Made to be read at instant 100. The card due at 50 may be shown and the one due at 500 may
  // not. Words "b" and "a" are listed in reverse to make the tool's own ordering visible.
  QuickPracticeSnapshot sample() const {
    QuickPracticeSnapshot snapshot = testing::snapshotWith(
        {testing::wordCard("b"), testing::wordCard("a"), testing::insightCard("s"),
         testing::wordCard("due", Instant{50}), testing::wordCard("later", Instant{500})},
        5, {});
    // The due count comes from this list and not from the cards: 50 and 99 have passed at 100,
    // giving 2, although only one card is due. The 99 belongs to no card.
    snapshot.dueDates = {Instant{50}, Instant{500}, Instant{99}};
    return snapshot;
  }
};

TEST_F(SnapshotCommandsTest, CheckListsEligibleCardsAndDueCount) {
  const std::string file = write("widget-study.json", json::encode(sample()));
  const auto result = runQuivo({"snapshot", "check", file, "--at", "100", "--time-zone", "UTC"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The due card leads, then the insight, then the new words with "a" before "b".
  EXPECT_EQ(result.out,
            R"({"eligibleCards":["word:due","insight:s","word:a","word:b"],"dueCount":2})"
            "\n");
}

TEST_F(SnapshotCommandsTest, CheckAsTextListsTheSameCardsInOrderWithTheirDueDates) {
  const std::string file = write("widget-study.json", json::encode(sample()));
  const auto result = runQuivo(
      {"snapshot", "check", file, "--at", "100", "--time-zone", "UTC", "--format", "text"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find(": valid, revision "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("5 cards, daily goal 5"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(": 2 due, 4 the widget may show\n"), std::string::npos) << result.out;
  // The indent and the trailing spaces tie each search to a row of the card list, not to a mention
  // elsewhere in the text.
  const std::size_t due = result.out.find("    word:due  ");
  const std::size_t insight = result.out.find("    insight:s  ");
  const std::size_t a = result.out.find("    word:a  ");
  const std::size_t b = result.out.find("    word:b  ");
  ASSERT_NE(due, std::string::npos) << result.out;
  EXPECT_LT(due, insight);
  EXPECT_LT(insight, a);
  EXPECT_LT(a, b);
  // Instant 50 is 50 seconds after the start of 2001 in UTC.
  EXPECT_NE(result.out.find("(due 2001-01-01T00:00:50Z)"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("(new)"), std::string::npos) << result.out;
  // The later card is still in the total of 5 cards but gets no row, as it is not among the 4 that
  // may be shown.
  EXPECT_EQ(result.out.find("word:later"), std::string::npos) << result.out;
}

TEST_F(SnapshotCommandsTest, CheckExitCodes) {
  QuickPracticeSnapshot invalid = sample();
  // 20 is an integer and decodes, so the refusal comes from the rules and the exit code is 1.
  invalid.dailyGoal = 20;
  const std::string invalidFile = write("invalid.json", json::encode(invalid));
  const auto refused = runQuivo({"snapshot", "check", invalidFile});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.out.empty());
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(refused.err.rfind("quivo: invalidState: ", 0), 0u) << refused.err;

  const std::string undecodable = write("bad.json", R"({"schemaVersion":1})");
  const auto bad = runQuivo({"snapshot", "check", undecodable});
  EXPECT_EQ(bad.exitCode, 3);
  EXPECT_NE(bad.err.find("revision"), std::string::npos) << bad.err;

  EXPECT_EQ(runQuivo({"snapshot", "check", (directory.path() / "missing.json").string()}).exitCode,
            4);
  EXPECT_EQ(runQuivo({"snapshot", "check"}).exitCode, 2);
}

TEST_F(SnapshotCommandsTest, SameContent) {
  QuickPracticeSnapshot other = sample();
  other.revision = "REV-2";
  const std::string a = write("a.json", json::encode(sample()));
  const std::string b = write("b.json", json::encode(other));
  // `other` must change only after b.json is encoded. File b differs from a by revision alone and
  // still counts as the same content, so the "false" for c can only come from the daily goal.
  other.dailyGoal = 10;
  const std::string c = write("c.json", json::encode(other));

  const auto same = runQuivo({"snapshot", "same-content", a, b});
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(same.out, "{\"sameContent\":true}\n");
  EXPECT_EQ(runQuivo({"snapshot", "same-content", a, c}).out, "{\"sameContent\":false}\n");
  EXPECT_EQ(runQuivo({"snapshot", "same-content", a, write("bad.json", "[")}).exitCode, 3);
}

// Runs the conversion both ways. A link that is not a route, such as study with a bare "?", prints
// null and still exits with 0: for parse that is an answer, not an error.
TEST(RouteCommandsTest, ParseAndUrl) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  // In a query '&' would start another parameter and '+' is often read as a space, so url writes
  // "a+b&c" as a%2Bb%26c. Parsing turns %20 into a space and the bytes C3 A0 into "à".
  const Case cases[] = {
      {{"route", "parse", "quivo://practice/study"}, R"({"route":"study"})"},
      {{"route", "parse", "quivo://practice/word?id=xin%20ch%C3%A0o"},
       R"({"route":"word","id":"xin chào"})"},
      {{"route", "parse", "quivo://practice/study?"}, "null"},
      {{"route", "url", "speaking"}, R"({"url":"quivo://practice/speaking"})"},
      {{"route", "url", "word", "--id", "a+b&c"},
       R"({"url":"quivo://practice/word?id=a%2Bb%26c"})"},
  };
  for (const Case& c : cases) {
    const auto result = runQuivo(c.arguments);
    EXPECT_EQ(result.exitCode, 0) << c.arguments.back() << result.err;
    EXPECT_EQ(result.out, c.out + "\n") << c.arguments.back();
  }
  // The three usage errors: word without its id, an unknown route name, and an id for a route that
  // takes none.
  EXPECT_EQ(runQuivo({"route", "url", "word"}).exitCode, 2);
  EXPECT_EQ(runQuivo({"route", "url", "home"}).exitCode, 2);
  EXPECT_EQ(runQuivo({"route", "url", "study", "--id", "x"}).exitCode, 2);
}

}  // namespace
}  // namespace lc
