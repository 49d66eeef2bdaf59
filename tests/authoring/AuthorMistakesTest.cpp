// Mistakes a content author makes in the sample content, each fed through the
// tool's check command. The first line of standard error stays the contract's
// (the learner-facing case, or the reader's message); the second names the
// file, the record and the rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

// Damages a copy of a correct sample, writes it to a temporary directory, runs the tool on it and
// compares the exit code and standard error. The table from mistakes() pairs damaged documents
// with what the tool must say, and the first test walks through it; the other tests cover
// encodings, a build that reads two files, and misspelt commands. The expected exit codes follow
// the kind of failure: 1 for a document that can be read but breaks a rule, 2 for a bad command
// line, 3 for a document that cannot be read in the expected form.
std::string sample(const std::string& name) {
  return readFile(std::filesystem::path(QUIVO_SOURCE_DIR) / "data" / name);
}

// Changes the first match only, so a key that many records have, such as "level", is damaged in
// words[0]. A text that is not found throws; otherwise a reworded sample would reach the tool
// undamaged and the case would fail for a misleading reason.
std::string replaced(std::string text, std::string_view find, std::string_view with) {
  const auto at = text.find(find);
  if (at == std::string::npos)
    throw std::logic_error("fixture text not found: " + std::string(find));
  return text.replace(at, find.size(), with);
}

struct Mistake {
  const char* label;
  // Also the command group to run: "songs" leads to songs check with the file's path.
  const char* group;     // content, songs or phrases
  std::string document;  // the whole file as saved
  int exitCode;
  // Compared as a prefix, so a case can give just "quivo: " and leave the reader's message to
  // inDetail.
  std::string firstLine;              // the start of the first line
  // Searched for one by one, so their order and the text between them are free. A part such as
  // ":34:5:" is the line and column.
  std::vector<std::string> inDetail;  // each must appear in the second line
};

