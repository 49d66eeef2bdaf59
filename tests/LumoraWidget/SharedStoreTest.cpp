// The shared store: bounded, forgiving reads; the lock file and its flock;
// compact atomic writes.
#include "LumoraWidget/QuickPracticeSharedStore.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "LearningCore/foundation/PlatformErrors.h"
#include "WidgetFixtures.h"

namespace lumora {
namespace {

using testing::ContainerFixture;

int openDescriptorCount() {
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
  const std::string cases[] = {lc::json::encode(goal7), lc::json::encode(version2),
                               R"({"schemaVersion":1})", "not json", ""};
  for (const std::string& bytes : cases) {
    lc::writeFileAtomically(fixture.file("widget-study.json"), bytes);
    EXPECT_EQ(fixture.store().readSnapshot(), std::nullopt) << bytes;
  }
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
  EXPECT_EQ(QuickPracticeSharedStore(fixture.directory.path() / "nowhere").readInteraction(),
            lc::QuickPracticeInteraction{});
}

TEST_F(SharedStoreTest, WritesTheInteractionCompactly) {
  fixture.store().writeInteraction({.revision = "R", .cardID = "word:a", .revealed = true});
  EXPECT_EQ(fixture.interactionBytes(), R"({"revision":"R","cardID":"word:a","revealed":true})");
  fixture.store().writeInteraction({.revision = "R"});
  EXPECT_EQ(fixture.interactionBytes(), R"({"revision":"R","revealed":false})");
}

TEST_F(SharedStoreTest, LockCreatesTheDirectoryAndAnOwnerOnlyLockFile) {
  ASSERT_FALSE(std::filesystem::exists(fixture.container()));
  const int descriptors = openDescriptorCount();
  const int answer = fixture.store().withInteractionLock([] { return 42; });
  EXPECT_EQ(answer, 42);
  struct stat info {};
  ASSERT_EQ(::stat(fixture.file("widget-interaction.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(openDescriptorCount(), descriptors);
}

TEST_F(SharedStoreTest, AFailingStepReleasesTheLockAndClosesTheDescriptor) {
  const int descriptors = openDescriptorCount();
  EXPECT_THROW(fixture.store().withInteractionLock([]() -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(openDescriptorCount(), descriptors);
  const int fd = ::open(fixture.file("widget-interaction.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST_F(SharedStoreTest, LockSetUpFailures) {
  bool ran = false;
  // The lock file cannot be opened: the generic file-write error.
  std::filesystem::create_directories(fixture.file("widget-interaction.lock"));
  try {
    fixture.store().withInteractionLock([&] { ran = true; });
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), lc::fileWriteUnknownCode);
    EXPECT_EQ(&error.code().category(), &lc::cocoaErrorCategory());
  }
  // The container cannot be created: the file system's own error.
  lc::writeFileAtomically(fixture.directory.path() / "plain", "x");
  const QuickPracticeSharedStore blocked(fixture.directory.path() / "plain" / "group");
  EXPECT_THROW(blocked.withInteractionLock([&] { ran = true; }), std::filesystem::filesystem_error);
  EXPECT_FALSE(ran);
}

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
