// What authors read: --format text for the check, search, show and mask
// commands, and --strict turning warnings into a refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

// Joins onto the source tree given at compile time, so the samples are found whatever directory
// the tests run from, and returns a string because quivo's arguments are strings.
std::string samplePath(const std::string& name) {
  return (std::filesystem::path(QUIVO_SOURCE_DIR) / "data" / name).string();
}

// Takes the text by value, so the caller's copy stays intact, and changes the first match only.
std::string replaced(std::string text, std::string_view find, std::string_view with) {
  const auto at = text.find(find);
  // A sample edited so that the text is gone must stop the test here. Returned unchanged, it would
  // be checked as if it held the planted mistake.
  if (at == std::string::npos)
    throw std::logic_error("fixture text not found: " + std::string(find));
  return text.replace(at, find.size(), with);
}

// Runs each command with text output and looks for every expected part on its own. The order of
// the parts is not checked, but a part that spans several lines also fixes their order,
// indentation and line breaks.
TEST(AuthoringOutputTest, TextFormatsShowWhatAPersonReads) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> shown;
  };
  const std::string content = samplePath("content-bundle.json");
  const std::string songs = samplePath("songs.json");
  const std::string phrases = samplePath("phrases.json");
  const std::vector<Case> cases{
      {{"content", "check", content}, {"passed every check", "68 words", "67 distinct headwords"}},
      {{"songs", "check", songs}, {"passed every check", "morning-river: Morning on the River"}},
      {{"phrases", "check", phrases}, {"passed every check", "greetings: Chào hỏi"}},
      {{"words", "search", content, "--query", "breakfast"},
       {"1 word\n", "word-breakfast\nbreakfast  /ˈbrɛkfəst/  (noun, A1, daily)\n  bữa sáng\n"}},
      {{"words", "show", content, "--id", "word-breakfast"},
       {"breakfast  /ˈbrɛkfəst/", "We eat breakfast together on Sundays."}},
      {{"phrases", "search", phrases, "--query", "how's it going"},
       {"1 phrase\n", "phrase-how-s-it-going\nHow's it going?  (greetings)\n  Dạo này thế nào?"}},
      {{"phrases", "show", phrases, "--id", "phrase-how-s-it-going"},
       {"How's it going?", "reel: https://www.facebook.com/reel/"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // The format option is added here once, so the rows above hold only what differs between the
    // commands.
    arguments.insert(arguments.end(), {"--format", "text"});
    const QuivoResult result = runQuivo(arguments);
    EXPECT_EQ(result.exitCode, 0) << c.arguments[0] << " " << c.arguments[1] << result.err;
    // A missing part does not end the loop, so one run reports all the differences, each with the
    // full output.
    for (const std::string& part : c.shown) {
      EXPECT_NE(result.out.find(part), std::string::npos)
          << c.arguments[1] << ": expected \"" << part << "\" in\n"
          << result.out;
    }
  }
}

TEST(AuthoringOutputTest, MaskTextListsLinesInSongOrderWithTimingsAndAnswers) {
  const QuivoResult result =
      runQuivo({"songs", "mask", samplePath("songs.json"), "--song", "morning-river", "--percent",
                "40", "--seed", "7", "--format", "text"});
  // The positions below mean nothing without output, so a failed run stops here with its error
  // text.
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // l1 before l2 before l10, as the song plays, not as text sorts.
  const std::size_t l1 = result.out.find("0:04.0-0:08.2  l1\n");
  // The line break right after the id matters: without it, a search for l1 would also match l10.
  const std::size_t l2 = result.out.find("  l2\n");
  const std::size_t l10 = result.out.find("  l10\n");
  ASSERT_NE(l1, std::string::npos) << result.out;
  EXPECT_LT(l1, l2);
  // Compared as text, "l10" comes before "l2" because '1' is less than '2', so this pair tells
  // song order from text order. It is compared only when l10 was printed.
  if (l10 != std::string::npos) EXPECT_LT(l2, l10);
  EXPECT_NE(result.out.find("____"), std::string::npos);
  EXPECT_NE(result.out.find("  answers: "), std::string::npos) << result.out;
  // Putting every answer back into its blanks gives the original line.
  const std::size_t blank = result.out.find("____", l1);
  // Starts from l1, as the search for the blank does, so both positions belong to the output from
  // that line onwards.
  const std::size_t answers = result.out.find("  answers: ", l1);
  // A blank that was not found has the position npos, the largest value there is, and fails this
  // comparison.
  ASSERT_LT(blank, answers);
}

// Checks each document twice, with and without --strict, so the option is the only difference
// between a pass with a warning and a refusal. Then it covers search filters that match nothing,
// and last the samples themselves.
TEST(AuthoringOutputTest, StrictRefusesWhatOnlyWarns) {
  TemporaryDirectory directory;
  const auto file = directory / "authored.json";
  struct Case {
    const char* group;
    std::string document;
    // Held without the "quivo: warning: " prefix, which the comparisons add.
    std::string warning;
  };
  const std::string content = readFile(samplePath("content-bundle.json"));
  // The content cases each damage a fresh copy of the sample at the first match. The expected
  // messages name words[1], so reordering the sample's words can break them.
  const std::vector<Case> cases{
      {"content",
       replaced(content, R"("partOfSpeech": "noun")",
                R"("partOfSpeech": "noun", "meaningVI": "x")"),
       "words[1].meaningVI: unknown key, ignored; did you mean \"meaningVi\"?"},
      {"content", replaced(content, "bữa sáng", "bá»¯a sÃ¡ng"),
       "words[1].meaningVi: \"bá»¯a sÃ¡ng\" looks double-encoded"},
      {"songs",
       R"({"schemaVersion":1,"songs":[{"id":"beep","title":"Beep","artist":"A","durationMs":900,)"
       R"("lyrics":[{"id":"l1","startMs":0,"endMs":800,"textEn":"beep"}],"insights":[]}]})",
       "songs[0] \"beep\".durationMs: 900 ms is under one second"},
  };
  for (const Case& c : cases) {
    // Every case overwrites the same file, so both runs must finish before the next document is
    // written.
    writeFileAtomically(file, c.document);
    const QuivoResult lenient = runQuivo({c.group, "check", file.string()});
    const QuivoResult strict = runQuivo({c.group, "check", file.string(), "--strict"});
    EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
    EXPECT_NE(lenient.err.find("quivo: warning: " + c.warning), std::string::npos) << lenient.err;
    EXPECT_EQ(strict.exitCode, 1);
    // A refusal leaves standard output empty. The warning is still printed, followed up by an
    // invalidContent error on the error stream.
    EXPECT_EQ(strict.out, "");
    EXPECT_NE(strict.err.find("quivo: warning: " + c.warning), std::string::npos) << strict.err;
    EXPECT_NE(strict.err.find("quivo: invalidContent: "), std::string::npos) << strict.err;
  }

  // Strictness reaches search filters too: a level that no word has is refused instead of giving
  // an empty result.
  const QuivoResult filter =
      runQuivo({"words", "search", samplePath("content-bundle.json"), "--level", "C2", "--strict"});
  EXPECT_EQ(filter.exitCode, 1);
  EXPECT_NE(filter.err.find("--level \"C2\" is the level of no word"), std::string::npos)
      << filter.err;
  // The sample's topic is "greetings", so "greeting" matches none. Without --strict that is a
  // success with an empty JSON list, and the warning stays on the error stream.
  const QuivoResult topic =
      runQuivo({"phrases", "search", samplePath("phrases.json"), "--topic", "greeting"});
  EXPECT_EQ(topic.exitCode, 0);
  EXPECT_EQ(topic.out, "[]\n");
  EXPECT_NE(topic.err.find("--topic \"greeting\" names no topic"), std::string::npos) << topic.err;

  for (const char* sample : {"content-bundle.json", "songs.json", "phrases.json"}) {
    // The comparison needs a std::string on one side; two plain character pointers would be
    // compared by address, not by text.
    const std::string group = sample == std::string("content-bundle.json") ? "content"
                              : sample == std::string("songs.json")        ? "songs"
                                                                           : "phrases";
    const QuivoResult clean = runQuivo({group, "check", samplePath(sample), "--strict"});
    EXPECT_EQ(clean.exitCode, 0) << sample << ": " << clean.err;
    // The samples must give no warnings at all, which also keeps them usable as the undamaged
    // starting point for the cases above.
    EXPECT_EQ(clean.err, "") << sample;
  }
}

}  // namespace
}  // namespace lc::testing
