// Every integer option of the tool reads the same way: decimal digits that
// fit the option's type, or the usage exit code.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "support/RunQuivo.h"

namespace quivo {
namespace {

// Checks integer options at two levels. The first test hands each Case text to parseIntegerOption
// twice, as a signed and as an unsigned 64-bit type, and an empty optional means that reading must
// throw UsageError. The second test runs the tool itself with the options of three commands, to
// show that a refused number ends in exit code 2 with nothing on standard output.
struct Case {
  std::string text;
  std::optional<std::int64_t> signedValue;     // as std::int64_t; nothing: refused
  std::optional<std::uint64_t> unsignedValue;  // as std::uint64_t; nothing: refused
};

TEST(IntegerOptionTest, DecimalInRangeOrRefused) {
  // The long numbers sit on the edges of the types: 9223372036854775808 is 2^63 and fits only
  // unsigned, 18446744073709551616 is 2^64 and fits neither. "-0" shows that the unsigned reading
  // refuses the sign itself, whatever the value.
  const std::vector<Case> cases = {
      {"0", 0, 0},
      {"50", 50, 50},
      {"010", 10, 10},  // decimal, not octal
      {"-0", 0, std::nullopt},
      {"-5", -5, std::nullopt},
      {"9223372036854775807", INT64_MAX, 9223372036854775807ULL},
      {"-9223372036854775808", INT64_MIN, std::nullopt},
      {"9223372036854775808", std::nullopt, 9223372036854775808ULL},
      {"18446744073709551615", std::nullopt, UINT64_MAX},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
      {"-99999999999999999999", std::nullopt, std::nullopt},
      {"0x32", std::nullopt, std::nullopt},
      {"0X32", std::nullopt, std::nullopt},
      {"0b11", std::nullopt, std::nullopt},
      {"0o7", std::nullopt, std::nullopt},
      {"+5", std::nullopt, std::nullopt},
      {"--5", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt},
      {"5 ", std::nullopt, std::nullopt},
      {"5\n", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"5.0", std::nullopt, std::nullopt},
      {"1_000", std::nullopt, std::nullopt},
      {"١٢", std::nullopt, std::nullopt},  // Arabic-Indic digits
      {"five", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The quotes make the empty text and stray spaces visible in a failure.
    SCOPED_TRACE("\"" + c.text + "\"");
    if (c.signedValue) {
      EXPECT_EQ(parseIntegerOption<std::int64_t>("--n", c.text), *c.signedValue);
    } else {
      EXPECT_THROW(static_cast<void>(parseIntegerOption<std::int64_t>("--n", c.text)), UsageError);
    }
    if (c.unsignedValue) {
      EXPECT_EQ(parseIntegerOption<std::uint64_t>("--n", c.text), *c.unsignedValue);
    } else {
      EXPECT_THROW(static_cast<void>(parseIntegerOption<std::uint64_t>("--n", c.text)), UsageError);
    }
  }
  // The table already holds "0x32" as refused; this pins the wording, with the option's name first
  // and the text in quotes.
  try {
    static_cast<void>(parseIntegerOption<std::int64_t>("--percent", "0x32"));
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "--percent: not a decimal integer: \"0x32\"");
  }
}

// Each integer option of the tool goes through that reading.
TEST(IntegerOptionTest, TheToolReadsEveryIntegerOptionStrictly) {
  const std::string songs = std::string(QUIVO_SOURCE_DIR) + "/data/songs.json";
  // Each helper fixes the other arguments to valid ones, so a usage error can be put down to the
  // number under test.
  const auto mask = [&](const std::string& percent, const std::string& seed) {
    return lc::testing::runQuivo(
        {"songs", "mask", songs, "--song", "morning-river", "--percent", percent, "--seed", seed});
  };
  const auto cue = [&](const std::string& at) {
    return lc::testing::runQuivo({"songs", "cue", songs, "--song", "morning-river", "--at", at});
  };
  const auto segments = [&](const std::string& start, const std::string& length) {
    return lc::testing::runQuivo(
        {"speaking", "segments", "--text", "hello world", "--start", start, "--length", length});
  };

  // The baseline for the next comparison, hence fatal if it fails. With the same seed, "010" must
  // give the same output as "10"; read as octal it would ask for 8 percent.
  const auto ten = mask("10", "7");
  ASSERT_EQ(ten.exitCode, 0) << ten.err;
  EXPECT_EQ(mask("010", "7").out, ten.out);
  // The seed is unsigned, so 2^64 - 1 is accepted here, while -1 and 2^64 are refused below.
  EXPECT_EQ(mask("10", "18446744073709551615").exitCode, 0);
  EXPECT_EQ(cue("6000").exitCode, 0);
  EXPECT_EQ(segments("0", "5").exitCode, 0);

  // The braced list runs the ten commands before the first check, so a trace shows only their
  // results; the message carries the tool's error text.
  for (const auto& result :
       {mask("0x32", "7"), mask("+10", "7"), mask("10", "-1"), mask("10", "0x7"),
        mask("10", "18446744073709551616"), cue("99999999999999999999"), cue("6e3"), cue(""),
        segments("0x0", "5"), segments("0", "99999999999999999999")}) {
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_TRUE(result.out.empty());
  }
}

}  // namespace
}  // namespace quivo
