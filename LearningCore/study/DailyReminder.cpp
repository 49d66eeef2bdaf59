/*
 * Works out the reminder time for a given day, and builds both the search for the next one and the
 * due check on that single function. The note is computed separately from the learner state, so a
 * reminder can be due while there is nothing to say.
 */
#include "LearningCore/study/DailyReminder.h"

#include <algorithm>

namespace lc {

std::optional<Instant> reminderOnDay(const StudySettings& settings, Instant day,
                                     const Calendar& calendar) {
  if (!settings.reminderEnabled) return std::nullopt;
  const std::int64_t hour = settings.reminderHour;
  const std::int64_t minute = settings.reminderMinute;
  // The settings are stored unchecked; a time that no clock shows never rings.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
  // The casts to int cannot lose anything, because the range check above has already passed.
  return calendar.wallClock(day, static_cast<int>(hour), static_cast<int>(minute));
}

std::optional<Instant> nextReminder(const StudySettings& settings, Instant after,
                                    const Calendar& calendar) {
  const auto today = reminderOnDay(settings, after, calendar);
  if (!today) return std::nullopt;
  // Strictly later: with a 20:00 reminder and `after` at exactly 20:00, the answer is tomorrow's,
  // so a caller passing the last instant moves forward.
  if (*today > after) return today;
  return reminderOnDay(settings, calendar.dayInterval(after).end, calendar);
}

bool isReminderDue(const StudySettings& settings, Instant since, std::optional<Instant> lastSent,
                   Instant now, const Calendar& calendar) {
  const auto today = reminderOnDay(settings, now, calendar);
  if (!today || *today <= since || *today > now) return false;
  // One send per calendar day, even if the learner then moves the reminder to a later hour that
  // same day.
  return !lastSent || !calendar.isSameDay(*lastSent, now);
}

std::string ReminderNote::title() const { return "Đến giờ ôn từ rồi"; }

std::string ReminderNote::body() const {
  std::string text = "Bạn có " + std::to_string(dueCount) + " từ đến hạn ôn";
  if (newWordsLeft > 0) {
    text += " và còn " + std::to_string(newWordsLeft) + " từ mới để đạt mục tiêu hôm nay";
  }
  return text + ".";
}

std::optional<ReminderNote> reminderNote(const AppState& state, Instant at,
                                         const Calendar& calendar) {
  ReminderNote note;
  // Counts every progress record due by `at`, whatever the word's level.
  note.dueCount = std::ranges::count_if(
      state.progress, [&](const auto& entry) { return entry.second.dueAt <= at; });
  // With a goal of 10, 4 new words leave 6; 12 would give -2, which the clamp turns into 0.
  note.newWordsLeft =
      std::max<std::int64_t>(0, state.settings.dailyGoal - state.newCount(at, calendar));
  if (note.dueCount == 0 && note.newWordsLeft == 0) return std::nullopt;
  return note;
}

}  // namespace lc
