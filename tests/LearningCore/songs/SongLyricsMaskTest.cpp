#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LearningCore/songs/SongLyricsMask.h"

namespace lc {
namespace {

using Lines = std::map<std::string, std::string>;

Song song(std::string id, std::vector<std::pair<std::string, std::string>> lines) {
  Song result{.id = std::move(id), .title = "t", .artist = "a", .durationMs = 100'000};
  std::int64_t at = 0;
  for (auto& [lineId, text] : lines) {
    result.lyrics.push_back(
        {.id = std::move(lineId), .startMs = at, .endMs = at + 10, .textEn = std::move(text)});
    at += 10;
  }
  return result;
}

std::size_t blanks(const Lines& lines) {
  std::size_t count = 0;
  for (const auto& [id, text] : lines) {
    for (std::size_t at = text.find("____"); at != std::string::npos;
         at = text.find("____", at + 4)) {
      ++count;
    }
  }
  return count;
}

const Song example = song("s1", {{"c1", "Hello world, it’s me"}, {"c2", "Rock'n'roll all night"}});

TEST(SongLyricsMaskTest, HashesMatchTheirPublishedValues) {
  EXPECT_EQ(SongLyricsMask::fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(SongLyricsMask::fnv1a64(""), 0xcbf29ce484222325ULL);
  // The first output of SplitMix64 seeded with 0.
  EXPECT_EQ(SongLyricsMask::mix64(0x9e3779b97f4a7c15ULL), 0xe220a8397b1dcdafULL);
}

TEST(SongLyricsMaskTest, ReproducesTheReferenceChoice) {
  // Ranked for seed 42 and song s1: c1:3, c1:0, c2:0, c1:2, c1:1, c2:2, c2:1.
  EXPECT_EQ(SongLyricsMask::lines(example, 25, 42),
            (Lines{{"c1", "____ world, it’s ____"}, {"c2", "Rock'n'roll all night"}}));
  EXPECT_EQ(SongLyricsMask::lines(example, 50, 42),
            (Lines{{"c1", "____ world, ____ ____"}, {"c2", "____ all night"}}));
  EXPECT_EQ(SongLyricsMask::lines(example, 75, 42),
            (Lines{{"c1", "____ ____, ____ ____"}, {"c2", "____ all night"}}));
  EXPECT_EQ(SongLyricsMask::lines(example, 86, 42),
            (Lines{{"c1", "____ ____, ____ ____"}, {"c2", "____ all ____"}}));
}

TEST(SongLyricsMaskTest, RoundsHalvesAwayFromZeroAndClampsThePercentage) {
  struct Case {
    const Song& song;
    std::int64_t percent;
    std::size_t blanked;
  };
  const Song one = song("s", {{"a", "word"}});
  const Case cases[] = {
      {example, 25, 2},        {example, 50, 4},  {example, 75, 5},  {example, 0, 0},
      {example, -1, 0},        {example, 100, 7}, {example, 101, 7}, {example, INT64_MIN, 0},
      {example, INT64_MAX, 7}, {one, 49, 0},      {one, 50, 1},      {one, 100, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blanks(SongLyricsMask::lines(c.song, c.percent, 7)), c.blanked) << c.percent;
  }
  EXPECT_EQ(SongLyricsMask::lines(example, -20, 42),
            (Lines{{"c1", "Hello world, it’s me"}, {"c2", "Rock'n'roll all night"}}));
}

TEST(SongLyricsMaskTest, FindsWordsAsLettersAndNumbersJoinedByApostrophes) {
  const Song words = song("w", {{"a", "well-known 2024, don't"},
                                {"b", "'quoted' ’tis rock’n’roll"},
                                {"c", " ... !? -- "},
                                {"d", "Việt Nam café"},
                                {"e", "e\u0301 x"}});
  EXPECT_EQ(SongLyricsMask::lines(words, 100, 1),
            (Lines{{"a", "____-____ ____, ____"},
                   {"b", "'____' ’____ ____"},
                   {"c", " ... !? -- "},
                   {"d", "____ ____ ____"},
                   // A combining mark is not a word character.
                   {"e", "____\u0301 ____"}}));
}

TEST(SongLyricsMaskTest, HigherPercentagesBlankASupersetAndSeedsDiffer) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (int i = 0; i < 20; ++i) {
    lines.emplace_back("l" + std::to_string(i), "one two three four five six seven");
  }
  const Song many = song("many", lines);
  Lines previous = SongLyricsMask::lines(many, 0, 99);
  for (std::int64_t percent = 1; percent <= 100; ++percent) {
    const Lines current = SongLyricsMask::lines(many, percent, 99);
    for (const auto& [id, text] : current) {
      // Every blank of the smaller choice is still a blank; words split on
      // spaces, so positions line up.
      const std::string& before = previous.at(id);
      std::size_t a = 0;
      std::size_t b = 0;
      while (a < before.size() && b < text.size()) {
        const std::size_t aEnd = std::min(before.find(' ', a), before.size());
        const std::size_t bEnd = std::min(text.find(' ', b), text.size());
        if (before.substr(a, aEnd - a) == "____") {
          EXPECT_EQ(text.substr(b, bEnd - b), "____") << percent << " " << id;
        }
        a = aEnd + 1;
        b = bEnd + 1;
      }
    }
    previous = current;
  }
  EXPECT_EQ(SongLyricsMask::lines(many, 30, 99), SongLyricsMask::lines(many, 30, 99));
  EXPECT_NE(SongLyricsMask::lines(many, 30, 99), SongLyricsMask::lines(many, 30, 100));
  Song renamed = many;
  renamed.id = "other";
  EXPECT_NE(SongLyricsMask::lines(many, 30, 99), SongLyricsMask::lines(renamed, 30, 99));
}

TEST(SongLyricsMaskTest, SurvivesTextThatIsNotUtf8) {
  // Decoded catalogs are always UTF-8; a song built in code may not be.
  const Song broken = song("b", {{"x", "ab \xff\xfe cd\xc3"}, {"y", std::string(1 << 20, 'w')}});
  const Lines all = SongLyricsMask::lines(broken, 100, 5);
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all.at("y"), "____");
  EXPECT_EQ(all.at("x").substr(0, 5), "____ ");
}

TEST(SongLyricsMaskTest, EmptySongsAndRepeatedLineIds) {
  EXPECT_TRUE(SongLyricsMask::lines(song("e", {}), 50, 1).empty());
  // Only a song that skipped validation can repeat a line id; the first line
  // with the id is the one kept, and the others add no words.
  const Song repeated = song("r", {{"x", "first line"}, {"x", "second words here"}, {"y", "b"}});
  const Lines all = SongLyricsMask::lines(repeated, 100, 3);
  EXPECT_EQ(all, (Lines{{"x", "____ ____"}, {"y", "____"}}));
  EXPECT_EQ(blanks(SongLyricsMask::lines(repeated, 34, 3)), 1U);  // 3 words, not 6
}

}  // namespace
}  // namespace lc
