// Names in a container or beside a state file that are not regular files: a
// FIFO without a writer, a directory, a link to an endless device, a socket.
// The widget reads each as missing at once, a tap goes through, and a strict
// load reports a file error at once. Every case runs under a watchdog: a read
// that blocks on a FIFO is let go by opening the FIFO's other end, so a
// regression fails within a second instead of hanging the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/UniqueFd.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "LumoraWidget/ChangeQuickCardIntent.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

namespace fs = std::filesystem;

enum class Kind { fifo, directory, deviceLink, socket };

struct SpecialFile {
  Kind kind;
  const char* name;
};

const std::vector<SpecialFile> specialFiles = {
    {Kind::fifo, "FIFO"},
    {Kind::directory, "directory"},
    {Kind::deviceLink, "symbolic link to /dev/zero"},
    {Kind::socket, "socket"},
};

// Makes `path` the special file; the socket's descriptor is returned so it
// stays bound (and listening) for the test.
std::shared_ptr<int> make(Kind kind, const fs::path& path) {
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Kind::fifo:
      if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
      break;
    case Kind::directory: fs::create_directory(path); break;
    case Kind::deviceLink: fs::create_symlink("/dev/zero", path); break;
    case Kind::socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.native().size() >= sizeof address.sun_path)
        throw std::runtime_error("path too long");
      std::strcpy(address.sun_path, path.c_str());
      if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(fd, 1) != 0) {
        throw std::runtime_error("cannot make a socket");
      }
      return std::shared_ptr<int>(new int(fd), [](int* socket) {
        ::close(*socket);
        delete socket;
      });
    }
  }
  return nullptr;
}

// Runs `body` on its own thread and waits for it for up to a second. When it
// has not finished by then, `fifo` (if any) is opened for writing and closed
// again, which ends a read blocked on it, and the case fails.
void finishesPromptly(const std::function<void()>& body, const fs::path& fifo) {
  auto task = std::make_shared<std::packaged_task<void()>>(body);
  std::future<void> done = task->get_future();
  std::thread runner([task] { (*task)(); });
  if (done.wait_for(std::chrono::seconds(1)) == std::future_status::ready) {
    runner.join();
    done.get();  // rethrows a failed expectation's exception, if any
    return;
  }
  ADD_FAILURE() << "still running after a second";
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
    runner.join();
  } else {
    runner.detach();  // an endless read: nothing more can be done here
  }
}

lc::QuickPracticeSnapshot snapshot() {
  return lc::QuickPracticeSnapshot{.schemaVersion = 1,
                                   .revision = "REV-1",
                                   .updatedAt = lc::Instant{0},
                                   .cards = {lc::WidgetStudyCard{.id = "insight:a",
                                                                 .term = "phrase a",
                                                                 .meaningVi = "cụm a",
                                                                 .subtitle = "Insight · Song",
                                                                 .dueAt = lc::Instant{10}}},
                                   .dueDates = {},
                                   .dailyGoal = 5,
                                   .recentNewReviews = {}};
}

TEST(SpecialFileTest, TheWidgetReadsEachAsMissingAtOnce) {
  for (const SpecialFile& special : specialFiles) {
    SCOPED_TRACE(special.name);
    const TemporaryDirectory directory;
    const lumora::QuickPracticeSharedStore store(directory / "group");
    const fs::path snapshotFile = store.directory() / "widget-study.json";
    const fs::path interactionFile = store.directory() / "widget-interaction.json";
    const auto keepSnapshot = make(special.kind, snapshotFile);
    const auto keepInteraction = make(special.kind, interactionFile);

    finishesPromptly([&] { EXPECT_FALSE(store.readSnapshot()); }, snapshotFile);
    finishesPromptly([&] { EXPECT_EQ(store.readInteraction(), lc::QuickPracticeInteraction{}); },
                     interactionFile);
  }
}

TEST(SpecialFileTest, ATapReplacesTheSpecialInteractionFile) {
  for (const SpecialFile& special : specialFiles) {
    SCOPED_TRACE(special.name);
    const TemporaryDirectory directory;
    const lumora::QuickPracticeSharedStore store(directory / "group");
    const fs::path interactionFile = store.directory() / "widget-interaction.json";
    lc::writeFileAtomically(store.directory() / "widget-study.json", lc::json::encode(snapshot()));
    const auto keep = make(special.kind, interactionFile);

    finishesPromptly(
        [&] {
          const auto tap = [&] {
            return store.withInteractionLock([&] {
              return lumora::ChangeQuickCardIntent::applyCardAction(
                  store,
                  {.revision = "REV-1",
                   .cardID = "insight:a",
                   .action = lc::CardAction::reveal,
                   .at = lc::Instant{100}},
                  lc::Calendar::utc());
            });
          };
          if (special.kind == Kind::directory) {
            // A directory cannot be replaced by a file: the store fails, as
            // any failing store does, and the directory stays.
            EXPECT_THROW(tap(), fs::filesystem_error);
            EXPECT_TRUE(fs::is_directory(interactionFile));
          } else {
            EXPECT_TRUE(tap());
            EXPECT_EQ(store.readInteraction(),
                      (lc::QuickPracticeInteraction{
                          .revision = "REV-1", .cardID = "insight:a", .revealed = true}));
          }
        },
        interactionFile);
  }
}

TEST(SpecialFileTest, AStrictLoadReportsAFileErrorAtOnce) {
  for (const SpecialFile& special : specialFiles) {
    SCOPED_TRACE(special.name);
    const TemporaryDirectory directory;
    const fs::path stateFile = directory / "learner.json";
    const auto keep = make(special.kind, stateFile);

    finishesPromptly(
        [&] {
          EXPECT_THROW(static_cast<void>(StateRepository(stateFile).load()), fs::filesystem_error);
          EXPECT_THROW(static_cast<void>(readFileIfPresent(stateFile)), fs::filesystem_error);
        },
        stateFile);
  }
}

TEST(SpecialFileTest, ReadsAreCappedAndRegularFilesStillRead) {
  const TemporaryDirectory directory;
  writeFileAtomically(directory / "small.json", "{}");
  EXPECT_EQ(readFile(directory / "small.json"), "{}");
  // A regular file reached through a symbolic link is read as usual: shared
  // containers may be links.
  fs::create_directory_symlink(directory.path(), directory / "linked");
  EXPECT_EQ(readFile(directory / "linked" / "small.json"), "{}");
  EXPECT_EQ(readFileBounded(directory / "linked" / "small.json", 2), "{}");

  // A sparse file just over the cap is refused from its size, unread.
  const fs::path huge = directory / "huge.json";
  { const UniqueFd fd(::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)); }
  fs::resize_file(huge, maximumFileBytes + 1);
  try {
    static_cast<void>(readFile(huge));
    ADD_FAILURE() << "an oversized file was read";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::file_too_large);
  }
}

}  // namespace
}  // namespace lc::testing
