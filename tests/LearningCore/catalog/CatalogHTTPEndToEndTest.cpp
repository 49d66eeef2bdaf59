// The loader over real HTTP: libcurl against a loopback server that serves
// an entity tag and answers a matching "If-None-Match" with 304.
#include <gtest/gtest.h>

#include <string>

#include "LearningCore/catalog/CatalogLoader.h"
#include "LearningCore/catalog/CurlTransport.h"
#include "LearningCore/foundation/Json.h"
#include "LoaderFixtures.h"
#include "LoopbackHTTPServer.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

using Response = LoopbackHTTPServer::Response;

TEST(CatalogHTTPEndToEndTest, FetchesThenRevalidatesWithoutTheBodyAndPersists) {
  const std::string body = json::encode(catalogOf({"hello", "xin chào"}));
  // The handler reads body by reference; body is declared before the server and so is destroyed
  // after it.
  LoopbackHTTPServer server([&](const LoopbackHTTPServer::Request& request) {
    // The quotes belong to the entity tag, so they are part of the comparison.
    if (request.header("If-None-Match") == "\"v1\"") {
      return Response{.status = 304, .headers = {{"ETag", "\"v1\""}}};
    }
    return Response{.headers = {{"ETag", "\"v1\""}, {"Content-Type", "application/json"}},
                    .body = body};
  });
  TemporaryDirectory directory;
  const auto path = directory / "snapshots/phrases.json";
  // With freshFor at 0, the refresh at 2000 has to ask the server again instead of answering from
  // the snapshot of 1000.
  auto loader = TestLoader::make(path, /*freshFor=*/0, /*retryAfter=*/30);
  const auto refresh = [&](double at) {
    return loader->refresh({.endpoint = endpointA,
                            .request = {.url = server.url("/v1/catalog")},
                            .at = Instant{at},
                            .transport = makeCurlTransport()});
  };

  const auto fetched = refresh(1000);
  // Both counters are read between the two refreshes. decodeCount is static and may already have
  // grown, so the test compares it with this reading and not with a fixed number.
  const std::size_t bytesAfterFirst = server.bodyBytesSent();
  const int decodesBefore = TestCatalog::decodeCount;
  const auto renewed = refresh(2000);

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0].header("If-None-Match"), std::nullopt);
  EXPECT_EQ(seen[1].header("If-None-Match"), "\"v1\"");
  EXPECT_EQ(bytesAfterFirst, body.size());
  EXPECT_EQ(server.bodyBytesSent(), bytesAfterFirst);  // the 304 carried no body
  EXPECT_EQ(TestCatalog::decodeCount, decodesBefore);

  EXPECT_EQ(fetched->catalog, catalogOf({"hello", "xin chào"}));
  EXPECT_EQ(fetched->etag, "\"v1\"");
  // The 304 moves the sync time on to 2000, while the fingerprint stays that of the first fetch.
  EXPECT_EQ(renewed->syncedAt, Instant{2000});
  EXPECT_EQ(renewed->fingerprint, fetched->fingerprint);

  // A second loader on the same path has nothing in memory, so its snapshot must come from the
  // file. Matching renewed rather than fetched shows that the revalidation was saved too.
  const auto reloaded = TestLoader::make(path, 0, 30)->local(endpointA);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(*reloaded, *renewed);
}

}  // namespace
}  // namespace lc::testing
