// The shared store: bounded, forgiving reads; the lock file and its flock;
// compact atomic writes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "WidgetFixtures.h"

namespace lumora {
namespace {

using testing::ContainerFixture;
using testing::snapshotOf;

// Drives the store against real files in a temporary container and checks both its answers and
// what is left on disk. Reads turn unusable input into an empty or default value, whereas
// publishing and locking report failure by throwing. Many cases plant bytes directly through the
// fixture, bypassing the store's own checks, and then read or publish through the store. The lock
// cases also compare the number of open descriptors before and after, so a leak shows up as a
// difference.
int openDescriptorCount() {
  // The count includes the two dot entries and the descriptor opendir itself uses. That surplus is
  // the same in each call, so only differences between two counts mean anything.
  int count = 0;
  DIR* directory = ::opendir("/proc/self/fd");
  while (::readdir(directory) != nullptr) ++count;
  ::closedir(directory);
  return count;
}

class SharedStoreTest : public ::testing::Test {
 protected:
  ContainerFixture fixture;
  const lc::QuickPracticeSnapshot snapshot =
      testing::snapshotOf({testing::word("a"), testing::word("b")});
};

// The limit is inclusive: 2,000,000 bytes are read, and one more blank makes the file unusable
// although its JSON is still valid.
TEST_F(SharedStoreTest, ReadsASnapshotOfUpToTwoMillionBytes) {
  std::string bytes = lc::json::encode(snapshot);
  bytes.resize(2'000'000, ' ');  // trailing white space is still one valid document
  lc::writeFileAtomically(fixture.file("widget-study.json"), bytes);
  EXPECT_EQ(fixture.store().readSnapshot(), snapshot);

  bytes.push_back(' ');
  lc::writeFileAtomically(fixture.file("widget-study.json"), bytes);
  EXPECT_EQ(fixture.store().readSnapshot(), std::nullopt);
}

TEST_F(SharedStoreTest, AnyUnusableSnapshotReadsAsNone) {
  auto goal7 = snapshot;
  goal7.dailyGoal = 7;
  auto version2 = snapshot;
  version2.schemaVersion = 2;
  // Both changed snapshots parse as JSON but break a rule about values. The third case is valid
  // JSON with the other required keys missing.
  const std::string cases[] = {lc::json::encode(goal7), lc::json::encode(version2),
                               R"({"schemaVersion":1})", "not json", ""};
  for (const std::string& bytes : cases) {
    lc::writeFileAtomically(fixture.file("widget-study.json"), bytes);
    EXPECT_EQ(fixture.store().readSnapshot(), std::nullopt) << bytes;
  }
  // A missing file is an ordinary state, with the same answer as a damaged one.
  std::filesystem::remove(fixture.file("widget-study.json"));
  EXPECT_EQ(fixture.store().readSnapshot(), std::nullopt);
  // A directory where the file should be.
  std::filesystem::create_directories(fixture.file("widget-study.json"));
  EXPECT_EQ(fixture.store().readSnapshot(), std::nullopt);
}

TEST_F(SharedStoreTest, InteractionFallsBackToTheDefault) {
  const lc::QuickPracticeInteraction stored{.revision = "R", .cardID = "word:a", .revealed = true};
  struct Case {
    std::string bytes;
    lc::QuickPracticeInteraction expected;
  };
  // An interaction is taken whole or not at all: without "revealed", the readable revision and
  // cardID are dropped too. Only cardID may be absent, as in the last case, which keeps revision
  // "R".
  const Case cases[] = {
      {"{}", {}},
      {R"({"revision":"R","cardID":"word:a"})", {}},
      {"[1,2", {}},
      {lc::json::encode(stored), stored},
      {R"({"revision":"R","revealed":false})", {.revision = "R"}},
  };
  for (const Case& c : cases) {
    lc::writeFileAtomically(fixture.file("widget-interaction.json"), c.bytes);
    EXPECT_EQ(fixture.store().readInteraction(), c.expected) << c.bytes;
  }
  // The container directory itself is missing here, not just the file in it.
  EXPECT_EQ(QuickPracticeSharedStore(fixture.directory.path() / "nowhere").readInteraction(),
            lc::QuickPracticeInteraction{});
}

TEST_F(SharedStoreTest, WritesTheInteractionCompactly) {
  fixture.store().writeInteraction({.revision = "R", .cardID = "word:a", .revealed = true});
  EXPECT_EQ(fixture.interactionBytes(), R"({"revision":"R","cardID":"word:a","revealed":true})");
  // An interaction without a card drops the key instead of writing null. The second write also
  // replaces the first completely.
  fixture.store().writeInteraction({.revision = "R"});
  EXPECT_EQ(fixture.interactionBytes(), R"({"revision":"R","revealed":false})");
}

// Sameness disregards revision, updatedAt and the order of the due dates: 5, 6, 5000 against 5000,
// 6, 5 still counts as equal. The outcome therefore carries REV-1, not the REV-2 that was passed
// in, and a caller must go on with the returned snapshot.
TEST_F(SharedStoreTest, PublishingTheSameContentKeepsTheStoredRevisionAndWritesNothing) {
  fixture.writeSnapshot(snapshot);
  auto rebuilt = snapshot;
  rebuilt.revision = "REV-2";
  rebuilt.updatedAt = lc::Instant{500};
  std::reverse(rebuilt.dueDates.begin(), rebuilt.dueDates.end());

  const PublishOutcome outcome = fixture.store().publishSnapshot(rebuilt);
  EXPECT_FALSE(outcome.wrote);
  // What the widget has: the stored document, its updatedAt included.
  EXPECT_EQ(outcome.snapshot, snapshot);
  EXPECT_EQ(lc::readFile(fixture.file("widget-study.json")), lc::json::encode(snapshot));
}

TEST_F(SharedStoreTest, PublishingWritesWhenNothingUsableOrSomethingElseIsStored) {
  const auto changed = snapshotOf({testing::word("a")}, "REV-2");
  auto goal7 = snapshot;
  goal7.dailyGoal = 7;  // stored but unusable: the widget would show nothing
  // In order: no file, a usable document with one card instead of two, a document the reader
  // rejects, and bytes that do not parse.
  const std::optional<std::string> stored[] = {std::nullopt, lc::json::encode(changed),
                                               lc::json::encode(goal7), "not json"};
  for (const std::optional<std::string>& bytes : stored) {
    // Each round starts without a container, so in the first one publishing also has to create the
    // directory.
    std::filesystem::remove_all(fixture.container());
    if (bytes) lc::writeFileAtomically(fixture.file("widget-study.json"), *bytes);
    const PublishOutcome outcome = fixture.store().publishSnapshot(snapshot);
    EXPECT_TRUE(outcome.wrote) << bytes.value_or("(none)");
    EXPECT_EQ(outcome.snapshot, snapshot);
    EXPECT_EQ(lc::readFile(fixture.file("widget-study.json")), lc::json::encode(snapshot));
    EXPECT_EQ(fixture.store().readSnapshot(), snapshot);
  }
}

// A refusal also withdraws the snapshot published before: the widget then
// shows its empty state, not the cards the app no longer stands behind.
TEST_F(SharedStoreTest, PublishingRefusesWhatTheWidgetWouldIgnoreAndWithdrawsTheOldSnapshot) {
  // Checks that the old file is gone, then plants it again so that the next refusal has something
  // to withdraw. Without that last step the later checks would pass on a file that was already
  // missing.
  const auto withdrawn = [&] {
    EXPECT_FALSE(std::filesystem::exists(fixture.file("widget-study.json")));
    EXPECT_EQ(fixture.store().readSnapshot(), std::nullopt);
    fixture.writeSnapshot(snapshot);
  };
  fixture.writeSnapshot(snapshot);

  const auto invalid =
      snapshotOf({testing::word("a"), testing::word("a")}, "REV-2");  // duplicate id
  try {
    (void)fixture.store().publishSnapshot(invalid);
    ADD_FAILURE() << "an invalid snapshot was published";
  } catch (const lc::LearningError& error) {
    // Broken content is reported as a LearningError; the size limit further down gives a
    // system_error instead, so callers can tell the two apart.
    EXPECT_EQ(error, lc::LearningError::invalidState);
  }
  withdrawn();
  auto emptyTerm = snapshotOf({testing::word("a")}, "REV-2");
  emptyTerm.cards[0].term.clear();  // as a saved insight with an empty term gives
  EXPECT_THROW((void)fixture.store().publishSnapshot(emptyTerm), lc::LearningError);
  withdrawn();

  // 200 cards of long text come to more than the widget reads.
  std::vector<lc::WidgetStudyCard> cards;
  // 200 × 10,000 bytes of meaning already make 2,000,000, and the keys and other fields push the
  // document over the limit. The ids run from 0 to 199 without repeats, so the duplicate rule is
  // not what refuses it.
  for (int i = 0; i < 200; ++i) {
    lc::WidgetStudyCard card = testing::word(std::to_string(i));
    card.meaningVi = std::string(10'000, 'x');
    cards.push_back(std::move(card));
  }
  try {
    (void)fixture.store().publishSnapshot(snapshotOf(std::move(cards), "REV-3"));
    ADD_FAILURE() << "an oversized snapshot was published";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::file_too_large);
    EXPECT_NE(std::string(error.what()).find("widget-study.json"), std::string::npos);
  }
  withdrawn();
}

TEST_F(SharedStoreTest, LockCreatesTheDirectoryAndAnOwnerOnlyLockFile) {
  ASSERT_FALSE(std::filesystem::exists(fixture.container()));
  // Counted before the lock is taken, for comparison once it has been released.
  const int descriptors = openDescriptorCount();
  // The step's return value is passed through to the caller.
  const int answer = fixture.store().withInteractionLock([] { return 42; });
  EXPECT_EQ(answer, 42);
  struct stat info {};
  ASSERT_EQ(::stat(fixture.file("widget-interaction.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The file stays empty: it exists to be locked, not to hold data.
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(openDescriptorCount(), descriptors);
}

TEST_F(SharedStoreTest, AFailingStepReleasesTheLockAndClosesTheDescriptor) {
  const int descriptors = openDescriptorCount();
  // The explicit int return type selects a step that returns a value; a body that only throws
  // would otherwise be deduced as void.
  EXPECT_THROW(fixture.store().withInteractionLock([]() -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(openDescriptorCount(), descriptors);
  // A flock belongs to the open file description, so a fresh open conflicts with a lock still held
  // even by this same process. Without O_CREAT the open also shows that the lock file outlives its
  // use.
  const int fd = ::open(fixture.file("widget-interaction.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes a lock left behind fail at once instead of hanging the test.
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST_F(SharedStoreTest, LockSetUpFailures) {
  // Shared by both failures below: the step must not run unless the lock is held.
  bool ran = false;
  // The lock file cannot be opened: the generic file-write error.
  std::filesystem::create_directories(fixture.file("widget-interaction.lock"));
  try {
    fixture.store().withInteractionLock([&] { ran = true; });
    ADD_FAILURE() << "no error";
  } catch (const std::filesystem::filesystem_error& error) {
    EXPECT_EQ(error.code().value(), lc::fileWriteUnknownCode);
    // Error categories are compared by address, so it must be this very object and not one with an
    // equal name.
    EXPECT_EQ(&error.code().category(), &lc::cocoaErrorCategory());
    EXPECT_EQ(error.path1(), fixture.file("widget-interaction.lock"));
    // The file system's own error keeps its errno, in the message and nested.
    EXPECT_NE(std::string(error.what()).find(std::strerror(EISDIR)), std::string::npos)
        << error.what();
    try {
      // Does nothing when the caught error carries no nested one, in which case the next line
      // records the failure.
      std::rethrow_if_nested(error);
      ADD_FAILURE() << "nothing nested";
    } catch (const std::filesystem::filesystem_error& cause) {
      EXPECT_EQ(cause.code(), std::errc::is_a_directory);
    }
  }
  // The container cannot be created: the file system's own error.
  lc::writeFileAtomically(fixture.directory.path() / "plain", "x");
  // The parent of "group" is a regular file, so the directory cannot be made.
  const QuickPracticeSharedStore blocked(fixture.directory.path() / "plain" / "group");
  EXPECT_THROW(blocked.withInteractionLock([&] { ran = true; }), std::filesystem::filesystem_error);
  EXPECT_FALSE(ran);
}

// There is no fixture object here, so the services are installed through its static function and
// reset by hand at the end.
TEST(SharedStoreMakeTest, NoContainerNoStore) {
  ContainerFixture::install(std::nullopt);
  EXPECT_FALSE(QuickPracticeSharedStore::make());
  ContainerFixture::install(std::filesystem::path("/tmp/somewhere"));
  ASSERT_TRUE(QuickPracticeSharedStore::make());
  EXPECT_EQ(QuickPracticeSharedStore::make()->directory(), "/tmp/somewhere");
  ExtensionServices::install({});
}

}  // namespace
}  // namespace lumora
