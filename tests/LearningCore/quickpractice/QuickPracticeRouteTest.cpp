/*
 * Checks that practice links and route values convert into each other without loss. Fixed examples
 * pin the text that url() builds, and a long table pins what parse() accepts; anything outside the
 * strict form gives nullopt rather than a best guess. A generated sweep then sends word ids
 * through url() and back through parse(). The last tests cover equality, hashing and the route a
 * study card leads to.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "LearningCore/quickpractice/QuickPracticeRoute.h"
#include "LearningCore/quickpractice/WidgetStudyCard.h"

namespace lc {

// GoogleTest finds this through argument-dependent lookup, so it has to sit in lc itself; inside
// the unnamed namespace below it would not be found and failures would print less readable values.
void PrintTo(const QuickPracticeRoute& route, std::ostream* out) {
  *out << route.name() << "(" << route.wordId() << ")";
}

namespace {

using Route = QuickPracticeRoute;

// The count is in pieces, not bytes: repeated("e%CC%81", 200) is 1400 bytes long but decodes to
// 200 visible characters.
std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(QuickPracticeRouteTest, BuildsTheFourLinks) {
  EXPECT_EQ(Route::study().url(), "quivo://practice/study");
  EXPECT_EQ(Route::insights().url(), "quivo://practice/insights");
  EXPECT_EQ(Route::speaking().url(), "quivo://practice/speaking");
  EXPECT_EQ(Route::word("abc").url(), "quivo://practice/word?id=abc");
  // Characters with a meaning in a URL are percent-encoded, so that an id containing & or # cannot
  // end the query value early. A space becomes %20 and a plus %2B.
  EXPECT_EQ(Route::word("a b+c&d=e#f/g?").url(),
            "quivo://practice/word?id=a%20b%2Bc%26d%3De%23f%2Fg%3F");
}

TEST(QuickPracticeRouteTest, ParsesStrictly) {
  struct Case {
    std::string url;
    std::optional<Route> route;
  };
  // Percent escapes are decoded in the path and the key as well as in the value, while a bare +
  // stays a plus and is not read as a space. Scheme, host, path and key are case-sensitive. Empty
  // extras count too: a trailing "?", "#", ":" or "&" is enough to refuse a link, as are malformed
  // escapes and bytes that are not valid UTF-8.
  const std::vector<Case> cases = {
      {"quivo://practice/study", Route::study()},
      {"quivo://practice/insights", Route::insights()},
      {"quivo://practice/speaking", Route::speaking()},
      {"quivo://practice/word?id=abc", Route::word("abc")},
      {"quivo://practice/word?id=a%20b", Route::word("a b")},
      {"quivo://practice/word?id=a+b", Route::word("a+b")},
      {"quivo://practice/word?id=ng%C6%B0%E1%BB%9Di", Route::word("người")},
      {"quivo://practice/%73tudy", Route::study()},
      {"quivo://practice/word?%69d=x", Route::word("x")},
      {"quivo://practice/word?id=" + repeated("x", 200), Route::word(repeated("x", 200))},
      // 200 user-perceived characters of two code points each.
      {"quivo://practice/word?id=" + repeated("e%CC%81", 200),
       Route::word(repeated("e\xCC\x81", 200))},
      {"quivo://practice/word?id=" + repeated("e%CC%81", 201), std::nullopt},
      {"quivo://practice/word?id=" + repeated("x", 201), std::nullopt},
      {"quivo://practice/study?", std::nullopt},
      {"quivo://practice/study?x=1", std::nullopt},
      {"quivo://practice/study/", std::nullopt},
      {"quivo://practice/Study", std::nullopt},
      {"quivo://practice/study#top", std::nullopt},
      {"quivo://practice/study#", std::nullopt},
      {"quivo://practice:80/study", std::nullopt},
      {"quivo://practice:/study", std::nullopt},
      {"quivo://me@practice/study", std::nullopt},
      {"quivo://@practice/study", std::nullopt},
      {"quivo://me:pw@practice/study", std::nullopt},
      {"Quivo://practice/study", std::nullopt},
      {"QUIVO://practice/study", std::nullopt},
      {"quivo://Practice/study", std::nullopt},
      {"quivo://other/study", std::nullopt},
      {"https://practice/study", std::nullopt},
      {"quivo:/practice/study", std::nullopt},
      {"//practice/study", std::nullopt},
      {"quivo://practice", std::nullopt},
      {"quivo://practice/", std::nullopt},
      {"quivo://practice/home", std::nullopt},
      {"quivo://practice/word", std::nullopt},
      {"quivo://practice/word?", std::nullopt},
      {"quivo://practice/word?id", std::nullopt},
      {"quivo://practice/word?id=", std::nullopt},
      {"quivo://practice/word?ID=abc", std::nullopt},
      {"quivo://practice/word?id=a&id=b", std::nullopt},
      {"quivo://practice/word?id=a&x=b", std::nullopt},
      {"quivo://practice/word?id=a&", std::nullopt},
      {"quivo://practice/word?id=abc#x", std::nullopt},
      {"quivo://practice/word/?id=abc", std::nullopt},
      {"quivo://practice/word?id=a b", std::nullopt},
      {"quivo://practice/word?id=%zz", std::nullopt},
      {"quivo://practice/word?id=%FF", std::nullopt},
      {"quivo://practice/word?id=%C3", std::nullopt},
      {"", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Route::parse(c.url), c.route) << c.url;
}

TEST(QuickPracticeRouteTest, WordLinksReadBackForIdsOfEveryLength) {
  // Each piece is one visible character, whatever its byte count, so an id made of length pieces
  // stays within the limit.
  const std::string pieces[] = {"a", " ", "+", "&", "=", "%", "#", "?", "/", "ư", "ờ", "😀", "Đ"};
  for (std::size_t length = 1; length <= Route::maximumWordIdLength; ++length) {
    std::string id;
    // There are 13 pieces and 7 shares no factor with 13, so 13 steps in a row visit them all;
    // length shifts the starting point. For length 2 the indexes are 2 and 9, which gives "+ư".
    for (std::size_t i = 0; i < length; ++i) id += pieces[(i * 7 + length) % std::size(pieces)];
    const Route route = Route::word(id);
    EXPECT_EQ(Route::parse(route.url()), route) << id;
  }
  // Spaces at either end must survive, so neither direction may trim the id.
  for (const char* id : {"Xin chào thế giới", "a+b", "a&b=c", "100%", " lead", "trail "}) {
    EXPECT_EQ(Route::parse(Route::word(id).url()), Route::word(id)) << id;
  }
}

TEST(QuickPracticeRouteTest, EqualityAndHashing) {
  // Word ids are case-sensitive, and a word route with an empty id is still a different value from
  // the routes that carry no word, even though parse() refuses such a link.
  const std::vector<Route> distinct = {Route::study(),   Route::insights(), Route::speaking(),
                                       Route::word("a"), Route::word("A"),  Route::word("")};
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    for (std::size_t j = 0; j < distinct.size(); ++j) {
      // Going through all ordered pairs checks equality in both directions and of each route with
      // itself.
      EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " " << j;
    }
  }
  std::unordered_set<Route> set(distinct.begin(), distinct.end());
  // Both inserts repeat routes already in the set, so its size has to stay at 6.
  set.insert(Route::word("a"));
  set.insert(Route::study());
  EXPECT_EQ(set.size(), distinct.size());
  EXPECT_EQ(std::hash<Route>{}(Route::word("a")), std::hash<Route>{}(Route::word("a")));
}

TEST(QuickPracticeRouteTest, CardRoutes) {
  // The word route takes its id from wordID, not from the prefixed card id; a card without a
  // wordID goes to the insights page.
  const WidgetStudyCard word{.id = "word:w 1", .wordID = "w 1", .term = "t", .meaningVi = "m"};
  const WidgetStudyCard insight{.id = "insight:s", .term = "t", .meaningVi = "m"};
  EXPECT_EQ(word.route(), Route::word("w 1"));
  EXPECT_EQ(insight.route(), Route::insights());
}

}  // namespace
}  // namespace lc
