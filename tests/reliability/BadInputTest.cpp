// Hostile files through the tool, for every kind of document it reads: each
// gets its documented exit code and a one-line message (3 undecodable,
// 1 refused by a rule, 4 file system), nothing crashes, and nothing in the
// directory is created, changed or removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CliFixtures.h"
#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

namespace fs = std::filesystem;

// One kind of document and the commands that read it; FILE stands for the
// document's path.
struct DocumentKind {
  std::string name;
  std::vector<std::vector<std::string>> commands;
  std::function<std::string()> valid;
  // A kind read only by code that degrades instead of failing (the catalog
  // loader's snapshot file): every bad file reads as no snapshot.
  bool degrades = false;
  // What a missing file gives; most commands need the file.
  int missingExit = 4;
};

struct Mutation {
  std::string find;
  std::string replace;
  int exitCode;
  std::string inMessage;
};

std::string validState() {
  const auto result = runQuivo({"study", "show", "--state", "/nonexistent/learner.json"});
  if (result.exitCode != 0) throw std::runtime_error("study show failed: " + result.err);
  return result.out.substr(0, result.out.size() - 1);
}

const std::vector<DocumentKind>& kinds() {
  static const std::vector<DocumentKind> all = {
      {"snapshot",
       {{"snapshot", "check", "FILE", "--at", "300", "--time-zone", "UTC"}},
       [] { return snapshotDocument; }},
      {"learner state",
       {{"study", "show", "--state", "FILE"},
        {"study", "review", "--state", "FILE", "--word", "apple", "--rating", "again", "--session",
         "S", "--at", "300", "--time-zone", "UTC"},
        {"study", "new-count", "--state", "FILE", "--at", "300", "--time-zone", "UTC"}},
       validState,
       false,
       0},
      {"content bundle",
       {{"content", "check", "FILE"}},
       [] { return sourceFile("data/content-bundle.json"); }},
      {"phrase catalog",
       {{"phrases", "check", "FILE"}, {"phrases", "search", "FILE"}},
       [] { return sourceFile("data/phrases.json"); }},
      {"song catalog",
       {{"songs", "check", "FILE"},
        {"songs", "mask", "FILE", "--song", "morning-river", "--percent", "50", "--seed", "1"}},
       [] { return sourceFile("data/songs.json"); }},
      {"account vault",
       {{"account", "check", "FILE", "--server", "https://api.example.com"}},
       [] { return vaultDocument(); }},
      {"assessment result", {{"speaking", "scores", "FILE"}}, [] { return assessmentDocument; }},
      {"catalog snapshot file",
       {{"catalog", "local", "--kind", "songs", "--endpoint", "https://api.example", "--snapshot",
         "FILE"},
        {"catalog", "local", "--kind", "phrases", "--endpoint", "https://api.example", "--snapshot",
         "FILE"}},
       [] {
         return R"({"endpoint":"https://api.example","syncedAt":787000000,"catalog":)" +
                sourceFile("data/songs.json") + "}";
       },
       true,
       0},
  };
  return all;
}

