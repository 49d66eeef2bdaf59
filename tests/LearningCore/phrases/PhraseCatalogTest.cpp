/*
 * Checks a phrase catalog from JSON text to search results. Loading decodes first and validates
 * second, and the exception type tells which step failed: DecodingError for the shape of the
 * document, LearningError for its content. Validation judges a catalog without changing it, and
 * checks the schema version before anything else. Filtering normalizes both query and text, then
 * applies the topic and bookmark filters and keeps catalog order. The filter tests share a fixture
 * whose phrases differ in the marks, letters and apostrophes that normalization has to level out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/phrases/PhraseFixtures.h"
#include "LearningCore/phrases/SearchNormalization.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"

namespace lc {
namespace {

using testing::makeCatalog;
using testing::makePhrase;

// Turns the outcome of validate() into a value, with nullopt for a valid catalog, so that a table
// can list it. Only LearningError is caught; an exception of another type escapes and fails the
// test.
std::optional<LearningError> validationError(const PhraseCatalog& catalog) {
  try {
    catalog.validate();
    return std::nullopt;
  } catch (const LearningError& error) {
    return error;
  }
}

TEST(PhraseCatalogTest, ValidationRulesInOrder) {
  struct Case {
    const char* name;
    // Applied to a fresh catalog for each row, so changes don't add up from one row to the next.
    std::function<void(PhraseCatalog&)> change;
    std::optional<LearningError> error;
  };
  // Faults in the content share this one error, which does not say which rule was broken; the name
  // printed on failure identifies the row.
  const std::optional<LearningError> invalid = LearningError(LearningError::invalidContent);
  // White space is judged by field: a single space passes as titleVi but not as usageVi, and a
  // newline with a no-break space is blank for sourceLesson. The link is optional, so nullopt
  // passes, but an empty string is a value and has to follow the link rule.
  const std::vector<Case> cases = {
      {"valid as built", [](PhraseCatalog&) {}, std::nullopt},
      {"empty catalog", [](PhraseCatalog& c) { c.topics.clear(), c.phrases.clear(); },
       std::nullopt},
      {"schema 2 wins over bad content",
       [](PhraseCatalog& c) {
         // Two faults at once: the expected unsupportedVersion shows that the version is checked
         // before the ids. In the other order the error would be invalidContent.
         c.schemaVersion = 2;
         c.phrases[0].id = "bad";
       },
       LearningError(LearningError::unsupportedVersion)},
      {"schema 0", [](PhraseCatalog& c) { c.schemaVersion = 0; },
       LearningError(LearningError::unsupportedVersion)},
      {"duplicate topic id", [](PhraseCatalog& c) { c.topics[1].id = "daily"; }, invalid},
      {"duplicate phrase id", [](PhraseCatalog& c) { c.phrases[1].id = "phrase-go"; }, invalid},
      {"topic title a single space passes", [](PhraseCatalog& c) { c.topics[0].titleVi = " "; },
       std::nullopt},
      {"empty topic subtitle", [](PhraseCatalog& c) { c.topics[1].subtitleVi = ""; }, invalid},
      {"empty topic id",
       [](PhraseCatalog& c) {
         // No phrase refers to this topic and its other fields are filled, so the empty id is its
         // only fault.
         c.topics.push_back({"", "a", "b"});
       },
       invalid},
      {"capital Phrase- prefix", [](PhraseCatalog& c) { c.phrases[0].id = "Phrase-go"; }, invalid},
      {"unknown topic", [](PhraseCatalog& c) { c.phrases[1].topicID = "Travel"; }, invalid},
      {"phrases without topics", [](PhraseCatalog& c) { c.topics.clear(); }, invalid},
      {"usage a single space", [](PhraseCatalog& c) { c.phrases[0].usageVi = " "; }, invalid},
      {"blank source lesson", [](PhraseCatalog& c) { c.phrases[1].sourceLesson = "\n\u00A0"; },
       invalid},
      {"blank textEn", [](PhraseCatalog& c) { c.phrases[1].textEn = ""; }, invalid},
      {"empty reel link is present and invalid",
       [](PhraseCatalog& c) { c.phrases[0].facebookReelURL = ""; }, invalid},
      {"valid reel link",
       [](PhraseCatalog& c) {
         c.phrases[0].facebookReelURL = "https://www.facebook.com/reel/12345/";
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    PhraseCatalog catalog = makeCatalog();
    c.change(catalog);
    EXPECT_EQ(validationError(catalog), c.error) << c.name;
  }
}

TEST(PhraseCatalogTest, ValidationNeverRewrites) {
  PhraseCatalog catalog = makeCatalog();
  catalog.phrases[0].textEn = "  padded  ";
  // The spaces around "padded" have to survive: the text counts as not blank, but it is not
  // trimmed on the way through.
  EXPECT_EQ(catalog.validated(), catalog);
}

TEST(PhraseCatalogTest, ReelLinkRule) {
  struct Case {
    std::string link;
    bool valid;
  };
  // The whole string must match: scheme and host in lower case, 5 to 30 ASCII digits, one slash
  // and nothing after it. So 1234 is one digit short and 31 nines are one too many. The newline
  // case matters because $ in many regex engines also matches just before a final newline, and
  // facebookxcom shows that the dot stands for a dot only.
  const Case cases[] = {
      {"https://www.facebook.com/reel/12345/", true},
      {"https://www.facebook.com/reel/" + std::string(30, '9') + "/", true},
      {"https://www.facebook.com/reel/1234/", false},
      {"https://www.facebook.com/reel/" + std::string(31, '9') + "/", false},
      {"https://www.facebook.com/reel/123456", false},
      {"http://www.facebook.com/reel/123456/", false},
      {"https://www.facebook.com/reel/123456/ ", false},
      {" https://www.facebook.com/reel/123456/", false},
      {"https://www.facebook.com/reel/123456/\n", false},
      {"https://www.facebook.com/reel/123456/?s=1", false},
      {"https://facebook.com/reel/123456/", false},
      {"https://WWW.facebook.com/reel/123456/", false},
      {"HTTPS://www.facebook.com/reel/123456/", false},
      {"https://www.facebook.com/reel/12a456/", false},
      {"https://www.facebook.com/reel/١٢٣٤٥/", false},  // Arabic-Indic digits
      {"https://www.facebookxcom/reel/123456/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidReelLink(c.link), c.valid) << c.link;
    // The accessors on Phrase have to agree with the free function: a link it refuses gives
    // nullopt from both, so a bad link never reaches an embed address.
    Phrase phrase = makePhrase("phrase-a");
    phrase.facebookReelURL = c.link;
    EXPECT_EQ(phrase.reelURL().has_value(), c.valid) << c.link;
    EXPECT_EQ(phrase.reelEmbedURL().has_value(), c.valid) << c.link;
  }
}

TEST(PhraseCatalogTest, ReelAndEmbedURLs) {
  Phrase phrase = makePhrase("phrase-a");
  EXPECT_EQ(phrase.reelURL(), std::nullopt);
  EXPECT_EQ(phrase.reelEmbedURL(), std::nullopt);

  phrase.facebookReelURL = "https://www.facebook.com/reel/184302957711/";
  EXPECT_EQ(phrase.reelURL(), "https://www.facebook.com/reel/184302957711/");
  // The link is placed in href as it stands, without percent-encoding, so the expected text has
  // its slashes and colon unescaped.
  EXPECT_EQ(phrase.reelEmbedURL(),
            "https://www.facebook.com/plugins/video.php?href=https://www.facebook.com/reel/"
            "184302957711/&show_text=false&autoplay=false");
}

TEST(PhraseCatalogTest, ExampleSentence) {
  const Phrase phrase = makePhrase("phrase-go", "travel");
  // The sentence id is the phrase id with "-example" added, which keeps it apart from the id of
  // the phrase; the topic is carried over unchanged.
  const ReadingSentence sentence = phrase.exampleSentence();
  EXPECT_EQ(sentence, (ReadingSentence{.id = "phrase-go-example",
                                       .textEn = "It's late, let's go.",
                                       .translationVi = "Muộn rồi, đi thôi.",
                                       .relatedWordIds = {},
                                       .level = "Mẫu câu",
                                       .topicId = "travel"}));
}

TEST(PhraseCatalogTest, JsonRoundTripAndKeyOrder) {
  PhraseCatalog catalog = makeCatalog();
  // Only the second phrase gets a link, so one document shows both forms. Without a link the key
  // is left out, not written as null, and the object closes right after sourceLesson.
  catalog.phrases[1].facebookReelURL = "https://www.facebook.com/reel/12345/";
  const std::string json = catalog.encode();
  EXPECT_EQ(PhraseCatalog::decode(json), catalog);
  // Key order is checked on the text itself, because decoding accepts keys in any order and a
  // round trip would not notice a change.
  EXPECT_TRUE(json.starts_with(R"({"schemaVersion":1,"topics":[{"id":"daily","titleVi":)")) << json;
  EXPECT_NE(json.find(R"("topicID":"daily","sourceLesson":"Bài 3"})"), std::string::npos) << json;
  EXPECT_NE(
      json.find(
          R"("sourceLesson":"Bài 3","facebookReelURL":"https://www.facebook.com/reel/12345/"})"),
      std::string::npos)
      << json;
}

TEST(PhraseCatalogTest, LoadDecodesThenValidates) {
  // A null link reads as absent, and the unknown key "extra" is ignored.
  const std::string phrase =
      R"({"id":"phrase-a","textEn":"a","meaningVi":"b","usageVi":"c","exampleEn":"d",)"
      R"("exampleVi":"e","topicID":"t","sourceLesson":"f","facebookReelURL":null,"extra":1})";
  const std::string topic = R"({"id":"t","titleVi":"T","subtitleVi":"S"})";
  // The keys stand in a different order from the one encode() writes, with schemaVersion last.
  const PhraseCatalog loaded = PhraseCatalog::load(R"({"phrases":[)" + phrase + R"(],"topics":[)" +
                                                   topic + R"(],"schemaVersion":1})");
  ASSERT_EQ(loaded.phrases.size(), 1u);
  EXPECT_EQ(loaded.phrases[0].facebookReelURL, std::nullopt);

  // A missing schemaVersion and a phrase without its fields both fail while decoding, so
  // validation is never reached.
  EXPECT_THROW((void)PhraseCatalog::load(R"({"topics":[],"phrases":[]})"), json::DecodingError);
  EXPECT_THROW((void)PhraseCatalog::load(R"({"schemaVersion":1,"topics":[],"phrases":[{}]})"),
               json::DecodingError);
  EXPECT_THROW((void)PhraseCatalog::load("not json"), json::DecodingError);
  // This document has every key and decodes; the exception comes from validation and so has the
  // other type.
  EXPECT_THROW((void)PhraseCatalog::load(R"({"schemaVersion":2,"topics":[],"phrases":[]})"),
               LearningError);
}

// Starts from the shared catalog, rewrites its second phrase and appends four more, so that đ, d,
// tone marks and both kinds of apostrophe each occur in a known phrase. Tests go through ids(),
// which only reads the catalog; an added phrase can change the expected lists of the broad
// queries.
class PhraseFilterTest : public ::testing::Test {
 protected:
  PhraseFilterTest() {
    catalog_ = makeCatalog();
    Phrase& dStroke = catalog_.phrases[0];  // meaning "Chúng ta đi thôi"
    Phrase& capitalD = catalog_.phrases[1];
    // "Đi thẳng" occurs in this phrase alone, which lets one query single it out, with or without
    // marks.
    capitalD.meaningVi = "Đi thẳng";
    capitalD.textEn = "Go straight";
    capitalD.exampleEn = "Go straight ahead.";
    Phrase plainD = makePhrase("phrase-plain");
    plainD.meaningVi = "di chuyển";
    plainD.textEn = "Move along";
    plainD.exampleEn = "Move along, please.";
    // Replaces the example that the other phrases share, which contains "đi thôi". This one has a
    // plain d, so a query with đ meets it only after both sides are normalized.
    plainD.exampleVi = "Làm ơn di chuyển.";
    Phrase apostrophe = makePhrase("phrase-dont");
    // This phrase uses the straight apostrophe in both English fields and the next one uses
    // U+2019, so each form of a query has one phrase that matches only through the mapping.
    apostrophe.textEn = "Don't worry";
    apostrophe.exampleEn = "Don't worry about it.";
    Phrase curly = makePhrase("phrase-curly");
    curly.textEn = "I don’t know";
    curly.exampleEn = "Sorry, I don’t know.";
    Phrase tones = makePhrase("phrase-tones");
    tones.meaningVi = "Cảm ơn nhiều lắm";
    (void)dStroke;
    // The order of these calls is the order that the expected lists rely on.
    catalog_.phrases.push_back(plainD);
    catalog_.phrases.push_back(apostrophe);
    catalog_.phrases.push_back(curly);
    catalog_.phrases.push_back(tones);
    // Throws out of the constructor if the edits above break a rule, so the filter tests run on a
    // valid catalog only.
    catalog_.validate();
  }

  // Runs the filter and returns ids in result order. By default there is no topic filter and
  // unsaved phrases are included; bookmarks matter only once savedOnly is true.
  std::vector<std::string> ids(std::string_view query, std::optional<std::string_view> topic = {},
                               bool savedOnly = false,
                               const std::set<std::string>& bookmarks = {}) const {
    std::vector<std::string> result;
    for (const Phrase& phrase : catalog_.filtered(query, topic, savedOnly, bookmarks)) {
      result.push_back(phrase.id);
    }
    return result;
  }

  PhraseCatalog catalog_;
};

TEST_F(PhraseFilterTest, FoldsToneMarksDStrokeAndCase) {
  // Every phrase's exampleVi says "đi thôi" except the plain d one, so look
  // at meanings that only one phrase has.
  EXPECT_EQ(ids("  Đi thẳng  "), std::vector<std::string>{"phrase-way"});
  EXPECT_EQ(ids("DI THANG"), std::vector<std::string>{"phrase-way"});
  EXPECT_EQ(ids("di chuyen"), std::vector<std::string>{"phrase-plain"});
  // Query and stored text are both normalized: "đi chuyển" becomes "di chuyen", and so does the
  // stored "di chuyển".
  EXPECT_EQ(ids("đi chuyển"), std::vector<std::string>{"phrase-plain"});
  EXPECT_EQ(ids("cam on"), std::vector<std::string>{"phrase-tones"});
  EXPECT_EQ(ids("CẢM ƠN"), std::vector<std::string>{"phrase-tones"});
  EXPECT_EQ(ids("Cảm Ơn NHIỀU"), std::vector<std::string>{"phrase-tones"});
  // "Đi" with spaces around finds đi, Đi and di alike.
  const std::vector<std::string> all = {"phrase-go",   "phrase-way",   "phrase-plain",
                                        "phrase-dont", "phrase-curly", "phrase-tones"};
  // The query becomes "di": phrase-plain matches through "di chuyển", the other five through the
  // "đi thôi" in their examples.
  EXPECT_EQ(ids(" Đi "), all);
}

TEST_F(PhraseFilterTest, RightSingleQuotationMarkBothWays) {
  // Both spellings of the query must give the same two phrases, since U+2019 becomes a straight
  // apostrophe in query and text alike.
  const std::vector<std::string> both = {"phrase-dont", "phrase-curly"};
  EXPECT_EQ(ids("don’t"), both);
  EXPECT_EQ(ids("don't"), both);
  EXPECT_EQ(ids("don't worry"), std::vector<std::string>{"phrase-dont"});
  // "Sorry" stands only in exampleEn of this phrase, so the match also shows that English examples
  // are searched.
  EXPECT_EQ(ids("Sorry, I don’t"), std::vector<std::string>{"phrase-curly"});
}

TEST_F(PhraseFilterTest, SearchesTopicTitleButNotSubtitleLessonOrIds) {
  // This is the title of the travel topic; phrase-way is the only phrase filed under it.
  EXPECT_EQ(ids("du lich"), std::vector<std::string>{"phrase-way"});
  EXPECT_TRUE(ids("Hỏi đường").empty());  // the travel subtitle
  EXPECT_TRUE(ids("Bài 3").empty());      // every sourceLesson
  EXPECT_TRUE(ids("phrase-").empty());    // ids
  EXPECT_TRUE(ids("travel").empty());     // topicID
}

TEST_F(PhraseFilterTest, TopicAndSavedFilters) {
  EXPECT_EQ(ids("", std::string_view("travel")), std::vector<std::string>{"phrase-way"});
  // An empty topic is an id that matches no phrase, not a missing filter, and the next check shows
  // that topic ids are case-sensitive.
  EXPECT_TRUE(ids("", std::string_view("")).empty());
  EXPECT_TRUE(ids("", std::string_view("Travel")).empty());
  EXPECT_TRUE(ids("", std::nullopt, true, {}).empty());
  // Results follow the catalog and not the bookmarks, and an id that no phrase has is skipped.
  EXPECT_EQ(ids("", std::nullopt, true, {"phrase-tones", "phrase-go", "phrase-unknown"}),
            (std::vector<std::string>{"phrase-go", "phrase-tones"}));
  // All three conditions have to hold: phrase-way is bookmarked too but belongs to travel, while
  // phrase-tones has "Cảm ơn", the daily topic and a bookmark.
  EXPECT_EQ(ids("cam", std::string_view("daily"), true, {"phrase-tones", "phrase-way"}),
            std::vector<std::string>{"phrase-tones"});
  EXPECT_TRUE(ids("cam", std::string_view("travel"), false, {}).empty());
}

TEST_F(PhraseFilterTest, EmptyQueryKeepsCatalogOrder) {
  std::vector<std::string> expected;
  for (const Phrase& phrase : catalog_.phrases) expected.push_back(phrase.id);
  EXPECT_EQ(ids(""), expected);
  // White space alone is trimmed to an empty query, which matches every phrase.
  EXPECT_EQ(ids(" \t\n"), expected);
}

TEST(SearchNormalizationTest, Mappings) {
  struct Case {
    std::string_view text;
    std::string_view normalized;
  };
  // Unlike text::folded, this mapping also turns đ into d, so "Đường đi" becomes "duong di". It
  // lowers case and drops marks as well, and text that is already plain comes back unchanged.
  const Case cases[] = {
      {"Đường đi", "duong di"},       {"Tiếng Việt", "tieng viet"},
      {"ĂÂƠƯ ăâơư", "aaou aaou"},     {"don’t", "don't"},
      {"‘quoted’", "‘quoted'"},  // only the right mark is mapped
      {"plain ascii", "plain ascii"},
  };
  for (const Case& c : cases) EXPECT_EQ(searchNormalized(c.text), c.normalized) << c.text;
}

}  // namespace
}  // namespace lc
