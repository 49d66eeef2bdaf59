#include "LumoraWidget/QuickPracticeSharedStore.h"

#include <exception>
#include <system_error>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LumoraWidget/QuivoWidget.h"
#include "LumoraWidget/detail/QuickPracticeEntryJson.h"
#include "LumoraWidget/detail/SnapshotInPlace.h"
#include "WidgetHost/WidgetCenter.h"

namespace lumora {

namespace {

// The interaction's lock, its failures reported as the platform's generic
// file-write error with the file system's error (and errno) nested in it.
lc::FileLock lockInteraction(const std::filesystem::path& lockFile) {
  try {
    return lc::FileLock(lockFile);
  } catch (const std::filesystem::filesystem_error& error) {
    std::throw_with_nested(lc::fileWriteUnknownError(lockFile, error.code()));
  }
}

}  // namespace

InteractionLock::InteractionLock(const std::filesystem::path& lockFile)
    : lock_(lockInteraction(lockFile)) {}

std::optional<QuickPracticeSharedStore> QuickPracticeSharedStore::make() {
  return make(*ExtensionServices::current());
}

std::optional<QuickPracticeSharedStore> QuickPracticeSharedStore::make(
    const ExtensionServices& services) {
  if (!services.containerDirectory || services.containerDirectory->empty()) return std::nullopt;
  return QuickPracticeSharedStore(*services.containerDirectory);
}

std::optional<lc::QuickPracticeSnapshot> QuickPracticeSharedStore::readSnapshot() const {
  // The widget's read path degrades instead of failing: whatever goes wrong
  // (missing, oversized, undecodable, invalid) counts as no snapshot.
  try {
    lc::json::DocumentBuffer buffer;
    if (!lc::readFileBounded(directory_ / snapshotFileName, maximumSnapshotBytes, buffer.get())) {
      return std::nullopt;
    }
    auto snapshot = lc::json::decode<lc::QuickPracticeSnapshot>(buffer.bytes());
    return std::move(snapshot).validated();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

lc::QuickPracticeInteraction QuickPracticeSharedStore::readInteraction() const {
  try {
    lc::json::DocumentBuffer buffer;
    lc::readFile(directory_ / interactionFileName, buffer.get());
    // The fast reading, or the full one where it declines.
    lc::QuickPracticeInteraction interaction;
    if (detail::readInteractionInPlace(buffer.bytes(), buffer.get().padding(), interaction)) {
      return interaction;
    }
    return lc::json::decode<lc::QuickPracticeInteraction>(buffer.bytes());
  } catch (const std::exception&) {
    return lc::QuickPracticeInteraction{};
  }
}

PublishOutcome QuickPracticeSharedStore::publishSnapshot(lc::QuickPracticeSnapshot snapshot) const {
  const std::filesystem::path file = directory_ / snapshotFileName;
  // A refused snapshot withdraws the stored one: the widget then treats the
  // snapshot as missing rather than keep showing cards the app no longer
  // stands behind.
  const auto refuse = [&](auto error) -> PublishOutcome {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    throw error;
  };
  try {
    snapshot = std::move(snapshot).validated();
  } catch (const lc::LearningError& error) {
    return refuse(error);
  }
  // The widget's own reading: a missing, oversized, undecodable or invalid
  // file counts as no snapshot and is replaced. When it is kept, what the
  // widget has is the stored document, revision and updatedAt included.
  if (std::optional<lc::QuickPracticeSnapshot> stored = readSnapshot();
      stored && stored->hasSameContent(snapshot)) {
    return PublishOutcome{.snapshot = std::move(*stored), .wrote = false};
  }
  const std::string bytes = lc::json::encode(snapshot);
  if (bytes.size() > maximumSnapshotBytes) {
    return refuse(std::system_error(
        EFBIG, std::generic_category(),
        file.string() + ": the snapshot is " + std::to_string(bytes.size()) +
            " bytes; the widget reads at most " + std::to_string(maximumSnapshotBytes)));
  }
  lc::writeFileAtomically(file, bytes);
  return PublishOutcome{.snapshot = std::move(snapshot), .wrote = true};
}

PublishOutcome publishAndReload(const QuickPracticeSharedStore& store,
                                lc::QuickPracticeSnapshot snapshot) {
  const std::filesystem::path file = store.directory() / QuickPracticeSharedStore::snapshotFileName;
  std::error_code ignored;
  const bool stored = std::filesystem::exists(file, ignored);
  try {
    PublishOutcome outcome = store.publishSnapshot(std::move(snapshot));
    if (outcome.wrote) widgethost::WidgetCenter::shared().reloadTimelines(QuivoWidget::kind);
    return outcome;
  } catch (...) {
    if (stored && !std::filesystem::exists(file, ignored)) {
      widgethost::WidgetCenter::shared().reloadTimelines(QuivoWidget::kind);
    }
    throw;
  }
}

void QuickPracticeSharedStore::writeInteraction(
    const lc::QuickPracticeInteraction& interaction) const {
  lc::writeFileAtomically(directory_ / interactionFileName, lc::json::encode(interaction));
}

}  // namespace lumora
