// What the tool prints and returns for each kind of failure, command by
// command: a learning-rule refusal (exit 1), a usage error (2), a document
// that cannot be decoded (3) and a file that cannot be read (4). The texts are
// the tool's interface, so they are pinned whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

using testing::runQuivo;

const std::string sampleContent = std::string(QUIVO_SOURCE_DIR) + "/data/content-bundle.json";
const std::string samplePhrases = std::string(QUIVO_SOURCE_DIR) + "/data/phrases.json";

constexpr const char* word =
    R"({"id":"w1","headword":"Run","partOfSpeech":"verb","meaningVi":"chạy","ipaUS":"/rʌn/",)"
    R"("exampleEn":"I run.","exampleVi":"Tôi chạy.","topicId":"t","level":"A1"})";

// Changes the first match only. A missing `from` fails the test but does not end it, and the text
// comes back unchanged; the check keeps a fixture from silently staying valid when the tool's
// output or a sample file changes its layout.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Every '@' of `text` stands for the fixture directory.
std::string inDirectory(const std::string& text, const std::string& directory) {
  // The text is copied character by character, so an '@' inside the directory's own name is not
  // expanded again.
  std::string out;
  for (const char c : text) {
    if (c == '@') {
      out += directory;
    } else {
      out += c;
    }
  }
  return out;
}

// The headline constants end in a newline so that a case can append its detail line directly.
constexpr const char* invalidContent =
    "quivo: invalidContent: Bộ từ không hợp lệ. Không có dữ liệu học nào bị thay đổi.\n";
constexpr const char* invalidState =
    "quivo: invalidState: Không thể đọc dữ liệu học. Hãy giữ lại dữ liệu và thử mở lại ứng "
    "dụng.\n";
constexpr const char* unsupportedVersion =
    "quivo: unsupportedVersion: Dữ liệu dùng phiên bản mới hơn. Hãy cập nhật ứng dụng; dữ liệu "
    "cũ vẫn được giữ lại.\n";
constexpr const char* improperJson =
    "quivo: invalid JSON: The JSON document has an improper structure: missing or superfluous "
    "commas, braces, missing keys, etc.\n";

