#include "LearningCore/foundation/Calendar.h"

#include <unicode/dtrule.h>
#include <unicode/gregocal.h>
#include <unicode/rbtz.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lc {

struct detail::CalendarZone {
  CalendarZone(std::unique_ptr<icu::TimeZone> held) : zone(std::move(held)) {}
  std::unique_ptr<icu::TimeZone> zone;
};

namespace {

std::unique_ptr<icu::TimeZone> zoneNamed(std::string_view identifier) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
      icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())))));
  icu::UnicodeString id;
  zone->getID(id);
  if (id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) throw UnknownTimeZoneError(identifier);
  return zone;
}

std::unique_ptr<icu::Calendar> makeCalendar(const icu::TimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(zone, status);
  if (U_FAILURE(status)) throw std::runtime_error("cannot create a calendar");
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  return calendar;
}

// The zone /etc/localtime links to ("/usr/share/zoneinfo/Asia/Ho_Chi_Minh"),
// read afresh: ICU keeps the host zone it first detects for the life of the
// process, which would miss a change of zone in a long-running host.
std::optional<std::string> linkedSystemZone() {
  std::array<char, 512> target{};
  const ssize_t length = ::readlink("/etc/localtime", target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
  const std::string_view link(target.data(), static_cast<std::size_t>(length));
  constexpr std::string_view marker = "zoneinfo/";
  const auto at = link.rfind(marker);
  if (at == std::string_view::npos) return std::nullopt;
  return std::string(link.substr(at + marker.size()));
}

// Whether ICU knows `name` as a zone of the time zone database ("Asia/Saigon",
// "EST5EDT"), as opposed to a custom offset such as "GMT+7", which ICU reads
// east of Greenwich where TZ reads it west.
bool isDatabaseZone(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString canonical;
  UBool isSystemID = false;
  icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                    name.data(), static_cast<int32_t>(name.size()))),
                                canonical, isSystemID, status);
  return U_SUCCESS(status) && isSystemID;
}

// A reader of the POSIX form of TZ: "std offset [dst [offset]
// [,start[/time],end[/time]]]", offsets west of Greenwich.
class PosixRuleReader {
 public:
  explicit PosixRuleReader(std::string_view text) : text_(text), rest_(text) {}

