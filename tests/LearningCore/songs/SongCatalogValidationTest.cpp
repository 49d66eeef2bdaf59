#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"

namespace lc {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Two small songs that pass every rule; each case breaks or bends one thing.
// Both songs have a line l1: line ids need only be unique within a song.
SongCatalog validCatalog() {
  Song first{
      .id = "s1",
      .title = "Title",
      .artist = "Artist",
      .mediaURL = "https://cdn.example.com/a/song.mp3",
      .durationMs = 10'000,
      .attribution = "Credit",
      .lyrics = {{.id = "l1", .startMs = 0, .endMs = 1000, .textEn = "Hello world"},
                 {.id = "l2",
                  .startMs = 1000,
                  .endMs = 2000,
                  .textEn = "Line two",
                  .meaningVi = "Dòng hai"}},
      .insights =
          {{.id = "i1", .cueID = "l2", .term = "line", .meaningVi = "dòng", .noteVi = "ghi chú"}},
  };
  Song second{
      .id = "s2",
      .title = "Other",
      .artist = "Someone",
      .durationMs = 5000,
      .lyrics = {{.id = "l1", .startMs = 500, .endMs = 1500, .textEn = "Hi"}},
  };
  return SongCatalog{.schemaVersion = 1, .songs = {first, second}, .revision = "r1"};
}

std::vector<SongCue> manyLines(std::size_t count) {
  std::vector<SongCue> lines;
  for (std::size_t i = 0; i < count; ++i) {
    const auto start = static_cast<std::int64_t>(i) * 5;
    lines.push_back(
        {.id = "c" + std::to_string(i), .startMs = start, .endMs = start + 5, .textEn = "la"});
  }
  return lines;
}

std::vector<SongInsight> manyInsights(std::size_t count) {
  std::vector<SongInsight> insights;
  for (std::size_t i = 0; i < count; ++i) {
    insights.push_back(
        {.id = "n" + std::to_string(i), .cueID = "l1", .term = "t", .meaningVi = "m"});
  }
  return insights;
}

std::vector<Song> manySongs(std::size_t count) {
  std::vector<Song> songs;
  const Song model = validCatalog().songs[1];
  for (std::size_t i = 0; i < count; ++i) {
    songs.push_back(model);
    songs.back().id = "song" + std::to_string(i);
  }
  return songs;
}

struct Case {
  const char* name;
  std::function<void(SongCatalog&)> change;
  bool valid;
};

Song& first(SongCatalog& c) { return c.songs[0]; }
SongCue& line(SongCatalog& c, std::size_t i) { return c.songs[0].lyrics[i]; }
SongInsight& insight(SongCatalog& c) { return c.songs[0].insights[0]; }

void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SongCatalog catalog = validCatalog();
    c.change(catalog);
    if (c.valid) {
      EXPECT_NO_THROW(catalog.validate()) << c.name;
      continue;
    }
    try {
      catalog.validate();
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const LearningError& error) {
      EXPECT_EQ(error.which(), LearningError::invalidContent) << c.name;
    }
  }
}

TEST(SongCatalogValidationTest, CatalogAndSongIds) {
  expectCases({
      {"unchanged", [](SongCatalog&) {}, true},
      {"schemaVersion 2", [](SongCatalog& c) { c.schemaVersion = 2; }, false},
      {"schemaVersion 0", [](SongCatalog& c) { c.schemaVersion = 0; }, false},
      {"no songs", [](SongCatalog& c) { c.songs.clear(); }, true},
      {"no songs, wrong version",
       [](SongCatalog& c) {
         c.songs.clear();
         c.schemaVersion = 2;
       },
       false},
      {"500 songs", [](SongCatalog& c) { c.songs = manySongs(500); }, true},
      {"501 songs", [](SongCatalog& c) { c.songs = manySongs(501); }, false},
      {"duplicate song id", [](SongCatalog& c) { c.songs[1].id = "s1"; }, false},
      {"song ids differ in case", [](SongCatalog& c) { c.songs[1].id = "S1"; }, true},
      {"id of 80", [](SongCatalog& c) { first(c).id = repeated("a", 80); }, true},
      {"id of 81", [](SongCatalog& c) { first(c).id = repeated("a", 81); }, false},
      {"id of every allowed kind", [](SongCatalog& c) { first(c).id = "aZ09_-"; }, true},
      {"empty id", [](SongCatalog& c) { first(c).id = ""; }, false},
      {"id with space", [](SongCatalog& c) { first(c).id = "a b"; }, false},
      {"id with dot", [](SongCatalog& c) { first(c).id = "a.b"; }, false},
      {"id with non-ASCII letter", [](SongCatalog& c) { first(c).id = "bé"; }, false},
      {"id with line break at end", [](SongCatalog& c) { first(c).id = "ab\n"; }, false},
      {"id with NUL", [](SongCatalog& c) { first(c).id = std::string("a\0b", 3); }, false},
      {"revision anything", [](SongCatalog& c) { c.revision = ""; }, true},
  });
}

