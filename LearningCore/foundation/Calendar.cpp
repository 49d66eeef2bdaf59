#include "LearningCore/foundation/Calendar.h"

#include <cctz/civil_time.h>
#include <cctz/time_zone.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace lc {

namespace {

constexpr std::int64_t secondsPerDay = 86400;
const cctz::civil_day unixEpochDay(1970, 1, 1);

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// A POSIX rule of TZ ("std offset [dst [offset] [,start[/time],end[/time]]]"),
// read as the C library reads it: offsets west of Greenwich, hours above 24
// and minutes or seconds above 59 clamped, a missing rule taken as the United
// States' (March's second Sunday to November's first), text after the rules
// ignored. The sound reading where the C library's own goes astray: daylight
// time that ends where the next year's begins (",0/0,J365/25") lasts all year,
// and a rule that cannot be read leaves standard time all year.
class PosixZone {
 public:
  // The zone of a rule, or nothing when it has no standard name and offset.
  static std::optional<PosixZone> read(const char* text) {
    PosixZone zone;
    if (!zone.parse(text)) return std::nullopt;
    return zone;
  }

  static PosixZone utc() { return PosixZone(); }

  // Seconds east of Greenwich at `at` (seconds since 1970 UTC).
  [[nodiscard]] std::int32_t offsetAt(std::int64_t at) const {
    if (!hasDaylight_) return standardEast_;
    const std::int64_t year = cctz::civil_second(1970, 1, 1, 0, 0, at).year();
    // Daylight time of one year may reach into the next (southern rules, or
    // a change hours past the end of December) or start in the one before.
    for (std::int64_t y = year - 1; y <= year + 1; ++y) {
      const std::int64_t start = changeIn(start_, y, standardEast_);
      std::int64_t end = changeIn(end_, y, daylightEast_);
      if (start > end) end = changeIn(end_, y + 1, daylightEast_);
      if (start <= at && at < end) return daylightEast_;
    }
    return standardEast_;
  }

  // The first instant whose local time is `localSeconds` (seconds since
  // 1970-01-01T00:00 local): its first occurrence when the clock repeats it,
  // the end of the gap when the clock skips it.
  [[nodiscard]] std::int64_t firstAtOrAfter(std::int64_t localSeconds) const {
    std::optional<std::int64_t> first;
    for (const std::int32_t east : {standardEast_, daylightEast_}) {
      const std::int64_t candidate = localSeconds - east;
      if (offsetAt(candidate) == east) first = std::min(candidate, first.value_or(candidate));
    }
    if (first) return *first;
    // Skipped: local time jumps over it once between these two instants.
    std::int64_t before = localSeconds - std::max(standardEast_, daylightEast_);
    std::int64_t after = localSeconds - std::min(standardEast_, daylightEast_);
    while (after - before > 1) {
      const std::int64_t middle = before + (after - before) / 2;
      (middle + offsetAt(middle) >= localSeconds ? after : before) = middle;
    }
    return after;
  }

 private:
  // The three ways a rule names the day of a change.
  enum class Form {
    julianNoLeapDay,  // "Jn": day n from 1 to 365, February 29 never counted
    zeroBasedDay,     // "n": day n from 0 to 365, February 29 counted in leap years
    monthWeekDay,     // "Mm.w.d": day d (0 = Sunday) of week w (5 = the last) of month m
  };

  // One change: its day and its local wall time in seconds, which may be
  // negative or reach past the day, moving the change to another day.
  struct Rule {
    Form form = Form::zeroBasedDay;
    int day = 0;  // Jn, n; the weekday of Mm.w.d
    int month = 0;
    int week = 0;
    std::int64_t seconds = 2 * 3600;
  };

  static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // "ICT": three letters or more; or "<+07>": three or more of letters,
  // digits, '+' and '-' in angle brackets.
  static bool skipName(const char*& text) {
    const char* end = text;
    while (isAsciiLetter(*end)) ++end;
    if (end - text >= 3) {
      text = end;
      return true;
    }
    if (*text != '<') return false;
    end = text + 1;
    while (isAsciiLetter(*end) || isDigit(*end) || *end == '+' || *end == '-') ++end;
    if (*end != '>' || end - (text + 1) < 3) return false;
    text = end + 1;
    return true;
  }