  std::unique_ptr<icu::TimeZone> read() {
    const auto standardName = name();
    const auto standardWest = offset();
    if (!standardName || !standardWest) return nullptr;
    const int32_t rawOffset = -*standardWest * 1000;
    const icu::UnicodeString id = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text_.data(), static_cast<int32_t>(text_.size())));
    if (rest_.empty()) return std::make_unique<icu::SimpleTimeZone>(rawOffset, id);
    const auto daylightName = name();
    if (!daylightName) return nullptr;
    int32_t daylightWest = *standardWest - 3600;
    if (!rest_.empty() && rest_.front() != ',') {
      const auto given = offset();
      if (!given) return nullptr;
      daylightWest = *given;
    }
    // Without rules the C library takes the United States' (posixrules).
    if (rest_.empty()) rest_ = ",M3.2.0,M11.1.0";
    if (!take(',')) return nullptr;
    const auto start = rule();
    if (!start || !take(',')) return nullptr;
    const auto end = rule();
    if (!end || !rest_.empty()) return nullptr;
    const int32_t savings = (*standardWest - daylightWest) * 1000;
    UErrorCode status = U_ZERO_ERROR;
    auto zone = std::make_unique<icu::RuleBasedTimeZone>(
        id, new icu::InitialTimeZoneRule(*standardName, rawOffset, 0));
    if (start->form == Form::zeroBasedDay || end->form == Form::zeroBasedDay) {
      // A day counted with February 29 falls on another date in leap years,
      // which no annual rule of ICU's can say: the changes are listed, year
      // by year, for the years a learner's dates can reach.
      zone->addTransitionRule(changesOf(*start, *daylightName, rawOffset, savings, -*standardWest),
                              status);
      zone->addTransitionRule(changesOf(*end, *standardName, rawOffset, 0, -daylightWest), status);
    } else {
      zone->addTransitionRule(
          new icu::AnnualTimeZoneRule(*daylightName, rawOffset, savings, dateRule(*start),
                                      firstYear, icu::AnnualTimeZoneRule::MAX_YEAR),
          status);
      zone->addTransitionRule(
          new icu::AnnualTimeZoneRule(*standardName, rawOffset, 0, dateRule(*end), firstYear,
                                      icu::AnnualTimeZoneRule::MAX_YEAR),
          status);
    }
    zone->complete(status);
    if (U_FAILURE(status)) return nullptr;
    return zone;
  }

 private:
  // The three ways TZ names the day of a change.
  enum class Form {
    monthWeekDay,     // "Mm.w.d": day d (0 = Sunday) of week w (5 = the last) of month m
    julianNoLeapDay,  // "Jn": day n from 1 to 365, February 29 never counted
    zeroBasedDay,     // "n": day n from 0 to 365, February 29 counted in leap years
  };

  // One change of daylight saving: its day, and its local wall time in
  // seconds ("/time", 02:00 when absent), which may be negative or reach past
  // the day (up to 167 hours either way), moving the change to another day.
  struct Rule {
    Form form = Form::monthWeekDay;
    int month = 0;  // 1 to 12
    int week = 0;   // 1 to 5
    int weekday = 0;
    int day = 0;  // Jn, n
    int32_t seconds = 2 * 3600;
  };

  static constexpr int32_t firstYear = 1900;
  static constexpr int32_t lastListedYear = 2199;

  // The rule as ICU's annual rule takes it ("Mm.w.d" and "Jn" only).
  static icu::DateTimeRule* dateRule(const Rule& rule) {
    const int32_t millis = rule.seconds * 1000;
    if (rule.form == Form::monthWeekDay) {
      return new icu::DateTimeRule(static_cast<int32_t>(rule.month - 1),
                                   rule.week == 5 ? -1 : rule.week,
                                   rule.weekday + 1,  // UCAL_SUNDAY is 1
                                   millis, icu::DateTimeRule::WALL_TIME);
    }
    static constexpr std::array<int, 12> monthDays = {31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};
    int month = 0;
    int remaining = rule.day;
    while (remaining > monthDays[static_cast<std::size_t>(month)]) {
      remaining -= monthDays[static_cast<std::size_t>(month)];
      ++month;
    }
    return new icu::DateTimeRule(month, remaining, millis, icu::DateTimeRule::WALL_TIME);
  }

  static bool isLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

  // Days from 1970-01-01 to the civil date (proleptic Gregorian).
  static int64_t daysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
  }

  // The day of the change in `year`, in days from 1970-01-01.
  static int64_t dayIn(const Rule& rule, int64_t year) {
    const int64_t january1 = daysFromCivil(year, 1, 1);
    switch (rule.form) {
      case Form::zeroBasedDay: return january1 + rule.day;
      case Form::julianNoLeapDay:
        return january1 + rule.day - 1 + (isLeap(year) && rule.day >= 60 ? 1 : 0);
      case Form::monthWeekDay: {
        const int64_t first = daysFromCivil(year, rule.month, 1);
        const int firstWeekday = static_cast<int>(((first % 7) + 7 + 4) % 7);  // 1970-01-01: Thu
        int64_t day = first + (rule.weekday - firstWeekday + 7) % 7 + 7 * (rule.week - 1);
        const int64_t nextMonth = rule.month == 12 ? daysFromCivil(year + 1, 1, 1)
                                                   : daysFromCivil(year, rule.month + 1, 1);
        while (day >= nextMonth) day -= 7;
        return day;
      }
    }
    return january1;
  }

  // The rule's changes, one a year, as instants (milliseconds since 1970 UTC)
  // of the zone whose offset east of Greenwich is `eastBefore` until then.
  static icu::TimeArrayTimeZoneRule* changesOf(const Rule& rule, const icu::UnicodeString& name,
                                               int32_t rawOffset, int32_t savings,
                                               int32_t eastBefore) {
    std::vector<UDate> starts;
    for (int64_t year = firstYear; year <= lastListedYear; ++year) {
      const int64_t seconds = dayIn(rule, year) * 86400 + rule.seconds - eastBefore;
      starts.push_back(static_cast<UDate>(seconds) * 1000.0);
    }
    return new icu::TimeArrayTimeZoneRule(name, rawOffset, savings, starts.data(),
                                          static_cast<int32_t>(starts.size()),
                                          icu::DateTimeRule::UTC_TIME);
  }

  bool take(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  std::optional<int> number(int maxDigits) {
    int value = 0;
    int digits = 0;
    while (digits < maxDigits && !rest_.empty() &&
           std::isdigit(static_cast<unsigned char>(rest_.front()))) {
      value = value * 10 + (rest_.front() - '0');
      rest_.remove_prefix(1);
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
  }

  // "ICT", or any text in angle brackets ("<+07>"); three characters at least.
  std::optional<icu::UnicodeString> name() {
    std::size_t length = 0;
    std::string_view found;
    if (take('<')) {
      length = rest_.find('>');
      if (length == std::string_view::npos) return std::nullopt;
      found = rest_.substr(0, length);
      rest_.remove_prefix(length + 1);
    } else {
      while (length < rest_.size() && std::isalpha(static_cast<unsigned char>(rest_[length])))
        ++length;
      found = rest_.substr(0, length);
      rest_.remove_prefix(length);
    }
    if (found.size() < 3) return std::nullopt;
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(found.data(), static_cast<int32_t>(found.size())));
  }

  // [+-]hh[:mm[:ss]] in seconds, hours up to 167.
  std::optional<int32_t> offset() {
    int sign = 1;
    if (take('-')) {
      sign = -1;
    } else {
      take('+');
    }
    const auto hours = number(3);
    if (!hours || *hours > 167) return std::nullopt;
    int32_t seconds = *hours * 3600;
    if (take(':')) {
      const auto minutes = number(2);
      if (!minutes || *minutes > 59) return std::nullopt;
      seconds += *minutes * 60;
      if (take(':')) {
        const auto secs = number(2);
        if (!secs || *secs > 59) return std::nullopt;
        seconds += *secs;
      }
    }
    return sign * seconds;
  }

  // "Mm.w.d", "Jn" or "n", with an optional "/time".
  std::optional<Rule> rule() {
    Rule found{};
    if (take('M')) {
      const auto month = number(2);
      if (!month || *month < 1 || *month > 12 || !take('.')) return std::nullopt;
      const auto week = number(1);
      if (!week || *week < 1 || *week > 5 || !take('.')) return std::nullopt;
      const auto weekday = number(1);
      if (!weekday || *weekday > 6) return std::nullopt;
      found.form = Form::monthWeekDay;
      found.month = *month;
      found.week = *week;
      found.weekday = *weekday;
    } else if (take('J')) {
      const auto day = number(3);
      if (!day || *day < 1 || *day > 365) return std::nullopt;
      found.form = Form::julianNoLeapDay;
      found.day = *day;
    } else {
      const auto day = number(3);
      if (!day || *day > 365) return std::nullopt;
      found.form = Form::zeroBasedDay;
      found.day = *day;
    }
    if (take('/')) {
      const auto time = offset();
      if (!time) return std::nullopt;
      found.seconds = *time;
    }
    return found;
  }

  std::string_view text_;
  std::string_view rest_;
};

