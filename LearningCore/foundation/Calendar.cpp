#include "LearningCore/foundation/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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
    if (!name()) return nullptr;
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
    UErrorCode status = U_ZERO_ERROR;
    auto zone = std::make_unique<icu::SimpleTimeZone>(
        rawOffset, id, start->month, start->day, start->dayOfWeek, start->millis, end->month,
        end->day, end->dayOfWeek, end->millis, (*standardWest - daylightWest) * 1000, status);
    if (U_FAILURE(status)) return nullptr;
    return zone;
  }

 private:
  // One change of daylight saving, as ICU's SimpleTimeZone takes it.
  struct Rule {
    int8_t month;
    int8_t day;        // the week in the month (-1: the last), or the day of the month
    int8_t dayOfWeek;  // 0 when `day` is a day of the month
    int32_t millis;    // local wall time
  };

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
  std::optional<std::string_view> name() {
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
    return found;
  }

  // [+-]hh[:mm[:ss]] in seconds.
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

  // "Mm.w.d" or "Jn" (n from 1 to 365, February 29 never counted), with an
  // optional "/time" (02:00 when absent). The zero-based day form, which
  // counts February 29, has no equivalent in ICU's rules and is refused.
  std::optional<Rule> rule() {
    Rule found{};
    if (take('M')) {
      const auto month = number(2);
      if (!month || *month < 1 || *month > 12 || !take('.')) return std::nullopt;
      const auto week = number(1);
      if (!week || *week < 1 || *week > 5 || !take('.')) return std::nullopt;
      const auto weekday = number(1);
      if (!weekday || *weekday > 6) return std::nullopt;
      found.month = static_cast<int8_t>(*month - 1);
      found.day = static_cast<int8_t>(*week == 5 ? -1 : *week);
      found.dayOfWeek = static_cast<int8_t>(*weekday + 1);  // UCAL_SUNDAY is 1
    } else if (take('J')) {
      const auto day = number(3);
      if (!day || *day < 1 || *day > 365) return std::nullopt;
      static constexpr std::array<int, 12> monthDays = {31, 28, 31, 30, 31, 30,
                                                        31, 31, 30, 31, 30, 31};
      int month = 0;
      int remaining = *day;
      while (remaining > monthDays[static_cast<std::size_t>(month)]) {
        remaining -= monthDays[static_cast<std::size_t>(month)];
        ++month;
      }
      found.month = static_cast<int8_t>(month);
      found.day = static_cast<int8_t>(remaining);
      found.dayOfWeek = 0;
    } else {
      return std::nullopt;
    }
    found.millis = 2 * 3600 * 1000;
    if (take('/')) {
      const auto time = offset();
      if (!time) return std::nullopt;
      found.millis = *time * 1000;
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

}  // namespace lc