  // "[+-]hh[:mm[:ss]]", west of Greenwich, as seconds east; nothing when no
  // hours follow. The numbers are read as the C library reads them
  // (sscanf's %hu), then clamped.
  static std::optional<std::int32_t> readOffset(const char*& text) {
    std::int32_t sign = -1;
    if (*text == '+' || *text == '-') sign = *text++ == '-' ? 1 : -1;
    unsigned short hours = 0;
    unsigned short minutes = 0;
    unsigned short seconds = 0;
    int consumed = 0;
    if (std::sscanf(text, "%hu%n:%hu%n:%hu%n", &hours, &consumed, &minutes, &consumed, &seconds,
                    &consumed) <= 0) {
      return std::nullopt;
    }
    text += consumed;
    return sign * (std::min<std::int32_t>(seconds, 59) + std::min<std::int32_t>(minutes, 59) * 60 +
                   std::min<std::int32_t>(hours, 24) * 3600);
  }

  // "Jn", "n" or "Mm.w.d", with an optional "/[-]hh[:mm[:ss]]"; an empty
  // rule is the United States' of `fallback`. One comma before it is skipped.
  static std::optional<Rule> readRule(const char*& text, const Rule& fallback) {
    if (*text == ',') ++text;
    Rule rule = fallback;
    if (*text == 'J' || isDigit(*text)) {
      rule.form = *text == 'J' ? Form::julianNoLeapDay : Form::zeroBasedDay;
      if (rule.form == Form::julianNoLeapDay && !isDigit(*++text)) return std::nullopt;
      char* end = nullptr;
      const unsigned long day = std::strtoul(text, &end, 10);
      if (end == text || day > 365) return std::nullopt;
      if (rule.form == Form::julianNoLeapDay && day == 0) return std::nullopt;
      rule.day = static_cast<int>(day);
      text = end;
    } else if (*text == 'M') {
      unsigned short month = 0;
      unsigned short week = 0;
      unsigned short weekday = 0;
      int consumed = 0;
      if (std::sscanf(text, "M%hu.%hu.%hu%n", &month, &week, &weekday, &consumed) != 3 ||
          month < 1 || month > 12 || week < 1 || week > 5 || weekday > 6) {
        return std::nullopt;
      }
      rule = Rule{.form = Form::monthWeekDay, .day = weekday, .month = month, .week = week};
      text += consumed;
    } else if (*text != '\0') {
      return std::nullopt;
    }
    if (*text != '\0' && *text != '/' && *text != ',') return std::nullopt;
    rule.seconds = 2 * 3600;
    if (*text == '/') {
      ++text;
      if (*text == '\0') return std::nullopt;
      const bool negative = *text == '-';
      text += negative ? 1 : 0;
      unsigned short hours = 2;
      unsigned short minutes = 0;
      unsigned short seconds = 0;
      int consumed = 0;
      std::sscanf(text, "%hu%n:%hu%n:%hu%n", &hours, &consumed, &minutes, &consumed, &seconds,
                  &consumed);
      text += consumed;
      rule.seconds = (negative ? -1 : 1) * (hours * 3600 + minutes * 60 + seconds);
    }
    return rule;
  }

  bool parse(const char* text) {
    if (!skipName(text)) return false;
    if (*text != '+' && *text != '-' && !isDigit(*text)) return false;
    const auto standard = readOffset(text);
    if (!standard) return false;
    standardEast_ = daylightEast_ = *standard;
    if (*text == '\0' || !skipName(text)) return true;
    // Without hours daylight time is an hour ahead (a sign alone is skipped).
    daylightEast_ = readOffset(text).value_or(*standard + 3600);
    static const Rule unitedStatesStart{
        .form = Form::monthWeekDay, .day = 0, .month = 3, .week = 2};
    static const Rule unitedStatesEnd{.form = Form::monthWeekDay, .day = 0, .month = 11, .week = 1};
    const auto start = readRule(text, unitedStatesStart);
    if (!start) return true;
    const auto end = readRule(text, unitedStatesEnd);
    if (!end) return true;
    start_ = *start;
    end_ = *end;
    hasDaylight_ = true;
    return true;
  }

