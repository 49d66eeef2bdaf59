// The learner app's request rules, decided before any handler runs.
#include <gtest/gtest.h>

#include <string>

#include "cli/serve/RequestRules.h"

namespace quivo::serve {
namespace {

const ServedSite loopback = ServedSite::at("127.0.0.1", true, 8686, "secret-token");

RequestFacts post(std::string_view path = "/api/review") {
  return RequestFacts{.method = "POST",
                      .target = path,
                      .host = "127.0.0.1:8686",
                      .origin = "http://127.0.0.1:8686",
                      .token = "secret-token",
                      .contentType = "application/json",
                      .fieldCount = 6};
}

TEST(ServeRequestRulesTest, TheServedSiteAcceptsItsLoopbackNamesOnItsPortOnly) {
  EXPECT_EQ(loopback.origin, "http://127.0.0.1:8686");
  for (const char* host : {"127.0.0.1:8686", "localhost:8686", "LOCALHOST:8686", "[::1]:8686"}) {
    EXPECT_TRUE(loopback.acceptsHost(host)) << host;
  }
  for (const char* host : {"127.0.0.1", "127.0.0.1:8687", "localhost", "evil.example:8686",
                           "127.0.0.1.evil.example:8686", "[::1]", "", "127.0.0.1:86860"}) {
    EXPECT_FALSE(loopback.acceptsHost(host)) << host;
  }
  const ServedSite v6 = ServedSite::at("::1", true, 9000, "t");
  EXPECT_EQ(v6.origin, "http://[::1]:9000");
  EXPECT_TRUE(v6.acceptsHost("127.0.0.1:9000"));
  // Anywhere else only the address itself names the site.
  const ServedSite lan = ServedSite::at("192.168.1.20", false, 8686, "t");
  EXPECT_TRUE(lan.acceptsHost("192.168.1.20:8686"));
  EXPECT_FALSE(lan.acceptsHost("localhost:8686"));
  EXPECT_FALSE(lan.acceptsHost("127.0.0.1:8686"));
}

TEST(ServeRequestRulesTest, JudgesEachRuleInTurn) {
  struct Case {
    const char* name;
    RequestFacts request;
    unsigned status;
  };
  auto with = [](auto change) {
    RequestFacts request = post();
    change(request);
    return request;
  };
  const std::string longTarget = "/" + std::string(maximumTargetBytes, 'a');
  const Case cases[] = {
      {"a well-formed POST", post(), 0},
      {"a GET of the page", with([](RequestFacts& r) {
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
         r.method = "GET";
         r.origin = "http://evil.example";
       }),
       0},
      {"no Host", with([](RequestFacts& r) { r.host.reset(); }), 400},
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
      {"the Origin of the Host used", with([](RequestFacts& r) {
         r.host = "localhost:8686";
         r.origin = "http://localhost:8686";
       }),
       0},
      {"a form post",
       with([](RequestFacts& r) { r.contentType = "application/x-www-form-urlencoded"; }), 415},
      {"text/plain", with([](RequestFacts& r) { r.contentType = "text/plain"; }), 415},
      {"JSON with a charset",
       with([](RequestFacts& r) { r.contentType = "application/json; charset=utf-8"; }), 0},
      {"PUT", with([](RequestFacts& r) { r.method = "PUT"; }), 405},
      {"DELETE", with([](RequestFacts& r) { r.method = "DELETE"; }), 405},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(judge(test.request, loopback).status, test.status) << test.name;
  }
}

TEST(ServeRequestRulesTest, TokensAreLongRandomAndDistinct) {
  const std::string a = makeToken();
  const std::string b = makeToken();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(constantTimeEqual(a, a));
  EXPECT_FALSE(constantTimeEqual(a, b));
  EXPECT_FALSE(constantTimeEqual(a, a.substr(1)));
}

}  // namespace
}  // namespace quivo::serve
