// The loader's shared fetch: who joins it, who fetches again, what an
// endpoint switch does to it. Each test decides when the fake server answers,
// and starts answering only once the callers it cares about are waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stop_token>
#include <thread>

#include "FakeTransport.h"
#include "LearningCore/catalog/CatalogLoader.h"
#include "LearningCore/catalog/CatalogSnapshotFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LoaderFixtures.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

using Result = std::future<TestLoader::SnapshotPtr>;

// Runs one refresh on a thread of its own.
Result refreshLater(const std::shared_ptr<TestLoader>& loader, CatalogRefresh refresh) {
  return std::async(std::launch::async, [loader, refresh] { return loader->refresh(refresh); });
}

// Waits (up to ten seconds) until `count` callers wait for a fetch.
bool awaitWaiting(const TestLoader& loader, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (loader.waitingCallers() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class CatalogLoaderFlightTest : public ::testing::Test {
 protected:
  TemporaryDirectory directory;
  std::filesystem::path snapshotPath = directory / "snapshot.json";
  // No freshness: every unforced caller would fetch if it did not join.
  std::shared_ptr<TestLoader> loader = TestLoader::make(snapshotPath, 0, 0);
  FakeTransport server;
};

TEST_F(CatalogLoaderFlightTest, CallersJoinAFlightUnlessAForcedOneMeetsAnUnforcedFlight) {
  struct Case {
    bool firstForced;
    bool secondForced;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.firstForced << c.secondForced);
    auto shared = TestLoader::make(snapshotPath, 0, 0);
    FakeTransport origin;
    Result first = refreshLater(shared, refreshAt(1000, origin.transport(), c.firstForced));
    ASSERT_TRUE(origin.awaitRequests(1));
    Result second = refreshLater(shared, refreshAt(1001, origin.transport(), c.secondForced));
    ASSERT_TRUE(awaitWaiting(*shared, 2));

    origin.answer(ok({"a"}, "\"v1\""));

    const auto snapshot = first.get();
    EXPECT_EQ(second.get(), snapshot);
    EXPECT_EQ(origin.requestCount(), 1U);
    EXPECT_EQ(snapshot->syncedAt, Instant{1000});
  }
}

TEST_F(CatalogLoaderFlightTest, ForcedCallerDuringAnUnforcedFlightFetchesAgainWithNoCache) {
  Result unforced = refreshLater(loader, refreshAt(1000, server.transport()));
  ASSERT_TRUE(server.awaitRequests(1));
  Result forced = refreshLater(loader, refreshAt(1001, server.transport(), /*force=*/true));
  ASSERT_TRUE(awaitWaiting(*loader, 2));

  server.answer(ok({"a"}, "\"v1\""));
  server.answer(status(304));

  const auto first = unforced.get();
  const auto second = forced.get();
  ASSERT_EQ(server.requestCount(), 2U);
  EXPECT_EQ(server.requests()[0].value("Cache-Control"), std::nullopt);
  EXPECT_EQ(server.requests()[1].value("Cache-Control"), "no-cache");
  // The second request starts from what the first one brought.
  EXPECT_EQ(server.requests()[1].value("If-None-Match"), "\"v1\"");
  EXPECT_EQ(first->syncedAt, Instant{1000});
  EXPECT_EQ(second->syncedAt, Instant{1001});
}

TEST_F(CatalogLoaderFlightTest, EveryJoinedCallerReceivesTheSameError) {
  Result first = refreshLater(loader, refreshAt(1000, server.transport()));
  ASSERT_TRUE(server.awaitRequests(1));
  Result second = refreshLater(loader, refreshAt(1000, server.transport()));
  ASSERT_TRUE(awaitWaiting(*loader, 2));

  server.fail(std::make_exception_ptr(URLError(URLError::networkConnectionLost, "reset")));

  for (Result* result : {&first, &second}) {
    try {
      (void)result->get();
      ADD_FAILURE() << "no error";
    } catch (const URLError& error) {
      EXPECT_EQ(error.code(), URLError::networkConnectionLost);
    }
  }
  EXPECT_EQ(server.requestCount(), 1U);
}

TEST_F(CatalogLoaderFlightTest, EndpointSwitchCancelsTheFetchAndItsLateReplyChangesNothing) {
  loader = TestLoader::make(snapshotPath, 0, /*retryAfter=*/600);
  Result forA = refreshLater(loader, refreshAt(1000, server.transport()));
  ASSERT_TRUE(server.awaitRequests(1));

  // B's refresh switches the endpoint and starts a flight of its own, which
  // a second caller for B joins.
  Result forB = refreshLater(loader, refreshAt(1001, server.transport(), false, endpointB));
  ASSERT_TRUE(server.awaitRequests(2));
  Result alsoForB = refreshLater(loader, refreshAt(1001, server.transport(), false, endpointB));
  ASSERT_TRUE(awaitWaiting(*loader, 3));

  // A's reply arrives late (this transport ignores cancellation).
  server.answer(ok({"late"}, "\"a\""));
  EXPECT_THROW((void)forA.get(), CancellationError);
  EXPECT_FALSE(std::filesystem::exists(snapshotPath));
  EXPECT_EQ(loader->waitingCallers(), 2U);  // B's flight is still there

  server.answer(ok({"b"}, "\"b\""));
  const auto snapshot = forB.get();
  EXPECT_EQ(alsoForB.get(), snapshot);
  EXPECT_EQ(snapshot->catalog, catalogOf({"b"}));
  EXPECT_EQ(server.requestCount(), 2U);
  EXPECT_EQ(CatalogSnapshotFile::decode(readFile(snapshotPath)).endpoint, endpointB);
}

TEST_F(CatalogLoaderFlightTest, CancelledFetchDoesNotStartTheRetryWindow) {
  loader = TestLoader::make(snapshotPath, 0, /*retryAfter=*/600);
  FakeTransport stopping(/*honoursCancellation=*/true);
  Result forA = refreshLater(loader, refreshAt(1000, stopping.transport()));
  ASSERT_TRUE(stopping.awaitRequests(1));

  EXPECT_EQ(loader->local(endpointB), nullptr);

  EXPECT_THROW((void)forA.get(), CancellationError);
  EXPECT_EQ(loader->waitingCallers(), 0U);
  // The abandoned fetch's failure is not B's: B is not in a retry window.
  server.answer(ok({"b"}));
  EXPECT_NO_THROW((void)loader->refresh(refreshAt(1001, server.transport(), false, endpointB)));
  EXPECT_EQ(server.requestCount(), 1U);
}

TEST_F(CatalogLoaderFlightTest, CancellingAWaitingCallerLeavesTheFetchToTheOthers) {
  Result unforced = refreshLater(loader, refreshAt(1000, server.transport()));
  ASSERT_TRUE(server.awaitRequests(1));
  std::stop_source stop;
  CatalogRefresh cancellable = refreshAt(1000, server.transport(), /*force=*/true);
  cancellable.cancellation = stop.get_token();
  Result forced = refreshLater(loader, cancellable);
  ASSERT_TRUE(awaitWaiting(*loader, 2));

  stop.request_stop();
  EXPECT_THROW((void)forced.get(), CancellationError);

  server.answer(ok({"a"}));
  EXPECT_EQ(unforced.get()->catalog, catalogOf({"a"}));
  EXPECT_EQ(server.requestCount(), 1U);  // the cancelled caller did not fetch again
}

TEST_F(CatalogLoaderFlightTest, FetchOutlivesTheLoaderItBelongsTo) {
  std::stop_source stop;
  CatalogRefresh cancellable = refreshAt(1000, server.transport());
  cancellable.cancellation = stop.get_token();
  Result abandoned = refreshLater(loader, cancellable);
  ASSERT_TRUE(server.awaitRequests(1));
  ASSERT_TRUE(awaitWaiting(*loader, 1));
  stop.request_stop();
  EXPECT_THROW((void)abandoned.get(), CancellationError);

  const std::weak_ptr<TestLoader> watch = loader;
  loader.reset();
  EXPECT_FALSE(watch.expired());  // the fetch holds it

  server.answer(ok({"a"}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!watch.expired() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(CatalogSnapshotFile::decode(readFile(snapshotPath)).endpoint, endpointA);
}

}  // namespace
}  // namespace lc::testing
