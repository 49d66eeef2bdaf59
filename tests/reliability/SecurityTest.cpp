// What the library writes is its owner's alone, secrets never reach the
// screen, paths come only from the caller, and the link rules admit nothing
// outside their grammar.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CliFixtures.h"
#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

namespace fs = std::filesystem;

// Checks what the tool and library leave on disk, print and accept. The file tests write into a
// TemporaryDirectory and then compare modes or the full listing with what is expected; the token
// test searches both output streams; the grammar tests run tables of good and bad links through
// the tool. modeOf reads the permission bits with lstat, so a symbolic link is judged itself and
// not by its target. When lstat fails it returns 0xFFFFFFFF, which no value masked with 07777 can
// equal, so a missing file can't pass a mode check.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0xFFFFFFFF;
  return info.st_mode & 07777;
}

// Clears the umask for the test and its child processes, so a file that
// comes out 0600 was created so on purpose and not by the umask's grace.
class OpenUmask {
 public:
  // umask can't be read without being set, so the one call clears it and hands back the old value
  // to keep. The mask belongs to the whole process, so other threads would see the change too.
  OpenUmask() : previous_(::umask(0)) {}
  // A copy would restore the mask a second time, perhaps after someone else had set it.
  OpenUmask(const OpenUmask&) = delete;
  OpenUmask& operator=(const OpenUmask&) = delete;
  // Runs on an early return from a fatal assertion too, so later tests get their usual mask back.
  ~OpenUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// Not fatal: the test goes on after a failed command, and the message names the step and gives the
// tool's error text.
void expectOk(const QuivoResult& result, const std::string& what) {
  EXPECT_EQ(result.exitCode, 0) << what << ": " << result.err;
}

TEST(SecurityTest, EveryFileTheToolWritesIsReadableByItsOwnerOnly) {
  const TemporaryDirectory directory;
  // Has to stand before the first command, since a child process takes over the mask in force when
  // it starts.
  const OpenUmask open;
  // The test doesn't create the "state" folder, so the tool must make it on the first write.
  const std::string state = (directory / "state" / "learner.json").string();
  const std::string container = (directory / "container").string();
  const std::string content = std::string(QUIVO_SOURCE_DIR) + "/data/content-bundle.json";
  const std::string phrases = std::string(QUIVO_SOURCE_DIR) + "/data/phrases.json";
  const std::string songs = std::string(QUIVO_SOURCE_DIR) + "/data/songs.json";

  // The commands build on one another: this one creates the learner state, the snapshot is built
  // from that state and published to the container, and the timeline and tap then read the
  // container.
  expectOk(runQuivo({"study", "start", "--state", state, "--content", content, "--at", "1000",
                     "--time-zone", "UTC"}),
           "study start");
  expectOk(runQuivo({"study", "review", "--state", state, "--word", "w", "--rating", "again",
                     "--session", "S", "--at", "1000", "--time-zone", "UTC"}),
           "study review");
  expectOk(runQuivo({"songs", "save-insight", "--state", state, "--catalog", songs, "--song",
                     "morning-river", "--insight", "savor-light"}),
           "songs save-insight");
  expectOk(
      runQuivo({"phrases", "cache-save", "--cache", (directory / "phrases-cache.json").string(),
                "--endpoint", "https://api.example", phrases, "--at", "1000"}),
      "phrases cache-save");
  expectOk(runQuivo({"songs", "cache-save", "--cache", (directory / "songs-cache.json").string(),
                     "--endpoint", "https://api.example", songs}),
           "songs cache-save");
  expectOk(runQuivo({"snapshot", "build", "--state", state, "--content", content, "--at", "1000",
                     "--publish", "--container", container}),
           "snapshot build --publish");
  // Its output is kept because the tap below must name the revision and card that the timeline
  // shows.
  const auto timeline = runQuivo(
      {"widget", "timeline", "--container", container, "--at", "1000", "--time-zone", "UTC"});
  expectOk(timeline, "widget timeline");
  // Reveal whatever card is shown: the tap writes the interaction file.
  const auto revision = timeline.out.find("\"revision\":\"");
  const auto cardAt = timeline.out.find("\"cardID\":\"");
  // Fatal, because npos + 12 would wrap round to 11 and field would cut text from the wrong place.
  ASSERT_NE(revision, std::string::npos) << timeline.out.substr(0, 300);
  ASSERT_NE(cardAt, std::string::npos) << timeline.out.substr(0, 300);
  // Cuts a value out of the JSON text: skip is the length of the searched prefix, 12 for
  // "revision":" and 10 for "cardID":", and the value runs to the next quote. This holds only
  // while the value has no escaped quote.
  const auto field = [&](std::size_t at, std::size_t skip) {
    const std::size_t start = at + skip;
    return timeline.out.substr(start, timeline.out.find('"', start) - start);
  };
  expectOk(runQuivo({"widget", "tap", "--container", container, "--at", "1000", "--time-zone",
                     "UTC", "--revision", field(revision, 12), "--card-id", field(cardAt, 10),
                     "--action", "reveal"}),
           "widget tap");

  // Serves twice: each of these must exist with mode 0600, and no other file may exist. A new file
  // written by one of the commands above therefore has to be added here, lock files included.
  const std::vector<fs::path> written = {
      state,
      state + ".lock",
      directory / "phrases-cache.json",
      directory / "songs-cache.json",
      fs::path(container) / "widget-study.json",
      fs::path(container) / "widget-interaction.json",
      fs::path(container) / "widget-interaction.lock",
  };
  for (const fs::path& path : written) {
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    // The mask in modeOf keeps the setuid, setgid and sticky bits, so one of those would fail this
    // as well.
    EXPECT_EQ(modeOf(path), 0600u) << path;
  }
  // And nothing else appeared beside them (no stray temporaries).
  for (const auto& entry : fs::recursive_directory_iterator(directory.path())) {
    if (entry.is_directory()) continue;
    EXPECT_NE(std::find(written.begin(), written.end(), entry.path()), written.end())
        << "unexpected file " << entry.path();
  }
}

TEST(SecurityTest, AtomicWritesAreOwnerOnlyEvenOverAWiderFile) {
  const TemporaryDirectory directory;
  const OpenUmask open;
  // Neither "deep" nor "er" exists yet, so the write has to create both folders.
  const fs::path file = directory / "deep" / "er" / "file.json";
  writeFileAtomically(file, "{}");
  EXPECT_EQ(modeOf(file), 0600u);
  // Replacing a file someone made world-readable does not keep that mode.
  fs::permissions(file, fs::perms::all);
  // The file now has mode 0777. Writing into it in place would keep that mode, so 0600 afterwards
  // shows that the mode is set anew.
  writeFileAtomically(file, "{\"v\":2}");
  EXPECT_EQ(modeOf(file), 0600u);
}

TEST(SecurityTest, NoAccessTokenReachesAnyOutput) {
  const TemporaryDirectory directory;
  // vault is the whole text of the vault file and server the address it is checked against; label
  // only names the case in failures.
  struct Case {
    std::string label;
    std::string vault;
    std::string server;
  };
  const std::string valid = vaultDocument();
  // The damage is placed at or right behind the token, where a parser's message is likeliest to
  // quote its surroundings. In the UTF-8 case \xC3 opens a two-byte character but \x28 can't
  // continue it; the truncated case ends on the token's last character, without the closing quote.
  const std::vector<Case> cases = {
      {"signed in", valid, "https://api.example.com"},
      {"other server", valid, "https://elsewhere.example.com"},
      {"expired", replaced(valid, "\"expiresAt\":1797323400", "\"expiresAt\":1"),
       "https://api.example.com"},
      // Decoding errors right after the token must not quote it.
      {"bad key after token", replaced(valid, "\"expiresAt\":1797323400", "\"expiresAt\":\"x\""),
       "https://api.example.com"},
      {"bad UTF-8 in token", replaced(valid, accessToken, accessToken + "\xC3\x28"),
       "https://api.example.com"},
      {"token as number", replaced(valid, "\"" + accessToken + "\"", accessToken),
       "https://api.example.com"},
      {"truncated in token", valid.substr(0, valid.find(accessToken) + accessToken.size()),
       "https://api.example.com"},
      {"bad revocation", replaced(valid, "\"expiresAt\":1}", "\"expiresAt\":null}"),
       "https://api.example.com"},
  };
  for (const Case& test : cases) {
    const fs::path vault = directory / "vault.json";
    writeFileAtomically(vault, test.vault);
    // Each vault is checked with and without --at. Read as Unix seconds, 2030-01-01 is 1893456000,
    // later than the 1797323400 in the valid vault, so the second command looks at it after its
    // expiry.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"account", "check", vault.string(), "--server", test.server},
          std::vector<std::string>{"account", "check", vault.string(), "--server", test.server,
                                   "--at", "2030-01-01T00:00:00Z"}}) {
      // The exit code is left unchecked, since several vaults are broken on purpose; only the text
      // printed matters here.
      const auto result = runQuivo(command);
      const std::string everything = result.out + result.err;
      EXPECT_EQ(everything.find(accessToken), std::string::npos)
          << test.label << ": " << everything;
      EXPECT_EQ(everything.find(revokedToken), std::string::npos)
          << test.label << ": " << everything;
      // Nor a long piece of it.
      EXPECT_EQ(everything.find(accessToken.substr(0, 12)), std::string::npos) << test.label;
      // Characters 8 to 19 come from inside the token, so a message that drops its front but shows
      // the middle is caught too.
      EXPECT_EQ(everything.find(revokedToken.substr(8, 12)), std::string::npos) << test.label;
    }
  }
}

