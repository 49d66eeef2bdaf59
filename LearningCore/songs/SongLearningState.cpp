/*
 * Keeps a learner's saved song insights and their reviews: save() adds an insight under a combined
 * id, and rate() accepts only such an id, updates its scheduling record and logs the event. Both
 * finish their refusal checks before changing any member, so a false result leaves the state as it
 * was.
 */
#include "LearningCore/songs/SongLearningState.h"

#include <algorithm>
#include <optional>

#include "LearningCore/scheduling/Scheduler.h"

namespace lc {

bool SongLearningState::save(const SongInsight& insight, const Song& song) {
  if (std::ranges::find(song.insights, insight) == song.insights.end()) return false;
  std::string id = song.id + ":" + insight.id;
  if (std::ranges::any_of(savedInsights,
                          [&](const SavedSongInsight& saved) { return saved.id == id; })) {
    return false;
  }
  savedInsights.push_back({.id = std::move(id), .songTitle = song.title, .insight = insight});
  return true;
}

bool SongLearningState::rate(std::string_view id, Rating rating, std::string_view reviewID,
                             Instant at, const Calendar& calendar) {
  if (std::ranges::none_of(savedInsights,
                           [&](const SavedSongInsight& saved) { return saved.id == id; })) {
    return false;
  }
  std::string eventID;
  eventID.reserve(reviewID.size() + 1 + id.size());
  eventID.append(reviewID).append(":").append(id);
  if (std::ranges::any_of(reviews, [&](const ReviewEvent& event) { return event.id == eventID; })) {
    return false;
  }

  const auto found = progress.find(std::string(id));
  std::optional<WordProgress> old;
  if (found != progress.end()) old = found->second;
  // A record due exactly at `at` may be rated, and an insight without a record skips this test.
  if (old && old->dueAt > at) return false;

  const WordProgress next = Scheduler::rate(old, rating, at, calendar);
  if (found != progress.end()) {
    found->second = next;
  } else {
    progress.emplace(std::string(id), next);
  }
  // `old` is a copy, so it still tells whether a record existed before the update above. wasDue
  // needs no time comparison, because a record not yet due has already returned.
  reviews.push_back({.id = std::move(eventID),
                     .wordID = std::string(id),
                     .at = at,
                     .rating = rating,
                     .wasNew = !old,
                     .wasDue = old.has_value()});
  return true;
}

}  // namespace lc
