/*
 * Fixes the rules of the daily reminder: when it next falls, whether it is due at a given moment,
 * and what its note says. Apart from the text checks, the tests pass the settings or state, the
 * current instant and a calendar to free functions, so results don't depend on the machine's clock
 * or zone. Instants count in seconds, which is why the cases add and subtract plain numbers such
 * as 86400 for a day.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LearningCore/study/DailyReminder.h"
#include "StudyFixtures.h"

namespace lc {
namespace {

using testing::at;
using testing::hanoi;

// Hour and minute go in unchecked, so a test can hand over 24, 60 or -1 and see how the function
// under test copes.
StudySettings reminderAt(std::int64_t hour, std::int64_t minute, bool enabled = true) {
  StudySettings settings;
  settings.reminderEnabled = enabled;
  settings.reminderHour = hour;
  settings.reminderMinute = minute;
  return settings;
}

TEST(DailyReminderTest, NextReminderIsTodaysUntilItPassesThenTomorrows) {
  struct Case {
    const char* after;
    const char* expected;
  };
  const Case cases[] = {
      {"2026-12-15T08:00:00+07:00", "2026-12-15T20:30:00+07:00"},
      {"2026-12-15T20:29:59+07:00", "2026-12-15T20:30:00+07:00"},
      {"2026-12-15T20:30:00+07:00", "2026-12-16T20:30:00+07:00"},
      {"2026-12-15T23:59:00+07:00", "2026-12-16T20:30:00+07:00"},
  };
  for (const Case& c : cases) {
    // The result must lie strictly after the given instant: 20:29:59 still gives today's 20:30,
    // while 20:30:00 itself already gives tomorrow's.
    EXPECT_EQ(nextReminder(reminderAt(20, 30), at(c.after), hanoi()), at(c.expected)) << c.after;
  }
  // Off, or a stored time that no clock shows: nothing to wait for.
  for (const StudySettings& settings :
       {reminderAt(20, 30, false), reminderAt(24, 0), reminderAt(7, 60), reminderAt(-1, 0)}) {
    // With valid settings this same 08:00 start yields a reminder in the first case above, so the
    // empty result can come only from the settings.
    EXPECT_EQ(nextReminder(settings, at(cases[0].after), hanoi()), std::nullopt);
  }
}

TEST(DailyReminderTest, DueOnceADayAfterItsInstantSinceWatchingStarted) {
  const StudySettings settings = reminderAt(20, 0);
  const Instant morning = at("2026-12-15T08:00:00+07:00");
  const Instant reminder = at("2026-12-15T20:00:00+07:00");
  struct Case {
    const char* name;
    // Lower bound for reminders that count: with 20:00:01 here, today's 20:00 is skipped and
    // tomorrow's is the first that can be due.
    Instant since;
    // Blocks only the occurrence it belongs to. A value of yesterday 20:00 leaves today's reminder
    // due, today's 20:00 does not.
    std::optional<Instant> lastSent;
    Instant now;
    bool due;
  };
  const Case cases[] = {
      {"before the minute", morning, std::nullopt, reminder - 1, false},
      {"at the minute", morning, std::nullopt, reminder, true},
      {"woken after a suspend across it", morning, std::nullopt, reminder + 3 * 3600, true},
      {"already sent today", morning, reminder, reminder + 60, false},
      {"sent yesterday", morning, reminder - 86400, reminder, true},
      // Set at 21:00 to 20:00: the hour is past, tomorrow's counts.
      {"time set after it passed", reminder + 3600, std::nullopt, reminder + 3700, false},
      {"watching started after it", reminder + 1, std::nullopt, reminder + 60, false},
      {"tomorrow's, watching since today", reminder + 1, reminder, reminder + 86400, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isReminderDue(settings, c.since, c.lastSent, c.now, hanoi()), c.due) << c.name;
  }
  // Same inputs as the "at the minute" case, so the switched-off flag alone makes the difference.
  EXPECT_FALSE(isReminderDue(reminderAt(20, 0, false), morning, std::nullopt, reminder, hanoi()));
}

TEST(DailyReminderTest, AFollowedZoneMovesTheInstant) {
  // The same settings ring at 20:00 wherever the learner is that day.
  const StudySettings settings = reminderAt(20, 0);
  // This is 07:00 in Hanoi, so 20:00 is still ahead on the same date in both zones; Hanoi's comes
  // seven hours earlier.
  const Instant after = at("2026-12-15T00:00:00Z");
  EXPECT_EQ(nextReminder(settings, after, Calendar::utc()), at("2026-12-15T20:00:00Z"));
  EXPECT_EQ(nextReminder(settings, after, hanoi()), at("2026-12-15T20:00:00+07:00"));
}

TEST(DailyReminderTest, SaysNothingOnceTheDaysGoalIsMet) {
  const Instant now = at("2026-12-15T20:00:00+07:00");
  struct Case {
    const char* name;
    int due;
    int newToday;
    std::optional<ReminderNote> expected;
  };
  const Case cases[] = {
      {"goal met, nothing due", 0, 5, std::nullopt},
      {"goal met, words due", 3, 5, ReminderNote{.dueCount = 3, .newWordsLeft = 0}},
      {"goal not met", 0, 2, ReminderNote{.dueCount = 0, .newWordsLeft = 3}},
      {"nothing done", 2, 0, ReminderNote{.dueCount = 2, .newWordsLeft = 5}},
  };
  for (const Case& c : cases) {
    AppState state;
    for (int i = 0; i < c.due; ++i) state.progress["due" + std::to_string(i)] = {.dueAt = now - 60};
    // Due a minute from now, so it must stay out of dueCount.
    state.progress["later"] = {.dueAt = now + 60};
    // Each new word takes one from the default goal of 5: two of them leave newWordsLeft at 3,
    // five leave 0.
    for (int i = 0; i < c.newToday; ++i) {
      const std::string id = "new" + std::to_string(i);
      state.reviews.push_back({.id = "S:" + id, .wordID = id, .at = now - 600, .wasNew = true});
    }
    // Yesterday's new words do not count towards today's goal.
    state.reviews.push_back({.id = "R:old", .wordID = "old", .at = now - 86400, .wasNew = true});
    EXPECT_EQ(reminderNote(state, now, hanoi()), c.expected) << c.name;
  }
}

TEST(DailyReminderTest, NoteTextsAreVietnamese) {
  // The extra parentheses are needed because the preprocessor would split the macro's arguments at
  // the comma inside the braces.
  EXPECT_EQ((ReminderNote{.dueCount = 3, .newWordsLeft = 2}).body(),
            "Bạn có 3 từ đến hạn ôn và còn 2 từ mới để đạt mục tiêu hôm nay.");
  // With no new words left, the half of the sentence about the goal is dropped.
  EXPECT_EQ((ReminderNote{.dueCount = 1}).body(), "Bạn có 1 từ đến hạn ôn.");
  EXPECT_EQ(ReminderNote{}.title(), "Đến giờ ôn từ rồi");
}

}  // namespace
}  // namespace lc
