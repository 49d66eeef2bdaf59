/*
 * Checks the file cache for one phrase catalog, stored with its endpoint and sync time. Saving
 * validates first and replaces the file only afterwards, so a refused catalog leaves the old one
 * in place. Loading has three outcomes to keep apart: nothing for a missing file or another
 * endpoint, the cached value, or an exception for a file that can't be read, decoded or validated.
 * Each test works in its own temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/phrases/PhraseCatalogRepository.h"
#include "LearningCore/phrases/PhraseFixtures.h"
#include "LearningCore/phrases/detail/PhraseCatalogRepositoryJson.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

using testing::makeCatalog;
using testing::TemporaryDirectory;

// Compared as exact text on load, so the same address with a slash at the end counts as a
// different endpoint.
constexpr std::string_view endpoint = "https://api.example.com";

TEST(PhraseCatalogRepositoryTest, MissingFileIsNothingAndTouchesNothing) {
  TemporaryDirectory directory;
  const PhraseCatalogRepository repository(directory / "missing" / "phrases.json");
  EXPECT_EQ(repository.load(endpoint), std::nullopt);
  // Only saving may create the parent directory; a load that finds nothing leaves the disk
  // unchanged.
  EXPECT_FALSE(std::filesystem::exists(directory / "missing"));
}

TEST(PhraseCatalogRepositoryTest, SaveCreatesDirectoriesAndLoadsBackForTheSameEndpointOnly) {
  TemporaryDirectory directory;
  const auto path = directory / "a" / "b" / "phrases.json";
  const PhraseCatalogRepository repository(path);
  const CachedPhraseCatalog saved = repository.save(makeCatalog(), endpoint, Instant{812345678.5});
  EXPECT_EQ(saved,
            (CachedPhraseCatalog{std::string(endpoint), Instant{812345678.5}, makeCatalog()}));

  // The prefix fixes the key order on disk and shows that the half second in syncedAt is kept.
  const std::string bytes = readFile(path);
  EXPECT_TRUE(bytes.starts_with(
      R"({"endpoint":"https://api.example.com","syncedAt":812345678.5,"catalog":{"schemaVersion":1,)"))
      << bytes;
  EXPECT_EQ(repository.load(endpoint), saved);
  EXPECT_EQ(repository.load("https://api.example.com/"), std::nullopt);
  // Read again after the load for another endpoint: a mismatch must not rewrite or remove the
  // cached file.
  EXPECT_EQ(readFile(path), bytes);
}

TEST(PhraseCatalogRepositoryTest, InvalidCatalogIsNotSavedAndOldFileStays) {
  TemporaryDirectory directory;
  const PhraseCatalogRepository repository(directory / "phrases.json");
  (void)repository.save(makeCatalog(), endpoint, Instant{1});
  const std::string before = readFile(repository.url());

  PhraseCatalog duplicate = makeCatalog();
  // Two equal phrase ids fail validation. If that check came after the write, the older catalog
  // would already be lost.
  duplicate.phrases[1].id = duplicate.phrases[0].id;
  EXPECT_THROW((void)repository.save(duplicate, endpoint, Instant{2}), LearningError);
  EXPECT_EQ(readFile(repository.url()), before);
  // A single entry means that the refused save left no temporary file beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(PhraseCatalogRepositoryTest, DamagedFilesAreErrorsNotAbsence) {
  TemporaryDirectory directory;
  const PhraseCatalogRepository repository(directory / "phrases.json");
  const std::string catalog = makeCatalog().encode();
  // Complete and well formed, so it decodes; the version check is what refuses it.
  const std::string wrongVersion = R"({"schemaVersion":2,"topics":[],"phrases":[]})";

  writeFileAtomically(
      repository.url(),
      R"({"endpoint":"https://api.example.com","syncedAt":1,"catalog":)" + wrongVersion + "}");
  try {
    (void)repository.load(endpoint);
    // Reached only if load() returns normally; without this line the test would pass when nothing
    // is thrown.
    ADD_FAILURE() << "expected unsupportedVersion";
  } catch (const LearningError& error) {
    EXPECT_EQ(error, LearningError(LearningError::unsupportedVersion));
  }
  // A foreign endpoint is not validated at all.
  EXPECT_EQ(repository.load("https://other.example.com"), std::nullopt);

  // The catalog itself is valid here and syncedAt is missing, so the path in the error must name
  // that key.
  writeFileAtomically(repository.url(),
                      R"({"endpoint":"https://api.example.com","catalog":)" + catalog + "}");
  try {
    (void)repository.load(endpoint);
    ADD_FAILURE() << "expected a decoding error";
  } catch (const json::DecodingError& error) {
    EXPECT_EQ(error.path(), "syncedAt");
  }

  writeFileAtomically(repository.url(), "{\"endpoint\":");
  EXPECT_THROW((void)repository.load(endpoint), json::DecodingError);
  // A file that can't be decoded is reported but stays on disk.
  EXPECT_TRUE(std::filesystem::exists(repository.url()));

  // The path exists but is a directory, so reading it is a file system error and not the empty
  // result of a missing file.
  const PhraseCatalogRepository onDirectory(directory.path());
  EXPECT_THROW((void)onDirectory.load(endpoint), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace lc
