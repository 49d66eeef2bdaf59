/*
 * Fills the snapshot from the learner state in separate passes: recent new-word reviews, due
 * dates, then cards for words and saved insights. Cards are all gathered first and cut only at the
 * end, so words and insights compete for the same places. The due dates are not cut, so they can
 * cover more words than the cards do.
 */
#include "LearningCore/study/SnapshotBuilder.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "LearningCore/quickpractice/CardOrder.h"

namespace lc {
namespace {

// New-word reviews stay in the snapshot this long, so the widget can apply
// the rolling new-word count across midnight.
constexpr double recentReviewWindow = 172'800;

}  // namespace

QuickPracticeSnapshot buildQuickPracticeSnapshot(const AppState& state, std::span<const Word> words,
                                                 Instant at) {
  QuickPracticeSnapshot snapshot{.updatedAt = at, .dailyGoal = state.settings.dailyGoal};

  const Instant oldestRecent = at - recentReviewWindow;
  for (const ReviewEvent& event : state.reviews) {
    if (event.wasNew && event.at >= oldestRecent) snapshot.recentNewReviews.push_back(event);
  }

  // Progress may hold words that are not in `words`; this set filters them out with one lookup
  // each. Its views point into `words`, which stays alive for the whole call.
  std::unordered_set<std::string_view> known;
  known.reserve(words.size());
  for (const Word& word : words) known.insert(word.id);
  for (const auto& [wordID, record] : state.progress) {
    if (known.contains(wordID)) snapshot.dueDates.push_back(record.dueAt);
  }

  std::vector<WidgetStudyCard>& cards = snapshot.cards;
  cards.reserve(words.size() + state.songLearning.savedInsights.size());
  for (const Word& word : words) {
    const auto record = state.progress.find(word.id);
    const bool studied = record != state.progress.end();
    // A studied word is kept whatever its level, so changing level drops only unstudied words of
    // other levels.
    if (!studied && word.level != state.settings.level) continue;
    // The prefix keeps a word and an insight with the same id from ending up with the same card
    // id.
    cards.push_back({.id = "word:" + word.id,
                     .wordID = word.id,
                     .term = word.headword,
                     .meaningVi = word.meaningVi,
                     .subtitle = word.ipaUS,
                     .dueAt = studied ? std::optional(record->second.dueAt) : std::nullopt});
  }
  const auto& insightProgress = state.songLearning.progress;
  for (const SavedSongInsight& saved : state.songLearning.savedInsights) {
    const auto record = insightProgress.find(saved.id);
    cards.push_back({.id = "insight:" + saved.id,
                     .term = saved.insight.term,
                     .meaningVi = saved.insight.meaningVi,
                     .subtitle = "Insight · " + saved.songTitle,
                     .dueAt = record != insightProgress.end() ? std::optional(record->second.dueAt)
                                                              : std::nullopt});
  }

  // Only the first cards in order are kept, so order only those.
  const std::size_t kept = std::min(cards.size(), QuickPracticeSnapshot::maximumCardCount);
  // With 5,000 cards and a limit of 200, only the first 200 places are put in order and the rest
  // are left unspecified, so the resize must come after this call. With fewer cards than the
  // limit, it sorts them all.
  std::partial_sort(cards.begin(), cards.begin() + static_cast<std::ptrdiff_t>(kept), cards.end(),
                    CardOrder{at});
  cards.resize(kept);
  return snapshot;
}

}  // namespace lc
