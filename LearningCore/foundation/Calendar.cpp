#include "LearningCore/foundation/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace lc {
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

}  // namespace

Calendar::Calendar(std::unique_ptr<icu::TimeZone> zone) : zone_(std::move(zone)) {}
Calendar::Calendar(const Calendar& other) : zone_(other.zone_->clone()) {}
Calendar& Calendar::operator=(const Calendar& other) {
  if (this != &other) zone_.reset(other.zone_->clone());
  return *this;
}
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
Calendar::~Calendar() = default;

Calendar Calendar::current() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string_view name(tz);
    if (name.front() == ':') name.remove_prefix(1);
    try {
      return Calendar(zoneNamed(name));
    } catch (const UnknownTimeZoneError&) {
      // TZ may hold a POSIX rule rather than a zone name: let ICU interpret it.
    }
  } else if (const auto zone = linkedSystemZone()) {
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
  zone_->getID(id);
  std::string text;
  id.toUTF8String(text);
  return text;
}

DayInterval Calendar::dayInterval(Instant at) const {
  const auto calendar = makeCalendar(*zone_);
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
