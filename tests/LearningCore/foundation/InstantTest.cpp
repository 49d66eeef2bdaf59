/*
 * Checks points in time held as a floating-point count of seconds from 2001-01-01T00:00:00Z, and
 * their conversion to and from Unix time, ISO 8601 text and std::chrono. Negative values lie
 * before that date, and 978307200 seconds separate it from the Unix epoch. The parsers return an
 * empty optional for text they refuse. Tests that dereference a result directly rely on the text
 * being valid.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/InstantChrono.h"

namespace lc {
namespace {

TEST(InstantTest, ReferenceDateAndUnixConversion) {
  EXPECT_EQ(Instant::fromUnixSeconds(978307200).seconds, 0);
  EXPECT_EQ(Instant{0}.unixSeconds(), 978307200);
  EXPECT_EQ(toIso8601(Instant{0}), "2001-01-01T00:00:00Z");
  EXPECT_EQ(toIso8601(Instant{-1}), "2000-12-31T23:59:59Z");
  EXPECT_EQ(toIso8601(Instant{0.25}), "2001-01-01T00:00:00.25Z");
  // A fraction before the reference date borrows from the second below: -0.000001 becomes second
  // 59 plus .999999, never a negative fraction.
  EXPECT_EQ(toIso8601(Instant{-0.000001}), "2000-12-31T23:59:59.999999Z");
  // A fraction that rounds up to a whole second carries into the seconds.
  EXPECT_EQ(toIso8601(Instant{59.9999999}), "2001-01-01T00:01:00Z");
  // Seven nines round up when written, so 08:29:59.9999999 prints as 08:30:00Z and the carry
  // reaches the minutes.
  EXPECT_EQ(*parseIso8601(toIso8601(*parseIso8601("2026-12-15T08:29:59.9999999Z"))),
            *parseIso8601("2026-12-15T08:30:00Z"));
}

TEST(InstantTest, ParsesIso8601WithAZoneOnly) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  // The offset is subtracted to reach UTC: 07:00 at +07:00 is midnight, and 19:00 at -0500 is
  // midnight of the next day. The colon in the offset and the seconds may be left out, but the
  // zone and the 'T' may not.
  const Case cases[] = {
      {"2001-01-01T00:00:00Z", 0},
      {"2001-01-01T07:00:00+07:00", 0},
      {"2000-12-31T19:00:00-0500", 0},
      {"2001-01-01T00:00:01.5Z", 1.5},
      {"2001-01-01T00:01Z", 60},
      {"2001-01-01T00:00:00", std::nullopt},   // no zone
      {"2001-02-29T00:00:00Z", std::nullopt},  // not a leap year
      {"2001-01-01 00:00:00Z", std::nullopt},
      {"2001-01-01T00:00:00Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parseIso8601(c.text);
    // The assertion makes both optionals agree, so testing parsed alone is enough before
    // dereferencing the two.
    ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.text;
    if (parsed) {
      EXPECT_DOUBLE_EQ(parsed->seconds, *c.seconds) << c.text;
    }
  }
}

TEST(InstantTest, ToolSyntaxTakesNumbersOrIso) {
  // The fraction .25 is exact in binary, so plain equality is enough here.
  EXPECT_EQ(parseInstant("787000000.25")->seconds, 787000000.25);
  EXPECT_EQ(parseInstant("-5")->seconds, -5);
  EXPECT_EQ(parseInstant("2026-12-15T08:30:00Z"), parseIso8601("2026-12-15T08:30:00Z"));
  EXPECT_FALSE(parseInstant("soon"));
  // Many number parsers accept "inf", but an instant has to be finite.
  EXPECT_FALSE(parseInstant("inf"));
  // The whole text must be a number; a valid prefix such as 12 is not enough.
  EXPECT_FALSE(parseInstant("12abc"));
}

TEST(InstantTest, FixedClockStandsStill) {
  const FixedClock clock(Instant{42});
  EXPECT_EQ(clock.now(), Instant{42});
  // A clock that mixed up the two epochs by subtracting the offset twice would fall before 2020
  // and fail here.
  EXPECT_GT(SystemClock::shared().now(), *parseIso8601("2020-01-01T00:00:00Z"));
}

TEST(InstantTest, ConvertsToAndFromTheSystemClock) {
  using namespace std::chrono;
  EXPECT_EQ(toInstant(sys_days{2001y / January / 1}), Instant{0});
  // Unix time zero lies before the reference date, hence the negative offset.
  EXPECT_EQ(toInstant(sys_seconds{seconds{0}}), Instant{-Instant::unixEpochOffset});
  EXPECT_EQ(toTimePoint(Instant{0}), sys_days{2001y / January / 1});
  EXPECT_EQ(toTimePoint(Instant{-1.5}), sys_days{2001y / January / 1} - milliseconds{1500});
  // A day in this century goes there and back to the microsecond, and a
  // fraction of a tick rounds to the nearest tick.
  const auto at = sys_days{2026y / December / 15} + hours{8} + microseconds{123456};
  // Near 787 million seconds, neighbouring doubles are about 0.12 microseconds apart, so
  // microseconds survive the trip but nanoseconds would not.
  EXPECT_EQ(time_point_cast<microseconds>(toTimePoint(toInstant(at))), at);
  EXPECT_EQ(toInstant(at), *parseIso8601("2026-12-15T08:00:00.123456Z"));
  const system_clock::time_point now = system_clock::now();
  // The two clocks are read one after the other, so they are compared with five seconds of slack
  // instead of for equality.
  EXPECT_LT(std::abs(toInstant(now) - SystemClock::shared().now()), 5.0);
  // 0.4 ns is under half of even a 1 ns tick, so it rounds to the reference date itself.
  EXPECT_EQ(toTimePoint(Instant{0.4e-9}), toTimePoint(Instant{0}));
}

}  // namespace
}  // namespace lc
