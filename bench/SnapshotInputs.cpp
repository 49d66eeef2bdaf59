// The generator's common parts and the widget's documents. Kept apart from
// the other inputs so that a test can build the widget's container with the
// quick practice area alone.
#include <array>
#include <cstdio>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "bench/Inputs.h"

namespace bench {
namespace {

// Words are picked by index, so the order and number of entries are part of the generated bytes:
// moving one changes the documents.
constexpr std::array<std::string_view, 40> englishVocabulary = {
    "apple",   "river",  "morning", "friend",  "window",  "quickly",  "listen",  "remember",
    "bright",  "garden", "travel",  "weather", "kitchen", "always",   "answer",  "breakfast",
    "careful", "dream",  "evening", "forest",  "happy",   "island",   "journey", "kind",
    "letter",  "market", "nature",  "orange",  "people",  "question", "rain",    "simple",
    "teacher", "under",  "village", "water",   "yellow",  "young",    "music",   "light",
};

// An entry may hold several syllables with spaces between them, so a text of 3 words can show more
// than 3 parts.
constexpr std::array<std::string_view, 40> vietnameseVocabulary = {
    "xin chào",  "cảm ơn",    "học",        "tiếng Anh", "đi làm",     "người bạn", "thời tiết",
    "ngày mai",  "trường",    "quyển sách", "âm nhạc",   "nói chuyện", "gia đình",  "công việc",
    "món ăn",    "đường phố", "hạnh phúc",  "mệt mỏi",   "nhanh",      "chậm rãi",  "đẹp",
    "khó khăn",  "dễ dàng",   "yêu thương", "nhớ",       "quên",       "bắt đầu",   "kết thúc",
    "buổi sáng", "buổi tối",  "điện thoại", "Đà Nẵng",   "sông",       "cửa sổ",    "vườn",
    "chợ",       "nước",      "ánh sáng",   "giấc mơ",   "câu hỏi",
};

// Uses one draw per word; zero words give an empty text and leave the generator as it was. Words
// may repeat. The parameter type fixes the size of both vocabularies at 40.
std::string joinWords(Random& random, std::size_t words,
                      const std::array<std::string_view, 40>& vocabulary) {
  std::string text;
  for (std::size_t i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    text += vocabulary[random.below(vocabulary.size())];
  }
  return text;
}

// Local to this file, yet its output must agree with the ids of the learner state, where "w00012"
// names the same word.
std::string numbered(std::string_view prefix, std::size_t number, int width = 5) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*zu", width, number);
  return std::string(prefix) + digits;
}

// 200 cards: a third due, a third never reviewed (mostly words, some
// insights), a third due later. `textWords` sets the length of the texts.
std::vector<lc::WidgetStudyCard> makeCards(Random& random, std::size_t textWords) {
  std::vector<lc::WidgetStudyCard> cards;
  cards.reserve(lc::QuickPracticeSnapshot::maximumCardCount);
  for (std::size_t i = 0; i < lc::QuickPracticeSnapshot::maximumCardCount; ++i) {
    lc::WidgetStudyCard card;
    // One card in ten is an insight. As the due date depends on i % 3, insights fall in each of
    // the three groups: 9 is due, 19 has no date and 29 is due later.
    const bool insight = i % 10 == 9;
    if (insight) {
      // Card 9 becomes "insight:song-009:ins-9"; wordID keeps its default on insights.
      card.id = numbered("insight:song-", i, 3) + ":ins-" + std::to_string(i);
      card.subtitle = "Insight · " + englishWords(random, 3);
    } else {
      // Set before the id, which is built from it: card 12 becomes "word:w00012".
      card.wordID = numbered("w", i);
      card.id = "word:" + *card.wordID;
      // Appended, not "/" + ...: GCC 12 warns (-Wrestrict) about the latter.
      card.subtitle = englishWords(random, 1);
      card.subtitle.insert(0, 1, '/');
      card.subtitle += '/';
    }
    // Integer division keeps terms shorter than meanings: textWords 2 gives a term of 1 word, 24
    // gives 7.
    card.term = englishWords(random, 1 + textWords / 4);
    card.meaningVi = vietnameseWords(random, textWords);
    // Due cards lie 1 to 200 whole hours before benchNow, later ones 1 to 500 hours after it. The
    // middle group keeps the default dueAt and uses no draw.
    switch (i % 3) {
      case 0: card.dueAt = benchNow - static_cast<double>(3600 * (1 + random.below(200))); break;
      case 1: break;
      default: card.dueAt = benchNow + static_cast<double>(3600 * (1 + random.below(500)));
    }
    cards.push_back(std::move(card));
  }
  return cards;
}

std::vector<lc::ReviewEvent> makeNewReviews(Random& random, std::size_t count) {
  std::vector<lc::ReviewEvent> reviews;
  reviews.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Numbers start at 1000, clear of the words used by the cards.
    const std::string wordID = numbered("w", 1000 + i);
    // Multiplying before dividing keeps the steps even in integers: 1,000 reviews lie 169 seconds
    // apart and the last is 369 seconds before benchNow, so none is in the future.
    reviews.push_back(lc::ReviewEvent{
        .id = std::string(snapshotRevision) + ":" + wordID,
        .wordID = wordID,
        // Spread over the last 47 hours, oldest first.
        .at = benchNow - 169'200.0 + static_cast<double>(169'000 * i / (count == 0 ? 1 : count)),
        .rating = lc::allRatingCases[random.below(3)],
        .wasNew = true,
        .wasDue = true,
    });
  }
  return reviews;
}

