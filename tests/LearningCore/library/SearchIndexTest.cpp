/*
 * Checks three layers of search: PreparedTexts finds a needle within rows of text, and the phrase
 * and vocabulary indexes combine a text match with filters for topic, level and saved ids. The
 * phrase index has to give the same answer as the catalog's own filter, so both run on the same
 * cases. The two indexes treat a query differently: the phrase search trims it and maps đ to d,
 * the vocabulary search does neither. Results keep the order of the source data, whatever the
 * order of the saved ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LearningCore/library/PhraseSearchIndex.h"
#include "LearningCore/library/PreparedTexts.h"
#include "LearningCore/library/VocabularySearchIndex.h"

namespace lc {
namespace {

TEST(PreparedTextsTest, MatchesStayInsideOneRow) {
  PreparedTexts texts;
  // The needles cd and efa would be found if neighbouring rows were simply joined, since the empty
  // row puts nothing between abc and de.
  for (const char* text : {"abc", "", "de", "fab", "ab", "xabx"}) texts.append(text);
  struct Case {
    std::string needle;
    std::vector<std::size_t> rows;
  };
  // An empty needle matches every row, the empty one included, and a needle longer than any row
  // matches none.
  const Case cases[] = {
      {"ab", {0, 3, 4, 5}}, {"cd", {}},   // "abc" + "de" joined
      {"bcd", {}},          {"efa", {}},  // "de" + "fab"
      {"abx", {5}},         {"b", {0, 3, 4, 5}}, {"", {0, 1, 2, 3, 4, 5}},
      {"abcdefab", {}},     {"xabx", {5}},       {"xabxy", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> rows;
    texts.forEachContaining(c.needle, [&](std::size_t row) { rows.push_back(row); });
    // Order counts as well: rows have to be reported in the order in which they were appended.
    EXPECT_EQ(rows, c.rows) << c.needle;
  }
  EXPECT_EQ(texts.text(3), "fab");
  EXPECT_EQ(texts.text(1), "");
}

PhraseCatalog makeCatalog() {
  auto phrase = [](std::string id, std::string topic, std::string textEn, std::string meaningVi) {
    return Phrase{.id = std::move(id),
                  .textEn = std::move(textEn),
                  .meaningVi = std::move(meaningVi),
                  .usageVi = "Dùng hằng ngày",
                  .exampleEn = "Example.",
                  .exampleVi = "Ví dụ.",
                  .topicID = std::move(topic),
                  .sourceLesson = "Bài học về cafe"};
  };
  // This catalog is not validated, so it can hold two topics with the id cafe, of which the first
  // supplies the title, and phrase-4, whose topic is not in the list at all. Such a phrase must
  // still be found by its own text.
  return PhraseCatalog{
      .schemaVersion = 1,
      .topics = {{"cafe", "Quán cà phê", "Gọi đồ uống"},
                 {"cafe", "Trùng lặp", "Bỏ qua"},
                 {"road", "Đường phố", "Hỏi đường"}},
      .phrases = {phrase("phrase-1", "cafe", "A coffee, please", "Cho tôi một ly cà phê"),
                  phrase("phrase-2", "road", "Turn left", "Rẽ trái"),
                  phrase("phrase-3", "cafe", "I’m full", "Tôi no rồi"),
                  phrase("phrase-4", "none", "Thank you", "Cảm ơn bạn"),
                  phrase("phrase-5", "road", "Go straight", "Đi thẳng")},
  };
}

// Comparing ids keeps order and repeats in the check while failure messages stay short.
std::vector<std::string> ids(const std::vector<Phrase>& phrases) {
  std::vector<std::string> result;
  for (const Phrase& phrase : phrases) result.push_back(phrase.id);
  return result;
}

TEST(PhraseSearchIndexTest, AgreesWithTheCatalogFilter) {
  const PhraseCatalog catalog = makeCatalog();
  const PhraseSearchIndex index(catalog);
  struct Case {
    std::string query;
    // nullopt means no topic filter, while an empty string is an id to be matched; no phrase here
    // has it, so nothing is found.
    std::optional<std::string_view> topic;
    bool savedOnly;
    std::set<std::string> bookmarks;
    std::vector<std::string> expected;
  };
  // The usageVi shared by all phrases folds to "dung hang ngay", so the query dung matches all
  // five by text and only the bookmarks narrow the result to two.
  const std::vector<Case> cases = {
      {"", std::nullopt, false, {}, {"phrase-1", "phrase-2", "phrase-3", "phrase-4", "phrase-5"}},
      {"  CA PHE ", std::nullopt, false, {}, {"phrase-1", "phrase-3"}},  // the topic title
      {"trung lap", std::nullopt, false, {}, {}},    // the second topic with a used id
      {"goi do uong", std::nullopt, false, {}, {}},  // subtitles are not searched
      {"cafe", std::nullopt, false, {}, {}},         // nor topic ids and lessons
      {"Đường", std::nullopt, false, {}, {"phrase-2", "phrase-5"}},
      {"di thang", std::nullopt, false, {}, {"phrase-5"}},
      {"ĐI", std::string_view("road"), false, {}, {"phrase-5"}},
      {"i'm", std::nullopt, false, {}, {"phrase-3"}},
      {"I’M FULL", std::nullopt, false, {}, {"phrase-3"}},
      {"cảm ƠN", std::nullopt, false, {}, {"phrase-4"}},
      {"", std::string_view("cafe"), true, {"phrase-3", "phrase-2"}, {"phrase-3"}},
      {"", std::nullopt, true, {}, {}},
      {"", std::string_view(""), false, {}, {}},
      {"dung", std::nullopt, true, {"phrase-5", "phrase-1"}, {"phrase-1", "phrase-5"}},
  };
  for (const Case& c : cases) {
    // Both paths are held to one expected list, so a change to the matching rules has to be made
    // in the index and in the catalog filter together.
    EXPECT_EQ(ids(index.search(c.query, c.topic, c.savedOnly, c.bookmarks)), c.expected) << c.query;
    EXPECT_EQ(ids(catalog.filtered(c.query, c.topic, c.savedOnly, c.bookmarks)), c.expected)
        << c.query;
  }
}

TEST(PhraseSearchIndexTest, EmptyIndexAndRevisions) {
  const PhraseSearchIndex empty;
  EXPECT_TRUE(empty.search("", std::nullopt, false, {}).empty());
  EXPECT_TRUE(PhraseSearchIndex(std::nullopt).search("a", std::nullopt, false, {}).empty());

  const PhraseCatalog catalog = makeCatalog();
  const PhraseSearchIndex first(catalog);
  const PhraseSearchIndex second(catalog);
  // Two indexes built from equal data get different revisions, while a copy keeps the one it was
  // copied from. An equal revision therefore points to the same build, and a different one does
  // not prove that the content differs.
  EXPECT_NE(first.revision(), second.revision());
  const PhraseSearchIndex copy = first;
  EXPECT_EQ(copy.revision(), first.revision());
  EXPECT_EQ(copy.search("re trai", std::nullopt, false, {}).size(), 1u);
}

std::vector<Word> makeWords() {
  auto word = [](std::string id, std::string headword, std::string meaningVi, std::string topic,
                 std::string level) {
    // Every word carries the same example, so a query such as "example" would return all five if
    // that field were searched.
    return Word{.id = std::move(id),
                .headword = std::move(headword),
                .partOfSpeech = "noun",
                .meaningVi = std::move(meaningVi),
                .ipaUS = "/x/",
                .exampleEn = "An example with dog.",
                .exampleVi = "Một ví dụ.",
                .topicId = std::move(topic),
                .level = std::move(level)};
  };
  return {
      word("w1", "Road", "đường phố", "city", "A1"), word("w2", "dog", "con chó", "animals", "A1"),
      word("w3", "idea", "ý tưởng", "mind", "B1"), word("w4", "dune", "đụn cát", "nature", "B2"),
      word("w5", "deal", "thỏa thuận", "business", "B1")};
}

std::vector<std::string> wordIds(const std::vector<Word>& words) {
  std::vector<std::string> result;
  for (const Word& word : words) result.push_back(word.id);
  return result;
}

TEST(VocabularySearchIndexTest, FoldsWithoutTrimmingOrMapping) {
  const VocabularySearchIndex index(makeWords(), "en_US");
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  };
  // Query and text are folded alike: ĐƯỜNG becomes đuong and so finds "đường phố" in w1. Because đ
  // stays a letter of its own, a plain d in the query does not reach it.
  const Case cases[] = {
      {"", {"w1", "w2", "w3", "w4", "w5"}},
      {"ROAD", {"w1"}},
      {"duong", {}},  // đ is kept by the fold
      {"đuong", {"w1"}},
      {"ĐƯỜNG", {"w1"}},
      {"y tuong", {"w3"}},
      {"đ", {"w1", "w4"}},  // not "dog", "idea", "deal"
      {"t", {"w3", "w4", "w5"}},
      {" t", {"w3", "w5"}},  // not trimmed: only where a space comes first
      {"example", {}},       // examples are not searched
      {"animals", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wordIds(index.search(c.query, "", "", false, {})), c.expected)
        << '"' << c.query << '"';
  }
}

TEST(VocabularySearchIndexTest, LevelCategoryAndSavedFilters) {
  const VocabularySearchIndex index(makeWords(), "vi_VN");
  // An empty level or topic leaves that filter off; when both are given, both must hold.
  EXPECT_EQ(wordIds(index.search("", "B1", "", false, {})), (std::vector<std::string>{"w3", "w5"}));
  EXPECT_EQ(wordIds(index.search("", "B1", "mind", false, {})), std::vector<std::string>{"w3"});
  EXPECT_EQ(wordIds(index.search("", "", "animals", false, {})), std::vector<std::string>{"w2"});
  // Levels are compared as written, so b1 is not B1.
  EXPECT_TRUE(index.search("", "b1", "", false, {}).empty());
  EXPECT_TRUE(index.search("", "", "", true, {}).empty());
  // The ids come back in word order and not as listed, and w9 belongs to no word, so it adds
  // nothing.
  EXPECT_EQ(wordIds(index.search("", "", "", true, {"w5", "w1", "w9"})),
            (std::vector<std::string>{"w1", "w5"}));
  // w1 passes the level and saved filters but drops out on text: neither "road" nor "đuong pho"
  // contains "do".
  EXPECT_EQ(wordIds(index.search("do", "A1", "", true, {"w2", "w1"})),
            std::vector<std::string>{"w2"});
}

}  // namespace
}  // namespace lc
