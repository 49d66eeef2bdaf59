#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "LearningCore/foundation/Calendar.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

Instant at(const char* iso) { return *parseIso8601(iso); }

TEST(CalendarTest, DayIntervalsAcrossZonesAndDaylightSavingChanges) {
  struct Case {
    const char* zone;
    const char* inside;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      // No daylight saving: 24-hour days starting at 00:00 +07:00.
      {"Asia/Ho_Chi_Minh", "2026-12-15T23:59:59+07:00", "2026-12-15T00:00:00+07:00",
       "2026-12-16T00:00:00+07:00"},
      {"Asia/Ho_Chi_Minh", "2026-12-15T17:00:00Z", "2026-12-16T00:00:00+07:00",
       "2026-12-17T00:00:00+07:00"},
      // Sao Paulo skipped midnight on 2018-11-04: the day starts at 01:00 -02:00
      // and is 23 hours long.
      {"America/Sao_Paulo", "2018-11-04T12:00:00-02:00", "2018-11-04T01:00:00-02:00",
       "2018-11-05T00:00:00-02:00"},
      // Havana springs forward at midnight (2025-03-09: 00:00 -> 01:00) ...
      {"America/Havana", "2025-03-09T12:00:00-04:00", "2025-03-09T01:00:00-04:00",
       "2025-03-10T00:00:00-04:00"},
      // ... and falls back at 01:00 to 00:00 (2025-11-02), so midnight comes
      // twice; the day starts at the first one and lasts 25 hours.
      {"America/Havana", "2025-11-02T12:00:00-05:00", "2025-11-02T00:00:00-04:00",
       "2025-11-03T00:00:00-05:00"},
      // Zones and rules newer than ICU's own copy of the data, from the
      // system's: Ciudad Juarez (2022), Aysen's -03 all year (2025).
      {"America/Ciudad_Juarez", "2026-01-15T12:00:00-07:00", "2026-01-15T00:00:00-07:00",
       "2026-01-16T00:00:00-07:00"},
      {"America/Coyhaique", "2026-07-01T12:00:00-03:00", "2026-07-01T00:00:00-03:00",
       "2026-07-02T00:00:00-03:00"},
      {"Asia/Qostanay", "2026-07-01T12:00:00+05:00", "2026-07-01T00:00:00+05:00",
       "2026-07-02T00:00:00+05:00"},
  };
  for (const Case& c : cases) {
    const DayInterval day = Calendar::named(c.zone).dayInterval(at(c.inside));
    EXPECT_EQ(toIso8601(day.start), toIso8601(at(c.start))) << c.zone << " " << c.inside;
    EXPECT_EQ(toIso8601(day.end), toIso8601(at(c.end))) << c.zone << " " << c.inside;
    EXPECT_TRUE(day.contains(at(c.inside)));
    EXPECT_FALSE(day.contains(day.end));
  }
}

TEST(CalendarTest, SameDayFollowsTheZone) {
  const Calendar saigon = Calendar::named("Asia/Ho_Chi_Minh");
  EXPECT_TRUE(saigon.isSameDay(at("2026-12-15T17:30:00Z"), at("2026-12-16T16:59:59Z")));
  EXPECT_FALSE(saigon.isSameDay(at("2026-12-15T16:59:59Z"), at("2026-12-15T17:00:00Z")));
  EXPECT_TRUE(Calendar::utc().isSameDay(at("2026-12-15T16:59:59Z"), at("2026-12-15T17:00:00Z")));
}

TEST(CalendarTest, WallClockTimesOfADay) {
  struct Case {
    const char* zone;
    const char* day;
    int hour;
    int minute;
    const char* expected;
  };
  const Case cases[] = {
      {"Asia/Ho_Chi_Minh", "2026-12-15T23:59:59+07:00", 20, 0, "2026-12-15T13:00:00Z"},
      // A UTC instant late on the 15th is already the 16th in Hanoi.
      {"Asia/Ho_Chi_Minh", "2026-12-15T17:30:00Z", 7, 5, "2026-12-16T00:05:00Z"},
      // New York springs forward at 02:00 on 2026-03-08: 02:30 does not exist
      // and moves on to 03:00 EDT, the first valid instant; in November 01:30
      // comes twice, and the first
      // (EDT) counts.
      {"America/New_York", "2026-03-08T12:00:00-04:00", 2, 30, "2026-03-08T07:00:00Z"},
      {"America/New_York", "2026-11-01T12:00:00-05:00", 1, 30, "2026-11-01T05:30:00Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toIso8601(Calendar::named(c.zone).wallClock(at(c.day), c.hour, c.minute)),
              toIso8601(at(c.expected)))
        << c.zone << " " << c.day;
  }
  for (const auto& [hour, minute] : {std::pair{24, 0}, std::pair{-1, 0}, std::pair{8, 60}}) {
    EXPECT_THROW((void)Calendar::utc().wallClock(at(cases[0].day), hour, minute),
                 std::invalid_argument);
  }
}