  // The instant (seconds since 1970 UTC) of the change `rule` makes in
  // `year`, its wall time read at `eastBefore`, the offset until then.
  static std::int64_t changeIn(const Rule& rule, std::int64_t year, std::int32_t eastBefore) {
    const cctz::civil_day january1(year, 1, 1);
    cctz::civil_day day = january1;
    switch (rule.form) {
      case Form::zeroBasedDay: day = january1 + rule.day; break;
      case Form::julianNoLeapDay: {
        const bool leap = cctz::civil_day(year, 2, 29).month() == 2;
        day = january1 + (rule.day - 1) + (leap && rule.day >= 60 ? 1 : 0);
        break;
      }
      case Form::monthWeekDay: {
        const cctz::civil_day first(year, rule.month, 1);
        // cctz counts weekdays from Monday; the rule from Sunday.
        const int firstWeekday = (static_cast<int>(cctz::get_weekday(first)) + 1) % 7;
        day = first + (rule.day - firstWeekday + 7) % 7;
        for (int week = 1; week < rule.week && (day + 7).month() == rule.month; ++week) day += 7;
        break;
      }
    }
    return (day - unixEpochDay) * secondsPerDay + rule.seconds - eastBefore;
  }

  std::int32_t standardEast_ = 0;
  std::int32_t daylightEast_ = 0;
  bool hasDaylight_ = false;
  Rule start_;
  Rule end_;
};

using Seconds = cctz::time_point<cctz::seconds>;

Seconds secondsPoint(std::int64_t unixSeconds) { return Seconds(cctz::seconds(unixSeconds)); }

std::string zoneDirectory() {
  const char* directory = std::getenv("TZDIR");
  return directory != nullptr && *directory != '\0' ? directory : "/usr/share/zoneinfo";
}

// The zone a file of the tz data describes (`path` absolute), read by cctz.
// cctz declines the leap-second variants under "right/"; their rules are
// those of the zone of the same name, which is what a system clock counting
// POSIX time (without leap seconds) follows, so that zone is read instead.
std::optional<cctz::time_zone> zoneFile(const std::string& path) {
  cctz::time_zone zone;
  if (cctz::load_time_zone(path, &zone)) return zone;
  const std::string right = zoneDirectory() + "/right/";
  if (path.starts_with(right) &&
      cctz::load_time_zone(zoneDirectory() + "/" + path.substr(right.size()), &zone)) {
    return zone;
  }
  return std::nullopt;
}

// "Asia/Ho_Chi_Minh" for any path into the tz data.
std::string nameOfPath(std::string_view path) {
  constexpr std::string_view marker = "zoneinfo/";
  if (const auto at = path.rfind(marker); at != std::string_view::npos) {
    path.remove_prefix(at + marker.size());
  }
  return std::string(path);
}

}  // namespace

// A zone of the tz data (read by cctz), else a POSIX rule.
struct detail::CalendarZone {
  std::string identifier;
  std::optional<cctz::time_zone> file;
  PosixZone rule = PosixZone::utc();
};

namespace {

detail::CalendarZone utcZone() { return {.identifier = "UTC"}; }

// TZ as the C library reads it: empty is UTC; a leading ':' is dropped; a
// file of the tz data (a path, absolute or under the data's directory) comes
// first, then a POSIX rule; anything else is UTC.
detail::CalendarZone zoneFromTz(const char* value) {
  if (*value == ':') ++value;
  if (*value == '\0') return utcZone();
  const std::string text(value);
  const std::string path = text.front() == '/' ? text : zoneDirectory() + "/" + text;
  if (auto file = zoneFile(path)) return {.identifier = nameOfPath(text), .file = std::move(file)};
  if (auto rule = PosixZone::read(value)) return {.identifier = text, .rule = *rule};
  return utcZone();
}

// The system's zone: the file /etc/localtime, read through its link so that
// a change of link is seen (cctz keeps each zone it loads by its path); UTC
// when there is none.
detail::CalendarZone systemZone() {
  std::error_code error;
  const auto target = std::filesystem::canonical("/etc/localtime", error);
  const std::string path = error ? std::string("/etc/localtime") : target.string();
  if (auto file = zoneFile(path)) return {.identifier = nameOfPath(path), .file = std::move(file)};
  return utcZone();
}

}  // namespace

Calendar::Calendar(detail::CalendarZone zone) : zone_(new detail::CalendarZone(std::move(zone))) {}
Calendar::Calendar(const Calendar& other) : Calendar(detail::CalendarZone(*other.zone_)) {}
Calendar& Calendar::operator=(const Calendar& other) {
  if (this != &other) *this = Calendar(other);
  return *this;
}
Calendar::Calendar(Calendar&& other) noexcept : zone_(std::exchange(other.zone_, nullptr)) {}
Calendar& Calendar::operator=(Calendar&& other) noexcept {
  std::swap(zone_, other.zone_);
  return *this;
}
Calendar::~Calendar() { delete zone_; }

