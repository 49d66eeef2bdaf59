// A Gregorian calendar in one time zone (ICU): where a calendar day starts
// and ends. A plain value; copies are independent and every query works on
// its own ICU calendar, so one Calendar may be read from several threads.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Error.h"
#include "LearningCore/foundation/Instant.h"

namespace lc {

namespace detail {
struct CalendarZone;  // the ICU time zone, known only to Calendar.cpp
}  // namespace detail

// [start, end) of one calendar day.
struct DayInterval {
  Instant start;
  Instant end;
  [[nodiscard]] constexpr bool contains(Instant at) const { return start <= at && at < end; }
  bool operator==(const DayInterval&) const = default;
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
  // it (a zone name such as "Asia/Ho_Chi_Minh", or a POSIX rule such as
  // "<+07>-7", "GMT+7" (seven hours west) or "UTC0"), else the system's zone
  // (where /etc/localtime leads). Both are read at every call, so a process
  // that runs for days sees a change of zone at its next call.
  [[nodiscard]] static Calendar current();
  // An IANA zone ("Asia/Ho_Chi_Minh"); throws UnknownTimeZoneError for a
  // name ICU does not know, rather than falling back to UTC.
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