// Copies are independent, and a moved-from calendar can be assigned again.
TEST(CalendarTest, CopiesAndMovesKeepTheirZone) {
  Calendar saigon = Calendar::named("Asia/Ho_Chi_Minh");
  Calendar copy = saigon;
  Calendar moved = std::move(saigon);
  EXPECT_EQ(copy.identifier(), "Asia/Ho_Chi_Minh");
  EXPECT_EQ(moved.identifier(), "Asia/Ho_Chi_Minh");
  saigon = Calendar::utc();  // assigning revives a moved-from calendar
  EXPECT_EQ(saigon.identifier(), Calendar::utc().identifier());
  saigon = copy;
  copy = saigon;
  copy = Calendar::named("Europe/Berlin");
  EXPECT_EQ(saigon.identifier(), "Asia/Ho_Chi_Minh");
  EXPECT_EQ(copy.identifier(), "Europe/Berlin");
  Calendar& self = copy;
  copy = self;
  EXPECT_EQ(copy.identifier(), "Europe/Berlin");
}

TEST(CalendarTest, UnknownZoneIsAnErrorNotUtc) {
  EXPECT_THROW(static_cast<void>(Calendar::named("Mars/Olympus_Mons")), UnknownTimeZoneError);
  // Names inside the tz data only, and only its zone files.
  for (const char* name :
       {"", "/usr/share/zoneinfo/UTC", "../zoneinfo/UTC", "Asia/../UTC", "zone.tab", "Asia"}) {
    EXPECT_THROW(static_cast<void>(Calendar::named(name)), UnknownTimeZoneError) << name;
  }
}

TEST(CalendarTest, CurrentFollowsTzVariable) {
  ::setenv("TZ", "Asia/Ho_Chi_Minh", 1);
  EXPECT_EQ(Calendar::current().identifier(), "Asia/Ho_Chi_Minh");
  ::unsetenv("TZ");
}

