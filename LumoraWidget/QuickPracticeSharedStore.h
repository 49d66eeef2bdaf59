// The widget's only access to files: the shared container of the app group
// "group.com.local.lumora.study", which holds
//   widget-study.json        the snapshot, written by the host app
//   widget-interaction.json  the widget's interaction state
//   widget-interaction.lock  empty; writers of the interaction serialise
//                            their read-modify-write through its flock
// Readers take no lock and rely on the atomic replacement of the files. The
// host app publishes the snapshot through publishSnapshot, so these names are
// spelled here and nowhere else. A store is a plain value holding the directory; it keeps no file
// open between calls, so each request and each tap makes its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "LearningCore/foundation/FileLock.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LumoraWidget/ExtensionServices.h"

namespace lumora {

// Holds an exclusive flock on the lock file while alive (lc::FileLock).
// Opening creates the file with mode 0600; the destructor unlocks and
// closes on every path.
class InteractionLock {
 public:
  // Throws the generic file-write error (lc::fileWriteUnknownError: a
  // std::filesystem::filesystem_error with code 512) naming the lock file
  // when it cannot be opened or locked; the file system's error, with its
  // errno, is in its message and nested in it (std::rethrow_if_nested).
  // Waits as long as another holder keeps the lock.
  explicit InteractionLock(const std::filesystem::path& lockFile);

 private:
  lc::FileLock lock_;
};

// What publishSnapshot did: the snapshot as the widget now has it (the
// stored one when that was kept) and whether widget-study.json was written.
struct PublishOutcome {
  lc::QuickPracticeSnapshot snapshot;
  bool wrote = false;
};

class QuickPracticeSharedStore {
 public:
  static constexpr const char* snapshotFileName = "widget-study.json";
  static constexpr const char* interactionFileName = "widget-interaction.json";
  static constexpr const char* lockFileName = "widget-interaction.lock";
  // Larger snapshot files are ignored unread.
  static constexpr std::size_t maximumSnapshotBytes = 2'000'000;

  explicit QuickPracticeSharedStore(std::filesystem::path directory)
      : directory_(std::move(directory)) {}

  // The store in the installed services' shared container; nothing when the
  // extension has no container.
  [[nodiscard]] static std::optional<QuickPracticeSharedStore> make();
  [[nodiscard]] static std::optional<QuickPracticeSharedStore> make(
      const ExtensionServices& services);

  [[nodiscard]] const std::filesystem::path& directory() const { return directory_; }

  // The snapshot, or nothing when the file is missing, unreadable, over
  // 2,000,000 bytes, undecodable or fails validated(). Never throws.
  [[nodiscard]] std::optional<lc::QuickPracticeSnapshot> readSnapshot() const;

  // The stored interaction, or the default one when the file is missing or
  // undecodable. Never throws.
  [[nodiscard]] lc::QuickPracticeInteraction readInteraction() const;

  // Runs `step` while holding the exclusive lock and returns what it
  // returns. Creates the directory first (its file error propagates, and
  // the lock file is not touched); throws the generic file-write error when
  // the lock cannot be opened or taken. The step's exception propagates
  // after the lock is released and the descriptor closed.
  template <class Step>
  decltype(auto) withInteractionLock(Step&& step) const {
    std::filesystem::create_directories(directory_);
    InteractionLock lock(directory_ / lockFileName);
    return std::forward<Step>(step)();
  }

  // The host app's publish rule. Validates `snapshot` (LearningError
  // invalidState when the widget could not use it). When the stored snapshot
  // is usable and hasSameContent, keeps it, revision included, so the widget
  // keeps its place, writes nothing and returns the stored one. Otherwise
  // replaces widget-study.json atomically; a document over
  // maximumSnapshotBytes, which the widget would ignore, is refused with a
  // std::system_error (EFBIG) naming the file. A refused snapshot (invalid or
  // oversized) removes widget-study.json before its error propagates, so the
  // widget treats the snapshot as missing and shows its empty state rather
  // than the cards of an older one. Does not ask for a reload: the caller
  // asks the widget center when the file changed (publishAndReload does).
  [[nodiscard]] PublishOutcome publishSnapshot(lc::QuickPracticeSnapshot snapshot) const;

  // Replaces widget-interaction.json atomically with the compact JSON of
  // `interaction`. Encoding and file errors propagate; the old file stays
  // intact. Run it inside withInteractionLock.
  void writeInteraction(const lc::QuickPracticeInteraction& interaction) const;

 private:
  std::filesystem::path directory_;
};

// publishSnapshot, then a reload of the widget's timelines through the
// widget center when widget-study.json changed: written, or removed by a
// refusal (whose error then propagates).
PublishOutcome publishAndReload(const QuickPracticeSharedStore& store,
                                lc::QuickPracticeSnapshot snapshot);

}  // namespace lumora
