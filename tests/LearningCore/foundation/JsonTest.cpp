/*
 * Exercises JSON encoding and decoding through two small records, Card and Deck, whose JSON form
 * is declared by specialising json::fieldsOf and json::enumNames. The same declaration drives both
 * directions: it gives the order in which keys are written, and on reading it decides which keys
 * are required, optional, defaulted or ignored. Failures surface as DecodingError or EncodingError
 * whose text starts with the key path where there is one. The specialisations must come before the
 * first test that encodes or decodes these types.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LearningCore/foundation/Json.h"

namespace lc {
namespace {

enum class Mood { calm, eager };

// The two optional members may be missing or null in the JSON, while id and term are required. The
// defaulted comparison lets tests check whole records after a round trip.
struct Card {
  std::string id;
  std::optional<std::string> wordID;
  std::string term;
  std::optional<Instant> dueAt;
  bool operator==(const Card&) const = default;
};

// An initialiser alone does not make a key optional: schemaVersion starts at 1 yet must be
// present, because only goal and mood are declared as defaulted below.
struct Deck {
  std::int64_t schemaVersion = 1;
  std::vector<Card> cards;
  std::map<std::string, std::int64_t> counts;
  std::int64_t goal = 10;
  Mood mood = Mood::calm;
  bool operator==(const Deck&) const = default;
};

}  // namespace

// This stands outside the unnamed namespace because a template can only be specialised in a scope
// that encloses it. Each enumerator is paired with its JSON text; any other text is refused, as
// "angry" is below.
template <>
inline constexpr auto json::enumNames<Mood> =
    std::array{json::enumCase(Mood::calm, "calm"), json::enumCase(Mood::eager, "eager")};

// The order here is the order of the keys in the output. A member missing from this list would be
// neither written nor read.
template <>
inline constexpr auto json::fieldsOf<Card> = std::tuple{
    json::key("id", &Card::id),
    json::key("wordID", &Card::wordID),
    json::key("term", &Card::term),
    json::key("dueAt", &Card::dueAt),
};

// With json::defaulted, a missing or null key leaves the member's own initialiser in place, so
// goal stays 10 and mood stays calm.
template <>
inline constexpr auto json::fieldsOf<Deck> = std::tuple{
    json::key("schemaVersion", &Deck::schemaVersion),
    json::key("cards", &Deck::cards),
    json::key("counts", &Deck::counts),
    json::key("goal", &Deck::goal, json::defaulted),
    json::key("mood", &Deck::mood, json::defaulted),
};

namespace {

TEST(JsonTest, WritesKeysInDeclaredOrderAndLeavesOutAbsentOptionals) {
  // Designated initialisers must follow the order of declaration. The second card sets neither
  // wordID nor dueAt, and the deck leaves schemaVersion and goal at their initial values.
  const Deck deck{.cards = {Card{.id = "word:a",
                                 .wordID = "a",
                                 .term = "tab\t\"q\"",
                                 .dueAt = Instant{787000000.25}},
                            Card{.id = "insight:b", .term = "Đi"}},
                  .counts = {{"x", 1}},
                  .mood = Mood::eager};
  // The absent optionals vanish instead of being written as null, but a defaulted field is written
  // even at its default, as "goal":10 shows.
  EXPECT_EQ(
      json::encode(deck),
      R"({"schemaVersion":1,"cards":[{"id":"word:a","wordID":"a","term":"tab\t\"q\"","dueAt":787000000.25},)"
      R"({"id":"insight:b","term":"Đi"}],"counts":{"x":1},"goal":10,"mood":"eager"})");
  EXPECT_EQ(json::decode<Deck>(json::encode(deck)), deck);
}

TEST(JsonTest, ReadsAnyKeyOrderIgnoresUnknownKeysAndTreatsNullAsAbsent) {
  const auto deck = json::decode<Deck>(
      R"({"extra":[1,2],"cards":[{"term":"t","wordID":null,"id":"i","dueAt":null}],"counts":{},"schemaVersion":1,"goal":null})");
  EXPECT_EQ(deck.cards.at(0), (Card{.id = "i", .term = "t"}));
  // The null goal falls back to 10; mood, which is not in the text at all, falls back to calm.
  EXPECT_EQ(deck.goal, 10);
  EXPECT_EQ(deck.mood, Mood::calm);
}

TEST(JsonTest, ErrorsNameTheKeyPath) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Array indexes in paths count from zero, so cards[3] is the fourth record. A null is refused
  // for schemaVersion, which is neither optional nor defaulted. The last two messages have no
  // path, because the text fails before any field is reached.
  const Case cases[] = {
      {R"({"schemaVersion":1,"counts":{},"cards":[{"id":"a","term":"t"},{"id":"b","term":"t"},{"id":"c","term":"t"},{"id":"d","term":5}]})",
       "cards[3].term: expected string"},
      {R"({"schemaVersion":1,"counts":{}})", "cards: missing key"},
      {R"({"schemaVersion":1,"counts":{"n":"1"},"cards":[]})", "counts.n: expected integer"},
      {R"({"schemaVersion":1,"counts":{},"cards":[],"mood":"angry"})",
       "mood: unknown value \"angry\""},
      {R"({"schemaVersion":null,"counts":{},"cards":[]})", "schemaVersion: expected integer"},
      {R"([1])", "expected object"},
      {"{\"schemaVersion\":1,", "invalid JSON: "},
      {"{\"cards\":\"\xC3\x28\"}", "invalid UTF-8"},
  };
  for (const Case& c : cases) {
    try {
      static_cast<void>(json::decode<Deck>(c.json));
      ADD_FAILURE() << "decoded " << c.json;
    } catch (const json::DecodingError& error) {
      // rfind with position 0 is a prefix test. It is needed because "invalid JSON: " is followed
      // by further detail that the test does not fix.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

TEST(JsonTest, RefusesARepeatedDeclaredOrMapKeyButIgnoresRepeatedUnknownKeys) {
  struct Case {
    const char* json;
    const char* message;  // nullptr: decodes
  };
  // Repeats in a map are caught whether adjacent, as in a, b, b, or apart, as in b, a, b, so a
  // check of neighbours in text order would not do. Unknown keys are skipped, so their repeats do
  // no harm.
  const Case cases[] = {
      {R"({"schemaVersion":1,"schemaVersion":1,"counts":{},"cards":[]})",
       "schemaVersion: duplicate key"},
      {R"({"schemaVersion":1,"counts":{},"cards":[{"id":"a","term":"t"},{"id":"b","term":"t"},{"id":"c","term":"t"},{"id":"d","term":"t","term":"u"}]})",
       "cards[3].term: duplicate key"},
      // A null stands for the key all the same.
      {R"({"schemaVersion":1,"goal":null,"goal":5,"counts":{},"cards":[]})", "goal: duplicate key"},
      {R"({"schemaVersion":1,"counts":{"b":1,"a":2,"b":3},"cards":[]})", "counts.b: duplicate key"},
      {R"({"schemaVersion":1,"counts":{"a":1,"b":2,"b":2},"cards":[]})", "counts.b: duplicate key"},
      // The first declared key that is missing or wrong is named before any repeat.
      {R"({"cards":[],"cards":[],"counts":{}})", "schemaVersion: missing key"},
      {R"({"counts":{"a":1,"a":1},"schemaVersion":"1","cards":[]})",
       "schemaVersion: expected integer"},
      {R"({"schemaVersion":1,"extra":1,"extra":[2],"counts":{},"cards":[]})", nullptr},
  };
  for (const Case& c : cases) {
    try {
      static_cast<void>(json::decode<Deck>(c.json));
      // Reaching this line means the text decoded, which is right only for the case without a
      // message.
      EXPECT_EQ(c.message, nullptr) << "decoded " << c.json;
    } catch (const json::DecodingError& error) {
      // The placeholder stands in for a null message, so an unexpected exception fails with a
      // readable mismatch.
      EXPECT_STREQ(error.what(), c.message ? c.message : "(decodes)") << c.json;
    }
  }
}

TEST(JsonTest, IntegersMustBeIntegralAndFitSigned64Bits) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // What counts is the value, not the spelling: 5.0 is taken as 5. The signed range is kept
  // exactly, so 9223372036854775807 fits and the next integer does not. 9.3e18 is integral but
  // still above that limit.
  const Case cases[] = {
      {"5", 5},
      {"5.0", 5},
      {"-0.0", 0},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"9.3e18", std::nullopt},
      {"5.5", std::nullopt},
      {"\"5\"", std::nullopt},
      {"1e30", std::nullopt},
      {"true", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.value) {
      EXPECT_EQ(json::decode<std::int64_t>(c.text), *c.value) << c.text;
    } else {
      EXPECT_THROW(static_cast<void>(json::decode<std::int64_t>(c.text)), json::DecodingError)
          << c.text;
    }
  }
}

TEST(JsonTest, DoublesUseTheShortestRoundTripText) {
  struct Case {
    double value;
    const char* text;
  };
  // Among the cases are the smallest positive double, 5e-324, and negative zero, whose sign must
  // survive. A small integral value such as 5.0 is written without a decimal point and still reads
  // back as a double.
  const Case cases[] = {{787000000.25, "787000000.25"},
                        {0.1, "0.1"},
                        {1e21, "1e+21"},
                        {-0.0, "-0.0"},
                        {5e-324, "5e-324"},
                        {5.0, "5"},
                        // Integral values past the signed range keep an exponent:
                        // plain digits would read back as an integer, or not at all.
                        {92000871992547410000.0, "9.200087199254741e+19"},
                        {-9223372036854775808.0, "-9.223372036854776e+18"},
                        {1e22, "1e+22"}};
  for (const Case& c : cases) {
    const std::string text = json::encode(c.value);
    EXPECT_EQ(text, c.text);
    const double back = json::decode<double>(text);
    // Negative zero equals positive zero, so the comparison after this one cannot see a lost sign;
    // signbit can.
    EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    EXPECT_EQ(back, c.value) << text;
  }
  // JSON has no notation for NaN or infinity, so the encoder throws. An Instant wraps a double and
  // is held to the same rule.
  EXPECT_THROW(static_cast<void>(json::encode(std::numeric_limits<double>::quiet_NaN())),
               json::EncodingError);
  EXPECT_THROW(static_cast<void>(json::encode(Instant{std::numeric_limits<double>::infinity()})),
               json::EncodingError);
}

// What cannot be written names where it sits: through records, optional
// fields, arrays and maps.
TEST(JsonTest, EncodingErrorsNameTheKeyPath) {
  // The text ends in 0xC3, which promises a continuation byte that never comes, so it is not valid
  // UTF-8.
  const std::string bad = "caf\xC3";
  const Card good{.id = "word:a", .term = "a"};
  struct Case {
    Deck deck;
    std::string what;
  };
  // Card paths lead through the array index to the member. A bad map key is reported at the map
  // itself, as "counts", since the key is the very text that cannot be written.
  const std::vector<Case> cases{
      {Deck{.cards = {good, Card{.id = "word:b", .term = bad}}},
       "cards[1].term: cannot encode text that is not valid UTF-8"},
      {Deck{.cards = {Card{.id = "word:a", .wordID = bad, .term = "a"}}},
       "cards[0].wordID: cannot encode text that is not valid UTF-8"},
      {Deck{.cards = {Card{.id = "word:a", .term = "a", .dueAt = Instant{NAN}}}},
       "cards[0].dueAt: cannot encode a non-finite number"},
      {Deck{.cards = {good}, .counts = {{bad, 1}}},
       "counts: cannot encode text that is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    try {
      static_cast<void>(json::encode(c.deck));
      ADD_FAILURE() << c.what << ": nothing thrown";
    } catch (const json::EncodingError& error) {
      EXPECT_EQ(std::string(error.what()), c.what);
    }
  }
  // A bare string sits in no record or array, so its message carries no path and no leading colon.
  try {
    static_cast<void>(json::encode(bad));
    ADD_FAILURE();
  } catch (const json::EncodingError& error) {
    EXPECT_STREQ(error.what(), "cannot encode text that is not valid UTF-8");
  }
}

// Documents count from 2001; a writer told so counts from the Unix epoch.
TEST(JsonTest, InstantsAreWrittenOnTheBaseAsked) {
  const Card card{.id = "word:a", .term = "a", .dueAt = Instant{787000000.25}};
  EXPECT_EQ(json::encode(card), R"({"id":"word:a","term":"a","dueAt":787000000.25})");
  // 787000000.25 plus the 978307200 seconds between the epochs gives 1765307200.25.
  EXPECT_EQ(json::encode(card, json::Writer::InstantBase::unixEpoch),
            R"({"id":"word:a","term":"a","dueAt":1765307200.25})");
  // Decoding is given no base and counts from 2001, so only text written on the default base comes
  // back as the same card.
  EXPECT_EQ(json::decode<Card>(json::encode(card)), card);
}

TEST(JsonTest, StringsAreEscapedPerRfc8259) {
  // Only what must be escaped is escaped: the slash and the é pass through as they are.
  EXPECT_EQ(json::encode(std::string("a\"b\\c\n\x01/é")), R"("a\"b\\c\n\u0001/é")");
  EXPECT_EQ(json::decode<std::string>(R"("\u0110i \ud83d\ude00")"), "Đi 😀");
}

TEST(JsonTest, CanonicalFormSortsKeysAtEveryDepth) {
  // Upper-case "A" sorts before lower-case "a". Objects inside arrays are sorted too, and a null
  // member is kept here, unlike an absent optional in a record.
  EXPECT_EQ(json::canonicalized(R"({"b":1,"a":{"d":[{"z":1,"y":2}],"c":0.5},"A":null})"),
            R"({"A":null,"a":{"c":0.5,"d":[{"y":2,"z":1}]},"b":1})");
  // Integers above the signed range stay exact: neighbours stay apart.
  EXPECT_EQ(json::canonicalized("[18446744073709551615,18446744073709551614]"),
            "[18446744073709551615,18446744073709551614]");
}

TEST(JsonTest, DeepNestingAndHugeStringsDoNotCrash) {
  // The brackets balance, so depth is the notable thing about this text; it has to end in a
  // DecodingError, not in an exhausted stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_THROW(static_cast<void>(json::decode<Deck>(deep)), json::DecodingError);
  // 4 << 20 is 4194304 characters, and all of them must come back.
  const std::string huge = "\"" + std::string(4 << 20, 'x') + "\"";
  EXPECT_EQ(json::decode<std::string>(huge).size(), 4u << 20);
}

}  // namespace
}  // namespace lc
