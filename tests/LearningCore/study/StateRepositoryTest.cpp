/*
 * Checks how a learner's state, kept as one JSON file, is loaded, saved, updated and locked, with
 * a temporary directory for each test. String builders assemble stored documents with chosen
 * values swapped in, so a case can aim at one check of load(), while richState() supplies a full
 * state for the round trip. Writers take turns through a lock file beside the state: save() is
 * handed the lock, and update() holds it around load, step and save. Two tests fork a child that
 * holds the lock; a byte on one pipe says it is held, and end of file on the other tells the child
 * to let go.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/UniqueFd.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "StudyFixtures.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

namespace fs = std::filesystem;
using testing::at;
using testing::hanoi;
using testing::TemporaryDirectory;

// A stored state document built from the pieces the checks look at.
std::string storedState(const std::string& schemaVersion, const std::string& dailyGoal,
                        const std::string& sessionMember, const std::string& attempts) {
  StudySettings settings;
  std::string settingsJson = json::encode(settings);
  // The 13 characters are the text "dailyGoal":5 of the default settings. If that default or the
  // compact encoding changes, find() gives npos and replace() throws std::out_of_range, so the
  // builder fails loudly.
  settingsJson.replace(settingsJson.find("\"dailyGoal\":5"), 13, "\"dailyGoal\":" + dailyGoal);
  // The arguments are spliced in as raw JSON. sessionMember brings its own leading comma, so an
  // empty string leaves the session out and the document stays well formed.
  return R"({"schemaVersion":)" + schemaVersion + R"(,"settings":)" + settingsJson +
         R"(,"bookmarks":[],"progress":{},"reviews":[])" + sessionMember + R"(,"attempts":)" +
         attempts + "}";
}

// resultMember follows the same rule as sessionMember: either empty, for an attempt without a
// result, or the text from result() with its leading comma.
std::string attempt(const std::string& id, const std::string& resultMember) {
  return R"({"id":")" + id +
         R"(","exerciseID":"e","title":"t","mode":"scripted",)"
         R"("createdAt":100,"duration":3.5,"status":"completed")" +
         resultMember + R"(,"locale":"en-US"})";
}

std::string result(const std::string& accuracy) {
  return R"(,"result":{"requestId":"r","accuracy":)" + accuracy +
         R"(,"provider":"p","rubricVersion":"1","status":"ok"})";
}

// Goes through a repository made for this one call. Errors of the load reach the caller, and the
// file stays in place so that a test can compare its bytes afterwards.
AppState loadFrom(const fs::path& file, const std::string& bytes) {
  writeFileAtomically(file, bytes);
  return StateRepository(file).load();
}

TEST(StateRepositoryTest, NoFileGivesANewStateAndWritesNothing) {
  const TemporaryDirectory directory;
  // The parent directory is missing too, so a load that prepared the path for a later save would
  // be noticed.
  const fs::path file = directory / "nested/state.json";
  const AppState state = StateRepository(file).load();
  EXPECT_EQ(json::encode(state), json::encode(AppState{}));
  EXPECT_FALSE(fs::exists(directory / "nested"));
}

TEST(StateRepositoryTest, RefusesStoredValuesItCannotWorkWithAndLeavesTheFileAlone) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  // Left open on purpose: each case appends the cursor and the closing brace, as in threeWords +
  // "4}".
  const std::string threeWords = R"(,"session":{"id":"S","wordIDs":["a","b","c"],"cursor":)";
  struct Case {
    const char* name;
    std::string document;
    LearningError::Case error;
  };
  // Each refused value lies just outside what other tests here load: goals 5, 10 and 15 pass, a
  // cursor of 3 for three words passes, and so does a score of 100. The 100.5 sits in the second
  // attempt, after one without a result, so the check has to go through the whole list.
  const Case cases[] = {
      {"version 2", storedState("2", "5", "", "[]"), LearningError::unsupportedVersion},
      {"version 0", storedState("0", "5", "", "[]"), LearningError::unsupportedVersion},
      // The version is checked first, before the other refusals.
      {"version and goal", storedState("2", "20", "", "[]"), LearningError::unsupportedVersion},
      {"goal 20", storedState("1", "20", "", "[]"), LearningError::invalidState},
      {"goal 7", storedState("1", "7", "", "[]"), LearningError::invalidState},
      {"cursor -1", storedState("1", "10", threeWords + "-1}", "[]"), LearningError::invalidState},
      {"cursor 4 of 3", storedState("1", "10", threeWords + "4}", "[]"),
       LearningError::invalidState},
      {"score 100.5",
       storedState("1", "15", "",
                   "[" + attempt("a1", "") + "," + attempt("a2", result("100.5")) + "]"),
       LearningError::invalidState},
      {"score -1", storedState("1", "15", "", "[" + attempt("a1", result("-1")) + "]"),
       LearningError::invalidState},
  };
  for (const Case& c : cases) {
    writeFileAtomically(file, c.document);
    try {
      // The result is dropped because only the exception matters; getting past this statement
      // means the bad value was accepted.
      static_cast<void>(StateRepository(file).load());
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const LearningError& error) {
      EXPECT_EQ(error.which(), c.error) << c.name;
      if (c.error == LearningError::invalidState) {
        EXPECT_EQ(error.description(),
                  "Không thể đọc dữ liệu học. Hãy giữ lại dữ "
                  "liệu và thử mở lại ứng dụng.");
      } else {
        EXPECT_EQ(error.description(),
                  "Dữ liệu dùng phiên bản mới hơn. Hãy cập "
                  "nhật ứng dụng; dữ liệu cũ vẫn "
                  "được giữ lại.");
      }
      // The detail names the file and the place of the value at fault.
      EXPECT_TRUE(error.detail().starts_with(file.string() + ":")) << error.detail();
    }
    // Runs after a refusal and after an unexpected success alike, so a load that rewrites the file
    // is caught either way.
    EXPECT_EQ(readFile(file), c.document) << c.name << ": file changed";
  }
}

TEST(StateRepositoryTest, AcceptsTheEdgesOfWhatItChecksAndKeepsValuesAsStored) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  // A cursor of 3 with three words is the upper edge: it stands past the last word, which is why
  // the session counts as completed below.
  std::string document =
      storedState("1", "10", R"(,"session":{"id":"S","wordIDs":["a","b","c"],"cursor":3})",
                  "[" + attempt("a1", "") + "," + attempt("a2", result("100")) + "]");
  // Swaps the default address for a local one inside the encoded settings. The search relies on
  // the address appearing there unescaped, exactly as in the constant.
  document.replace(document.find(std::string(BackendEndpoint::hostedURL)),
                   BackendEndpoint::hostedURL.size(), "http://localhost:8787");
  const AppState state = loadFrom(file, document);
  EXPECT_EQ(state.settings.dailyGoal, 10);
  EXPECT_TRUE(state.session->completed());
  EXPECT_EQ(state.attempts.size(), 2u);
  EXPECT_EQ(state.settings.backendURL, "http://localhost:8787") << "loading never migrates";
  // storedState() writes neither phrase bookmarks nor song learning, so documents without these
  // members must load with them empty instead of being refused.
  EXPECT_TRUE(state.phraseBookmarks.empty());
  EXPECT_TRUE(state.songLearning.savedInsights.empty());
  EXPECT_EQ(readFile(file), document);
}

TEST(StateRepositoryTest, UndecodableAndUnreadableFilesPassTheirErrorsOn) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  std::string withoutAttempts = storedState("1", "5", "", "[]");
  // Renaming the member keeps the text well-formed JSON, so this case is about a missing required
  // member and the next one about broken syntax. Both give a DecodingError, unlike the value
  // checks, which give a LearningError.
  withoutAttempts.replace(withoutAttempts.find("\"attempts\""), 10, "\"other\"");
  EXPECT_THROW(static_cast<void>(loadFrom(file, withoutAttempts)), json::DecodingError);
  EXPECT_THROW(static_cast<void>(loadFrom(file, "{not json")), json::DecodingError);
  EXPECT_EQ(readFile(file), "{not json");

  // Something exists at this path but cannot be read as a file. It must not be taken for a missing
  // file, since that would hand back a new, empty state.
  fs::create_directory(directory / "dir.json");
  EXPECT_THROW(static_cast<void>(StateRepository(directory / "dir.json").load()),
               fs::filesystem_error);
}

// Puts content into the parts a round trip could lose: settings, both kinds of bookmarks, a
// session, reviews with their progress, a scored attempt and song learning.
AppState richState() {
  AppState state;
  state.settings.level = "B1";
  state.settings.dailyGoal = 15;
  state.settings.theme = AppTheme::dark;
  state.bookmarks = {"w3", "w1"};
  state.phraseBookmarks = {"p1"};
  const Instant now = at("2026-12-15T09:00:00+07:00");
  state.session = StudySession::make({"w1", "w2", "w3"});
  state.review("w1", Rating::remembered, state.session->id, now, hanoi());
  // The added 0.25 gives the second review a time with a fraction, which the stored form has to
  // bring back exactly.
  state.review("w2", Rating::again, state.session->id, now + 0.25, hanoi());
  state.attempts.push_back(json::decode<SpeakingAttempt>(attempt("a1", result("88.5"))));
  state.songLearning.localMediaFiles["s1"] = "s1.mp3";
  state.songLearning.savedInsights.push_back(
      {.id = "s1:i1",
       .songTitle = "Song",
       .insight = {.id = "i1", .cueID = "c1", .term = "t", .meaningVi = "m"}});
  state.songLearning.rate("s1:i1", Rating::hard, "R1", now, hanoi());
  return state;
}

TEST(StateRepositoryTest, SaveThenLoadGivesBackTheSameStateInAPrivateFile) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "a/b/state.json";
  const StateRepository repository(file);
  const AppState state = richState();
  // The lock is a temporary that lives until the end of the full expression, so it covers the
  // whole save and is gone at the semicolon. The second save below depends on that: a lock still
  // held here would make it wait forever.
  repository.save(state, repository.lock());

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // st_mode also carries the file type, so only the permission bits are compared.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string bytes = readFile(file);
  EXPECT_EQ(bytes, json::encode(state)) << "compact, in the writer's key order";

  const AppState loaded = repository.load();
  // Comparing part by part lets a failure name the part that was lost. The re-encoding at the end
  // covers what is not listed, such as phraseBookmarks and localMediaFiles.
  EXPECT_EQ(loaded.settings, state.settings);
  EXPECT_EQ(loaded.bookmarks, state.bookmarks);
  EXPECT_EQ(loaded.progress, state.progress);
  EXPECT_EQ(loaded.reviews, state.reviews);
  EXPECT_EQ(loaded.session, state.session);
  EXPECT_EQ(loaded.attempts, state.attempts);
  EXPECT_EQ(loaded.songLearning.savedInsights, state.songLearning.savedInsights);
  EXPECT_EQ(loaded.songLearning.progress, state.songLearning.progress);
  EXPECT_EQ(json::encode(loaded), bytes);

  // Saving again replaces the file; nothing but it and its lock file is left
  // in the directory.
  AppState changed = loaded;
  changed.bookmarks.insert("w9");
  repository.save(changed, repository.lock());
  EXPECT_EQ(repository.load().bookmarks.count("w9"), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 2);
}

TEST(StateRepositoryTest, SaveWritesAStateTheLoadWouldRefuse) {
  const TemporaryDirectory directory;
  const StateRepository repository(directory / "state.json");
  AppState state;
  // The load refuses a goal of 7. The range checks belong to load(), so save() writes the value
  // without complaint.
  state.settings.dailyGoal = 7;
  repository.save(state, repository.lock());
  EXPECT_THROW(static_cast<void>(repository.load()), LearningError);
}

TEST(StateRepositoryTest, AFailedSaveKeepsThePreviousFileWhole) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  const StateRepository repository(file);
  // A named lock, kept for both saves and taken before the size limit is lowered.
  const StateLock lock = repository.lock();
  repository.save(AppState{}, lock);
  const std::string previous = readFile(file);

  // The file-size limit makes the write of the large new state fail midway.
  std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process.
  // The old limit is kept so it can be put back.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit drops; the hard one stays, so an ordinary user may raise the soft one
  // again. The previous content would still fit with 10 bytes to spare, while richState() needs
  // far more.
  small.rlim_cur = previous.size() + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // EXPECT and not ASSERT: a return at this point would leave the small limit in force for the
  // tests that follow.
  EXPECT_THROW(repository.save(richState(), lock), fs::filesystem_error);
  ::setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(readFile(file), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator{}), 2)
      << "the state and its lock file, no temporary";

  // A directory that cannot be created: nothing written, the error passed on.
  writeFileAtomically(directory / "blocker", "x");
  // The blocker is a regular file, so no directory of that name can be made.
  const StateRepository blocked(directory / "blocker/state.json");
  // The error already comes from blocked.lock(), which is evaluated as an argument and has to
  // create the directory for its lock file before save() can begin.
  EXPECT_THROW(blocked.save(AppState{}, blocked.lock()), fs::filesystem_error);
  EXPECT_EQ(readFile(directory / "blocker"), "x");
}

// Whether a writer could take the state's lock right now; never waits.
bool lockIsFree(const fs::path& stateFile) {
  // Opened without O_CREAT, so probing leaves no lock file behind. An flock belongs to the open
  // file, not to the process, so this separate descriptor conflicts even with a lock held by the
  // test itself.
  const UniqueFd fd(::open(StateLock::lockFileOf(stateFile).c_str(), O_RDWR | O_CLOEXEC));
  // With no lock file there is nothing to hold, so a failed open counts as free.
  if (!fd.valid()) return true;
  // Closing the probe's descriptor drops what it took.
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

// The inode of `file`, for matching lines of /proc/locks.
ino_t inodeOf(const fs::path& file) {
  struct stat info {};
  // Throws rather than returning a number that a later comparison could take for a real inode.
  if (::stat(file.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + file.string());
  return info.st_ino;
}

// Whether the kernel shows process `pid` queued for an flock on the file
// with inode `inode` ("N: -> FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE ...").
bool queuedForLock(ino_t inode, pid_t pid) {
  std::ifstream locks("/proc/locks");
  // The spaces here, and the colon and space around the inode below, make the numbers match whole:
  // process 12 is not found in a line about 123.
  const std::string owner = " " + std::to_string(pid) + " ";
  const std::string file = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    // The arrow marks a waiter. The holder's own line has none, so it does not count as queued.
    if (line.find(" -> FLOCK ") != std::string::npos && line.find(owner) != std::string::npos &&
        line.find(file) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Session and time are fixed, so a second call for the same word repeats the same review, which
// the state declines by returning false. Used as an update step, that result decides whether
// anything is saved.
bool reviewOf(AppState& state, const char* wordID) {
  return state.review(wordID, Rating::again, "S", Instant{1000}, Calendar::utc());
}

TEST(StateRepositoryTest, UpdateSavesOnlyWhatTheStepChangedAndAlwaysReleasesTheLock) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  const StateRepository repository(file);
  const auto reviewW1 = [](AppState& state) { return reviewOf(state, "w1"); };

  const StateUpdate first = repository.update(reviewW1);
  EXPECT_TRUE(first.saved);
  ASSERT_EQ(first.state.reviews.size(), 1u);
  EXPECT_EQ(repository.load().reviews, first.state.reviews);
  EXPECT_TRUE(lockIsFree(file));

  // A declined change: the step returns false and the file is not replaced.
  const ino_t saved = inodeOf(file);
  const StateUpdate declined = repository.update(reviewW1);
  EXPECT_FALSE(declined.saved);
  EXPECT_EQ(declined.state.reviews, first.state.reviews);
  // A save puts a new file in place, so an unchanged inode shows that none happened, even one that
  // would have written equal bytes.
  EXPECT_EQ(inodeOf(file), saved);
  EXPECT_TRUE(lockIsFree(file));

  // A step that throws: its error passes on, nothing is saved.
  EXPECT_THROW(repository.update([](AppState& state) -> bool {
    // The state is changed before the throw, so an update that saved anyway would leave two
    // reviews in the file instead of one.
    reviewOf(state, "w2");
    throw std::runtime_error("step failed");
  }),
               std::runtime_error);
  EXPECT_EQ(inodeOf(file), saved);
  EXPECT_EQ(repository.load().reviews.size(), 1u);
  EXPECT_TRUE(lockIsFree(file));

  // A state that does not load: the step never runs.
  writeFileAtomically(file, "{not json");
  bool ran = false;
  // The step would return true and so ask for a save; if it ran, the broken file would be
  // overwritten.
  EXPECT_THROW(repository.update([&](AppState&) { return ran = true; }), json::DecodingError);
  EXPECT_FALSE(ran);
  EXPECT_EQ(readFile(file), "{not json");
  EXPECT_TRUE(lockIsFree(file));
}

TEST(StateRepositoryTest, TheLockFileIsPrivateBesideTheStateAndItsErrorsNameThePath) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "a/b/state.json";
  // With the mask cleared, the lock file gets exactly the mode it is created with. A strict mask
  // of the user's could otherwise turn a wide mode into 0600 and hide it.
  const mode_t previousMask = ::umask(0);
  {
    const StateLock lock = StateRepository(file).lock();
    EXPECT_FALSE(lockIsFree(file));
  }
  ::umask(previousMask);
  EXPECT_TRUE(lockIsFree(file));
  const fs::path lockFile = directory / "a/b/state.json.lock";
  EXPECT_EQ(StateLock::lockFileOf(file), lockFile);
  struct stat info {};
  // The lock was released above, yet its file is still there: releasing gives up the flock and
  // leaves the file for the next writer.
  ASSERT_EQ(::stat(lockFile.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(file)) << "locking writes no state";

  // Returns the path named by the error, or an empty path when locking succeeds, which then fails
  // the comparison.
  const auto errorPath = [](const fs::path& stateFile) -> fs::path {
    try {
      static_cast<void>(StateRepository(stateFile).lock());
    } catch (const fs::filesystem_error& error) {
      return error.path1();
    }
    return {};
  };
  writeFileAtomically(directory / "blocker", "x");
  EXPECT_EQ(errorPath(directory / "blocker/state.json"), directory / "blocker");
  // A directory in the lock file's own place: the parent is fine this time, so the error has to
  // name the lock file and not the directory above it.
  fs::create_directory(directory / "taken.json.lock");
  EXPECT_EQ(errorPath(directory / "taken.json"), directory / "taken.json.lock");
}

TEST(StateRepositoryTest, ASecondWriterWaitsForTheHolderAndThenSeesItsChange) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  const StateRepository repository(file);
  int held[2];
  int release[2];
  ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);

  // Forked before this test starts its thread. The child opens the lock after the fork, so the
  // parent shares no descriptor that could keep it held.
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Reviews "holder" under the lock, says so, and keeps the lock until
    // the test closes its end of `release`.
    ::close(held[0]);
    ::close(release[1]);
    // Stays 1 if anything throws or a pipe call fails. The child leaves through _exit, so it
    // neither runs the parent's destructors, which own the directory, nor goes on with other
    // tests.
    int status = 1;
    try {
      const StateLock lock = repository.lock();
      AppState state = repository.load();
      reviewOf(state, "holder");
      repository.save(state, lock);
      char byte = 1;
      // The read returns 0 once the last write end of the pipe is closed. That is why the child
      // closed its own copy of release[1] above; with it open, it would wait for itself.
      if (::write(held[1], &byte, 1) == 1 && ::read(release[0], &byte, 1) == 0) status = 0;
    } catch (...) {
    }
    ::_exit(status);
  }
  ::close(held[1]);
  ::close(release[0]);
  // Owning the write end means that an early return from a failed assertion closes it too, and the
  // child is not left waiting.
  UniqueFd releaseHolder(release[1]);
  char byte = 0;
  // Blocks until the child has saved and still holds the lock. If the child failed instead, its
  // exit closes the last write end, the read returns 0 and the test stops here.
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  ::close(held[0]);
  EXPECT_FALSE(lockIsFree(file));

  // Atomic because this thread reads it while the waiter may be writing it. sawHolder and update
  // are plain, since they are read only after join().
  std::atomic<bool> ran = false;
  bool sawHolder = false;
  StateUpdate update;
  std::thread waiter([&] {
    update = repository.update([&](AppState& state) {
      ran = true;
      sawHolder = state.progress.contains("holder");
      return reviewOf(state, "waiter");
    });
  });
  // Wait (bounded) until the kernel lists the waiter as queued behind the
  // holder: from then on it is blocked, not merely slow.
  const ino_t lockInode = inodeOf(StateLock::lockFileOf(file));
  bool queued = false;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !queued && std::chrono::steady_clock::now() < deadline;) {
    // The lock list names processes, not threads, so the waiter thread appears under this
    // process's own id.
    queued = queuedForLock(lockInode, ::getpid());
    if (!queued) std::this_thread::yield();
  }
  // Must not return early: destroying a thread that has not been joined ends the whole program.
  EXPECT_TRUE(queued) << "the waiter never queued for the lock";
  EXPECT_FALSE(ran) << "the step ran while another process held the lock";

  // The holder has to be let go before the join, or the waiter would stay blocked and join() with
  // it.
  releaseHolder.reset();
  waiter.join();
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(ran);
  // Shows that update() loads after it has the lock. Loading earlier would miss the holder's
  // review and then save over it.
  EXPECT_TRUE(sawHolder) << "the waiter loaded before the holder's save";
  EXPECT_TRUE(update.saved);
  const AppState stored = repository.load();
  EXPECT_TRUE(stored.progress.contains("holder"));
  EXPECT_TRUE(stored.progress.contains("waiter"));
  EXPECT_EQ(stored.reviews.size(), 2u);
}

TEST(StateRepositoryTest, TryLockGivesUpAtItsTimeoutWhileAnotherProcessHoldsTheLock) {
  const TemporaryDirectory directory;
  const StateRepository repository(directory / "state.json");
  int held[2];
  int release[2];
  ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(held[0]);
    ::close(release[1]);
    int status = 1;
    try {
      // This child only holds the lock and writes no state, so the file checked at the end of the
      // test comes from the parent's save.
      const StateLock lock = repository.lock();
      char byte = 1;
      if (::write(held[1], &byte, 1) == 1 && ::read(release[0], &byte, 1) == 0) status = 0;
    } catch (...) {
    }
    ::_exit(status);
  }
  ::close(held[1]);
  ::close(release[0]);
  UniqueFd releaseHolder(release[1]);
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  ::close(held[0]);

  // Zero asks for an answer without waiting; 150 ms makes it wait and then give up.
  for (const std::chrono::milliseconds timeout :
       {std::chrono::milliseconds(0), std::chrono::milliseconds(150)}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(repository.tryLock(timeout)) << timeout.count() << " ms";
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, timeout);
    // Five seconds of slack for a slow machine: a timeout of 150 ms has to return after at least
    // 150 and before 5150 ms.
    EXPECT_LT(waited, timeout + std::chrono::seconds(5));
  }

  releaseHolder.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The child has been waited for, so its lock is gone and the timeout is only an upper bound.
  std::optional<StateLock> lock = repository.tryLock(std::chrono::seconds(5));
  ASSERT_TRUE(lock);
  EXPECT_TRUE(lock->held());
  EXPECT_FALSE(lockIsFree(repository.url()));
  repository.save(AppState{}, *lock);
  EXPECT_TRUE(fs::exists(repository.url()));
}

TEST(StateRepositoryTest, SavingNeedsTheLockOfThatVeryFile) {
  const TemporaryDirectory directory;
  const StateRepository repository(directory / "state.json");
  const StateRepository other(directory / "other.json");
  // This lock is held, but for other.json. Holding some lock is not enough; save() compares which
  // file it belongs to.
  EXPECT_THROW(repository.save(AppState{}, other.lock()), std::invalid_argument);
  StateLock lock = repository.lock();
  // After the move the hold belongs to moved. The old object no longer counts, although the file
  // is still locked.
  const StateLock moved = std::move(lock);
  EXPECT_THROW(repository.save(AppState{}, lock),
               std::invalid_argument);  // NOLINT(bugprone-use-after-move)
  // Both refusals have to come before anything is written.
  EXPECT_FALSE(fs::exists(repository.url()));
  repository.save(AppState{}, moved);
  EXPECT_TRUE(fs::exists(repository.url()));
}

}  // namespace
}  // namespace lc
