// Every file the tool writes is replaced durably: the bytes go to a
// temporary beside the file, the temporary is fsynced after its last write,
// renamed over the file, and the directory is fsynced after the rename. A
// SIGKILL keeps written data whether or not it was fsynced, so only the
// calls themselves show this: the tool runs with a recorder preloaded that
// logs its writes, fsyncs and renames in order.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "LearningCore/catalog/LoopbackHTTPServer.h"
#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

namespace fs = std::filesystem;

struct FileCall {
  std::string verb;  // write, fsync or rename
  std::string path;  // the file written or fsynced, or the rename's source
  std::string to;    // the rename's target
};

std::vector<FileCall> readCalls(const fs::path& log) {
  std::vector<FileCall> calls;
  std::istringstream lines(readFileIfPresent(log).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    FileCall call;
    words >> call.verb >> call.path >> call.to;
    call.path = fs::path(call.path).lexically_normal().string();
    if (!call.to.empty()) call.to = fs::path(call.to).lexically_normal().string();
    calls.push_back(call);
  }
  return calls;
}

// Runs quivo with the recorder and returns its file calls.
std::vector<FileCall> callsOf(const std::vector<std::string>& arguments, const fs::path& log) {
  fs::remove(log);
  const auto result = runQuivo(
      arguments, {"LD_PRELOAD=" QUIVO_FILE_CALL_RECORDER, "QUIVO_FILE_CALL_LOG=" + log.string(),
                  // The recorder comes before the sanitizer's runtime.
                  "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  EXPECT_EQ(result.exitCode, 0) << arguments.at(0) << " " << arguments.at(1) << ": " << result.err;
  return readCalls(log);
}

// Checks that `file` was replaced durably in `calls`, at least once, and
// returns how many replacements there were.
int expectDurableReplacements(const std::vector<FileCall>& calls, const fs::path& file,
                              const std::string& what) {
  const std::string target = file.lexically_normal().string();
  const std::string directory = file.parent_path().lexically_normal().string();
  int replacements = 0;
  for (std::size_t at = 0; at < calls.size(); ++at) {
    if (calls[at].verb != "rename" || calls[at].to != target) continue;
    ++replacements;
    const std::string& temporary = calls[at].path;
    EXPECT_EQ(fs::path(temporary).parent_path().string(), directory)
        << what << ": the temporary is not beside the file";
    // Written, then fsynced after its last write, before the rename.
    bool written = false;
    bool syncedSinceWrite = false;
    for (std::size_t before = 0; before < at; ++before) {
      if (calls[before].path != temporary) continue;
      if (calls[before].verb == "write") {
        written = true;
        syncedSinceWrite = false;
      } else if (calls[before].verb == "fsync") {
        syncedSinceWrite = true;
      }
    }
    EXPECT_TRUE(written) << what << ": nothing written to " << temporary;
    EXPECT_TRUE(syncedSinceWrite) << what << ": " << temporary << " renamed without an fsync";
    // And the directory fsynced once the rename is done.
    bool directorySynced = false;
    for (std::size_t after = at + 1; after < calls.size(); ++after) {
      directorySynced =
          directorySynced || (calls[after].verb == "fsync" && calls[after].path == directory);
    }
    EXPECT_TRUE(directorySynced) << what << ": directory not fsynced after the rename";
  }
  EXPECT_GE(replacements, 1) << what << ": " << target << " was not replaced by a rename";
  return replacements;
}

TEST(DurableWriteTest, EveryFileTheToolWritesIsFsyncedThenRenamedThenItsDirectoryFsynced) {
  const TemporaryDirectory directory;
  const fs::path log = directory / "calls.log";
  const fs::path state = directory / "state" / "learner.json";
  const fs::path container = directory / "container";
  const fs::path phrasesCache = directory / "caches" / "phrases.json";
  const fs::path songsCache = directory / "caches" / "songs.json";
  const std::string data = std::string(QUIVO_SOURCE_DIR) + "/data/";

  struct Step {
    std::vector<std::string> command;
    fs::path written;
  };
  const std::vector<Step> steps = {
      {{"study", "start", "--state", state.string(), "--content", data + "content-bundle.json",
        "--at", "1000", "--time-zone", "UTC"},
       state},
      {{"study", "review", "--state", state.string(), "--word", "w", "--rating", "again",
        "--session", "S", "--at", "1000", "--time-zone", "UTC"},
       state},
      {{"songs", "save-insight", "--state", state.string(), "--catalog", data + "songs.json",
        "--song", "morning-river", "--insight", "savor-light"},
       state},
      {{"phrases", "cache-save", "--cache", phrasesCache.string(), "--endpoint",
        "https://api.example", data + "phrases.json", "--at", "1000"},
       phrasesCache},
      {{"songs", "cache-save", "--cache", songsCache.string(), "--endpoint", "https://api.example",
        data + "songs.json"},
       songsCache},
      {{"snapshot", "build", "--state", state.string(), "--content", data + "content-bundle.json",
        "--at", "1000", "--publish", "--container", container.string()},
       container / "widget-study.json"},
  };
  for (const Step& step : steps) {
    const std::string what = step.command[0] + " " + step.command[1];
    const auto calls = callsOf(step.command, log);
    expectDurableReplacements(calls, step.written, what);
    // No other file is renamed into place without the same care.
    for (const FileCall& call : calls) {
      if (call.verb == "rename" && call.to != step.written.lexically_normal().string()) {
        expectDurableReplacements(calls, call.to, what + " (" + call.to + ")");
      }
    }
  }

  // A tap replaces the interaction file the same way.
  const auto timeline = runQuivo({"widget", "timeline", "--container", container.string(), "--at",
                                  "1000", "--time-zone", "UTC"});
  ASSERT_EQ(timeline.exitCode, 0) << timeline.err;
  const auto field = [&](const std::string& name) {
    const std::size_t start = timeline.out.find("\"" + name + "\":\"") + name.size() + 4;
    return timeline.out.substr(start, timeline.out.find('"', start) - start);
  };
  ASSERT_NE(timeline.out.find("\"cardID\":\""), std::string::npos) << timeline.out.substr(0, 300);
  const auto calls = callsOf(
      {"widget", "tap", "--container", container.string(), "--at", "1000", "--time-zone", "UTC",
       "--revision", field("revision"), "--card-id", field("cardID"), "--action", "reveal"},
      log);
  expectDurableReplacements(calls, container / "widget-interaction.json", "widget tap");
}

// The catalog snapshot file a refresh over HTTP stores, fetched then
// revalidated: both replace it durably.
TEST(DurableWriteTest, ACatalogRefreshReplacesItsSnapshotFileDurably) {
  const TemporaryDirectory directory;
  const fs::path log = directory / "calls.log";
  const fs::path snapshot = directory / "cache" / "phrases-snapshot.json";
  const std::string phrases = readFile(std::string(QUIVO_SOURCE_DIR) + "/data/phrases.json");
  LoopbackHTTPServer server([&](const LoopbackHTTPServer::Request& request) {
    if (request.header("If-None-Match") == "\"p1\"") {
      return LoopbackHTTPServer::Response{.status = 304, .headers = {{"ETag", "\"p1\""}}};
    }
    return LoopbackHTTPServer::Response{.headers = {{"ETag", "\"p1\""}}, .body = phrases};
  });
  for (const char* at : {"1000", "2000"}) {
    const auto calls =
        callsOf({"catalog", "refresh", "--kind", "phrases", "--endpoint", "https://api.example",
                 "--url", server.url("/phrases"), "--snapshot", snapshot.string(), "--at", at},
                log);
    expectDurableReplacements(calls, snapshot, std::string("catalog refresh at ") + at);
  }
}

TEST(DurableWriteTest, ReadingCommandsWriteAndRenameNothing) {
  // The recorder sees reads' writes too: commands that only read leave no
  // write, fsync or rename in the log (the log itself is written directly).
  const TemporaryDirectory directory;
  const fs::path log = directory / "calls.log";
  const std::string data = std::string(QUIVO_SOURCE_DIR) + "/data/";
  const fs::path container = directory / "container";
  ASSERT_EQ(runQuivo({"snapshot", "build", "--state", (directory / "s.json").string(), "--content",
                      data + "content-bundle.json", "--at", "1000", "--publish", "--container",
                      container.string()})
                .exitCode,
            0);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"widget", "timeline", "--container", container.string(), "--at",
                                 "1000", "--time-zone", "UTC"},
        std::vector<std::string>{"phrases", "check", data + "phrases.json"},
        std::vector<std::string>{"study", "show", "--state", (directory / "s.json").string()}}) {
    EXPECT_TRUE(callsOf(command, log).empty()) << command[0] << " " << command[1];
  }
}

}  // namespace
}  // namespace lc::testing
