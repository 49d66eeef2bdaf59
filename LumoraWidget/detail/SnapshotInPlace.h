// The widget's fast reading of the container's files: one pass of
// simdjson's On-Demand front end over the bytes read, into records whose
// texts are views into those bytes. It vouches only for documents it read
// entirely: a key it does not know, a repeated or missing key, a value of
// another form, a number the full reading might take otherwise, more than
// 200 cards or bytes after the document make it decline, and the full
// reading (lc::json::decode, then validated()) decides instead. So whatever
// it accepts, the full reading accepts with the same content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/WidgetStudyCard.h"
#include "LearningCore/scheduling/ReviewEvent.h"

namespace lumora::detail {

// A WidgetStudyCard whose texts are views.
struct CardView {
  std::string_view id;
  std::optional<std::string_view> wordID = std::nullopt;
  std::string_view term;
  std::string_view meaningVi;
  std::string_view subtitle;
  std::optional<lc::Instant> dueAt = std::nullopt;

  [[nodiscard]] lc::WidgetStudyCard owned() const;
};

// A QuickPracticeSnapshot whose card texts and revision are views; the
// recent new-word reviews (a few dozen) are kept as values.
struct SnapshotView {
  std::int64_t schemaVersion = 0;
  std::string_view revision;
  lc::Instant updatedAt = {};
  std::vector<CardView> cards;
  std::vector<lc::Instant> dueDates;
  std::int64_t dailyGoal = 0;
  std::vector<lc::ReviewEvent> recentNewReviews;

  // Views of `snapshot`'s texts, valid as long as it is unchanged.
  [[nodiscard]] static SnapshotView of(const lc::QuickPracticeSnapshot& snapshot);
  [[nodiscard]] lc::QuickPracticeSnapshot owned() const;
  // QuickPracticeSnapshot::validated()'s checks, answered yes or no.
  [[nodiscard]] bool usable() const;
};

// Texts written with escapes, unescaped; a deque keeps its elements in
// place, so views of them stay valid.
using EscapedTexts = std::deque<std::string>;

// What a reading keeps of the due dates: all of them, or only the check
// that each is a number (a tap does not count them).
enum class DueDates { keep, check };

// Reads the snapshot in `bytes`, followed by `padding` readable bytes, into
// `out`; texts point into `bytes` or, when escaped, into `escaped`. False
// when it declines (`out` is then unspecified).
[[nodiscard]] bool readSnapshotInPlace(std::string_view bytes, std::size_t padding,
                                       DueDates dueDates, SnapshotView& out, EscapedTexts& escaped);

// Reads the interaction in `bytes` into `out`; false when it declines.
[[nodiscard]] bool readInteractionInPlace(std::string_view bytes, std::size_t padding,
                                          lc::QuickPracticeInteraction& out);

// A usable snapshot kept for a timeline entry: either the bytes read from
// the snapshot file with the records over them, or a snapshot value with
// views of it. Immutable once made, apart from value(), which is made once
// under a once_flag; so any thread may read it.
class StoredSnapshot {
 public:
  // The widget's reading of `file` (QuickPracticeSharedStore::readSnapshot's
  // answer): nothing when it is missing, unreadable, over `maximumBytes`,
  // undecodable or unusable. Never throws.
  [[nodiscard]] static std::shared_ptr<const StoredSnapshot> read(const std::filesystem::path& file,
                                                                  std::size_t maximumBytes);
  [[nodiscard]] static std::shared_ptr<const StoredSnapshot> of(lc::QuickPracticeSnapshot snapshot);

  [[nodiscard]] const SnapshotView& view() const { return view_; }
  [[nodiscard]] const lc::QuickPracticeSnapshot& value() const;

 private:
  std::optional<lc::ReadBuffer> buffer_;
  EscapedTexts escaped_;
  SnapshotView view_;
  mutable std::once_flag made_;
  mutable std::optional<lc::QuickPracticeSnapshot> value_;
};

}  // namespace lumora::detail