// Expected places such as words[2] or ":34:5:" hold for the samples as they stand, so a record or
// line added near the start of one moves them. The trailing comma case matches across a line
// break, so indentation counts as well. In the legacy encoding case the literal is split after
// \xEA because the c that follows would be read as another hex digit.
std::vector<Mistake> mistakes() {
  // Records count from 0: the id changed to word-breakfast is reported at words[2] as a repeat of
  // words[1].
  const std::string content = sample("content-bundle.json");
  // The timing cases rest on lyrics[3], which starts at 18200 ms after a line that ends at 17600
  // ms. A start of 15000 falls before 17600, so the two overlap. A song shortened to 20000 ms
  // still holds the start of that line but not its end. The cut after 300 bytes has to land inside
  // a string, since the expected message says so.
  const std::string songs = sample("songs.json");
  // The key is topicID in phrases but topicId in content, and replaced needs the exact spelling.
  const std::string phrases = sample("phrases.json");
  // The cases that break a rule share this first line, so the second line has to tell them apart.
  // An unsupported version has a first line of its own.
  const std::string invalidContent = "quivo: invalidContent: Bộ từ không hợp lệ.";
  return {
      {"repeated word id",
       "content",
       replaced(content, R"("id": "word-neighbor")", R"("id": "word-breakfast")"),
       1,
       invalidContent,
       {"words[2]", "\"word-breakfast\"", "repeats words[1]"}},
      {"word of an unknown topic",
       "content",
       replaced(content, R"("topicId": "daily")", R"("topicId": "dialy")"),
       1,
       invalidContent,
       {"words[0] \"word-wake-up\".topicId", "\"dialy\"", "names no vocabulary topic"}},
      {"level outside A1-B2",
       "content",
       replaced(content, R"("level": "A1")", R"("level": "C1")"),
       1,
       invalidContent,
       {"words[0]", ".level", "\"C1\"", "A1, A2, B1, B2"}},
      {"empty meaning",
       "content",
       replaced(content, R"("meaningVi": "thức dậy")", R"("meaningVi": "")"),
       1,
       invalidContent,
       {"words[0] \"word-wake-up\".meaningVi: empty"}},
      {"unsupported version",
       "content",
       replaced(content, R"("schemaVersion": 1)", R"("schemaVersion": 2)"),
       1,
       "quivo: unsupportedVersion: ",
       {"schemaVersion: 2"}},
      {"lyric line starting before the previous one ends",
       "songs",
       replaced(songs, R"("startMs": 18200)", R"("startMs": 15000)"),
       1,
       invalidContent,
       {"songs[0] \"morning-river\" lyrics[3] \"l4\"", "starts at 15000 ms",
        "before the previous line ends (17600 ms)"}},
      {"media address over http",
       "songs",
       replaced(songs, "https://media.lumora.example/songs/morning-river.mp3",
                "http://media.lumora.example/songs/morning-river.mp3"),
       1,
       invalidContent,
       {"songs[0] \"morning-river\".mediaURL", "scheme must be https"}},
      {"media address of a playlist",
       "songs",
       replaced(songs, "morning-river.mp3", "morning-river.m3u8"),
       1,
       invalidContent,
       {"songs[0]", ".mediaURL", ".mp3 or .mp4"}},
      {"repeated lyric line id",
       "songs",
       replaced(songs, R"("id": "l2")", R"("id": "l1")"),
       1,
       invalidContent,
       {"songs[0] \"morning-river\" lyrics[1]", "\"l1\"", "repeats lyrics[0]"}},
      {"line ending after the song",
       "songs",
       replaced(songs, R"("durationMs": 57000)", R"("durationMs": 20000)"),
       1,
       invalidContent,
       {"songs[0]", "lyrics[3] \"l4\"", "after the song ends"}},
      {"reel link on the mobile site",
       "phrases",
       replaced(phrases, "https://www.facebook.com/reel/", "https://m.facebook.com/reel/"),
       1,
       invalidContent,
       {"phrases[0] \"phrase-how-s-it-going\".facebookReelURL", "host must be www.facebook.com",
        "m.facebook.com"}},
      {"phrase of an unknown topic",
       "phrases",
       replaced(phrases, R"("topicID": "greetings")", R"("topicID": "greeting")"),
       1,
       invalidContent,
       {"phrases[0]", ".topicID", "\"greeting\"", "names no topic"}},
      {"phrase id without its prefix",
       "phrases",
       replaced(phrases, R"("id": "phrase-how-s-it-going")", R"("id": "how-s-it-going")"),
       1,
       invalidContent,
       {"phrases[0]", "does not start with \"phrase-\""}},
      {"missing key",
       "content",
       replaced(content, R"("exampleVi": "Tôi thức dậy lúc sáu giờ mỗi sáng.",)", ""),
       3,
       "quivo: words[0].exampleVi: missing key",
       {":34:5: words[0].exampleVi: missing key"}},
      {"trailing comma",
       "content",
       replaced(content, R"("level": "A1"
    },)",
                R"("level": "A1",
    },)"),
       3,
       "quivo: ",
       {":44:5: expected a key after ','"}},
      {"missing comma",
       "songs",
       replaced(songs, R"("durationMs": 57000,)", R"("durationMs": 57000)"),
       3,
       "quivo: ",
       {":10:7: expected ',' or '}' after an object member"}},
      {"single quotes",
       "phrases",
       replaced(phrases, R"("id": "greetings")", R"('id': "greetings")"),
       3,
       "quivo: ",
       {":5:7: expected a key in double quotes, not single quotes"}},
      {"unclosed string",
       "content",
       replaced(content, R"("labelVi": "Ăn uống")", R"("labelVi": "Ăn uống)"),
       3,
       "quivo: ",
       {":10:26: expected '\"' to close the string before the line ends"}},
      {"legacy Vietnamese encoding",
       "content",
       replaced(content, "Cuộc sống",
                "Cu\xD9\xEA"
                "c s\xEF"
                "ng"),
       3,
       "quivo: ",
       {":6:21: not UTF-8: byte 0xD9 at line 6, byte 21", "save the file as UTF-8"}},
      {"cut short",
       "songs",
       songs.substr(0, 300),
       3,
       "quivo: ",
       {"expected '\"' to close the string, found the end of the file"}},
  };
}

TEST(AuthorMistakesTest, EachRefusalNamesTheFileTheRuleAndThePlace) {
  TemporaryDirectory directory;
  const auto file = directory / "authored.json";
  for (const Mistake& mistake : mistakes()) {
    // One path serves the whole table, each document taking the place of the one before.
    writeFileAtomically(file, mistake.document);
    const QuivoResult result = runQuivo({mistake.group, "check", file.string()});
    EXPECT_EQ(result.exitCode, mistake.exitCode) << mistake.label << "\n" << result.err;
    EXPECT_EQ(result.out, "") << mistake.label;
    const std::size_t firstEnd = result.err.find('\n');
    // This has to be an ASSERT: with no newline firstEnd is npos, firstEnd + 1 wraps round to 0,
    // and the whole output would be taken for the second line. A failure here also ends the loop,
    // so later cases are not run.
    ASSERT_NE(firstEnd, std::string::npos) << mistake.label;
    EXPECT_TRUE(result.err.starts_with(mistake.firstLine)) << mistake.label << "\n" << result.err;
    const std::string detail = result.err.substr(firstEnd + 1);
    EXPECT_TRUE(detail.starts_with("quivo: " + file.string())) << mistake.label << "\n"
                                                               << result.err;
    // The first newline must also be the last character, which leaves room for one line. An empty
    // detail would pass, since size() - 1 is then npos, but the check above catches it.
    EXPECT_EQ(detail.find('\n'), detail.size() - 1) << mistake.label << ": two lines in all";
    for (const std::string& part : mistake.inDetail) {
      EXPECT_NE(detail.find(part), std::string::npos)
          << mistake.label << ": expected \"" << part << "\" in\n"
          << result.err;
    }
  }
}