// TZ as the C library reads it: a zone of the database when there is one by
// that name, else a POSIX rule ("<+07>-7" and "ICT-7" are seven hours east of
// Greenwich, "GMT+7" seven hours west, "UTC0" is UTC). A value that is
// neither is UTC, as it is to the C library.
std::unique_ptr<icu::TimeZone> zoneFromTz(std::string_view value) {
  if (!value.empty() && value.front() == ':') value.remove_prefix(1);
  // ":/usr/share/zoneinfo/Asia/Ho_Chi_Minh" names a zone by its file.
  if (const auto at = value.rfind("zoneinfo/"); at != std::string_view::npos) {
    value.remove_prefix(at + std::string_view("zoneinfo/").size());
  }
  if (isDatabaseZone(value)) return zoneNamed(value);
  if (auto zone = PosixRuleReader(value).read()) return zone;
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
}

}  // namespace

Calendar::Calendar(detail::CalendarZone zone) : zone_(new detail::CalendarZone(std::move(zone))) {}
Calendar::Calendar(const Calendar& other)
    : Calendar(std::unique_ptr<icu::TimeZone>(other.zone_->zone->clone())) {}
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
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    return Calendar(zoneFromTz(tz));
  }
  if (const auto zone = linkedSystemZone()) {
    try {
      return Calendar(zoneNamed(*zone));
    } catch (const UnknownTimeZoneError&) {
    }
  }
  return Calendar(std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone()));
}