TEST(SongCatalogValidationTest, SongFields) {
  // 👍🏽 is one character of eight bytes: lengths count characters.
  const std::string thumb = "\U0001F44D\U0001F3FD";
  expectCases({
      {"title of spaces", [](SongCatalog& c) { first(c).title = "  \t"; }, false},
      {"title empty", [](SongCatalog& c) { first(c).title = ""; }, false},
      {"title 200", [](SongCatalog& c) { first(c).title = repeated("x", 200); }, true},
      {"title 201", [](SongCatalog& c) { first(c).title = repeated("x", 201); }, false},
      {"title padded to 200",
       [](SongCatalog& c) { first(c).title = " " + repeated("x", 198) + " "; }, true},
      {"title padded to 201",
       [](SongCatalog& c) { first(c).title = " " + repeated("x", 199) + " "; }, false},
      {"title 200 emoji", [&](SongCatalog& c) { first(c).title = repeated(thumb, 200); }, true},
      {"title 201 emoji", [&](SongCatalog& c) { first(c).title = repeated(thumb, 201); }, false},
      {"title not UTF-8, 201 bytes", [](SongCatalog& c) { first(c).title = repeated("\xff", 201); },
       false},
      {"title not UTF-8, 200 bytes", [](SongCatalog& c) { first(c).title = repeated("\xff", 200); },
       true},
      {"artist blank", [](SongCatalog& c) { first(c).artist = "\u3000\n"; }, false},
      {"artist 200", [](SongCatalog& c) { first(c).artist = repeated("é", 200); }, true},
      {"artist 201", [](SongCatalog& c) { first(c).artist = repeated("é", 201); }, false},
      {"duration 0", [](SongCatalog& c) { first(c).durationMs = 0; }, false},
      {"duration 1800000", [](SongCatalog& c) { first(c).durationMs = 1'800'000; }, true},
      {"duration 1800001", [](SongCatalog& c) { first(c).durationMs = 1'800'001; }, false},
      {"duration 1", [](SongCatalog& c) { c.songs[1].durationMs = 1; }, false},
      {"attribution absent", [](SongCatalog& c) { first(c).attribution.reset(); }, true},
      {"attribution empty", [](SongCatalog& c) { first(c).attribution = ""; }, false},
      {"attribution blank", [](SongCatalog& c) { first(c).attribution = " "; }, false},
      {"attribution 2000", [](SongCatalog& c) { first(c).attribution = repeated("a", 2000); },
       true},
      {"attribution 2001", [](SongCatalog& c) { first(c).attribution = repeated("a", 2001); },
       false},
      {"no lyrics", [](SongCatalog& c) { c.songs[1].lyrics.clear(); }, false},
      {"1000 lines",
       [](SongCatalog& c) {
         first(c).lyrics = manyLines(1000);
         first(c).insights.clear();
       },
       true},
      {"1001 lines",
       [](SongCatalog& c) {
         first(c).lyrics = manyLines(1001);
         first(c).insights.clear();
       },
       false},
      {"no insights", [](SongCatalog& c) { first(c).insights.clear(); }, true},
      {"500 insights", [](SongCatalog& c) { first(c).insights = manyInsights(500); }, true},
      {"501 insights", [](SongCatalog& c) { first(c).insights = manyInsights(501); }, false},
      {"duplicate line id", [](SongCatalog& c) { line(c, 1).id = "l1"; }, false},
      {"duplicate insight id",
       [](SongCatalog& c) { first(c).insights.push_back(first(c).insights[0]); }, false},
      {"insight id equals a line id", [](SongCatalog& c) { insight(c).id = "l1"; }, true},
  });
}

TEST(SongCatalogValidationTest, MediaUrl) {
  const auto url = [](std::string text) {
    return [text](SongCatalog& c) { first(c).mediaURL = text; };
  };
  const std::string host = "https://h.example/";
  const std::string longPath = repeated("a", 4096 - host.size() - 4);
  expectCases({
      {"absent", [](SongCatalog& c) { first(c).mediaURL.reset(); }, true},
      {"mp4 upper case with query", url("https://cdn.example.com/v/Clip.MP4?token=a&b=.wav"), true},
      {"with port", url("https://cdn.example.com:8443/a.mp3"), true},
      {"4096 characters", url(host + longPath + ".mp3"), true},
      {"4097 characters", url(host + longPath + "a.mp3"), false},
      {"http", url("http://cdn.example.com/a.mp3"), false},
      {"scheme upper case", url("HTTPS://cdn.example.com/a.mp3"), false},
      {"user and password", url("https://user:secret@cdn.example.com/a.mp3"), false},
      {"user only", url("https://user@cdn.example.com/a.mp3"), false},
      {"fragment", url("https://cdn.example.com/a.mp3#t=10"), false},
      {"empty fragment", url("https://cdn.example.com/a.mp3#"), false},
      {"wav", url("https://cdn.example.com/a.wav"), false},
      {"no extension", url("https://cdn.example.com/audio"), false},
      {"extension only in the query", url("https://cdn.example.com/audio?f=a.mp3"), false},
      {"extension of a directory", url("https://cdn.example.com/a.mp3/track"), false},
      {"empty host", url("https:///a.mp3"), false},
      {"no host", url("https:a.mp3"), false},
      {"relative", url("/a.mp3"), false},
      {"not an address", url("https://cdn.example.com/a song.mp3"), false},
      {"empty", url(""), false},
  });
}