Calendar Calendar::current() {
  const char* tz = std::getenv("TZ");
  return Calendar(tz == nullptr ? systemZone() : zoneFromTz(tz));
}

Calendar Calendar::named(std::string_view identifier) {
  // A name inside the tz data's directory: not a path of its own, nor one
  // that climbs out of it.
  const bool climbs = identifier == ".." || identifier.starts_with("../") ||
                      identifier.ends_with("/..") ||
                      identifier.find("/../") != std::string_view::npos;
  if (identifier.empty() || identifier.front() == '/' || climbs) {
    throw UnknownTimeZoneError(identifier);
  }
  auto file = zoneFile(zoneDirectory() + "/" + std::string(identifier));
  if (!file) throw UnknownTimeZoneError(identifier);
  return Calendar({.identifier = std::string(identifier), .file = std::move(file)});
}

Calendar Calendar::utc() { return Calendar(utcZone()); }

std::string Calendar::identifier() const { return zone_->identifier; }

namespace {

// The local day (days since 1970-01-01 on the zone's wall clock) holding the
// Unix second `seconds`.
std::int64_t localDay(const detail::CalendarZone& zone, std::int64_t seconds) {
  if (const auto& file = zone.file) {
    return cctz::civil_day(cctz::convert(secondsPoint(seconds), *file)) - unixEpochDay;
  }
  return floorDiv(seconds + zone.rule.offsetAt(seconds), secondsPerDay);
}

// The first Unix second whose wall clock shows `localSeconds` (seconds since
// 1970-01-01T00:00 on the wall clock) or later: where the wall clock skips
// that time, the end of the gap; where it repeats, its first occurrence.
std::int64_t firstAtOrAfter(const detail::CalendarZone& zone, std::int64_t localSeconds) {
  if (const auto& file = zone.file) {
    const auto found = file->lookup(cctz::civil_second(unixEpochDay) + localSeconds);
    const auto first =
        found.kind == cctz::time_zone::civil_lookup::SKIPPED ? found.trans : found.pre;
    return static_cast<std::int64_t>(first.time_since_epoch().count());
  }
  return zone.rule.firstAtOrAfter(localSeconds);
}

Instant instantOf(std::int64_t seconds) {
  return Instant::fromUnixSeconds(static_cast<double>(seconds));
}

std::int64_t wholeSeconds(Instant at) {
  return static_cast<std::int64_t>(std::floor(at.unixSeconds()));
}

}  // namespace

DayInterval Calendar::dayInterval(Instant at) const {
  const std::int64_t day = localDay(*zone_, wholeSeconds(at));
  return {instantOf(firstAtOrAfter(*zone_, day * secondsPerDay)),
          instantOf(firstAtOrAfter(*zone_, (day + 1) * secondsPerDay))};
}

bool Calendar::isSameDay(Instant a, Instant b) const { return dayInterval(a).contains(b); }

std::vector<CalendarDay> Calendar::days(Instant at, int offset, int count) const {
  std::vector<CalendarDay> out;
  if (count <= 0) return out;
  out.reserve(static_cast<std::size_t>(count));
  // A day ends where the next starts, so consecutive days share their
  // boundary.
  const std::int64_t first = localDay(*zone_, wholeSeconds(at)) + offset;
  std::int64_t start = firstAtOrAfter(*zone_, first * secondsPerDay);
  for (std::int64_t day = first; day < first + count; ++day) {
    const std::int64_t end = firstAtOrAfter(*zone_, (day + 1) * secondsPerDay);
    const cctz::civil_day date = unixEpochDay + day;
    out.push_back({.year = static_cast<int>(date.year()),
                   .month = date.month(),
                   .day = date.day(),
                   .interval = {instantOf(start), instantOf(end)}});
    start = end;
  }
  return out;
}

Instant Calendar::wallClock(Instant day, int hour, int minute) const {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    throw std::invalid_argument("not a time of day: " + std::to_string(hour) + ":" +
                                std::to_string(minute));
  }
  const std::int64_t local = localDay(*zone_, wholeSeconds(day)) * secondsPerDay;
  return instantOf(firstAtOrAfter(*zone_, local + hour * 3600 + minute * 60));
}

}  // namespace lc
