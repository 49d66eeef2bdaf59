// A point in time: seconds since 2001-01-01T00:00:00Z as a double, the
// library's one time representation in memory and in JSON. Clocks supply
// "now" to the few places that may read it (the widget and constructors that
// stamp new records), so tests and the tool can fix it.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace lc {

struct Instant {
  // Seconds from 1970-01-01T00:00:00Z to 2001-01-01T00:00:00Z.
  static constexpr double unixEpochOffset = 978307200.0;

  double seconds = 0;  // since 2001-01-01T00:00:00Z

  static constexpr Instant fromUnixSeconds(double sinceUnixEpoch) {
    return Instant{sinceUnixEpoch - unixEpochOffset};
  }
  constexpr double unixSeconds() const { return seconds + unixEpochOffset; }

  constexpr Instant operator+(double delta) const { return Instant{seconds + delta}; }
  constexpr Instant operator-(double delta) const { return Instant{seconds - delta}; }
  constexpr double operator-(Instant other) const { return seconds - other.seconds; }
  constexpr auto operator<=>(const Instant&) const = default;
};

// "2026-12-15T08:30:00Z", with fractional seconds only when present.
[[nodiscard]] std::string toIso8601(Instant instant);

// Accepts "YYYY-MM-DDTHH:MM[:SS[.fff]]" followed by "Z" or "±HH:MM" (or
// "±HHMM"); a zone is required. Returns nothing for any other text.
[[nodiscard]] std::optional<Instant> parseIso8601(std::string_view text);

// The tool's instant syntax: a plain number (the library's seconds) or an
// ISO 8601 date-time with a zone.
[[nodiscard]] std::optional<Instant> parseInstant(std::string_view text);

// Supplies the current instant. Implementations are thread-safe.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] Instant now() const override;
  // A process-wide instance for callers that take a clock by reference.
  static const SystemClock& shared();
};

class FixedClock final : public Clock {
 public:
  explicit constexpr FixedClock(Instant at) : at_(at) {}
  [[nodiscard]] Instant now() const override { return at_; }

 private:
  Instant at_;
};

}  // namespace lc