// Mutations every JSON document must refuse as undecodable.
std::vector<Mutation> undecodable(const std::string& valid) {
  std::string deep = "{\"nested\":";
  deep += std::string(100'000, '[') + std::string(100'000, ']') + ",";
  return {
      {"", "", 3, ""},  // the whole file emptied, see below
      {valid, valid.substr(0, valid.size() / 2), 3, "invalid JSON"},
      {valid, "{\"a\":,}", 3, "invalid JSON"},
      {valid, "[1,2,3]", 3, ""},
      {valid, "\"" + std::string(4'000'000, 'x') + "\"", 3, ""},
      {"{", "{\"bad\":\"\xC3\x28\",", 3, "UTF-8"},      // a truncated sequence
      {"{", "{\"bad\":\"\xC0\xAF\",", 3, "UTF-8"},      // an overlong "/"
      {"{", "{\"bad\":\"\xED\xA0\x80\",", 3, "UTF-8"},  // a lone surrogate
      {"{", deep, 3, "deep"},
      {"{", "{\"x\":1} trailing", 3, ""},
  };
}

// Key-level mutations per kind: missing keys, wrong types, numbers out of
// range, and rule violations.
std::vector<Mutation> specificMutations(const std::string& kind) {
  if (kind == "snapshot") {
    return {{"\"revision\":\"REV-1\",", "", 3, "revision"},
            {"\"dailyGoal\":10", "\"dailyGoal\":\"10\"", 3, "dailyGoal"},
            {"\"updatedAt\":200", "\"updatedAt\":1e999", 3, ""},
            {"\"dailyGoal\":10", "\"dailyGoal\":9223372036854775808", 3, ""},
            {"\"dailyGoal\":10", "\"dailyGoal\":10.5", 3, "dailyGoal"},
            {"\"schemaVersion\":1", "\"schemaVersion\":2", 1, "invalidState: "},
            {"\"id\":\"insight:s1\"", "\"id\":\"word:apple\"", 1, "invalidState: "}};
  }
  if (kind == "learner state") {
    return {{"\"schemaVersion\":1", "\"schemaVersion\":2", 1, "unsupportedVersion: "},
            {"\"dailyGoal\":5", "\"dailyGoal\":7", 1, "invalidState: "},
            {"\"progress\":{}", "\"progress\":[]", 3, "progress"},
            {"\"reminderHour\":20", "\"reminderHour\":1e999", 3, ""},
            {"\"reminderHour\":20", "\"reminderHour\":-9223372036854775809", 3, ""},
            {"\"level\":\"A1\"", "\"level\":null", 3, "level"},
            {"\"progress\":{}",
             "\"progress\":{\"apple\":{\"dueAt\":\"soon\",\"stage\":0,\"streak\":0}}", 3, "dueAt"}};
  }
  if (kind == "content bundle" || kind == "phrase catalog" || kind == "song catalog") {
    std::vector<Mutation> mutations = {
        {"\"schemaVersion\": 1", "\"schemaVersion\": \"1\"", 3, "schemaVersion"},
        {"\"schemaVersion\": 1", "\"schemaVersion\": 1e999", 3, ""},
        {"\"schemaVersion\": 1", "\"schemaVersion\": 2", 1,
         kind == "song catalog" ? "invalidContent: " : "unsupportedVersion: "}};
    if (kind == "song catalog") {
      mutations.push_back({"\"title\": \"Morning on the River\"",
                           "\"title\": \"" + std::string(100'000, 'M') + "\"", 1,
                           "invalidContent: "});
      mutations.push_back({"\"durationMs\": 57000", "\"durationMs\": 57000.5", 3, "durationMs"});
    }
    return mutations;
  }
  if (kind == "account vault") {
    return {{"\"accessToken\":\"", "\"accessToken\":7,\"x\":\"", 3, "accessToken"},
            {"\"expiresAt\":1}", "\"expiresAt\":\"soon\"}", 3, "expiresAt"},
            {"\"expiresAt\":1797323400", "\"expiresAt\":1e999", 3, ""},
            {",\"pendingRevocations\":[", ",\"pending\":[", 3, "pendingRevocations"}};
  }
  if (kind == "assessment result") {
    return {{"\"requestId\":\"R1\",", "", 3, "requestId"},
            {"\"accuracy\":91.5", "\"accuracy\":\"high\"", 3, "accuracy"},
            {"\"accuracy\":91.5", "\"accuracy\":1e999", 3, ""},
            {"\"words\":[{\"word\":\"hello\",\"accuracy\":90,\"errorType\":\"None\"}]",
             "\"words\":{\"w\":1}", 3, "words"}};
  }
  if (kind == "catalog snapshot file") {
    return {{"\"endpoint\":\"https://api.example\",", "", 0, ""},
            {"\"syncedAt\":787000000", "\"syncedAt\":\"now\"", 0, ""},
            {"\"schemaVersion\": 1", "\"schemaVersion\": 2", 0, ""}};
  }
  return {};
}

class BadInputTest : public ::testing::Test {
 protected:
  // Runs every command of `kind` on `file` and checks the outcome and that
  // the directory is exactly as before.
  void expectRefused(const DocumentKind& kind, const fs::path& file, int exitCode,
                     const std::string& inMessage, const std::string& label,
                     RunAs runAs = RunAs::caller) {
    // A writer takes the learner state's lock before it reads the state, so
    // the lock file may appear; nothing else may.
    const auto recordWithoutLock = [&] {
      auto tree = recordTree(directory.path());
      tree.erase(file.filename().string() + ".lock");
      return tree;
    };
    const auto before = recordWithoutLock();
    for (std::vector<std::string> command : kind.commands) {
      for (std::string& argument : command) {
        if (argument == "FILE") argument = file.string();
      }
      const auto result = runQuivo(command, {}, runAs);
      const std::string where = kind.name + " / " + label + " / " + command[0] + " " + command[1];
      if (kind.degrades) {
        EXPECT_EQ(result.exitCode, 0) << where << ": " << result.err;
        EXPECT_EQ(result.out, "null\n") << where;
        EXPECT_EQ(result.err, "") << where;
      } else if (exitCode == 0) {
        EXPECT_EQ(result.exitCode, 0) << where << ": " << result.err;
      } else {
        EXPECT_EQ(result.exitCode, exitCode) << where << ": " << result.err;
        EXPECT_EQ(result.out, "") << where;
        ASSERT_TRUE(result.err.starts_with("quivo: ")) << where << ": " << result.err;
        // The message, then at most one line of detail, each "quivo: ".
        const std::size_t firstEnd = result.err.find('\n');
        EXPECT_TRUE(firstEnd == result.err.size() - 1 ||
                    (result.err.substr(firstEnd + 1).starts_with("quivo: ") &&
                     result.err.find('\n', firstEnd + 1) == result.err.size() - 1))
            << where << ": " << result.err;
        EXPECT_NE(result.err.find(inMessage), std::string::npos)
            << where << ": " << result.err << " (expected \"" << inMessage << "\")";
        EXPECT_LT(result.err.size(), 2000u) << where << ": the message repeats the input";
      }
    }
    EXPECT_TRUE(recordWithoutLock() == before)
        << kind.name << " / " << label << ": the directory changed";
  }

  TemporaryDirectory directory;
  fs::path file = directory / "document.json";
};

TEST_F(BadInputTest, ValidDocumentsOfEveryKindAreAccepted) {
  // The baseline the mutations start from.
  for (const DocumentKind& kind : kinds()) {
    writeFileAtomically(file, kind.valid());
    for (std::vector<std::string> command : kind.commands) {
      for (std::string& argument : command) {
        if (argument == "FILE") argument = file.string();
      }
      const auto result = runQuivo(command);
      EXPECT_EQ(result.exitCode, 0) << kind.name << ": " << result.err;
    }
  }
}

TEST_F(BadInputTest, UndecodableDocumentsAreRefusedWithExitCode3) {
  for (const DocumentKind& kind : kinds()) {
    const std::string valid = kind.valid();
    for (const Mutation& mutation : undecodable(valid)) {
      const std::string bytes =
          mutation.find.empty() ? std::string() : replaced(valid, mutation.find, mutation.replace);
      writeFileAtomically(file, bytes);
      expectRefused(kind, file, mutation.exitCode, mutation.inMessage,
                    mutation.find.empty() ? "empty file" : mutation.replace.substr(0, 24));
    }
  }
}

TEST_F(BadInputTest, MissingKeysWrongTypesRangesAndRulesGiveTheirExitCodes) {
  for (const DocumentKind& kind : kinds()) {
    const std::string valid = kind.valid();
    const auto mutations = specificMutations(kind.name);
    ASSERT_FALSE(mutations.empty()) << kind.name;
    for (const Mutation& mutation : mutations) {
      writeFileAtomically(file, replaced(valid, mutation.find, mutation.replace));
      expectRefused(kind, file, mutation.exitCode, mutation.inMessage,
                    mutation.replace.substr(0, 40));
    }
  }
}

TEST_F(BadInputTest, FileSystemProblemsGiveExitCode4) {
  for (const DocumentKind& kind : kinds()) {
    // A directory where the file should be.
    const fs::path asDirectory = directory / "directory.json";
    fs::create_directories(asDirectory / "inside");
    expectRefused(kind, asDirectory, 4, "directory.json", "directory");
    fs::remove_all(asDirectory);

    // No file at all.
    const fs::path missing = directory / "missing.json";
    if (kind.missingExit == 4) expectRefused(kind, missing, 4, "missing.json", "missing");
    EXPECT_FALSE(fs::exists(missing)) << kind.name;

    // A file the process may not read. Root would read it all the same, so
    // the tool runs as an ordinary user for this case.
    const fs::path unreadable = directory / "unreadable.json";
    writeFileAtomically(unreadable, kind.valid());
    giveToUnprivilegedUser(directory.path());
    fs::permissions(unreadable, fs::perms::none);
    expectRefused(kind, unreadable, 4, "unreadable.json", "unreadable", RunAs::unprivileged);
    fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(BadInputTest, WidgetDegradesOnBadContainerFilesAndWritesNothing) {
  // The widget's reads never fail: a bad snapshot reads as none, a bad
  // interaction as the default one. Drawing changes no file, and a tap with
  // no usable snapshot writes nothing.
  const fs::path container = directory / "container";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"{\"schemaVersion\":", "{\"revision\":"},
      {"\xff\xfe", "\xC0\xAF"},
      {"[]", "[]"},
      {replaced(snapshotDocument, "\"schemaVersion\":1", "\"schemaVersion\":2"),
       R"({"revision":7,"cardID":"word:apple","revealed":true})"},
      {std::string(3'000'000, ' ') + snapshotDocument, R"({"revision":"REV-1","revealed":"yes"})"},
  };
  for (const auto& [snapshot, interaction] : cases) {
    writeFileAtomically(container / "widget-study.json", snapshot);
    writeFileAtomically(container / "widget-interaction.json", interaction);
    // The tap may create the lock file (and so touch the directory); nothing
    // else appears or changes.
    const auto withoutLock = [&] {
      auto tree = recordTree(directory.path());
      tree.erase("container/widget-interaction.lock");
      tree.erase("container");
      return tree;
    };
    const auto before = withoutLock();
    for (const char* command : {"timeline", "snapshot"}) {
      const auto result = runQuivo({"widget", command, "--container", container.string(), "--at",
                                    "300", "--time-zone", "UTC"});
      EXPECT_EQ(result.exitCode, 0) << command << ": " << result.err;
      EXPECT_TRUE(result.out.starts_with("{\"entries\":[")) << result.out.substr(0, 200);
    }
    const auto tap =
        runQuivo({"widget", "tap", "--container", container.string(), "--at", "300", "--time-zone",
                  "UTC", "--revision", "REV-1", "--card-id", "word:apple", "--action", "reveal"});
    EXPECT_EQ(tap.exitCode, 0) << tap.err;
    EXPECT_TRUE(withoutLock() == before) << "snapshot case " << snapshot.substr(0, 30);
  }
}

}  // namespace
}  // namespace lc::testing
