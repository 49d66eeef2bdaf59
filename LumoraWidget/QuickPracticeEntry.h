// One timeline entry of the widget: when it was built, the validated
// snapshot (absent when the container or a usable snapshot file is
// missing), and the interaction state (the default one when none could be
// read). A plain value; it reports no relevance.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"

namespace lumora {

namespace detail {
class StoredSnapshot;
struct SnapshotView;
}  // namespace detail

// The snapshot of an entry: a snapshot value, or the snapshot file as the
// provider read it, whose texts stay in the bytes read (kept with it, shared
// by the entry's copies). Two are equal when their snapshots are.
class EntrySnapshot {
 public:
  EntrySnapshot(lc::QuickPracticeSnapshot snapshot);  // NOLINT(google-explicit-constructor)
  explicit EntrySnapshot(std::shared_ptr<const detail::StoredSnapshot> stored);

  // The snapshot as a value; one read from the file is copied out on the
  // first call and kept.
  [[nodiscard]] const lc::QuickPracticeSnapshot& value() const;
  // The same snapshot with its texts as views, as the widget draws it.
  [[nodiscard]] const detail::SnapshotView& view() const;

  bool operator==(const EntrySnapshot& other) const { return value() == other.value(); }

 private:
  std::shared_ptr<const detail::StoredSnapshot> stored_;
};

struct QuickPracticeEntry {
  lc::Instant date = {};
  std::optional<EntrySnapshot> snapshot = std::nullopt;
  lc::QuickPracticeInteraction interaction = {};
  bool operator==(const QuickPracticeEntry&) const = default;
};

}  // namespace lumora

namespace lumora {

// The host's view of an entry: its date and its JSON form.
[[nodiscard]] inline double timelineDate(const QuickPracticeEntry& entry) {
  return entry.date.seconds;
}
[[nodiscard]] std::string timelineJson(const QuickPracticeEntry& entry);

}  // namespace lumora
