#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LearningCore/catalog/CatalogDocument.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/songs/Song.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "LearningCore/songs/detail/SongJson.h"

namespace lc {
namespace {

static_assert(CatalogDocument<SongCatalog>);

Song songWithLines(std::vector<std::pair<std::int64_t, std::int64_t>> spans) {
  Song song{.id = "s", .title = "t", .artist = "a", .durationMs = 10'000};
  for (std::size_t i = 0; i < spans.size(); ++i) {
    song.lyrics.push_back({.id = "l" + std::to_string(i),
                           .startMs = spans[i].first,
                           .endMs = spans[i].second,
                           .textEn = "x"});
  }
  return song;
}

std::optional<std::string> activeId(const Song& song, std::int64_t at) {
  const SongCue* cue = song.activeCue(at);
  if (cue == nullptr) return std::nullopt;
  return cue->id;
}

TEST(SongTest, ActiveCueFindsTheLinePlaying) {
  const Song gaps = songWithLines({{1000, 2000}, {3000, 4000}});
  const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
      {999, std::nullopt},       {1000, "l0"},         {1999, "l0"},
      {2000, std::nullopt},      {2999, std::nullopt}, {3500, "l1"},
      {4000, std::nullopt},      {-5, std::nullopt},   {INT64_MIN, std::nullopt},
      {INT64_MAX, std::nullopt},
  };
  for (const auto& [at, expected] : cases) EXPECT_EQ(activeId(gaps, at), expected) << at;

  const Song touching = songWithLines({{0, 1000}, {1000, 2000}});
  EXPECT_EQ(activeId(touching, 0), "l0");
  EXPECT_EQ(activeId(touching, 999), "l0");
  EXPECT_EQ(activeId(touching, 1000), "l1");
  EXPECT_EQ(activeId(touching, 2000), std::nullopt);

  EXPECT_EQ(activeId(songWithLines({}), 0), std::nullopt);
  EXPECT_EQ(gaps.activeCue(1500), &gaps.lyrics[0]);
}

TEST(SongTest, ActiveCueAgreesWithALinearScanOverManyLines) {
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  for (std::int64_t i = 0; i < 1000; ++i) spans.emplace_back(i * 10, i * 10 + 5 + i % 6);
  const Song song = songWithLines(spans);
  for (std::int64_t at = -3; at < 10'010; ++at) {
    std::optional<std::string> expected;
    for (const SongCue& cue : song.lyrics) {
      if (cue.startMs <= at && at < cue.endMs) expected = cue.id;
    }
    ASSERT_EQ(activeId(song, at), expected) << at;
  }
}

TEST(SongTest, RecordsWriteTheirKeysInOrderAndLeaveOutAbsentOptionals) {
  const SongCue cue{.id = "c", .startMs = 1, .endMs = 2, .textEn = "t", .meaningVi = "m"};
  EXPECT_EQ(json::encode(cue), R"({"id":"c","startMs":1,"endMs":2,"textEn":"t","meaningVi":"m"})");
  EXPECT_EQ(json::encode(SongCue{.id = "c", .startMs = 1, .endMs = 2, .textEn = "t"}),
            R"({"id":"c","startMs":1,"endMs":2,"textEn":"t"})");
  const SongInsight insight{.id = "i", .cueID = "c", .term = "t", .meaningVi = "m", .noteVi = "n"};
  EXPECT_EQ(json::encode(insight),
            R"({"id":"i","cueID":"c","term":"t","meaningVi":"m","noteVi":"n"})");
  const Song song{.id = "s",
                  .title = "T",
                  .artist = "A",
                  .mediaURL = "https://h/a.mp3",
                  .durationMs = 9,
                  .attribution = "B",
                  .lyrics = {cue},
                  .insights = {insight}};
  EXPECT_EQ(json::encode(song),
            R"({"id":"s","title":"T","artist":"A","mediaURL":"https://h/a.mp3","durationMs":9,)"
            R"("attribution":"B","lyrics":[)" +
                json::encode(cue) + "],\"insights\":[" + json::encode(insight) + "]}");
  SongCatalog catalog;
  EXPECT_EQ(catalog.encode(), R"({"schemaVersion":1,"songs":[]})");
  catalog.revision = "r";
  catalog.songs = {song};
  EXPECT_EQ(catalog.encode(),
            R"({"schemaVersion":1,"songs":[)" + json::encode(song) + R"(],"revision":"r"})");

  const SongCatalog back = SongCatalog::decode(catalog.encode());
  EXPECT_EQ(back.songs, catalog.songs);
  EXPECT_EQ(back.revision, "r");
  EXPECT_EQ(back.encode(), catalog.encode());
}

TEST(SongTest, DecodingRequiresTheCatalogKeysAndReadsNullsAsAbsent) {
  const SongCatalog empty;
  EXPECT_EQ(empty.schemaVersion, 1);
  EXPECT_TRUE(empty.songs.empty());
  EXPECT_FALSE(empty.revision.has_value());
  // Defaults belong to the constructor only: another document (a phrase
  // catalog, say) must not decode as an empty song catalog.
  for (const char* document : {"{}", R"({"schemaVersion":1})", R"({"songs":[]})",
                               R"({"schemaVersion":1,"topics":[],"phrases":[]})"}) {
    EXPECT_THROW(static_cast<void>(SongCatalog::decode(document)), json::DecodingError) << document;
  }

  const SongCatalog catalog = SongCatalog::decode(
      R"({"revision":null,"songs":[{"insights":[],"lyrics":[{"id":"c","startMs":0,"endMs":5,)"
      R"("textEn":"x","meaningVi":null,"extra":[1]}],"durationMs":5,"artist":"a","title":"t",)"
      R"("id":"s","mediaURL":null}],"schemaVersion":7})");
  EXPECT_EQ(catalog.schemaVersion, 7);
  EXPECT_FALSE(catalog.revision.has_value());
  ASSERT_EQ(catalog.songs.size(), 1U);
  EXPECT_FALSE(catalog.songs[0].mediaURL.has_value());
  EXPECT_FALSE(catalog.songs[0].lyrics[0].meaningVi.has_value());
}

TEST(SongTest, MalformedDocumentsFailToDecode) {
  const std::string song =
      R"({"id":"s","title":"t","artist":"a","durationMs":5,"lyrics":[],"insights":[]})";
  const std::string cases[] = {
      "",
      "[]",
      "{\"songs\":{}}",
      "{\"songs\":[{}]}",
      R"({"songs":[{"id":"s","title":"t","artist":"a","durationMs":5,"lyrics":[]}]})",
      R"({"songs":[{"id":"s","title":"t","artist":"a","durationMs":"5","lyrics":[],"insights":[]}]})",
      R"({"songs":[{"id":"s","title":"t","artist":"a","durationMs":5.5,"lyrics":[],"insights":[]}]})",
      R"({"songs":[{"id":"s","title":"t","artist":"a","durationMs":1e30,"lyrics":[],"insights":[]}]})",
      R"({"songs":[{"id":"s","title":"t","artist":"a","durationMs":99999999999999999999,"lyrics":[],"insights":[]}]})",
      R"({"songs":[{"id":1,"title":"t","artist":"a","durationMs":5,"lyrics":[],"insights":[]}]})",
      R"({"schemaVersion":"1","songs":[]})",
      R"({"revision":5})",
      "{\"revision\":\"\xc3\x28\"}",
      std::string(100'000, '[') + std::string(100'000, ']'),
      "{\"songs\":[" + song + "," + song.substr(0, song.size() - 5),
  };
  for (const std::string& bytes : cases) {
    EXPECT_THROW((void)SongCatalog::decode(bytes), json::DecodingError) << bytes.substr(0, 80);
  }
  try {
    (void)SongCatalog::decode(
        R"({"schemaVersion":1,"songs":[{"id":"s","title":"t","artist":"a","durationMs":5,"lyrics":[{"id":"c"}],"insights":[]}]})");
    ADD_FAILURE();
  } catch (const json::DecodingError& error) {
    EXPECT_NE(std::string(error.what()).find("songs[0].lyrics[0].startMs"), std::string::npos)
        << error.what();
  }
}

TEST(SongTest, MegabyteLongTextsAreRefusedByLengthNotByCrashing) {
  SongCatalog catalog;
  catalog.songs.push_back({.id = "s",
                           .title = std::string(1 << 20, 'x'),
                           .artist = "a",
                           .durationMs = 5,
                           .lyrics = {{.id = "c", .startMs = 0, .endMs = 5, .textEn = "x"}}});
  const SongCatalog decoded = SongCatalog::decode(catalog.encode());
  EXPECT_THROW(decoded.validate(), LearningError);
}

}  // namespace
}  // namespace lc
