// A Gregorian calendar in one time zone: where a calendar day starts and
// ends. Zone rules come from the system's tz data (/usr/share/zoneinfo, or
// TZDIR), read by cctz, so they are as new as the system's. A plain value;
// copies are independent and queries change nothing, so one Calendar may be
// read from several threads.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/foundation/Error.h"
#include "LearningCore/foundation/Instant.h"

namespace lc {

namespace detail {
struct CalendarZone;  // the zone's rules, known only to Calendar.cpp
}  // namespace detail

// [start, end) of one calendar day.
struct DayInterval {
  Instant start;
  Instant end;
  [[nodiscard]] constexpr bool contains(Instant at) const { return start <= at && at < end; }
  bool operator==(const DayInterval&) const = default;
};

// One calendar day: its date in the calendar and its [start, end).
struct CalendarDay {
  int year = 0;
  int month = 0;  // 1...12
  int day = 0;    // 1...31
  DayInterval interval;
  bool operator==(const CalendarDay&) const = default;
};

// what(): "unknown time zone: NAME".
class UnknownTimeZoneError : public Error {
 public:
  explicit UnknownTimeZoneError(std::string_view name)
      : Error("unknown time zone: " + std::string(name)) {}
};

class Calendar {
 public:
  // The zone the TZ environment variable gives, read as the C library reads
  // it: an empty value is UTC; a leading ':' is optional; a file of the tz
  // data comes first (a name such as "Asia/Ho_Chi_Minh" or "posix/...", or an
  // absolute path), then a POSIX rule such as "<+07>-7", "GMT+7" (seven
  // hours west) or "CET-1CEST,M3.5.0,M10.5.0/3", with the C library's
  // leniency; anything else is UTC. Without TZ, the system's zone
  // (/etc/localtime, followed through its link). Both are read at every
  // call, so a process that runs for days sees a change of zone at its next
  // call. A leap-second zone ("right/...") keeps its zone's days.
  [[nodiscard]] static Calendar current();
  // A zone of the tz data by name ("Asia/Ho_Chi_Minh"); throws
  // UnknownTimeZoneError for a name that is not a zone file there (or is a
  // path of its own), rather than falling back to UTC.
  [[nodiscard]] static Calendar named(std::string_view identifier);
  [[nodiscard]] static Calendar utc();

  Calendar(const Calendar& other);
  Calendar& operator=(const Calendar& other);
  Calendar(Calendar&&) noexcept;
  Calendar& operator=(Calendar&&) noexcept;
  ~Calendar();

  [[nodiscard]] std::string identifier() const;

  // The day containing `at`. Where midnight is skipped by a daylight-saving
  // change the day starts at the first valid instant after it; where
  // midnight repeats, at its first occurrence.
  [[nodiscard]] DayInterval dayInterval(Instant at) const;
  [[nodiscard]] bool isSameDay(Instant a, Instant b) const;
  // `count` successive days, the first `offset` days from the day
  // containing `at` (negative: before it), with the day boundaries of
  // dayInterval. One calendar serves them all, so a long run costs little.
  [[nodiscard]] std::vector<CalendarDay> days(Instant at, int offset, int count) const;

  // The instant the wall clock shows hour:minute (0...23, 0...59) on the day
  // containing `day`. A time skipped by a daylight-saving change moves to the
  // first valid instant after it; a repeated one takes its first occurrence.
  // Throws std::invalid_argument for an hour or minute out of range.
  [[nodiscard]] Instant wallClock(Instant day, int hour, int minute) const;

 private:
  explicit Calendar(detail::CalendarZone zone);
  detail::CalendarZone* zone_;  // owned; null only once moved from
};

}  // namespace lc