TEST(SecurityTest, CallerDataNeverBecomesAPath) {
  // Revisions, card ids, endpoints and word ids that look like paths end up
  // in no file name: the tool writes only the paths it was given and the
  // container's fixed names.
  const TemporaryDirectory directory;
  const fs::path container = directory / "box" / "container";
  // The container lies two folders down so that this text, joined to it, would lead to "escaped"
  // directly under the temporary directory. The listing at the end would show it there.
  const std::string hostile = "../../escaped";
  // The snapshot carries the same odd revision that the tap passes, so the two agree and the tap
  // gets as far as writing its file.
  writeFileAtomically(
      container / "widget-study.json",
      replaced(snapshotDocument, "\"revision\":\"REV-1\"", "\"revision\":\"" + hostile + "\""));
  expectOk(
      runQuivo({"widget", "tap", "--container", container.string(), "--at", "300", "--time-zone",
                "UTC", "--revision", hostile, "--card-id", "word:apple", "--action", "reveal"}),
      "widget tap");
  expectOk(runQuivo({"widget", "timeline", "--container", container.string(), "--at", "300",
                     "--time-zone", "UTC"}),
           "widget timeline");
  expectOk(runQuivo({"phrases", "cache-save", "--cache", (container / "p.json").string(),
                     "--endpoint", hostile, std::string(QUIVO_SOURCE_DIR) + "/data/phrases.json"}),
           "phrases cache-save");
  // Here the word and the session are both path-like, while the state file keeps the plain name
  // given with --state.
  expectOk(runQuivo({"study", "review", "--state", (container / "s.json").string(), "--word",
                     hostile, "--rating", "again", "--session", hostile}),
           "study review");
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory.path())) {
    // Relative names drop the temporary directory's own path, which the expected list can't know.
    names.push_back(fs::relative(entry.path(), directory.path()).string());
  }
  // Directory iteration has no set order, so the names are sorted before they are compared with
  // the sorted list.
  std::ranges::sort(names);
  // The whole listing is compared, folders too, so both an extra entry and a missing one fail.
  // Only the state file has a .lock beside it; the phrase cache p.json has none.
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "box", "box/container", "box/container/p.json", "box/container/s.json",
                "box/container/s.json.lock", "box/container/widget-interaction.json",
                "box/container/widget-interaction.lock", "box/container/widget-study.json"}));
}

