#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/songs/SongCatalogRepository.h"
#include "LearningCore/songs/detail/SongCatalogRepositoryJson.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

using testing::TemporaryDirectory;

constexpr std::string_view endpoint = "https://api.example.com";

std::string songJson(std::string_view id, std::int64_t durationMs) {
  return R"({"id":")" + std::string(id) +
         R"(","title":"Morning","artist":"Ferries",)"
         R"("mediaURL":"https://media.example.com/a.mp3","durationMs":)" +
         std::to_string(durationMs) +
         R"(,"lyrics":[{"id":"l1","startMs":0,"endMs":0,"textEn":"Wake up"}],"insights":[]})";
}

SongCatalog makeCatalog() {
  SongCatalog catalog =
      SongCatalog::decode(R"({"schemaVersion":1,"revision":"r7","songs":[)" +
                          songJson("one", 4000) + "," + songJson("two", 9000) + "]}");
  for (Song& song : catalog.songs) song.lyrics[0].endMs = 1500;
  return catalog;
}

TEST(SongCatalogRepositoryTest, MissingFileIsNothing) {
  TemporaryDirectory directory;
  EXPECT_EQ(SongCatalogRepository(directory / "none.json").load(endpoint), std::nullopt);
}

TEST(SongCatalogRepositoryTest, SaveCreatesDirectoriesAndLoadsBackForTheSameEndpointOnly) {
  TemporaryDirectory directory;
  const SongCatalogRepository repository(directory / "x" / "y" / "songs.json");
  const SongCatalog catalog = makeCatalog();
  repository.save(catalog, endpoint);

  const std::string bytes = readFile(repository.url());
  EXPECT_EQ(bytes, R"({"endpoint":"https://api.example.com","catalog":)" + catalog.encode() + "}");
  const std::optional<SongCatalog> loaded = repository.load(endpoint);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->schemaVersion, 1);
  EXPECT_EQ(loaded->revision, "r7");
  EXPECT_EQ(loaded->songs, catalog.songs);
  EXPECT_EQ(repository.load("https://api.example.com/"), std::nullopt);
  EXPECT_EQ(readFile(repository.url()), bytes);
}

TEST(SongCatalogRepositoryTest, InvalidCatalogIsNotSavedAndOldFileStays) {
  TemporaryDirectory directory;
  const SongCatalogRepository repository(directory / "songs.json");
  repository.save(makeCatalog(), endpoint);
  const std::string before = readFile(repository.url());

  SongCatalog duplicate = makeCatalog();
  duplicate.songs[1].id = duplicate.songs[0].id;
  EXPECT_THROW(repository.save(duplicate, endpoint), LearningError);
  EXPECT_EQ(readFile(repository.url()), before);
}

TEST(SongCatalogRepositoryTest, DamagedFilesAreErrorsNotAbsence) {
  TemporaryDirectory directory;
  const SongCatalogRepository repository(directory / "songs.json");

  writeFileAtomically(
      repository.url(),
      R"({"endpoint":"https://api.example.com","catalog":{"schemaVersion":1,"songs":[)" +
          songJson("zero", 0) + "]}}");
  try {
    (void)repository.load(endpoint);
    ADD_FAILURE() << "expected invalidContent";
  } catch (const LearningError& error) {
    EXPECT_EQ(error, LearningError(LearningError::invalidContent));
  }
  EXPECT_EQ(repository.load("https://elsewhere.example.com"), std::nullopt);

  writeFileAtomically(repository.url(), R"({"catalog":{"songs":[]}})");
  try {
    (void)repository.load(endpoint);
    ADD_FAILURE() << "expected a decoding error";
  } catch (const json::DecodingError& error) {
    EXPECT_EQ(error.path(), "endpoint");
  }
  EXPECT_TRUE(std::filesystem::exists(repository.url()));
}

}  // namespace
}  // namespace lc