// The local date and time of `at` as the C library gives it under TZ.
std::tm localTime(Instant at) {
  const auto seconds = static_cast<std::time_t>(at.unixSeconds());
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

// Every form TZ takes, with the day boundaries the C library (and `date`)
// gives for it: the day starts at the local midnight of the same local date
// and ends at the next local midnight (which a change of daylight saving at
// 23:00 reaches straight from 22:59:59).
TEST(CalendarTest, CurrentReadsTzAsTheCLibraryDoes) {
  const char* const values[] = {
      "Asia/Ho_Chi_Minh",
      ":Asia/Ho_Chi_Minh",
      ":/usr/share/zoneinfo/Asia/Ho_Chi_Minh",
      "<+07>-7",
      "GMT+7",
      "<-03>3",
      "UTC0",
      "AAA-5:30",
      "EST5EDT",
      "CET-1CEST,M3.5.0,M10.5.0/3",  // daylight saving from the last Sunday of March
      "NZST-12NZDT,M9.5.0,M4.1.0/3",
      "XXX3YYY,J60,J300",
      "EST5EDT4",
      // The three forms of a day, with times before the day and past it.
      "XXX3YYY,59,300",  // zero-based: February 29 counts in leap years
      "XXX3YYY,0/4,364/-2",
      "XXX3YYY,60/-1,J300/26",
      "CET-1CEST,M3.5.0/-1,M10.5.0/26",
      "AAA3BBB,M3.2.0/-22,M11.1.0/30:30",
      "<+10>-10<+11>,M10.1.0,M4.1.0/3",
      "AAA3BBB2,58/167,J59/-167",
      "Bogus",  // neither a zone nor a rule: UTC, as to the C library
      // Files of the tz data, by name, under posix/ and by path.
      "posix/Asia/Ho_Chi_Minh",
      ":posix/America/Nuuk",
      "posixrules",
      ":/usr/share/zoneinfo/posix/Asia/Ho_Chi_Minh",
      // Rules changed since 2022 and zones added since.
      "America/Nuuk",
      "Asia/Qostanay",
      "Antarctica/Vostok",
      "America/Ciudad_Juarez",
      "America/Coyhaique",
      "",  // empty: UTC, not the system's zone
      ":",
      // The C library's leniency: trailing text, hours above 24 and
      // minutes above 59 clamped; a name with a space refused (UTC).
      "ICT-7 ",
      "ICT-30",
      "ICT-7:75",
      "<A B>-7",
  };
  const char* const instants[] = {
      "2026-07-01T12:00:00Z", "2026-12-14T12:00:00Z", "2026-12-14T23:30:00Z",
      "2026-03-01T00:30:00Z", "2026-03-01T12:00:00Z", "2026-03-02T04:30:00Z",
      "2028-02-29T04:30:00Z", "2028-02-29T12:00:00Z", "2028-03-01T12:00:00Z",
      "2026-03-07T12:00:00Z", "2026-03-28T23:30:00Z", "2026-03-29T12:00:00Z",
      "2026-10-27T12:00:00Z", "2026-10-28T03:30:00Z", "2028-10-26T12:00:00Z",
      "2026-10-25T23:30:00Z", "2026-11-02T12:00:00Z", "2026-11-02T23:30:00Z",
      "2026-01-01T02:30:00Z", "2027-01-01T04:30:00Z", "2028-12-31T12:00:00Z",
      "2026-02-27T12:00:00Z", "2026-03-08T12:00:00Z", "2026-02-21T12:00:00Z",
      "2024-03-01T12:00:00Z", "2024-07-01T21:30:00Z", "2025-01-02T16:30:00Z",
      "2025-01-02T17:30:00Z", "2025-03-29T23:30:00Z", "2025-10-26T02:30:00Z",
      "2027-03-28T01:30:00Z", "2027-10-31T00:30:00Z"};
  for (const char* value : values) {
    ::setenv("TZ", value, 1);
    ::tzset();
    const Calendar calendar = Calendar::current();
    for (const char* instant : instants) {
      const DayInterval day = calendar.dayInterval(at(instant));
      const std::tm inside = localTime(at(instant));
      const std::tm start = localTime(day.start);
      const std::tm last = localTime(Instant::fromUnixSeconds(day.end.unixSeconds() - 1));
      const std::tm next = localTime(day.end);
      const auto trace = ::testing::Message()
                         << "TZ=" << value << " at " << instant << ": " << toIso8601(day.start)
                         << " .. " << toIso8601(day.end);
      EXPECT_EQ(start.tm_yday, inside.tm_yday) << trace;
      EXPECT_EQ(start.tm_hour * 3600 + start.tm_min * 60 + start.tm_sec, 0) << trace;
      EXPECT_EQ(last.tm_yday, inside.tm_yday) << trace;
      EXPECT_NE(next.tm_yday, inside.tm_yday) << trace;
      EXPECT_EQ(next.tm_hour * 3600 + next.tm_min * 60 + next.tm_sec, 0) << trace;
    }
  }
  ::unsetenv("TZ");
  ::tzset();
}

// A zone file outside the tz data's directory (as /etc/localtime is) is read
// by its path, as is a leap-second zone, which keeps its zone's days: the
// clock counts POSIX time, so its days do not move by the leap seconds the
// C library would take from the file.
TEST(CalendarTest, CurrentReadsZoneFilesByPath) {
  const testing::TemporaryDirectory directory;
  const std::filesystem::path copy = directory.path() / "localtime";
  std::filesystem::copy_file("/usr/share/zoneinfo/America/Nuuk", copy);
  const Instant instants[] = {at("2026-07-01T12:00:00Z"), at("2025-01-02T01:30:00Z")};
  const std::pair<std::string, const char*> cases[] = {
      {copy.string(), "America/Nuuk"},
      {":" + copy.string(), "America/Nuuk"},
      {"right/Asia/Ho_Chi_Minh", "Asia/Ho_Chi_Minh"},
  };
  for (const auto& [value, same] : cases) {
    ::setenv("TZ", value.c_str(), 1);
    const Calendar calendar = Calendar::current();
    for (const Instant instant : instants) {
      EXPECT_EQ(calendar.dayInterval(instant), Calendar::named(same).dayInterval(instant))
          << value << " at " << toIso8601(instant);
    }
  }
  ::unsetenv("TZ");
}

// Daylight time that ends as the next year's begins lasts all year: the days
// are those of the daylight offset alone. (The C library drops back to
// standard time for the first hours of each year in UTC.)
TEST(CalendarTest, RulesTheCLibraryMisreadsAreReadAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"EST5EDT,0/0,J365/25", "EDT4"},
      {"<-03>3<-02>,0/0,J365/25", "<-02>2"},
      {"AAA-2BBB-3,0/0,J365/27", "BBB-3"},
      // Without rules (a comma alone, or nothing) daylight time follows the
      // United States' rules at 02:00 local time. (The C library takes the
      // changes from the posixrules file and moves them by twice the
      // difference of offsets: a day late, east of Greenwich.)
      {"ICT-7ICST,", "ICT-7ICST,M3.2.0,M11.1.0"},
      {"ICT-7ICST", "ICT-7ICST,M3.2.0/2,M11.1.0/2"},
      {"CET-1CEST,", "CET-1CEST,M3.2.0,M11.1.0"},
  };
  const char* const instants[] = {"2024-01-01T04:30:00Z", "2024-12-31T23:30:00Z",
                                  "2025-01-01T03:30:00Z", "2025-07-01T12:00:00Z",
                                  "2026-01-01T02:30:00Z", "2027-12-31T22:30:00Z",
                                  "2026-03-08T12:00:00Z", "2026-03-08T20:00:00Z",
                                  "2026-11-01T12:00:00Z", "2026-11-01T20:00:00Z"};
  for (const auto& [value, same] : cases) {
    ::setenv("TZ", value, 1);
    const Calendar read = Calendar::current();
    ::setenv("TZ", same, 1);
    const Calendar written = Calendar::current();
    for (const char* instant : instants) {
      EXPECT_EQ(read.dayInterval(at(instant)), written.dayInterval(at(instant)))
          << value << " at " << instant;
    }
  }
  ::unsetenv("TZ");
}

}  // namespace
}  // namespace lc