Calendar Calendar::named(std::string_view identifier) { return Calendar(zoneNamed(identifier)); }

Calendar Calendar::utc() {
  // ICU builds its GMT zone once, behind its own atomics; taking it inside a
  // function-local static also orders that first build before every later
  // read in the language's terms, which ThreadSanitizer can see.
  static const icu::TimeZone* const gmt = icu::TimeZone::getGMT();
  return Calendar(std::unique_ptr<icu::TimeZone>(gmt->clone()));
}

std::string Calendar::identifier() const {
  icu::UnicodeString id;
  zone_->zone->getID(id);
  std::string text;
  id.toUTF8String(text);
  return text;
}

DayInterval Calendar::dayInterval(Instant at) const {
  const auto calendar = makeCalendar(*zone_->zone);
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(at.unixSeconds() * 1000.0, status);
  const int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
  const int32_t month = calendar->get(UCAL_MONTH, status);
  const int32_t day = calendar->get(UCAL_DATE, status);
  if (U_FAILURE(status)) throw std::runtime_error("calendar arithmetic failed");
  // EXTENDED_YEAR keeps years before the common era unambiguous.
  calendar->clear();
  calendar->set(UCAL_EXTENDED_YEAR, year);
  calendar->set(UCAL_MONTH, month);
  calendar->set(UCAL_DATE, day);
  const UDate start = calendar->getTime(status);
  calendar->clear();
  calendar->set(UCAL_EXTENDED_YEAR, year);
  calendar->set(UCAL_MONTH, month);
  calendar->set(UCAL_DATE, day + 1);
  const UDate end = calendar->getTime(status);
  if (U_FAILURE(status)) throw std::runtime_error("calendar arithmetic failed");
  return {Instant::fromUnixSeconds(start / 1000.0), Instant::fromUnixSeconds(end / 1000.0)};
}

bool Calendar::isSameDay(Instant a, Instant b) const { return dayInterval(a).contains(b); }

Instant Calendar::wallClock(Instant day, int hour, int minute) const {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    throw std::invalid_argument("not a time of day: " + std::to_string(hour) + ":" +
                                std::to_string(minute));
  }
  const auto calendar = makeCalendar(*zone_->zone);
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(day.unixSeconds() * 1000.0, status);
  const int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
  const int32_t month = calendar->get(UCAL_MONTH, status);
  const int32_t date = calendar->get(UCAL_DATE, status);
  if (U_FAILURE(status)) throw std::runtime_error("calendar arithmetic failed");
  calendar->clear();
  calendar->set(UCAL_EXTENDED_YEAR, year);
  calendar->set(UCAL_MONTH, month);
  calendar->set(UCAL_DATE, date);
  calendar->set(UCAL_HOUR_OF_DAY, hour);
  calendar->set(UCAL_MINUTE, minute);
  const UDate wall = calendar->getTime(status);
  if (U_FAILURE(status)) throw std::runtime_error("calendar arithmetic failed");
  return Instant::fromUnixSeconds(wall / 1000.0);
}

}  // namespace lc
