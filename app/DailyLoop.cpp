/*
 * Computes what the study screen needs around a session from the state, words and instant passed
 * in: the delay after each possible rating, the tally of one session and the list for a practice
 * round. Rating outcomes and summaries both word their delays through delayText. Summaries and
 * practice lists look stored ids up in the course words, so a record whose word has left the
 * course drops out. The state is read and not modified.
 */
#include "app/DailyLoop.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "LearningCore/scheduling/Rating.h"
#include "LearningCore/scheduling/Scheduler.h"

namespace quivo::app {

namespace {

// The result points into `words`, so it is valid only while that vector is unchanged.
const lc::Word* findWord(const std::vector<lc::Word>& words, std::string_view id) {
  const auto found =
      std::find_if(words.begin(), words.end(), [&](const lc::Word& word) { return word.id == id; });
  return found == words.end() ? nullptr : &*found;
}

}  // namespace

std::string delayText(double seconds) {
  constexpr double minute = 60;
  constexpr double hour = 60 * minute;
  constexpr double day = 24 * hour;
  // Negative delays land here too, so an overdue word reads as due now.
  if (seconds < 30) return "bây giờ";
  // The cut-off sits half a minute below the hour so that rounding cannot give 60 minutes: 3569 s
  // is 59.48 minutes and reads 59, while 3570 s goes on to the next branch and reads one hour.
  if (seconds < hour - minute / 2) {
    return std::to_string(std::max<long long>(1, std::llround(seconds / minute))) + " phút";
  }
  // In the same way 23.5 hours already reads as one day, not as 24 hours.
  if (seconds < day - hour / 2) return std::to_string(std::llround(seconds / hour)) + " giờ";
  return std::to_string(std::llround(seconds / day)) + " ngày";
}

std::vector<RatingOutcome> ratingOutcomes(const std::optional<lc::WordProgress>& progress,
                                          lc::Instant at, const lc::Calendar& calendar) {
  std::vector<RatingOutcome> outcomes;
  for (const lc::Rating rating : lc::allRatingCases) {
    // Each rating is tried on the same starting progress, so the outcomes are alternatives and do
    // not build on one another.
    const lc::WordProgress next = lc::Scheduler::rate(progress, rating, at, calendar);
    outcomes.push_back({.rating = std::string(lc::rawValue(rating)),
                        .dueAt = lc::toIso8601(next.dueAt),
                        .after = delayText(next.dueAt - at)});
  }
  return outcomes;
}

SessionSummary summarise(const lc::AppState& state, const lc::StudySession& session,
                         const std::vector<lc::Word>& words, lc::Instant at) {
  SessionSummary summary;
  // The colon keeps session "s1" from also claiming the events of "s10".
  const std::string prefix = session.id + ":";
  std::set<std::string> forgotten;
  for (const lc::ReviewEvent& event : state.reviews) {
    if (!event.id.starts_with(prefix)) continue;
    switch (event.rating) {
      case lc::Rating::again:
        ++summary.again;
        forgotten.insert(event.wordID);
        break;
      case lc::Rating::hard: ++summary.hard; break;
      case lc::Rating::remembered: ++summary.remembered; break;
    }
  }
  for (const std::string& id : session.wordIDs) {
    // Erasing both tests and removes the id, so a word forgotten several times, or listed twice in
    // the session, is added once.
    if (!forgotten.erase(id)) continue;
    if (const lc::Word* word = findWord(words, id)) summary.againWords.push_back(*word);
  }
  std::optional<lc::Instant> next;
  for (const auto& [id, progress] : state.progress) {
    if (findWord(words, id) == nullptr) continue;
    if (!next || progress.dueAt < *next) next = progress.dueAt;
  }
  if (next) {
    summary.nextReview = lc::toIso8601(*next);
    summary.nextReviewAfter = delayText(*next - at);
  }
  return summary;
}

std::vector<lc::Word> practiceWords(const lc::AppState& state, const std::vector<lc::Word>& words,
                                    lc::Instant at, const lc::Calendar& calendar,
                                    std::size_t limit) {
  std::vector<lc::Word> chosen;
  std::set<std::string> taken;
  const auto take = [&](std::string_view id) {
    // Later sources may offer a word again; it keeps its first place.
    if (chosen.size() >= limit || taken.contains(std::string(id))) return;
    if (const lc::Word* word = findWord(words, id)) {
      chosen.push_back(*word);
      taken.insert(word->id);
    }
  };
  // Today's lapses, the latest first.
  for (auto event = state.reviews.rbegin(); event != state.reviews.rend(); ++event) {
    // An event dated after `at` is passed over, as can happen when the clock was set back.
    if (event->rating == lc::Rating::again && event->at <= at &&
        calendar.isSameDay(event->at, at)) {
      take(event->wordID);
    }
  }
  std::vector<std::pair<std::string, lc::WordProgress>> records(state.progress.begin(),
                                                                state.progress.end());
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return std::tuple(a.second.stage, a.second.streak, a.second.dueAt, a.first) <
           std::tuple(b.second.stage, b.second.streak, b.second.dueAt, b.first);
  });
  for (const auto& record : records) take(record.first);
  if (state.progress.empty()) {
    for (const lc::Word& word : words) {
      if (word.level == state.settings.level) take(word.id);
    }
  }
  return chosen;
}

}  // namespace quivo::app
