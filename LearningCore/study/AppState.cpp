/*
 * Records ratings and picks the words of study sessions. review updates the progress record, the
 * log and, where it applies, the session cursor. nextSessionWordIDs then reads progress for due
 * words and, through newCount, the log for how much of the daily goal is used up. Both feed the
 * choice of words, so they must change together.
 */
#include "LearningCore/study/AppState.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "LearningCore/foundation/Saturating.h"
#include "LearningCore/scheduling/Scheduler.h"

namespace lc {

bool AppState::review(std::string_view wordID, Rating rating, std::string_view sessionID,
                      Instant at, const Calendar& calendar) {
  std::string id;
  id.reserve(sessionID.size() + 1 + wordID.size());
  id.append(sessionID).append(":").append(wordID);
  if (std::ranges::any_of(reviews, [&](const ReviewEvent& event) { return event.id == id; })) {
    return false;
  }

  std::string word(wordID);
  const auto found = progress.find(word);
  // Copied before the record is overwritten, since wasNew and wasDue must describe the word as it
  // stood before this rating. A word without a record counts as both new and due.
  std::optional<WordProgress> previous;
  if (found != progress.end()) previous = found->second;
  const bool wasNew = !previous;
  const bool wasDue = !previous || previous->dueAt <= at;

  const WordProgress next = Scheduler::rate(previous, rating, at, calendar);
  if (found != progress.end()) {
    found->second = next;
  } else {
    progress.emplace(word, next);
  }
  reviews.push_back({.id = std::move(id),
                     .wordID = std::move(word),
                     .at = at,
                     .rating = rating,
                     .wasNew = wasNew,
                     .wasDue = wasDue});

  if (session && session->id == sessionID) {
    const auto index = session->currentIndex();
    if (index && session->wordIDs[*index] == wordID) ++session->cursor;
  }
  return true;
}

void AppState::startSession(std::span<const Word> words, Instant at, const Calendar& calendar) {
  if (session && !session->completed()) return;
  session = StudySession::make(nextSessionWordIDs(words, at, calendar));
}

std::vector<std::string> AppState::nextSessionWordIDs(std::span<const Word> words, Instant at,
                                                      const Calendar& calendar) const {
  std::unordered_set<std::string_view> known;
  known.reserve(words.size());
  for (const Word& word : words) known.insert(word.id);

  // Pointing at the map's own keys avoids copying ids while sorting; progress does not change
  // here, so the pointers stay valid.
  std::vector<std::pair<Instant, const std::string*>> due;
  for (const auto& [wordID, record] : progress) {
    if (record.dueAt <= at && known.contains(wordID)) due.emplace_back(record.dueAt, &wordID);
  }
  // std::ranges::sort is not stable, so equal due times need the explicit id comparison.
  std::ranges::sort(due, [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return *a.second < *b.second;
  });

  // A goal of 10 with 12 new words already taken gives -2, raised to 0, and the loop below adds
  // none.
  const std::int64_t allowance =
      std::max<std::int64_t>(saturatingSub(settings.dailyGoal, newCount(at, calendar)), 0);

  std::vector<std::string> wordIDs;
  wordIDs.reserve(due.size());
  for (const auto& entry : due) wordIDs.push_back(*entry.second);
  std::int64_t taken = 0;
  for (const Word& word : words) {
    if (taken >= allowance) break;
    if (word.level == settings.level && !progress.contains(word.id)) {
      wordIDs.push_back(word.id);
      ++taken;
    }
  }
  return wordIDs;
}

std::int64_t AppState::newCount(Instant at, const Calendar& calendar) const {
  return newWordCount(reviews, at, calendar);
}

bool AppState::updateAttempt(std::string_view attemptID,
                             const std::function<void(SpeakingAttempt&)>& edit) {
  const auto found = std::ranges::find_if(
      attempts, [&](const SpeakingAttempt& attempt) { return attempt.id == attemptID; });
  if (found == attempts.end()) return false;
  // edit gets the stored element itself, so it must not add to or remove from attempts: that could
  // invalidate the reference.
  edit(*found);
  return true;
}

}  // namespace lc
