/*
 * Checks that parseUrl() splits a URL into parts, that buildUrl() escapes what it puts in, and
 * that the two undo each other for query values. Optional parts have three states to tell apart:
 * absent, present but empty, and filled. The raw path is kept beside its decoded form, while query
 * items are held decoded.
 */
#include <gtest/gtest.h>

#include "LearningCore/foundation/Url.h"

namespace lc {
namespace {

TEST(UrlTest, SplitsComponentsKeepingAbsentApartFromEmpty) {
  const auto url =
      parseUrl("https://user:pw@example.com:8080/a%20b/song.mp3?x=1&y=a+b&z&w=%26#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->user, "user");
  EXPECT_EQ(url->password, "pw");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, "8080");
  EXPECT_EQ(url->path, "/a%20b/song.mp3");
  EXPECT_EQ(url->decodedPath, "/a b/song.mp3");
  EXPECT_EQ(url->pathExtension(), "mp3");
  EXPECT_EQ(url->fragment, "frag");
  // The query is split at & before values are decoded, so %26 becomes a plain & inside w. A plus
  // stays a plus and does not turn into a space, and z has no equals sign, so it has no value.
  const std::vector<QueryItem> items{{"x", "1"}, {"y", "a+b"}, {"z", std::nullopt}, {"w", "&"}};
  EXPECT_EQ(url->queryItems, items);

  const auto plain = parseUrl("quivo://practice/study");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->query);
  EXPECT_FALSE(plain->user);
  EXPECT_FALSE(plain->port);
  EXPECT_FALSE(plain->fragment);

  // A bare question mark gives a query that is present and empty, yet holds no items.
  const auto emptyQuery = parseUrl("quivo://practice/study?");
  ASSERT_TRUE(emptyQuery);
  EXPECT_EQ(emptyQuery->query, "");
  EXPECT_TRUE(emptyQuery->queryItems.empty());

  const auto emptyParts = parseUrl("quivo://@practice:/study#");
  ASSERT_TRUE(emptyParts);
  EXPECT_EQ(emptyParts->user, "");
  EXPECT_EQ(emptyParts->port, "");
  EXPECT_EQ(emptyParts->fragment, "");

  // A raw space or a percent sign without two hex digits makes the whole URL unreadable; neither
  // is repaired.
  EXPECT_FALSE(parseUrl("quivo://practice/a b"));
  EXPECT_FALSE(parseUrl("quivo://practice/%zz"));
}

TEST(UrlTest, BuiltQueryValuesReadBackUnchanged) {
  // %41 shows that the percent sign itself gets escaped: left as it is, it would read back as A.
  for (const std::string value : {"abc", "a+b", "a b&c=d#e", "Đi học/?", "%41"}) {
    const std::string url = buildUrl("quivo", "practice", "/word", {{"id", value}});
    const auto parsed = parseUrl(url);
    ASSERT_TRUE(parsed) << url;
    ASSERT_EQ(parsed->queryItems.size(), 1u) << url;
    EXPECT_EQ(parsed->queryItems[0].value, value) << url;
  }
  EXPECT_EQ(buildUrl("quivo", "practice", "/word", {{"id", "a b+"}}),
            "quivo://practice/word?id=a%20b%2B");
  EXPECT_EQ(buildUrl("quivo", "practice", "/study"), "quivo://practice/study");
}

TEST(UrlTest, PathExtensionRules) {
  struct Case {
    const char* url;
    const char* extension;
  };
  // The last dot of the last segment decides, so x.tar.gz gives gz. A slash at the end is ignored,
  // a name that only starts with a dot has no extension, letter case is kept, and the query plays
  // no part.
  const Case cases[] = {{"https://a.b/x/song.MP3", "MP3"},
                        {"https://a.b/x/song", ""},
                        {"https://a.b/x/.hidden", ""},
                        {"https://a.b/x/song.m4a/", "m4a"},
                        {"https://a.b/", ""},
                        {"https://a.b/x.tar.gz?y=z.mp3", "gz"}};
  for (const Case& c : cases) EXPECT_EQ(parseUrl(c.url)->pathExtension(), c.extension) << c.url;
}

}  // namespace
}  // namespace lc