TEST(AuthorMistakesTest, ByteOrderMarkIsSkippedAndUtf16IsNamed) {
  TemporaryDirectory directory;
  const auto file = directory / "authored.json";
  const std::string content = sample("content-bundle.json");

  // These three bytes are the byte order mark in UTF-8. The rest is the undamaged sample, so a
  // failure points to the mark.
  writeFileAtomically(file, "\xEF\xBB\xBF" + content);
  const QuivoResult withMark = runQuivo({"content", "check", file.string()});
  EXPECT_EQ(withMark.exitCode, 0) << withMark.err;

  // "{\n" and the rest as UTF-16 of either byte order, with and without a mark.
  for (const bool little : {true, false}) {
    for (const bool mark : {true, false}) {
      // The mark is FF FE in little-endian order and FE FF in big-endian. Without it the zero
      // bytes are the hint that remains: the opening brace is 7B 00 in the first order and 00 7B
      // in the second.
      std::string bytes = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
      for (const char c : std::string_view("{\"schemaVersion\": 1}")) {
        // Adding a zero byte gives correct UTF-16 only because the text is plain ASCII. The braces
        // build a string of exactly two characters, so the zero is kept and does not end it.
        bytes += little ? std::string{c, '\0'} : std::string{'\0', c};
      }
      writeFileAtomically(file, bytes);
      const QuivoResult result = runQuivo({"content", "check", file.string()});
      EXPECT_EQ(result.exitCode, 3);
      EXPECT_NE(result.err.find(std::string("UTF-16 (") + (little ? "little" : "big") +
                                "-endian), not UTF-8: save it as UTF-8"),
                std::string::npos)
          << result.err;
    }
  }
}

// Breaks the state first and the content second, to show that the error names whichever file is
// broken.
TEST(AuthorMistakesTest, EveryFileOfABuildIsNamed) {
  TemporaryDirectory directory;
  const auto state = directory / "state.json";
  const auto content = directory / "content.json";
  // The one closing brace at the end belongs to settings, so the outer object is never closed.
  writeFileAtomically(state, R"({"schemaVersion":1,"settings":{"dailyGoal":10})");
  writeFileAtomically(content, sample("content-bundle.json"));
  QuivoResult result =
      runQuivo({"snapshot", "build", "--state", state.string(), "--content", content.string()});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("quivo: " + state.string() + ":1:"), std::string::npos) << result.err;

  // No state file is a new learner; the content is the broken file now.
  const auto newLearner = directory / "new-learner.json";
  // Counting from 1, the opening bracket is character 28 and the brace after it character 29,
  // where a value should start; hence ":1:29:" below.
  writeFileAtomically(content, R"({"schemaVersion":1,"words":[}]})");
  result = runQuivo(
      {"snapshot", "build", "--state", newLearner.string(), "--content", content.string()});
  EXPECT_NE(result.err.find("quivo: " + content.string() + ":1:29: expected a value"),
            std::string::npos)
      << result.err;
}

TEST(AuthorMistakesTest, UnknownWordsAreNamedWithTheNearestCommand) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The misspelling moves inward from case to case: first the group, then the command, then an
  // option.
  const std::vector<Case> cases{
      {{"stdy", "show"}, "quivo: unknown command group \"stdy\" (did you mean \"study\"?)\n"},
      {{"songs", "chek", "x.json"},
       "quivo: unknown command \"chek\" in \"songs\" (did you mean \"check\"?)\n"},
      {{"phrases", "serach", "x.json"},
       "quivo: unknown command \"serach\" in \"phrases\" (did you mean \"search\"?)\n"},
      {{"songs", "mask", "x.json", "--song", "s", "--precent", "5"},
       "quivo: unknown option \"--precent\" in \"songs mask\" (did you mean \"--percent\"?)\n"},
  };
  for (const Case& c : cases) {
    const QuivoResult result = runQuivo(c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.arguments[0];
    // Compared whole, so standard error may hold nothing more, not even a complaint about x.json,
    // which this test never creates.
    EXPECT_EQ(result.err, c.message);
  }
  const QuivoResult far = runQuivo({"zzzzzz"});
  EXPECT_EQ(far.exitCode, 2);
  // Nothing is suggested for a word this far from the known groups; they are listed instead. Just
  // the start of the list is checked, so a group added further on does not break the test.
  EXPECT_NE(far.err.find("unknown command group \"zzzzzz\"; known: widget, snapshot"),
            std::string::npos)
      << far.err;
}

}  // namespace
}  // namespace lc::testing