// The fixtures are laid out so that each fault has a line and column that can be worked out by
// hand. Both count from 1, and a fault at the end of the file is placed one past the last
// character.
TEST(ErrorReportsTest, EachKindOfFailureHasItsExitCodeAndMessage) {
  const testing::TemporaryDirectory directory;
  const std::string dir = directory.path().string();
  const auto write = [&](const char* name, const std::string& bytes) {
    writeFileAtomically(directory / name, bytes);
  };
  // This prefix fills columns 1 to 65. In content-empty.json the key "words" and its colon take 66
  // to 73, so the empty array is reported at 1:74.
  const std::string bundleStart =
      R"({"schemaVersion":1,"vocabularyTopics":[{"id":"t","labelVi":"T"}],)";
  write("content-empty.json", bundleStart + R"("words":[],"sentences":[],"topics":[]})");
  write("content-repeat.json", bundleStart + "\n\"words\":[\n  " + word + ",\n  " + word +
                                   R"(],"sentences":[],"topics":[]})");
  write("content-v2.json",
        R"({"schemaVersion":2,"vocabularyTopics":[],"words":[],"sentences":[],"topics":[]})");
  write("content-broken.json", "{\"schemaVersion\":1,\n  \"words\": [}");
  // A missing key has no place of its own, so the report gives the start of the object that lacks
  // it, here 1:1.
  write("content-no-topics.json", R"({"schemaVersion":1})");

  // A state file that does not exist is no error for "study show": it prints a fresh state. That
  // output is the valid base for the state fixtures, each of which changes one value, so a failure
  // here must end the test.
  const auto fresh = runQuivo({"study", "show", "--state", dir + "/none.json"});
  ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
  // The added line break makes the position independent of whatever comes before the key: two
  // spaces, eleven characters of quoted key and a colon put the value at 2:15.
  write("state-goal.json", replaced(fresh.out, R"("dailyGoal":5)", "\n  \"dailyGoal\":7"));
  // A goal of 7 is an integer and decodes, so a rule refuses it with exit 1. The string "5"
  // already fails in the decoder, with exit 3.
  write("state-type.json", replaced(fresh.out, R"("dailyGoal":5)", "\n  \"dailyGoal\":\"5\""));
  // The expected place 1:18 holds only while schemaVersion is the first key the tool prints.
  write("state-v9.json", replaced(fresh.out, R"("schemaVersion":1)", R"("schemaVersion":9)"));
  write("state-broken.json", R"({"schemaVersion":1,"settings":{)");

  // The search text has a space after the colon because the sample file is indented. Its layout
  // also fixes the expected 2:20, so reformatting the sample breaks this case.
  write("phrases-v2.json",
        replaced(readFile(samplePhrases), R"("schemaVersion": 1)", R"("schemaVersion": 2)"));
  write("songs-no-start.json",
        "{\"schemaVersion\":1,\"songs\":[{\"id\":\"s\",\"title\":\"t\",\"artist\":\"a\","
        "\"durationMs\":5,\n\"lyrics\":[{\"id\":\"c\"}],\"insights\":[]}]}");
  write("scores-broken.json", R"({"overall":)");
  // The catalog sits inside a cache document, so the reported path is catalog.schemaVersion, while
  // line and column still count from the start of the cache file: 2:30.
  write("cache-v2.json",
        "{\"endpoint\":\"E\",\"syncedAt\":0,\n \"catalog\": "
        "{\"schemaVersion\":2,\"topics\":[],\"phrases\":[]}}");
  write("cache-broken.json", "{\"endpoint\":\"E\",\n \"catalog\": {\"schemaVersion\":1,");

  struct Case {
    std::vector<std::string> arguments;  // '@' stands for the fixture directory
    int exitCode;
    // The whole of standard error, with '@' standing for the directory here too.
    std::string err;
  };
  // An exit code of 1 or 3 comes with two parts, a headline and then a line with file, position
  // and detail. Usage errors and unreadable files give a single line. A new fixture needs its
  // position counted again from its own text.
  const std::vector<Case> cases{
      // Refused by the learning rules: the case and its description, then
      // the detail, led by the file and the place of the value at fault.
      {{"content", "check", "@/content-empty.json"},
       1,
       std::string(invalidContent) +
           "quivo: @/content-empty.json:1:74: words: the bundle has no words\n"},
      {{"content", "check", "@/content-repeat.json"},
       1,
       std::string(invalidContent) +
           "quivo: @/content-repeat.json:4:3: words[1]: id \"w1\" repeats words[0]\n"},
      {{"content", "check", "@/content-v2.json"},
       1,
       std::string(unsupportedVersion) +
           "quivo: @/content-v2.json:1:18: schemaVersion: 2 is not supported (this version reads "
           "1)\n"},
      {{"study", "start", "--state", "@/none.json", "--content", "@/content-repeat.json", "--at",
        "0"},
       1,
       std::string(invalidContent) +
           "quivo: @/content-repeat.json:4:3: words[1]: id \"w1\" repeats words[0]\n"},
      {{"study", "show", "--state", "@/state-goal.json"},
       1,
       std::string(invalidState) +
           "quivo: @/state-goal.json:2:15: settings.dailyGoal: 7 is not 5, 10 or 15\n"},
      {{"study", "show", "--state", "@/state-v9.json"},
       1,
       std::string(unsupportedVersion) + "quivo: @/state-v9.json:1:18: schemaVersion: 9 is not "
                                         "supported (this version reads 1)\n"},
      {{"phrases", "check", "@/phrases-v2.json"},
       1,
       std::string(unsupportedVersion) +
           "quivo: @/phrases-v2.json:2:20: schemaVersion: 2 is not supported (this version "
           "reads 1)\n"},
      {{"phrases", "cache-load", "--cache", "@/cache-v2.json", "--endpoint", "E"},
       1,
       std::string(unsupportedVersion) +
           "quivo: @/cache-v2.json:2:30: catalog.schemaVersion: 2 is not supported (this "
           "version reads 1)\n"},
      // Usage errors.
      {{"content", "check"}, 2, "quivo: FILE is required\n"},
      {{"study", "frobnicate"},
       2,
       "quivo: unknown command \"frobnicate\" in \"study\"; known: show, start, review, next, "
       "activity, new-count, progress\n"},
      // A help flag beside an unknown word does not hide it, at any level.
      {{"study", "frobnicate", "--help"},
       2,
       "quivo: unknown command \"frobnicate\" in \"study\"; known: show, start, review, next, "
       "activity, new-count, progress\n"},
      {{"stdy", "--help"}, 2, "quivo: unknown command group \"stdy\" (did you mean \"study\"?)\n"},
      {{"widget", "tmieline", "-h"},
       2,
       "quivo: unknown command \"tmieline\" in \"widget\" (did you mean \"timeline\"?)\n"},
      {{"widget", "timeline", "--famliy", "--help-all"},
       2,
       "quivo: unknown option \"--famliy\" in \"widget timeline\" (did you mean \"--family\"?)\n"},
      {{"study", "start", "--state", "@/none.json", "--content", sampleContent, "--time-zone",
        "Nowhere/City"},
       2,
       "quivo: --time-zone: unknown time zone: Nowhere/City\n"},
      // Documents that cannot be decoded: the reader's message, then the file
      // and the place.
      {{"content", "check", "@/content-broken.json"},
       3,
       std::string(improperJson) +
           "quivo: @/content-broken.json:2:13: expected a value (a string, number, object, "
           "array, true, false or null)\n"},
      {{"content", "check", "@/content-no-topics.json"},
       3,
       "quivo: vocabularyTopics: missing key\n"
       "quivo: @/content-no-topics.json:1:1: vocabularyTopics: missing key\n"},
      {{"study", "show", "--state", "@/state-type.json"},
       3,
       "quivo: settings.dailyGoal: expected integer\n"
       "quivo: @/state-type.json:2:15: settings.dailyGoal: expected integer\n"},
      {{"study", "show", "--state", "@/state-broken.json"},
       3,
       std::string(improperJson) +
           "quivo: @/state-broken.json:1:32: expected a key or '}', found the end of the file\n"},
      {{"songs", "check", "@/songs-no-start.json"},
       3,
       "quivo: songs[0].lyrics[0].startMs: missing key\n"
       "quivo: @/songs-no-start.json:2:11: songs[0].lyrics[0].startMs: missing key\n"},
      {{"speaking", "scores", "@/scores-broken.json"},
       3,
       std::string(improperJson) +
           "quivo: @/scores-broken.json:1:12: expected a value, found the end of the file\n"},
      {{"songs", "cache-load", "--cache", "@/cache-broken.json", "--endpoint", "E"},
       3,
       std::string(improperJson) +
           "quivo: @/cache-broken.json:2:32: expected a key or '}', found the end of the file\n"},
      // Files that cannot be read: the path and the system's reason.
      {{"content", "check", "@/missing.json"},
       4,
       "quivo: @/missing.json: No such file or directory\n"},
      {{"study", "start", "--state", "@/none.json", "--content", "@/missing.json", "--at", "0"},
       4,
       "quivo: @/missing.json: No such file or directory\n"},
      {{"study", "show", "--state", "@"}, 4, "quivo: @: Is a directory\n"},
      {{"snapshot", "check", "@/missing.json"},
       4,
       "quivo: @/missing.json: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments;
    // Keeps the arguments with '@' unexpanded, as a short label for failure messages.
    std::string command;
    for (const std::string& argument : c.arguments) {
      arguments.push_back(inDirectory(argument, dir));
      command += " " + argument;
    }
    const auto result = runQuivo(arguments);
    // These checks do not stop the loop, so one run shows every case that differs.
    EXPECT_EQ(result.exitCode, c.exitCode) << command << "\n" << result.err;
    EXPECT_EQ(result.err, inDirectory(c.err, dir)) << command;
    // Whatever the kind of failure, nothing may reach standard output, so a caller never reads a
    // partial result.
    EXPECT_EQ(result.out, "") << command;
  }
}

}  // namespace
}  // namespace lc