TEST(SecurityTest, DeepLinkParserRejectsEveryFormOutsideItsGrammar) {
  // The last entry shows the id decoded: %C3%A0 is à, %20 a space and %C3%AA ê, which gives "cà
  // phê".
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"quivo://practice/study", R"({"route":"study"})"},
      {"quivo://practice/insights", R"({"route":"insights"})"},
      {"quivo://practice/speaking", R"({"route":"speaking"})"},
      {"quivo://practice/word?id=apple", R"({"route":"word","id":"apple"})"},
      {"quivo://practice/word?id=c%C3%A0%20ph%C3%AA", R"({"route":"word","id":"cà phê"})"},
  };
  for (const auto& [url, json] : accepted) {
    const auto result = runQuivo({"route", "parse", url});
    EXPECT_EQ(result.exitCode, 0) << url;
    EXPECT_EQ(result.out, json + "\n") << url;
  }
  // Most entries change one part of an accepted link: scheme, host, path, query or fragment. Among
  // the ids, %FF can't occur in UTF-8, %C3 is a two-byte character cut short, %ED%A0%80 encodes
  // the surrogate U+D800, and 201 letters are one over the limit.
  const std::vector<std::string> rejected = {"",
                                             "quivo:",
                                             "quivo://",
                                             "quivo://practice",
                                             "quivo://practice/",
                                             "QUIVO://practice/study",
                                             "Quivo://practice/study",
                                             "quivo://Practice/study",
                                             "quivo://practice/Study",
                                             "https://practice/study",
                                             "quivoo://practice/study",
                                             "quivo:practice/study",
                                             "quivo:/practice/study",
                                             "quivo:///practice/study",
                                             "quivo://practice//study",
                                             "quivo://practice/study/",
                                             "quivo://practice/study/x",
                                             "quivo://practice./study",
                                             "quivo://practice:80/study",
                                             "quivo://practice:/study",
                                             "quivo://user@practice/study",
                                             "quivo://@practice/study",
                                             "quivo://u:p@practice/study",
                                             "quivo://practice/study?",
                                             "quivo://practice/study?x=1",
                                             "quivo://practice/study#",
                                             "quivo://practice/study#top",
                                             " quivo://practice/study",
                                             "quivo://practice/study ",
                                             "quivo://practice/study\n",
                                             "quivo://practice/stu dy",
                                             "quivo://practice\\study",
                                             "quivo://practice/word",
                                             "quivo://practice/word?",
                                             "quivo://practice/word?id",
                                             "quivo://practice/word?id=",
                                             "quivo://practice/word?ID=apple",
                                             "quivo://practice/word?id=apple&id=pear",
                                             "quivo://practice/word?id=apple&",
                                             "quivo://practice/word?id=apple&x=1",
                                             "quivo://practice/word?x=1&id=apple",
                                             "quivo://practice/word?id=apple#x",
                                             "quivo://practice/word?id=%FF",
                                             "quivo://practice/word?id=%C3",
                                             "quivo://practice/word?id=%ED%A0%80",
                                             "quivo://practice/word?id=" + std::string(201, 'a'),
                                             "quivo://practice/word/?id=apple",
                                             "quivo://practice/words?id=apple",
                                             "quivo://evil.example/study",
                                             "quivo://practice.evil.example/study",
                                             "javascript:alert(1)//quivo://practice/study"};
  for (const std::string& url : rejected) {
    const auto result = runQuivo({"route", "parse", url});
    // A refused link is still an answer and not a usage error: the tool exits with 0 and prints
    // null.
    EXPECT_EQ(result.exitCode, 0) << "[" << url << "]: " << result.err;
    EXPECT_EQ(result.out, "null\n") << "[" << url << "]";
  }
  // 200 user-perceived characters is the limit, however many bytes they take.
  std::string longest;
  // Each ệ takes 3 bytes and 9 characters of the link, so 200 of them make 600 bytes and 1800
  // characters. A limit of 200 counted in either of those would refuse this link.
  for (int i = 0; i < 200; ++i) longest += "%E1%BB%87";  // ệ
  EXPECT_NE(runQuivo({"route", "parse", "quivo://practice/word?id=" + longest}).out, "null\n");
}