// Cards and reviews draw from the caller's generator in this order, and the due dates added by the
// callers continue from there. Swapping the steps would change the bytes.
lc::QuickPracticeSnapshot baseSnapshot(Random& random, std::size_t textWords, std::size_t reviews) {
  lc::QuickPracticeSnapshot snapshot;
  snapshot.revision = snapshotRevision;
  snapshot.updatedAt = benchNow - 600;
  snapshot.cards = makeCards(random, textWords);
  snapshot.dailyGoal = 10;
  snapshot.recentNewReviews = makeNewReviews(random, reviews);
  return snapshot;
}

}  // namespace

std::uint64_t Random::next() {
  // The state moves by a fixed step and wraps around, which is well defined for unsigned integers.
  // The mixing below works on a copy, so the seed and the number of calls alone decide the result.
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::string englishWords(Random& random, std::size_t words) {
  return joinWords(random, words, englishVocabulary);
}

std::string vietnameseWords(Random& random, std::size_t words) {
  return joinWords(random, words, vietnameseVocabulary);
}

lc::QuickPracticeSnapshot typicalSnapshot() {
  Random random(1);
  lc::QuickPracticeSnapshot snapshot = baseSnapshot(random, 2, 12);
  // Whole seconds, as a host app that schedules by days tends to write.
  for (std::size_t i = 0; i < 2'000; ++i) {
    // Dates run from 30 days before benchNow to just under 30 days after. They stay in the order
    // drawn, unsorted, and may repeat.
    snapshot.dueDates.push_back(
        lc::Instant{benchNow.seconds - 2'592'000.0 + static_cast<double>(random.below(5'184'000))});
  }
  return snapshot;
}

// Estimates how many dates fit, then corrects the count against the real encoding. Dates are the
// one part that can shrink, so `targetBytes` must be at least the size of the document without
// them.
lc::QuickPracticeSnapshot snapshotOfSize(std::size_t targetBytes) {
  Random random(2);
  lc::QuickPracticeSnapshot snapshot = baseSnapshot(random, 24, 1'000);
  // Every date below encodes as 13 characters and a comma.
  auto dateAt = [&](std::size_t) {
    // The fraction is .125, .375, .625 or .875, each exact in binary, and the whole part stays
    // between 780,000,000 and 794,999,999. Nine digits, a point and three decimals make the 13
    // characters.
    return lc::Instant{780'000'000.125 + 0.25 * static_cast<double>(random.below(4)) +
                       static_cast<double>(random.below(15'000'000))};
  };
  const std::size_t base = lc::json::encode(snapshot).size();
  if (base < targetBytes) {
    // Rounds down: 1,405 spare bytes give 100 dates. A list has one comma fewer than it has dates,
    // so this is close but not exact.
    const std::size_t count = (targetBytes - base) / 14;
    for (std::size_t i = 0; i < count; ++i) snapshot.dueDates.push_back(dateAt(i));
  }
  // Settle on the exact count from the real encoded size.
  std::size_t size = lc::json::encode(snapshot).size();
  // Each pass encodes the whole document again, so a good estimate keeps this short. It also ends
  // when no date is left.
  while (size > targetBytes && !snapshot.dueDates.empty()) {
    snapshot.dueDates.pop_back();
    size = lc::json::encode(snapshot).size();
  }
  // Adds a date only if its full 14 bytes fit, so the target is not passed and fewer than 14 bytes
  // stay unused.
  while (size + 14 <= targetBytes) {
    snapshot.dueDates.push_back(dateAt(snapshot.dueDates.size()));
    size = lc::json::encode(snapshot).size();
  }
  return snapshot;
}

std::string interactionJsonFor(const lc::QuickPracticeSnapshot& snapshot) {
  const lc::Calendar calendar = lc::Calendar::named(benchTimeZone);
  // Uses the same moment and time zone as the other inputs, because which cards are eligible
  // depends on both.
  const std::vector<lc::WidgetStudyCard> eligible = snapshot.eligibleCards(benchNow, calendar);
  lc::QuickPracticeInteraction interaction;
  interaction.revision = snapshot.revision;
  // With no eligible card, cardID keeps its default and the document names no card.
  if (!eligible.empty()) interaction.cardID = eligible.front().id;
  return lc::json::encode(interaction);
}

void writeMaximalContainer(const std::filesystem::path& directory) {
  const lc::QuickPracticeSnapshot snapshot = snapshotOfSize(maximalSnapshotBytes);
  lc::writeFileAtomically(directory / "widget-study.json", lc::json::encode(snapshot));
  // Built from the snapshot just written, so the revision and the card id in the two files agree.
  lc::writeFileAtomically(directory / "widget-interaction.json", interactionJsonFor(snapshot));
}

void writeTypicalContainer(const std::filesystem::path& directory) {
  // Writes the same two file names as the maximal container, so a directory holds one or the
  // other, whichever was written last.
  const lc::QuickPracticeSnapshot snapshot = typicalSnapshot();
  lc::writeFileAtomically(directory / "widget-study.json", lc::json::encode(snapshot));
  lc::writeFileAtomically(directory / "widget-interaction.json", interactionJsonFor(snapshot));
}

}  // namespace bench
