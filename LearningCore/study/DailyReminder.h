// The learner's daily reminder: when it falls, whether it is due at a given
// instant, and what it says. Pure: the settings, the learner state, the
// instant and the calendar are passed in; the host keeps the timer, follows
// the learner's changes and sends the notification.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/StudySettings.h"

namespace lc {

// The reminder's instant on the day containing `day`: reminderHour:
// reminderMinute on that day's wall clock. Nothing when reminders are off or
// the stored hour (0...23) or minute (0...59) is out of range.
[[nodiscard]] std::optional<Instant> reminderOnDay(const StudySettings& settings, Instant day,
                                                   const Calendar& calendar);

// The first reminder instant after `after` (today's, else tomorrow's).
// Nothing when there is none (reminders off, a time out of range).
[[nodiscard]] std::optional<Instant> nextReminder(const StudySettings& settings, Instant after,
                                                  const Calendar& calendar);

// Whether the reminder falls due at `now`: today's reminder instant lies in
// (since, now] and nothing was sent yet on the calendar day of `now`.
// `since` is when the host started watching or last took in changed
// settings, so a reminder time set to an hour already past waits for
// tomorrow; a host that slept across the instant (a suspended machine) finds
// it due once on waking.
[[nodiscard]] bool isReminderDue(const StudySettings& settings, Instant since,
                                 std::optional<Instant> lastSent, Instant now,
                                 const Calendar& calendar);

// What the reminder says at `at`.
struct ReminderNote {
  std::int64_t dueCount = 0;      // words whose review is due at `at`
  std::int64_t newWordsLeft = 0;  // new words still missing to today's goal
  bool operator==(const ReminderNote&) const = default;

  [[nodiscard]] std::string title() const;  // Vietnamese, for the learner
  [[nodiscard]] std::string body() const;
};

// The note for `state` at `at`, or nothing when the day's goal is met: no word
// due and today's new words at or above the daily goal.
[[nodiscard]] std::optional<ReminderNote> reminderNote(const AppState& state, Instant at,
                                                       const Calendar& calendar);

}  // namespace lc
