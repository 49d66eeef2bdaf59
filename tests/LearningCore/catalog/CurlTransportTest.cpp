/*
 * Runs CurlTransport against a small HTTP server on the loopback interface and checks both the
 * reply it returns and the requests the server received. Each test gives the server a handler that
 * picks the response from the request. Failures are expected as URLError codes and a stopped
 * transfer as CancellationError. The tests of time limits and cancellation use a response that
 * hangs, and they bound the elapsed time as well as checking the error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "LearningCore/catalog/CurlTransport.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LearningCore/foundation/Version.h"
#include "LoopbackHTTPServer.h"

namespace lc::testing {
namespace {

using Response = LoopbackHTTPServer::Response;
using Clock = std::chrono::steady_clock;

// The empty stop token can never be triggered, so cancellation plays no part here. Exceptions
// other than URLError pass through and fail the test.
std::optional<int> urlErrorCode(const CurlTransport& transport, const HTTPRequest& request) {
  try {
    (void)transport(request, {});
  } catch (const URLError& error) {
    return error.code();
  }
  return std::nullopt;
}

// Waits (up to ten seconds) until the server has seen `count` requests.
bool awaitRequests(const LoopbackHTTPServer& server, std::size_t count) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // Polls because the transfer under test runs on another thread. The time limit turns a request
  // that never arrives into a failed assertion instead of an endless wait.
  while (server.requests().size() < count) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(CurlTransportTest, SendsTheRequestAsGivenAndReportsTheFinalResponse) {
  LoopbackHTTPServer server([](const auto& request) {
    if (request.target == "/moved")
      return Response{.status = 302, .headers = {{"Location", "/catalog"}, {"ETag", "\"old\""}}};
    if (request.target == "/missing") return Response{.status = 404, .body = "none"};
    // Answers the second call, the only one that sends this tag. The 304 carries a different tag,
    // to show that the transport reports what the response says and not what the request sent.
    if (request.header("If-None-Match") == "W/\"7\"") {
      return Response{.status = 304, .headers = {{"ETag", "W/\"8\""}}};
    }
    // The tag is padded with spaces; the replies below expect it without them.
    return Response{.headers = {{"ETag", "  W/\"7\" "}}, .body = R"({"items":[]})"};
  });
  const CurlTransport transport;
  HTTPRequest request{.url = server.url("/catalog"),
                      .headers = {{"Accept", "application/json"}, {"X-Empty", ""}},
                      .cachePolicy = HTTPCachePolicy::reloadIgnoringLocalCacheData};

  const CatalogHTTPReply fetched = transport(request, {});
  request.setValue("W/\"7\"", "If-None-Match");
  request.setValue("no-cache", "Cache-Control");
  const CatalogHTTPReply confirmed = transport(request, {});
  const CatalogHTTPReply redirected = transport({.url = server.url("/moved")}, {});
  const CatalogHTTPReply missing = transport({.url = server.url("/missing")}, {});

  EXPECT_EQ(fetched, (CatalogHTTPReply{R"({"items":[]})", 200, "W/\"7\""}));
  EXPECT_EQ(confirmed, (CatalogHTTPReply{"", 304, "W/\"8\""}));
  // Only the final response's headers count: the redirect's tag is gone.
  EXPECT_EQ(redirected, (CatalogHTTPReply{R"({"items":[]})", 200, "W/\"7\""}));
  EXPECT_EQ(missing, (CatalogHTTPReply{"none", 404, std::nullopt}));

  const auto seen = server.requests();
  // Four calls make five requests, because the redirect takes two: /catalog, /catalog, /moved,
  // /catalog, /missing. Index 3 is therefore the request that followed the redirect.
  ASSERT_EQ(seen.size(), 5U);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  // libcurl reads a header line with nothing after the colon as an order to leave that header out,
  // so an empty value needs its own form to arrive at all.
  EXPECT_EQ(seen[0].header("X-Empty"), "");
  EXPECT_EQ(seen[0].header("If-None-Match"), std::nullopt);
  EXPECT_EQ(seen[1].header("If-None-Match"), "W/\"7\"");
  EXPECT_EQ(seen[1].header("Cache-Control"), "no-cache");
  EXPECT_EQ(seen[3].target, "/catalog");
}

TEST(CurlTransportTest, WithoutFollowingARedirectIsTheReply) {
  LoopbackHTTPServer server([](const auto& request) {
    if (request.target == "/moved") {
      // The target is not this server, so following the redirect by mistake could not produce the
      // expected 301.
      return Response{.status = 301, .headers = {{"Location", "http://127.0.0.1:1/elsewhere"}}};
    }
    return Response{.body = "{}"};
  });
  const CurlTransport staying({.followRedirects = false});

  const CatalogHTTPReply reply = staying({.url = server.url("/moved")}, {});

  EXPECT_EQ(reply.status, 301);
  EXPECT_EQ(server.requests().size(), 1U);
}

TEST(CurlTransportTest, TheWholeExchangeEndsAtItsDeadline) {
  // No silence bound on the request: only the overall deadline ends it.
  LoopbackHTTPServer server([](const auto&) { return Response{.hang = true}; });
  const auto started = Clock::now();

  EXPECT_EQ(urlErrorCode(CurlTransport({.totalTimeout = 1}), {.url = server.url("/")}),
            URLError::timedOut);

  // The limit is 1 second. The wide margin allows for a slow machine while still showing that the
  // limit, not something much later, ended the call.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(8));
}

// The default agent is the library name with its version. A User-Agent in the request replaces it
// and is not combined with it.
TEST(CurlTransportTest, NamesTheLibraryAsUserAgentUnlessTheRequestDoes) {
  LoopbackHTTPServer server([](const auto&) { return Response{.body = "{}"}; });
  const CurlTransport transport;
  (void)transport({.url = server.url("/a")}, {});
  (void)transport({.url = server.url("/b"), .headers = {{"User-Agent", "HostApp/2"}}}, {});

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0].header("User-Agent"), "LearningCore/" + std::string(version()));
  EXPECT_EQ(seen[1].header("User-Agent"), "HostApp/2");
}

TEST(CurlTransportTest, FailuresBecomeURLErrors) {
  LoopbackHTTPServer server([](const auto&) { return Response{.body = std::string(100, 'x')}; });
  const CurlTransport transport;
  // The handler's body has 100 bytes, ten times this limit, so the transfer has to fail even
  // though the status is a success.
  const CurlTransport small({.maximumBodyBytes = 10});
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";

  EXPECT_EQ(urlErrorCode(transport, {.url = refused}), URLError::cannotConnectToHost);
  EXPECT_EQ(urlErrorCode(transport, {.url = "http://"}), URLError::badURL);
  // libcurl can support file URLs by itself, so this holds only as long as the transport restricts
  // the schemes it accepts.
  EXPECT_EQ(urlErrorCode(transport, {.url = "file:///etc/hostname"}), URLError::unsupportedURL);
  EXPECT_EQ(urlErrorCode(small, {.url = server.url("/")}), URLError::badServerResponse);
  // A line break would start a header line of its own: nothing is sent.
  EXPECT_EQ(urlErrorCode(transport, {.url = server.url("/"),
                                     .headers = {{"If-None-Match", "\"a\"\r\nX-Injected: 1"}}}),
            URLError::badURL);
  // Only the call with the oversized body reached the server. The refused connection went to
  // another port, and the bad URLs and the header with a line break failed before anything was
  // sent.
  EXPECT_EQ(server.requests().size(), 1U);
}

// Here the limit comes from the request's own timeoutInterval, where the deadline test sets
// totalTimeout on the transport. Both end in timedOut.
TEST(CurlTransportTest, SilentServerTimesOut) {
  LoopbackHTTPServer server([](const auto&) { return Response{.hang = true}; });
  const auto started = Clock::now();

  EXPECT_EQ(urlErrorCode(CurlTransport(), {.url = server.url("/"), .timeoutInterval = 1}),
            URLError::timedOut);

  EXPECT_LT(Clock::now() - started, std::chrono::seconds(8));
}

TEST(CurlTransportTest, CancellationStopsARunningTransfer) {
  LoopbackHTTPServer server([](const auto&) { return Response{.hang = true}; });
  // Declared before the future, whose destructor waits for the task, so the objects the task
  // refers to outlive it.
  std::stop_source stop;
  // The call blocks until the transfer ends, so it needs a thread of its own for the test to stop
  // it from outside.
  auto transfer = std::async(std::launch::async, [&] {
    return CurlTransport()({.url = server.url("/")}, stop.get_token());
  });
  // Waits until the request has arrived, so that the stop meets a running transfer and not one
  // that has yet to start.
  ASSERT_TRUE(awaitRequests(server, 1));
  const auto cancelled = Clock::now();

  stop.request_stop();

  // get rethrows the exception thrown on the other thread. The server never answers, so only the
  // stop request can end the transfer this quickly.
  EXPECT_THROW((void)transfer.get(), CancellationError);
  EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(2));
}

}  // namespace
}  // namespace lc::testing