TEST(SecurityTest, MediaAndReelRulesRejectEveryFormOutsideTheirGrammar) {
  const TemporaryDirectory directory;
  const std::string songs = sourceFile("data/songs.json");
  const std::string media = "https://media.lumora.example/songs/morning-river.mp3";
  // Swaps the one media address in a full, valid catalog and returns the exit code of the check,
  // so the outcome turns on that address alone. The search text includes the quotes, so the whole
  // JSON string is replaced; media must match the address in songs.json exactly.
  const auto songsWith = [&](const std::string& url) {
    const fs::path file = directory / "songs.json";
    writeFileAtomically(file, replaced(songs, "\"" + media + "\"", "\"" + url + "\""));
    return runQuivo({"songs", "check", file.string()}).exitCode;
  };
  // The extension may be in capitals, as in .MP4, and a query may follow it.
  for (const std::string& good :
       {std::string("https://media.example/a.mp3"), std::string("https://media.example/a/b.MP4"),
        std::string("https://media.example/a.mp3?token=1")}) {
    EXPECT_EQ(songsWith(good), 0) << good;
  }
  // The scheme, unlike the extension, must be in small letters. "a.mp3x" and "/mp3" show that the
  // extension has to end the path and needs its dot.
  for (const std::string& bad :
       {std::string("http://media.example/a.mp3"), std::string("HTTPS://media.example/a.mp3"),
        std::string("https:///a.mp3"), std::string("https://user@media.example/a.mp3"),
        std::string("https://u:p@media.example/a.mp3"),
        std::string("https://media.example/a.mp3#t"), std::string("https://media.example/a.mp3x"),
        std::string("https://media.example/a.wav"), std::string("https://media.example/mp3"),
        std::string("file:///music/a.mp3"), std::string("javascript:alert(1)//a.mp3"),
        std::string("//media.example/a.mp3"), std::string(" https://media.example/a.mp3"),
        std::string("https://media.example/a b.mp3"),
        std::string("https://media.example/") + std::string(5000, 'a') + ".mp3"}) {
    // Exit code 1 means the file was read and its content refused; a usage error would give 2.
    EXPECT_EQ(songsWith(bad), 1) << bad;
  }

  const std::string phrases = sourceFile("data/phrases.json");
  // Takes the first reel link from the data file, up to its closing quote, so the test needn't be
  // changed when that link is.
  const auto reelStart = phrases.find("https://www.facebook.com/reel/");
  ASSERT_NE(reelStart, std::string::npos);
  const std::string reel = phrases.substr(reelStart, phrases.find('"', reelStart) - reelStart);
  // Works like songsWith, with the phrase file and its first reel link.
  const auto phrasesWith = [&](const std::string& link) {
    const fs::path file = directory / "phrases.json";
    writeFileAtomically(file, replaced(phrases, "\"" + reel + "\"", "\"" + link + "\""));
    return runQuivo({"phrases", "check", file.string()}).exitCode;
  };
  EXPECT_EQ(phrasesWith("https://www.facebook.com/reel/12345/"), 0);
  // 30 digits is the most a reel id may have; the bad list holds one of 31, and one of 4 against
  // the 5 accepted above.
  EXPECT_EQ(phrasesWith("https://www.facebook.com/reel/" + std::string(30, '9') + "/"), 0);
  // In "%3123456", %31 would decode to 1 and leave only digits, so its refusal shows that escapes
  // aren't decoded first. The last entry puts a backslash and an n into the file, which JSON reads
  // as a newline after the final slash.
  for (const std::string& bad :
       {std::string("http://www.facebook.com/reel/12345/"),
        std::string("HTTPS://www.facebook.com/reel/12345/"),
        std::string("https://facebook.com/reel/12345/"),
        std::string("https://m.facebook.com/reel/12345/"),
        std::string("https://www.facebook.com.evil.example/reel/12345/"),
        std::string("https://evil.example/www.facebook.com/reel/12345/"),
        std::string("https://user@www.facebook.com/reel/12345/"),
        std::string("https://www.facebook.com:443/reel/12345/"),
        std::string("https://www.facebook.com/reel/1234/"),
        std::string("https://www.facebook.com/reel/" + std::string(31, '1') + "/"),
        std::string("https://www.facebook.com/reel/12345"),
        std::string("https://www.facebook.com/reel/12345//"),
        std::string("https://www.facebook.com/reel/12345/?x=1"),
        std::string("https://www.facebook.com/reel/12345/#x"),
        std::string("https://www.facebook.com/reel/12a45/"),
        std::string("https://www.facebook.com/reel/%3123456/"),
        std::string("https://www.facebook.com/reel/١٢٣٤٥/"),
        std::string("https://www.facebook.com/Reel/12345/"),
        std::string(" https://www.facebook.com/reel/12345/"),
        std::string("https://www.facebook.com/reel/12345/\\n")}) {
    EXPECT_EQ(phrasesWith(bad), 1) << bad;
  }
}

}  // namespace
}  // namespace lc::testing
