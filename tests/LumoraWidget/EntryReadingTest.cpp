// The timeline entry's fast reading of the container's files against the
// full reading: the same documents accepted with the same content, the same
// entry JSON, and the same card, reveal flag and counts on the widget.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "LearningCore/foundation/LearningError.h"
#include "LumoraWidget/QuickPracticeProvider.h"
#include "LumoraWidget/QuickPracticeWidgetView.h"
#include "LumoraWidget/detail/QuickPracticeEntryJson.h"
#include "LumoraWidget/detail/SnapshotInPlace.h"
#include "SnapshotDocuments.h"
#include "WidgetFixtures.h"

namespace lumora {
namespace {

using testing::ContainerFixture;

// The widget's reading before the fast one: decode, then validated().
std::optional<lc::QuickPracticeSnapshot> fullReading(const std::string& bytes) {
  // Text that does not decode and content that validated() refuses both come out as no snapshot.
  // Other exceptions pass through, so an unexpected failure is not mistaken for a refusal.
  try {
    return lc::json::decode<lc::QuickPracticeSnapshot>(bytes).validated();
  } catch (const lc::json::DecodingError&) {
  } catch (const lc::LearningError&) {
  }
  return std::nullopt;
}

// Whether the fast reading takes `bytes` without the full one.
bool fastReadingVouches(const std::string& bytes) {
  // simdjson may read past the end of its input, so the bytes are copied into a buffer with that
  // much room after them.
  lc::ReadBuffer buffer(simdjson::SIMDJSON_PADDING);
  std::memcpy(buffer.reserve(bytes.size()), bytes.data(), bytes.size());
  buffer.setSize(bytes.size());
  detail::SnapshotView view;
  detail::EscapedTexts escaped;
  // False does not mean that the document is unusable, only that the fast reading does not settle
  // it alone; the full reading may still accept it. The table therefore lists fast and usable
  // separately.
  return detail::readSnapshotInPlace(buffer.bytes(), buffer.padding(), detail::DueDates::keep, view,
                                     escaped) &&
         view.usable();
}

// What the widget shows for `entry`, against the library's answers for the
// snapshot as a value.
void expectShows(const QuickPracticeEntry& entry, const lc::QuickPracticeSnapshot& snapshot,
                 const std::string& what) {
  // The same calendar goes to the view and to the library calls, so both sides agree on where a
  // day begins.
  const lc::Calendar calendar = lc::Calendar::utc();
  const QuickPracticeWidgetView view(entry, calendar);
  const QuickPracticeWidgetView::State& state = view.state();
  EXPECT_TRUE(state.hasSnapshot) << what;
  EXPECT_EQ(state.eligibleCount, snapshot.eligibleCards(entry.date, calendar).size()) << what;
  EXPECT_EQ(state.dueCount, snapshot.dueCount(entry.date)) << what;
  // The expected card and reveal flag are worked out from the snapshot given as a value, so a
  // mistake in the entry's own form of it cannot cancel itself out.
  EXPECT_EQ(state.currentCard, entry.interaction.card(snapshot, entry.date, calendar)) << what;
  EXPECT_EQ(state.revealed, entry.interaction.isRevealed(snapshot, entry.date, calendar)) << what;
}

class EntryReadingTest : public ::testing::Test {
 protected:
  // Takes raw bytes because the broken documents cannot be produced by encoding a snapshot.
  void writeSnapshotBytes(const std::string& bytes) const {
    lc::writeFileAtomically(fixture.file(QuickPracticeSharedStore::snapshotFileName), bytes);
  }
  ContainerFixture fixture;
};

TEST_F(EntryReadingTest, TheEntryTakesEachDocumentAsTheFullReadingDoes) {
  fixture.writeInteraction({.revision = "REV-1", .cardID = "word:b", .revealed = true});
  for (const testing::SnapshotDocument& c : testing::snapshotDocuments) {
    const std::string document = c.document();
    writeSnapshotBytes(document);
    const std::optional<lc::QuickPracticeSnapshot> full = fullReading(document);
    // Checks the table against the full reading first, so a wrong table row is told apart from a
    // wrong fast reading.
    ASSERT_EQ(full.has_value(), c.usable) << c.change;
    EXPECT_EQ(fastReadingVouches(document), c.fast) << c.change;

    const QuickPracticeEntry entry = QuickPracticeProvider::makeEntry();
    ASSERT_EQ(entry.snapshot.has_value(), c.usable) << c.change;
    // A refused document has no content to compare. For the others, the assertion above guarantees
    // the snapshot used below.
    if (!full) continue;
    EXPECT_EQ(entry.snapshot->value(), *full) << c.change;
    // Encodes the entry as read and again with the snapshot as a plain value: the JSON must not
    // depend on how the entry holds it.
    EXPECT_EQ(timelineJson(entry),
              timelineJson(QuickPracticeEntry{entry.date, *full, entry.interaction}))
        << c.change;
    expectShows(entry, *full, c.change);
  }
}

// JSON forbids 0x00...0x1F raw in a string; 0x20 and 0x7F are text. The
// byte sits at each offset of a 64-byte block, where the structural scan
// works block by block.
TEST_F(EntryReadingTest, ControlBytesAreRefusedAtTheirEdges) {
  // Two bytes on each side of the rule: 0x00 and 0x1F are refused, 0x20 and 0x7F are accepted.
  for (const char byte : {'\x00', '\x1F', '\x20', '\x7F'}) {
    const bool text = static_cast<unsigned char>(byte) >= 0x20;
    for (std::size_t shift = 0; shift < 64; shift += 3) {
      std::string document = testing::validSnapshotDocument;
      const std::string term = R"("term":"b")";
      // With a shift of 5 the term becomes five b's, the byte and the closing quote. std::string
      // carries its length, so the zero byte goes in like the others and does not end the text.
      document.replace(document.find(term), term.size(),
                       R"("term":")" + std::string(shift, 'b') + byte + '"');
      // Names the byte by its number, since a raw control byte would garble the message.
      const std::string what =
          "byte " + std::to_string(int(byte)) + " after " + std::to_string(shift);
      EXPECT_EQ(fullReading(document).has_value(), text) << what;
      EXPECT_EQ(fastReadingVouches(document), text) << what;
      writeSnapshotBytes(document);
      EXPECT_EQ(QuickPracticeProvider::makeEntry().snapshot.has_value(), text) << what;
    }
  }
}

TEST_F(EntryReadingTest, TwoHundredCardsAreReadInPlaceAndOneMoreIsRefused) {
  // Both sides of the limit. The ids count up from 0 and so differ, which leaves the number of
  // cards as the reason for refusing the second document.
  for (const std::size_t count : {std::size_t{200}, std::size_t{201}}) {
    std::vector<lc::WidgetStudyCard> cards;
    for (std::size_t i = 0; i < count; ++i) cards.push_back(testing::word(std::to_string(i), 5));
    // Encoded without a validated() call here, because the document with 201 cards has to reach
    // the file to be refused on reading.
    const std::string document = lc::json::encode(testing::snapshotOf(cards));
    writeSnapshotBytes(document);
    const bool usable = count == 200;
    EXPECT_EQ(fastReadingVouches(document), usable) << count;
    const QuickPracticeEntry entry = QuickPracticeProvider::makeEntry();
    ASSERT_EQ(entry.snapshot.has_value(), usable) << count;
    if (usable) {
      EXPECT_EQ(entry.snapshot->value(), *fullReading(document));
    }
  }
}

// Due cards, new words beyond the day's allowance, insights and cards due
// later, seen at several instants and through several interactions.
TEST_F(EntryReadingTest, TheWidgetShowsWhatTheSnapshotSays) {
  // The word due at 900 stands before the one due at 100, and new-2 before new-1, so the order in
  // the file is not the order of due dates or ids.
  lc::QuickPracticeSnapshot snapshot = testing::snapshotOf({
      testing::word("due-late", 900),
      testing::word("due-early", 100),
      testing::word("new-2", std::nullopt),
      testing::word("new-1", std::nullopt),
      testing::word("new-3", std::nullopt),
      testing::insight("insight:song"),
      testing::word("later", 5000),
  });
  // Three reviews of new words, at 950, 951 and 952, stand against a goal of 5 while three more
  // new words wait among the cards.
  snapshot.dailyGoal = 5;
  // 7000 belongs to no word card above, so a due count taken from those cards instead of this list
  // would come out differently at the last instant.
  snapshot.dueDates = {lc::Instant{100}, lc::Instant{900}, lc::Instant{5000}, lc::Instant{7000}};
  for (int i = 0; i < 3; ++i) {
    snapshot.recentNewReviews.push_back(lc::ReviewEvent{.id = "s:w" + std::to_string(i),
                                                        .wordID = "w" + std::to_string(i),
                                                        .at = lc::Instant{950.0 + i},
                                                        .rating = lc::Rating::hard,
                                                        .wasNew = true,
                                                        .wasDue = true});
  }
  fixture.writeSnapshot(snapshot.validated());
  const std::vector<lc::QuickPracticeInteraction> interactions = {
      {},
      {.revision = "REV-1", .cardID = "new-1", .revealed = true},
      {.revision = "REV-1", .cardID = "later", .revealed = true},
      {.revision = "OLD", .cardID = "due-late", .revealed = true},
      {.revision = "REV-1", .cardID = std::nullopt, .revealed = true},
  };
  // The instants fall between the due dates: none of the four has passed at 50, one at 500, two at
  // 1000, three at 6000 and all four at 200000.
  for (const double now : {50.0, 500.0, 1000.0, 6000.0, 200000.0}) {
    // makeEntry() takes no arguments, so the instant reaches it through the installed fixture; the
    // container stays the same.
    ContainerFixture::install(fixture.container(), now);
    for (const lc::QuickPracticeInteraction& interaction : interactions) {
      fixture.writeInteraction(interaction);
      const QuickPracticeEntry entry = QuickPracticeProvider::makeEntry();
      ASSERT_TRUE(entry.snapshot.has_value());
      const std::string what = "at " + std::to_string(now) + ", " + lc::json::encode(interaction);
      EXPECT_EQ(entry.interaction, interaction) << what;
      expectShows(entry, snapshot, what);
      // The same check with the snapshot held as a value: the widget must show the same whether
      // the entry came from the file or was built directly.
      expectShows(QuickPracticeEntry{entry.date, snapshot, interaction}, snapshot, what);
    }
  }
}

TEST_F(EntryReadingTest, TheInteractionIsReadAsTheFullReadingDoes) {
  const char* const documents[] = {
      R"({"revision":"REV-1","cardID":"word:a","revealed":true})",
      R"({"revision":"REV-1","revealed":false})",
      R"({"revision":"REV-1","cardID":null,"revealed":true})",
      R"({"revealed":true,"cardID":"word:\u0061","revision":"R\n"})",
      R"({"revision":"REV-1","cardID":"word:a","revealed":true,"extra":1})",
      R"({"revision":"REV-1","cardID":"word:a","cardID":"word:b","revealed":true})",
      R"({"revision":"REV-1","cardID":"word:a"})",
      R"({"revision":"REV-1","cardID":"word:a","revealed":"true"})",
      R"({"revision":"REV-1","cardID":7,"revealed":true})",
      R"({"revision":"REV-1","revealed":true} {})",
      R"({"revision":"REV-1","revealed":tru})",
      R"([])",
      "",
  };
  for (const char* document : documents) {
    lc::writeFileAtomically(fixture.file(QuickPracticeSharedStore::interactionFileName),
                            std::string(document));
    // Keeps its default value when decoding throws, and that is what the store has to answer for a
    // file it cannot read. The expected result thus comes from the full decoder and not from a
    // list kept by hand.
    lc::QuickPracticeInteraction full;
    try {
      full = lc::json::decode<lc::QuickPracticeInteraction>(document);
    } catch (const lc::json::DecodingError&) {
    }
    EXPECT_EQ(fixture.store().readInteraction(), full) << document;
  }
}

}  // namespace
}  // namespace lumora
