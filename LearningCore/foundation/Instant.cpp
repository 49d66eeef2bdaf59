/*
 * Converts instants to and from ISO 8601 text and reads the system clock. Formatting splits the
 * Unix time into days, seconds of the day and microseconds, then turns the days into a date;
 * parsing checks the fields from left to right, advancing one shared position, and rebuilds the
 * seconds from them. The two date functions are inverses of each other and count in 400-year eras
 * of 146097 days, with years that begin in March.
 */
#include "LearningCore/foundation/Instant.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace lc {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last,
  // where it shifts no other month.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down; year -1
  // belongs to era -1, not 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: April 1 gives (153 * 1 + 2) / 5 + 1 - 1 = 31, the length of March.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For 2000-03-01 the era is 5 and doe is
  // 0, giving 730485 - 719468 = 11017.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct CivilDate {
  long long year;
  unsigned month;
  unsigned day;
};

constexpr CivilDate civilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On the era's last day, 146096, the sum is
  // 146096 - 100 + 4 - 1 = 145999, so year 399; without the last term it would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Months 1 and 2 were counted with the previous year, so the calendar year is one higher.
  return {y + (m <= 2), m, d};
}

// Reads exactly `width` ASCII digits at `pos`.
bool readDigits(std::string_view text, std::size_t& pos, std::size_t width, unsigned& out) {
  // On failure neither pos nor out changes.
  if (pos + width > text.size()) return false;
  unsigned value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  pos += width;
  out = value;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::string toIso8601(Instant instant) {
  const double sinceUnixEpoch = instant.unixSeconds();
  // Rounded to the microsecond first, so that a fraction that rounds up to a
  // whole second carries into the seconds instead of vanishing.
  double wholeSeconds = std::floor(sinceUnixEpoch);
  // Because of the floor the fraction is never negative: -0.25 s becomes second -1 plus 750000
  // microseconds.
  long long micros = std::llround((sinceUnixEpoch - wholeSeconds) * 1e6);
  if (micros >= 1'000'000) {
    wholeSeconds += 1;
    micros -= 1'000'000;
  }
  const long long total = static_cast<long long>(wholeSeconds);
  long long days = total / 86400;
  long long secondsOfDay = total % 86400;
  // Before 1970 the remainder can be negative: -1 becomes second 86399 of day -1, that is
  // 1969-12-31T23:59:59.
  if (secondsOfDay < 0) {
    secondsOfDay += 86400;
    --days;
  }
  const CivilDate date = civilFromDays(days);
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                                   date.year, date.month, date.day, secondsOfDay / 3600,
                                   secondsOfDay / 60 % 60, secondsOfDay % 60);
  std::string text(buffer, static_cast<std::size_t>(length));
  if (micros > 0) {
    char digits[32];
    std::snprintf(digits, sizeof digits, ".%06lld", micros);
    // 250000 microseconds become ".25". As micros is above zero, some digit is not '0', so the
    // trimming stops before the dot.
    std::string part(digits);
    while (part.back() == '0') part.pop_back();
    text += part;
  }
  text += 'Z';
  return text;
}

std::optional<Instant> parseIso8601(std::string_view text) {
  std::size_t pos = 0;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') ||
      !readDigits(text, pos, 2, month) || !expect(text, pos, '-') ||
      !readDigits(text, pos, 2, day) || !expect(text, pos, 'T') ||
      !readDigits(text, pos, 2, hour) || !expect(text, pos, ':') ||
      !readDigits(text, pos, 2, minute)) {
    return std::nullopt;
  }
  double fraction = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!readDigits(text, pos, 2, second)) return std::nullopt;
    if (pos < text.size() && text[pos] == '.') {
      const std::size_t start = pos;
      ++pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
      if (pos == start + 1) return std::nullopt;
      // Parsing starts at the dot, so ".5" is read as 0.5.
      std::from_chars(text.data() + start, text.data() + pos, fraction);
    }
  }
  // Second 60 is let through for leap seconds and lands on the first second of the next minute.
  // The month check must come before monthDays is indexed.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  static constexpr unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > monthDays[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;

  long long offsetSeconds = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    unsigned offsetHours = 0, offsetMinutes = 0;
    if (!readDigits(text, pos, 2, offsetHours)) return std::nullopt;
    if (pos < text.size() && text[pos] == ':') ++pos;
    if (!readDigits(text, pos, 2, offsetMinutes)) return std::nullopt;
    if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
    // Local time is ahead of UTC for a positive offset, so this is subtracted below: 10:00+02:00
    // becomes 08:00Z.
    offsetSeconds = sign * static_cast<long long>(offsetHours * 3600 + offsetMinutes * 60);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  const long long days = daysFromCivil(year, month, day);
  const double sinceUnixEpoch =
      static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds) +
      fraction;
  return Instant::fromUnixSeconds(sinceUnixEpoch);
}

std::optional<Instant> parseInstant(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text. For a date, from_chars stops after the year, at the
  // '-', and the text goes on to parseIso8601.
  if (error == std::errc() && end == text.data() + text.size()) {
    // from_chars also accepts "inf" and "nan", which are no points in time.
    if (!std::isfinite(value)) return std::nullopt;
    return Instant{value};
  }
  return parseIso8601(text);
}

Instant SystemClock::now() const {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return Instant::fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count());
}

const SystemClock& SystemClock::shared() {
  static const SystemClock clock;
  return clock;
}

}  // namespace lc
