// Builds the widget's quick practice snapshot from the learner state and the
// content words, for the host app to publish to the widget. Never fails and
// checks nothing: the widget's store validates when publishing. A snapshot it
// refuses (a daily goal not 5, 10 or 15, words with repeated ids, a saved
// insight with an empty term, a document over 2,000,000 bytes) removes the
// one published before, so the widget treats the snapshot as missing and
// shows its empty state, and the caller gets the error.
#pragma once

#include <span>

#include "LearningCore/content/Word.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/study/AppState.h"

namespace lc {

// A snapshot with a fresh revision, updatedAt = `at` and the learner's daily
// goal, holding:
// - recentNewReviews: the new-word reviews at or after at - 48 h, in log
//   order;
// - dueDates: the dueAt of every progress record of a word in `words`;
// - cards: one per word with a progress record or of the learner's level
//   ("word:" + id; term, meaningVi, ipaUS as subtitle, dueAt from progress),
//   then one per saved song insight ("insight:" + saved id; subtitle
//   "Insight · " + song title; dueAt from song progress), in card order
//   relative to `at` and cut to the first 200.
[[nodiscard]] QuickPracticeSnapshot buildQuickPracticeSnapshot(const AppState& state,
                                                               std::span<const Word> words,
                                                               Instant at);

}  // namespace lc
