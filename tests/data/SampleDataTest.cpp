// The sample content shipped in data/ must load through the library's own
// checks, and must be rich enough for the demo and the docs: words at every
// level, phrases with reel links, songs with timed lyrics and insights.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Text.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/songs/SongCatalog.h"

namespace lc {
namespace {

std::string sample(const std::string& name) {
  return readFile(std::filesystem::path(QUIVO_SOURCE_DIR) / "data" / name);
}

TEST(SampleDataTest, ContentBundleLoadsAndCoversEveryLevel) {
  const ContentBundle bundle = ContentBundle::load(sample("content-bundle.json"));
  EXPECT_GE(bundle.words.size(), 60u);
  EXPECT_GE(bundle.vocabularyTopics.size(), 4u);
  EXPECT_FALSE(bundle.sentences.empty());
  EXPECT_FALSE(bundle.topics.empty());

  std::set<std::string> levels;
  std::set<std::string> topics;
  for (const Word& word : bundle.words) {
    levels.insert(word.level);
    topics.insert(word.topicId);
    // A US pronunciation is written between slashes.
    EXPECT_TRUE(word.ipaUS.starts_with("/") && word.ipaUS.ends_with("/")) << word.id;
    EXPECT_FALSE(text::isBlank(word.exampleVi)) << word.id;
  }
  EXPECT_EQ(levels, (std::set<std::string>{"A1", "A2", "B1", "B2"}));
  EXPECT_GE(topics.size(), 4u);
  // Two senses of "run" share a headword.
  EXPECT_EQ(bundle.uniqueWordCount(), bundle.words.size() - 1);
}

TEST(SampleDataTest, PhraseCatalogLoadsWithValidReelLinks) {
  const PhraseCatalog catalog = PhraseCatalog::load(sample("phrases.json"));
  EXPECT_GE(catalog.phrases.size(), 30u);
  EXPECT_GE(catalog.topics.size(), 3u);
  int withReel = 0;
  for (const Phrase& phrase : catalog.phrases) {
    if (!phrase.facebookReelURL) continue;
    ++withReel;
    EXPECT_TRUE(phrase.reelEmbedURL().has_value()) << phrase.id;
  }
  EXPECT_GE(withReel, 3);
}

TEST(SampleDataTest, SongCatalogPassesEveryRule) {
  const SongCatalog catalog = SongCatalog::decode(sample("songs.json")).validated();
  ASSERT_GE(catalog.songs.size(), 2u);
  for (const Song& song : catalog.songs) {
    EXPECT_GE(song.lyrics.size(), 4u) << song.id;
    EXPECT_FALSE(song.insights.empty()) << song.id;
    // The first line plays a moment after it starts.
    EXPECT_EQ(song.activeCue(song.lyrics.front().startMs + 1), &song.lyrics.front());
  }
}

}  // namespace
}  // namespace lc
