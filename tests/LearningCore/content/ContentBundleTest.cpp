/*
 * Exercises ContentBundle from JSON bytes to checked object and back. Most tests start from
 * validBundle(), alter the object or its encoded text in one place, and pass the bytes to load or
 * loadFile. Three kinds of failure are kept apart: text that cannot be decoded, a schema version
 * other than 1, and content that breaks a rule. The file tests also pin the line and column
 * reported, so they depend on the encoder writing compact JSON in declaration order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/content/SpeakingTopic.h"
#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/content/detail/SpeakingTopicJson.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/LearningError.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

// Names that differ in one byte only ("minSeconds", "maxSeconds") still get
// a perfect key table, found within clang's default constexpr budget.
static_assert(json::detail::KeysOf<SpeakingTopic>::table.perfect);
static_assert(json::detail::KeysOf<Word>::table.perfect);

// Words differ in id and headword alone. The topic "daily" has to exist in the bundle's vocabulary
// topics, or every bundle built from these words would be refused.
Word word(std::string id, std::string headword) {
  return Word{.id = std::move(id),
              .headword = std::move(headword),
              .partOfSpeech = "noun",
              .meaningVi = "nghĩa",
              .ipaUS = "/x/",
              .exampleEn = "An example.",
              .exampleVi = "Một ví dụ.",
              .topicId = "daily",
              .level = "A1"};
}

// A small bundle that passes every check; each case below breaks or bends one
// thing in it.
ContentBundle validBundle() {
  // Some values are deliberately at the edge of what is allowed: an empty labelVi, a vocabulary
  // topic that no word uses, and a sentence naming the same word twice. The sentence refers to w1
  // and the speaking topic to w2, so a case that renames or removes a word must consider those
  // references too.
  return ContentBundle{
      .schemaVersion = 1,
      .vocabularyTopics = {{.id = "daily", .labelVi = "Hằng ngày"}, {.id = "work", .labelVi = ""}},
      .words = {word("w1", "run"), word("w2", "walk")},
      .sentences = {{.id = "s1",
                     .textEn = "I run.",
                     .translationVi = "Tôi chạy.",
                     .relatedWordIds = {"w1", "w1"},
                     .level = "A1",
                     .topicId = "daily"}},
      .topics = {{.id = "t1",
                  .titleVi = "Chủ đề",
                  .promptEn = "Talk.",
                  .promptVi = "Nói.",
                  .suggestedWordIds = {"w2"},
                  .minSeconds = 10,
                  .maxSeconds = 30,
                  .level = "A2"}},
  };
}

// One edit to a fresh valid bundle, and whether the result should still load.
struct Case {
  const char* name;
  std::function<void(ContentBundle&)> change;
  bool valid;
};

TEST(ContentBundleTest, ChecksEveryRule) {
  // Neighbouring cases mark where a rule stops. A headword is blank if it holds nothing but
  // whitespace, the no-break space included, yet a padded one passes; exampleVi must merely be
  // non-empty, so one space will do. Topic ids of words and sentences are looked up among the
  // vocabulary topics, so "t1", which exists as a speaking topic, is refused. Levels are matched
  // exactly, and those of sentences are not checked.
  const Case cases[] = {
      {"unchanged", [](ContentBundle&) {}, true},
      {"no words, topics kept", [](ContentBundle& b) { b.words.clear(); }, false},
      {"duplicate word id", [](ContentBundle& b) { b.words[1].id = "w1"; }, false},
      {"same headword, other id", [](ContentBundle& b) { b.words[1].headword = "run"; }, true},
      {"empty word id",
       [](ContentBundle& b) {
         // The speaking topic suggests w2, the word losing its id here, so its reference is
         // changed as well. Otherwise the case would fail for an unknown word and say nothing
         // about empty ids.
         b.words[1].id = "";
         b.topics[0].suggestedWordIds = {""};
       },
       true},
      {"duplicate sentence id", [](ContentBundle& b) { b.sentences.push_back(b.sentences[0]); },
       false},
      {"duplicate speaking topic id", [](ContentBundle& b) { b.topics.push_back(b.topics[0]); },
       false},
      {"duplicate vocabulary topic id",
       [](ContentBundle& b) { b.vocabularyTopics[1].id = "daily"; }, false},
      {"headword of spaces", [](ContentBundle& b) { b.words[0].headword = " \t\u00A0\n"; }, false},
      {"headword padded", [](ContentBundle& b) { b.words[0].headword = " run "; }, true},
      {"empty meaningVi", [](ContentBundle& b) { b.words[0].meaningVi = ""; }, false},
      {"empty ipaUS", [](ContentBundle& b) { b.words[0].ipaUS = ""; }, false},
      {"empty exampleEn", [](ContentBundle& b) { b.words[0].exampleEn = ""; }, false},
      {"empty exampleVi", [](ContentBundle& b) { b.words[0].exampleVi = ""; }, false},
      {"exampleVi one space", [](ContentBundle& b) { b.words[0].exampleVi = " "; }, true},
      {"empty partOfSpeech", [](ContentBundle& b) { b.words[0].partOfSpeech = ""; }, true},
      {"word topic unknown", [](ContentBundle& b) { b.words[0].topicId = "nope"; }, false},
      {"word topic is a speaking topic", [](ContentBundle& b) { b.words[0].topicId = "t1"; },
       false},
      {"level B2", [](ContentBundle& b) { b.words[0].level = "B2"; }, true},
      {"level C1", [](ContentBundle& b) { b.words[0].level = "C1"; }, false},
      {"level a1", [](ContentBundle& b) { b.words[0].level = "a1"; }, false},
      {"level with space", [](ContentBundle& b) { b.words[0].level = "A1 "; }, false},
      {"sentence text empty", [](ContentBundle& b) { b.sentences[0].textEn = ""; }, false},
      {"sentence without words", [](ContentBundle& b) { b.sentences[0].relatedWordIds.clear(); },
       false},
      {"sentence unknown word", [](ContentBundle& b) { b.sentences[0].relatedWordIds[1] = "w9"; },
       false},
      {"sentence topic is a speaking topic",
       [](ContentBundle& b) { b.sentences[0].topicId = "t1"; }, false},
      {"sentence level unchecked", [](ContentBundle& b) { b.sentences[0].level = "Z9"; }, true},
      {"prompt empty", [](ContentBundle& b) { b.topics[0].promptEn = ""; }, false},
      {"no suggested words", [](ContentBundle& b) { b.topics[0].suggestedWordIds.clear(); }, true},
      {"suggested word unknown", [](ContentBundle& b) { b.topics[0].suggestedWordIds = {"x"}; },
       false},
      {"minSeconds 0", [](ContentBundle& b) { b.topics[0].minSeconds = 0; }, false},
      {"maxSeconds 61", [](ContentBundle& b) { b.topics[0].maxSeconds = 61; }, false},
      {"maxSeconds below minSeconds", [](ContentBundle& b) { b.topics[0].maxSeconds = 9; }, false},
      {"1 to 60",
       [](ContentBundle& b) {
         // Both inclusive limits at once; the cases with 0 and 61 lie just outside them.
         b.topics[0].minSeconds = 1;
         b.topics[0].maxSeconds = 60;
       },
       true},
      {"min equals max", [](ContentBundle& b) { b.topics[0].maxSeconds = 10; }, true},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that changes do not add up.
    ContentBundle bundle = validBundle();
    c.change(bundle);
    // Encoding does not validate, so a broken bundle can still be written and the rule is then
    // tested on the way in.
    const std::string bytes = json::encode(bundle);
    if (c.valid) {
      // Comparing the result as well shows that loading leaves accepted values as they were, for
      // example the spaces around a padded headword.
      EXPECT_NO_THROW(EXPECT_EQ(ContentBundle::load(bytes), bundle) << c.name) << c.name;
    } else {
      // The inner handler checks which error it is, then rethrows it; without the rethrow,
      // EXPECT_THROW would see no exception and fail.
      EXPECT_THROW(
          {
            try {
              (void)ContentBundle::load(bytes);
            } catch (const LearningError& error) {
              EXPECT_EQ(error, LearningError(LearningError::invalidContent)) << c.name;
              throw;
            }
          },
          LearningError)
          << c.name;
    }
  }
}

TEST(ContentBundleTest, OnlyVersionOneIsRead) {
  for (const std::int64_t version : {0, 2, -1}) {
    ContentBundle bundle = validBundle();
    bundle.schemaVersion = version;
    try {
      (void)ContentBundle::load(json::encode(bundle));
      // Reached when load returns normally, which would otherwise let the test pass without
      // checking anything.
      ADD_FAILURE() << version;
    } catch (const LearningError& error) {
      EXPECT_EQ(error, LearningError(LearningError::unsupportedVersion)) << version;
    }
  }
  // The version is checked before the content: no words, still a version error.
  ContentBundle empty = validBundle();
  empty.schemaVersion = 2;
  // With version 1 this change gives invalidContent, as the "no words, topics kept" case shows, so
  // getting the version error here proves the order of the checks.
  empty.words.clear();
  try {
    (void)ContentBundle::load(json::encode(empty));
    ADD_FAILURE();
  } catch (const LearningError& error) {
    EXPECT_EQ(error.which(), LearningError::unsupportedVersion);
  }
}

TEST(ContentBundleTest, UndecodableDocumentsGiveTheReadersError) {
  const std::string valid = json::encode(validBundle());
  std::string withoutSentences = valid;
  // Cutting from this key up to the next one removes the key, its value and the comma after it.
  // The text stays well-formed JSON that merely lacks a required field, provided that "topics"
  // directly follows "sentences".
  const std::size_t at = withoutSentences.find("\"sentences\"");
  const std::size_t end = withoutSentences.find("\"topics\"");
  withoutSentences.erase(at, end - at);
  ASSERT_NE(withoutSentences, valid);

  std::string wrongType = valid;
  // The text replaced is 15 characters long: 12 for the quoted key, 1 for the colon and 2 for the
  // number. The number becomes a string with the same digits, which must not be converted
  // silently.
  wrongType.replace(wrongType.find("\"minSeconds\":10"), 15, "\"minSeconds\":\"10\"");

  // After the missing field and the wrong type come empty input, a root that is not an object, a
  // cut-off object, numbers beyond the range of a double and of a 64-bit integer, very deep
  // nesting, and a byte that cannot occur in UTF-8. The nesting has to end in an ordinary error,
  // not exhaust the stack.
  const std::string cases[] = {
      withoutSentences,
      wrongType,
      "",
      "[]",
      "{",
      "{\"schemaVersion\":1e400}",
      "{\"schemaVersion\":99999999999999999999999}",
      std::string(10000, '['),
      "{\"schemaVersion\":1,\"words\":[\"\xff\"]}",
  };
  for (const std::string& bytes : cases) {
    // The prefix keeps the failure message short for the case of 10000 brackets.
    EXPECT_THROW((void)ContentBundle::load(bytes), json::DecodingError) << bytes.substr(0, 60);
  }
}

TEST(ContentBundleTest, LoadFileNamesTheFileAndThePlaceOfTheFault) {
  const testing::TemporaryDirectory directory;
  const std::filesystem::path file = directory / "bundle.json";
  std::string wrongType = json::encode(validBundle());
  wrongType.replace(wrongType.find("\"minSeconds\":10"), 15, "\n\"minSeconds\":\"10\"");
  struct Case {
    std::string bytes;
    std::string where;  // what where() starts with after the file name
  };
  // Columns count from 1. In the first text the stray brace follows two spaces, the seven
  // characters of the quoted key, a colon, a space and a bracket, so it is at column 13. In the
  // second, the key and colon take 13 columns and the faulty value starts at 14.
  const Case cases[] = {
      {"{\"schemaVersion\":1,\n  \"words\": [}", ":2:13: "},
      {wrongType, ":2:14: topics[0].minSeconds: expected integer"},
  };
  for (const Case& c : cases) {
    lc::writeFileAtomically(file, c.bytes);
    try {
      (void)ContentBundle::loadFile(file);
      ADD_FAILURE() << c.bytes;
    } catch (const DocumentError& error) {
      // Only the start is compared, which leaves the rest of the parser's wording free.
      EXPECT_TRUE(error.where().starts_with(file.string() + c.where)) << error.where();
    }
  }
  std::string secondVersion = json::encode(validBundle());
  // An unsupported version is well-formed JSON, so it gives a LearningError, not a DocumentError,
  // but its detail still names the place. The opening brace, quoted key and colon fill 17 columns,
  // which puts the value at column 18.
  secondVersion.replace(secondVersion.find("\"schemaVersion\":1"), 17, "\"schemaVersion\":2");
  lc::writeFileAtomically(file, secondVersion);
  try {
    (void)ContentBundle::loadFile(file);
    ADD_FAILURE();
  } catch (const LearningError& error) {
    EXPECT_EQ(error.which(), LearningError::unsupportedVersion);
    EXPECT_TRUE(error.detail().starts_with(file.string() + ":1:18: schemaVersion: 2"))
        << error.detail();
  }
  lc::writeFileAtomically(file, json::encode(validBundle()));
  EXPECT_EQ(ContentBundle::loadFile(file), validBundle());
  // A missing file is reported as a file system error, distinct from a fault in a document.
  EXPECT_THROW((void)ContentBundle::loadFile(directory / "missing.json"),
               std::filesystem::filesystem_error);
}

TEST(ContentBundleTest, KeepsDocumentOrderAndIgnoresUnknownKeys) {
  // The keys come in a different order from the declaration, with schemaVersion last, and unknown
  // keys appear both at the top level and inside a word. The word ids run b, a, so sorting them
  // would be noticed.
  const ContentBundle bundle = ContentBundle::load(
      R"({"extra":true,"topics":[],"sentences":[],"words":[)"
      R"({"id":"b","headword":"B","partOfSpeech":"","meaningVi":"x","ipaUS":"x","exampleEn":"x",)"
      R"("exampleVi":"x","topicId":"t","level":"A1","note":1},)"
      R"({"id":"a","headword":"A","partOfSpeech":"","meaningVi":"x","ipaUS":"x","exampleEn":"x",)"
      R"("exampleVi":"x","topicId":"t","level":"A2"}],)"
      R"("vocabularyTopics":[{"id":"t","labelVi":"T"}],"schemaVersion":1})");
  ASSERT_EQ(bundle.words.size(), 2U);
  EXPECT_EQ(bundle.words[0].id, "b");
  EXPECT_EQ(bundle.words[1].id, "a");
  // Written back in declaration order.
  EXPECT_EQ(json::encode(bundle.vocabularyTopics[0]), R"({"id":"t","labelVi":"T"})");
  // The first word now ends right after its level: the unknown "note" was dropped on reading and
  // is not written back.
  EXPECT_TRUE(json::encode(bundle).starts_with(
      R"({"schemaVersion":1,"vocabularyTopics":[{"id":"t","labelVi":"T"}],"words":[{"id":"b",)"
      R"("headword":"B","partOfSpeech":"","meaningVi":"x","ipaUS":"x","exampleEn":"x",)"
      R"("exampleVi":"x","topicId":"t","level":"A1"},{"id":"a",)"));
}

TEST(ContentBundleTest, RoundTripsThroughJson) {
  const ContentBundle bundle = validBundle();
  // Uses the plain decoder, so this checks the field mapping alone, without the content rules.
  EXPECT_EQ(json::decode<ContentBundle>(json::encode(bundle)), bundle);
}

TEST(ContentBundleTest, UniqueWordCountFoldsSpacesAndCase) {
  ContentBundle bundle = validBundle();
  // The first three headwords fold to "run" and the two Vietnamese ones to one word, which takes
  // more than ASCII case folding. "walk" and "run away" stand alone, as inner spaces still
  // separate words, making 4. The first two ids stay w1 and w2 because the sentence and the
  // speaking topic refer to them, and the load below would fail otherwise.
  bundle.words = {word("w1", "Run"), word("w2", " run "), word("3", "RUN\n"),   word("4", "walk"),
                  word("5", "ĐI"),   word("6", "đi"),     word("7", "run away")};
  EXPECT_EQ(bundle.uniqueWordCount(), 4U);
  EXPECT_EQ(ContentBundle::load(json::encode(bundle)).uniqueWordCount(), 4U);
}

}  // namespace
}  // namespace lc