TEST(SongCatalogValidationTest, LyricLines) {
  const auto times = [](std::int64_t start0, std::int64_t end0, std::int64_t start1,
                        std::int64_t end1) {
    return [=](SongCatalog& c) {
      line(c, 0).startMs = start0;
      line(c, 0).endMs = end0;
      line(c, 1).startMs = start1;
      line(c, 1).endMs = end1;
    };
  };
  expectCases({
      {"touching", times(0, 1000, 1000, 2000), true},
      {"gap", times(10, 20, 500, 600), true},
      {"overlap", times(0, 1000, 999, 2000), false},
      {"out of order", times(1000, 2000, 0, 500), false},
      {"starts at -1", times(-1, 1000, 1000, 2000), false},
      {"start equals end", times(0, 1000, 1500, 1500), false},
      {"ends at the duration", times(0, 1000, 1000, 10'000), true},
      {"ends after the duration", times(0, 1000, 1000, 10'001), false},
      {"huge times", times(0, 1000, 1000, INT64_MAX), false},
      {"line id invalid", [](SongCatalog& c) { line(c, 1).id = "l 2"; }, false},
      {"line id of 81", [](SongCatalog& c) { line(c, 1).id = repeated("l", 81); }, false},
      {"text blank", [](SongCatalog& c) { line(c, 0).textEn = "\u2028 "; }, false},
      {"text 2000", [](SongCatalog& c) { line(c, 0).textEn = repeated("a", 2000); }, true},
      {"text 2001", [](SongCatalog& c) { line(c, 0).textEn = repeated("a", 2001); }, false},
      {"meaning empty", [](SongCatalog& c) { line(c, 1).meaningVi = ""; }, false},
      {"meaning 2000", [](SongCatalog& c) { line(c, 1).meaningVi = repeated("ư", 2000); }, true},
      {"meaning 2001", [](SongCatalog& c) { line(c, 1).meaningVi = repeated("ư", 2001); }, false},
  });
}

TEST(SongCatalogValidationTest, Insights) {
  expectCases({
      {"cue of another song",
       [](SongCatalog& c) {
         c.songs[1].lyrics[0].id = "x1";
         insight(c).cueID = "x1";
       },
       false},
      {"cue unknown", [](SongCatalog& c) { insight(c).cueID = "l3"; }, false},
      {"cue differs in case", [](SongCatalog& c) { insight(c).cueID = "L2"; }, false},
      {"id invalid", [](SongCatalog& c) { insight(c).id = "i/1"; }, false},
      {"term blank", [](SongCatalog& c) { insight(c).term = " "; }, false},
      {"term 200", [](SongCatalog& c) { insight(c).term = repeated("t", 200); }, true},
      {"term 201", [](SongCatalog& c) { insight(c).term = repeated("t", 201); }, false},
      {"meaning blank", [](SongCatalog& c) { insight(c).meaningVi = ""; }, false},
      {"meaning 1000", [](SongCatalog& c) { insight(c).meaningVi = repeated("m", 1000); }, true},
      {"meaning 1001", [](SongCatalog& c) { insight(c).meaningVi = repeated("m", 1001); }, false},
      {"note absent", [](SongCatalog& c) { insight(c).noteVi.reset(); }, true},
      {"note blank", [](SongCatalog& c) { insight(c).noteVi = "\n"; }, false},
      {"note 2000", [](SongCatalog& c) { insight(c).noteVi = repeated("n", 2000); }, true},
      {"note 2001", [](SongCatalog& c) { insight(c).noteVi = repeated("n", 2001); }, false},
  });
}

TEST(SongCatalogValidationTest, ValidatedReturnsTheCatalogUnchanged) {
  const SongCatalog catalog = validCatalog();
  const SongCatalog copy = catalog.validated();
  EXPECT_EQ(copy.encode(), catalog.encode());
  EXPECT_EQ(copy.revision, "r1");
  EXPECT_EQ(SongCatalog(validCatalog()).validated().encode(), catalog.encode());

  SongCatalog broken = validCatalog();
  broken.songs[1].lyrics.clear();
  EXPECT_THROW((void)broken.validated(), LearningError);
  EXPECT_THROW((void)std::move(broken).validated(), LearningError);
}

}  // namespace
}  // namespace lc
