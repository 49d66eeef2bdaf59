// The learner app's request rules, decided before any handler runs, and its
// key: the file that keeps it and the cookie that carries it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "LearningCore/foundation/Files.h"
#include "app/AccessKey.h"
#include "app/RequestRules.h"
#include "support/TemporaryDirectory.h"

namespace quivo::app {
namespace {

// Hands made-up request facts to judge() and compares the status, where 0 means accepted, then
// checks the key's helpers and its file in a real temporary directory. Most requests are judged
// against loopback, and post() supplies one that this site accepts, so a case states just what it
// changes. Where a request breaks two rules, the expected status fixes which is checked first. The
// key file test is one sequence: each step reads or replaces what the previous one left on disk,
// so its order matters.
const ServedSite loopback = ServedSite::at("127.0.0.1", 8686, "the-key", "secret-token");

// Host, key, Origin and token repeat the values loopback was made with, so the two must change
// together. The result keeps a view of `path`, whose text must outlive it.
RequestFacts post(std::string_view path = "/api/review") {
  return RequestFacts{.method = "POST",
                      .target = path,
                      .host = "127.0.0.1:8686",
                      .cookieKey = "the-key",
                      .origin = "http://127.0.0.1:8686",
                      .token = "secret-token",
                      .contentType = "application/json",
                      .fieldCount = 6};
}

TEST(AppRequestRulesTest, OnlyTheAudioUploadTakesALargeBody) {
  // The query takes no part in the match, so the limit is the same with and without an id.
  EXPECT_EQ(bodyLimit("/api/song/audio?id=s1"), maximumAudioBytes);
  EXPECT_EQ(bodyLimit("/api/song/audio"), maximumAudioBytes);
  // The path has to match whole: a further segment, a longer name or the path inside a query gets
  // the ordinary limit.
  for (const char* target :
       {"/api/review", "/api/song/audio/x", "/api/song/audios", "/?p=/api/song/audio"}) {
    EXPECT_EQ(bodyLimit(target), maximumBodyBytes) << target;
  }
}

TEST(AppRequestRulesTest, TheServedSiteAcceptsItsOwnAddressOnItsPortOnly) {
  EXPECT_EQ(loopback.origin, "http://127.0.0.1:8686");
  EXPECT_TRUE(loopback.acceptsHost("127.0.0.1:8686"));
  // localhost and [::1] may reach a listener of the other family, which
  // another account may hold: they are not this site.
  for (const char* host : {"localhost:8686", "LOCALHOST:8686", "[::1]:8686", "127.0.0.1",
                           "127.0.0.1:8687", "localhost", "evil.example:8686",
                           "127.0.0.1.evil.example:8686", "[::1]", "", "127.0.0.1:86860"}) {
    // The port is required and compared to its end, so neither a bare address nor 86860 passes for
    // 8686.
    EXPECT_FALSE(loopback.acceptsHost(host)) << host;
  }
  // An IPv6 address is given bare but appears in brackets in Origin and Host, where its colons
  // would otherwise run into the port's.
  const ServedSite v6 = ServedSite::at("::1", 9000, "k", "t");
  EXPECT_EQ(v6.origin, "http://[::1]:9000");
  EXPECT_TRUE(v6.acceptsHost("[::1]:9000"));
  EXPECT_FALSE(v6.acceptsHost("127.0.0.1:9000"));
  // A site on a network address does not answer to loopback names as well, even on the right port.
  const ServedSite lan = ServedSite::at("192.168.1.20", 8686, "k", "t");
  EXPECT_TRUE(lan.acceptsHost("192.168.1.20:8686"));
  EXPECT_FALSE(lan.acceptsHost("localhost:8686"));
  EXPECT_FALSE(lan.acceptsHost("127.0.0.1:8686"));
}

TEST(AppRequestRulesTest, JudgesEachRuleInTurn) {
  struct Case {
    const char* name;
    RequestFacts request;
    unsigned status;
  };
  // Starts from a fresh post() on each call, so no case sees another's change. The parameter is
  // generic because every lambda has a type of its own.
  auto with = [](auto change) {
    RequestFacts request = post();
    change(request);
    return request;
  };
  // Named here and not built inside its case because the request only views its target, and the
  // text must last until judge() runs. The slash makes it one byte longer than the maximum.
  const std::string longTarget = "/" + std::string(maximumTargetBytes, 'a');
  const Case cases[] = {
      {"a well-formed POST", post(), 0},
      {"a GET of the page", with([](RequestFacts& r) {
         // Opening a page sends neither Origin nor token, so a read has to pass without them.
         r.method = "GET";
         r.target = "/";
         r.origin.reset();
         r.token.reset();
       }),
       0},
      {"HEAD", with([](RequestFacts& r) {
         r.method = "HEAD";
         r.origin.reset();
         r.token.reset();
       }),
       0},
      {"a GET from another site still only reads", with([](RequestFacts& r) {
         // Origin is weighed for a POST but not for this GET. The live channel, tested further
         // down, is a GET that does need it.
         r.method = "GET";
         r.origin = "http://evil.example";
       }),
       0},
      {"no Host", with([](RequestFacts& r) { r.host.reset(); }), 400},
      {"two Host headers", with([](RequestFacts& r) { r.hostCount = 2; }), 400},
      {"a GET with two Host headers", with([](RequestFacts& r) {
         r.method = "GET";
         // The host itself is still the right one; the count alone makes this a 400.
         r.hostCount = 2;
       }),
       400},
      {"a GET without the key", with([](RequestFacts& r) {
         r.method = "GET";
         r.target = "/study";
         r.cookieKey = "";
       }),
       401},
      {"a GET with another key", with([](RequestFacts& r) {
         r.method = "GET";
         // As long as the real key and different only in its last letter, so comparing lengths or
         // beginnings would not tell them apart.
         r.cookieKey = "the-kez";
       }),
       401},
      {"a POST without the key", with([](RequestFacts& r) { r.cookieKey = ""; }), 401},
      {"a POST offering the key in its address", with([](RequestFacts& r) {
         // The cookie is emptied so that the address is the only place offering the key. A GET may
         // bring it that way, a POST may not.
         r.cookieKey = "";
         r.target = "/api/review?key=the-key";
       }),
       401},
      {"a rebinding Host", with([](RequestFacts& r) { r.host = "evil.example:8686"; }), 403},
      {"a GET with a rebinding Host", with([](RequestFacts& r) {
         r.method = "GET";
         r.host = "evil.example:8686";
       }),
       403},
      {"another port", with([](RequestFacts& r) { r.host = "127.0.0.1:80"; }), 403},
      {"too many fields", with([](RequestFacts& r) { r.fieldCount = maximumHeaderFields + 1; }),
       431},
      {"a target that is not a path",
       with([](RequestFacts& r) { r.target = "http://127.0.0.1:8686/"; }), 400},
      {"an overlong target", with([&](RequestFacts& r) { r.target = longTarget; }), 414},
      {"no token", with([](RequestFacts& r) { r.token.reset(); }), 403},
      {"a wrong token", with([](RequestFacts& r) { r.token = "secret-tokem"; }), 403},
      {"a token's prefix", with([](RequestFacts& r) { r.token = "secret"; }), 403},
      {"no Origin", with([](RequestFacts& r) { r.origin.reset(); }), 403},
      {"another Origin", with([](RequestFacts& r) { r.origin = "http://evil.example"; }), 403},
      {"an Origin of null", with([](RequestFacts& r) { r.origin = "null"; }), 403},
      {"the Origin of another loopback name",
       with([](RequestFacts& r) { r.origin = "http://localhost:8686"; }), 403},
      {"localhost, even with its own Origin", with([](RequestFacts& r) {
         // Host and Origin agree with each other here, which is not enough: both must be the
         // served site's own.
         r.host = "localhost:8686";
         r.origin = "http://localhost:8686";
       }),
       403},
      {"a form post",
       with([](RequestFacts& r) { r.contentType = "application/x-www-form-urlencoded"; }), 415},
      {"text/plain", with([](RequestFacts& r) { r.contentType = "text/plain"; }), 415},
      {"JSON with a charset",
       with([](RequestFacts& r) { r.contentType = "application/json; charset=utf-8"; }), 0},
      {"raw bytes elsewhere than the audio upload",
       with([](RequestFacts& r) { r.contentType = "application/octet-stream"; }), 415},
      {"raw bytes to the audio upload", with([](RequestFacts& r) {
         r.target = "/api/song/audio?id=s1";
         r.contentType = "application/octet-stream";
       }),
       0},
      {"an audio type to the audio upload", with([](RequestFacts& r) {
         r.target = "/api/song/audio?id=s1";
         r.contentType = "audio/mpeg";
       }),
       0},
      {"a form post to the audio upload", with([](RequestFacts& r) {
         r.target = "/api/song/audio?id=s1";
         // An HTML form on any site can send this type without a CORS preflight, so it stays
         // refused even where audio types are taken.
         r.contentType = "multipart/form-data; boundary=x";
       }),
       415},
      {"the audio upload without the token", with([](RequestFacts& r) {
         r.target = "/api/song/audio?id=s1";
         r.contentType = "audio/mpeg";
         // With an allowed path and type, the missing token still decides: the upload is exempt
         // from the JSON rule, not from the token.
         r.token = std::nullopt;
       }),
       403},
      {"PUT", with([](RequestFacts& r) { r.method = "PUT"; }), 405},
      {"DELETE", with([](RequestFacts& r) { r.method = "DELETE"; }), 405},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(judge(test.request, loopback).status, test.status) << test.name;
  }
}

TEST(AppRequestRulesTest, TheLiveChannelOpensOnlyForThePagesOwnOrigin) {
  struct Case {
    const char* name;
    // An optional keeps an absent header apart from one that was sent with some value.
    std::optional<std::string_view> origin;
    std::optional<std::string_view> fetchSite;
    unsigned status;
  };
  // When Sec-Fetch-Site is sent it must say same-origin. Ports do not count in what browsers call
  // a site, so a page on port 9999 is same-site and has to be refused; without the header, Origin
  // decides alone.
  const Case cases[] = {
      {"the page", "http://127.0.0.1:8686", "same-origin", 0},
      {"the page, without Sec-Fetch-Site", "http://127.0.0.1:8686", std::nullopt, 0},
      {"another site", "http://evil.example", std::nullopt, 403},
      {"another port of this machine", "http://127.0.0.1:9999", "same-site", 403},
      {"an opaque origin", "null", std::nullopt, 403},
      {"no Origin", std::nullopt, std::nullopt, 403},
      {"the right Origin from another site", "http://127.0.0.1:8686", "cross-site", 403},
      {"the right Origin from the same site", "http://127.0.0.1:8686", "same-site", 403},
  };
  for (const Case& test : cases) {
    // No token is set: a browser's WebSocket cannot add a header of its own, so Origin has to tell
    // the page from other sites.
    const RequestFacts upgrade{.method = "GET",
                               .target = liveChannelPath,
                               .host = "127.0.0.1:8686",
                               .cookieKey = "the-key",
                               .origin = test.origin,
                               .fieldCount = 8,
                               .upgrade = true,
                               .fetchSite = test.fetchSite};
    EXPECT_EQ(judge(upgrade, loopback).status, test.status) << test.name;
  }
}

TEST(AppRequestRulesTest, LogLinesKeepRequestTextOnOneLine) {
  struct Case {
    std::string_view text;
    std::string_view logged;
  };
  // The backslash is escaped too, so a typed \x0a cannot pass for a real line break, while UTF-8
  // letters stay readable. The view with the NUL needs its length, 3 + 1 + 3 = 7, or it would end
  // at the NUL.
  const Case cases[] = {
      {"no song a\nquivo serve: forged", "no song a\\x0aquivo serve: forged"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
      {"\r\t\x1b[31m\x7f", "\\x0d\\x09\\x1b[31m\\x7f"},
      {"a\\x0a", "a\\x5cx0a"},
      {"bài hát", "bài hát"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapedForLog(c.text), c.logged) << c.logged;
}

TEST(AppRequestRulesTest, TheKeyInTheAddressIsGrantedOnceAndDroppedFromIt) {
  RequestFacts keyed = post();
  keyed.method = "GET";
  keyed.target = "/study?key=the-key";
  keyed.cookieKey = "";
  EXPECT_TRUE(judge(keyed, loopback).grantKey);
  keyed.target = "/?key=the-kez";
  EXPECT_EQ(judge(keyed, loopback).status, 401u);
  keyed.target = "/?key=the-key";
  // Two things now differ from a plain visit, a right key and a wrong Host, and the Host has to
  // win: 403, with no key granted.
  keyed.host = "evil.example:8686";
  EXPECT_EQ(judge(keyed, loopback).status, 403u) << "the Host is checked first";

  struct Case {
    const char* target;
    const char* without;
  };
  // Whatever follows the key takes over its separator: /study?key=k&x=1 becomes /study?x=1, and a
  // query left empty loses its question mark. A parameter that merely begins with key, such as
  // keys, stays.
  const Case cases[] = {{"/?key=k", "/"},
                        {"/study?key=k&x=1", "/study?x=1"},
                        {"/words/a?x=1&key=k", "/words/a?x=1"},
                        {"/s?keys=1", "/s?keys=1"},
                        {"/s", "/s"}};
  for (const Case& c : cases) EXPECT_EQ(withoutKey(c.target), c.without) << c.target;
}

TEST(AppRequestRulesTest, TheKeyFileKeepsTheKeyUntilReplaced) {
  lc::testing::TemporaryDirectory directory;
  const auto state = directory.path() / "learner-state.json";
  // The name comes from the state file's, with the extension swapped; the state file itself need
  // not exist.
  const auto file = accessKeyFile(state);
  EXPECT_EQ(file, directory.path() / "learner-state.app-key");

  const AccessKey first = loadOrCreateAccessKey(file, false);
  // 64 hex digits hold 32 bytes.
  EXPECT_EQ(first.key.size(), 64u);
  EXPECT_EQ(first.key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first.key, first.csrfToken);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(loadOrCreateAccessKey(file, false), first) << "a restart keeps the key";

  // Passing true asks for a new key although a good one is on disk, and the CSRF token changes
  // along with it.
  const AccessKey replaced = loadOrCreateAccessKey(file, true);
  EXPECT_NE(replaced.key, first.key);
  EXPECT_NE(replaced.csrfToken, first.csrfToken);
  // Loading again shows that the replacement reached the file and was not just returned.
  EXPECT_EQ(loadOrCreateAccessKey(file, false), replaced);

  // A file that holds no key is replaced, not trusted.
  lc::writeFileAtomically(file, R"({"key":"short","csrfToken":"x"})");
  // The file is well-formed JSON, but its key lacks the 64 digits, so a new one is made even
  // though no replacement was asked for.
  EXPECT_EQ(loadOrCreateAccessKey(file, false).key.size(), 64u);

  // One others may read is refused as it is, neither used nor replaced.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  // Read before both calls, so the last check can show that neither of them wrote to the file.
  const std::string kept = lc::readFile(file);
  EXPECT_THROW((void)loadOrCreateAccessKey(file, false), UntrustedKeyFile);
  EXPECT_THROW((void)loadOrCreateAccessKey(file, true), UntrustedKeyFile);
  EXPECT_EQ(lc::readFile(file), kept);
}

TEST(AppRequestRulesTest, CookiesAreFoundByTheirWholeName) {
  EXPECT_EQ(cookieValue("a=1; quivo-key-8686=abc; b=2", "quivo-key-8686"), "abc");
  // The wanted name is only the beginning of this cookie's name, so nothing is found, and the
  // answer is an empty string.
  EXPECT_EQ(cookieValue("quivo-key-86860=abc", "quivo-key-8686"), "");
  EXPECT_EQ(cookieValue("", "quivo-key-8686"), "");
  // Browsers share cookies between the ports of a host, so the port in the name keeps two servers'
  // keys from overwriting each other.
  EXPECT_EQ(keyCookieName(8686), "quivo-key-8686");
}

TEST(AppRequestRulesTest, SecretsAreLongRandomAndDistinct) {
  const std::string a = randomSecret();
  const std::string b = randomSecret();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(constantTimeEqual(a, a));
  EXPECT_FALSE(constantTimeEqual(a, b));
  // Lengths of 64 and 63 compare as unequal; they are not an error.
  EXPECT_FALSE(constantTimeEqual(a, a.substr(1)));
}

}  // namespace
}  // namespace quivo::app
