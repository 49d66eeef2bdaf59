/*
 * Drives a catalog loader with scripted server replies and hand-written snapshot files, then
 * checks what it returns, what it sends and what is left on disk. The time of each refresh is
 * passed in as a number, so the freshness and retry windows are tested without waiting. A typical
 * test queues replies on a FakeTransport, calls refresh or local, and looks at the recorded
 * requests and the file in the fixture's temporary directory. Making another loader on the same
 * path reads that file back without the first loader's memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "LearningCore/catalog/CatalogLoader.h"
#include "LearningCore/catalog/CatalogSnapshotFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LearningCore/foundation/Sha256.h"
#include "LoaderFixtures.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

// The code of the URLError that `call` throws, or nothing.
std::optional<int> urlErrorCode(const std::function<void()>& call) {
  // Only URLError is caught. Any other exception passes through and fails the calling test, so an
  // unexpected error type cannot look like success.
  try {
    call();
  } catch (const URLError& error) {
    return error.code();
  }
  return std::nullopt;
}

// Puts a file in place as if an earlier loader had left it, so a test can start from stored state
// without a first fetch.
void writeSnapshotFile(const std::filesystem::path& path, const CatalogSnapshotFile& file) {
  writeFileAtomically(path, file.encode());
}

// The fingerprint is deliberately not the hash of the catalog, which lets
// LocalDerivesFingerprintAndTagAfresh see whether the loader uses the stored value or computes its
// own. The single item "stored" marks a catalog that came from disk.
CatalogSnapshotFile storedFile(std::optional<double> syncedAt, std::optional<std::string> etag,
                               const std::string& endpoint = endpointA) {
  return {.endpoint = endpoint,
          .syncedAt = syncedAt ? std::optional(Instant{*syncedAt}) : std::nullopt,
          .etag = std::move(etag),
          .fingerprint = "0000",
          .catalog = json::encode(catalogOf({"stored"}))};
}

// GoogleTest builds a new fixture object for each test, so tests share neither the directory nor
// the queue of replies. Cases looped over within one test do share the directory, and some of them
// must reset the file themselves.
class CatalogLoaderTest : public ::testing::Test {
 protected:
  // Each call returns a new loader on the same path. A second call within a test therefore acts
  // like a restart of the program: only the file carries over.
  std::shared_ptr<TestLoader> makeLoader(double freshFor = 60, double retryAfter = 30) {
    return TestLoader::make(snapshotPath, freshFor, retryAfter);
  }

  TemporaryDirectory directory;
  // Initialised from `directory`, so it has to be declared after it: members are initialised in
  // the order of their declaration.
  std::filesystem::path snapshotPath = directory / "catalogs/phrases/snapshot.json";
  // Hands out queued answers and failures in the order they were added and records each request it
  // receives.
  FakeTransport server;
};

TEST_F(CatalogLoaderTest, FirstRefreshFetchesWritesTheFileAndServesFromMemory) {
  auto loader = makeLoader();
  server.answer(ok({"a", "b"}, "\"v1\""));

  const auto snapshot = loader->refresh(refreshAt(1000, server.transport()));

  EXPECT_EQ(snapshot->endpoint, endpointA);
  EXPECT_EQ(snapshot->syncedAt, Instant{1000});
  EXPECT_EQ(snapshot->etag, "\"v1\"");
  EXPECT_EQ(snapshot->catalog, catalogOf({"a", "b"}));
  // Over the sorted-keys form, whatever order the document writes its keys.
  EXPECT_EQ(snapshot->fingerprint, sha256Hex(R"({"items":["a","b"],"schemaVersion":1})"));

  ASSERT_EQ(server.requestCount(), 1U);
  const HTTPRequest sent = server.requests()[0];
  EXPECT_EQ(sent.url, catalogRequest().url);
  EXPECT_EQ(sent.cachePolicy, HTTPCachePolicy::reloadIgnoringLocalCacheData);
  EXPECT_EQ(sent.value("Accept"), "application/json");
  // Nothing is stored yet, so there is no tag to make the request conditional, and Cache-Control
  // is added only when a refresh is forced.
  EXPECT_EQ(sent.value("If-None-Match"), std::nullopt);
  EXPECT_EQ(sent.value("Cache-Control"), std::nullopt);

  // The file keeps the catalog in the encoder's key order, with schemaVersion first, while the
  // fingerprint above is taken over sorted keys. The two strings differ on purpose.
  const CatalogSnapshotFile file = CatalogSnapshotFile::decode(readFile(snapshotPath));
  EXPECT_EQ(file, (CatalogSnapshotFile{.endpoint = endpointA,
                                       .syncedAt = Instant{1000},
                                       .etag = "\"v1\"",
                                       .fingerprint = snapshot->fingerprint,
                                       .catalog = R"({"schemaVersion":1,"items":["a","b"]})"}));

  EXPECT_EQ(loader->local(endpointA), snapshot);  // the very same value
  // A new loader has no snapshot in memory, so this one is built from the file. It is a different
  // object, hence the comparison of contents here and of pointers above.
  const auto reloaded = makeLoader()->local(endpointA);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(*reloaded, *snapshot);
}

// The second refresh comes 100 after the first, beyond the window of 60, so it goes out without
// being forced.
TEST_F(CatalogLoaderTest, NotModifiedRenewsTheSnapshotWithoutDecodingABody) {
  auto loader = makeLoader(/*freshFor=*/60);
  server.answer(ok({"a"}, "\"v1\""));
  const auto first = loader->refresh(refreshAt(1000, server.transport()));
  server.answer(status(304, "", "\"v2\""));

  // The counter is static and the first refresh has already raised it, so only the difference
  // across the second refresh means anything.
  const int decodesBefore = TestCatalog::decodeCount;
  const auto renewed = loader->refresh(refreshAt(1100, server.transport()));

  EXPECT_EQ(TestCatalog::decodeCount, decodesBefore);
  EXPECT_EQ(server.requests()[1].value("If-None-Match"), "\"v1\"");
  EXPECT_EQ(renewed->syncedAt, Instant{1100});
  EXPECT_EQ(renewed->etag, "\"v1\"");  // a 304's tag is not adopted
  EXPECT_EQ(renewed->catalog, first->catalog);
  EXPECT_EQ(renewed->fingerprint, first->fingerprint);
  // The new sync time must reach the file too, or a loader started later would count the
  // snapshot's age from 1000 instead of 1100.
  EXPECT_EQ(CatalogSnapshotFile::decode(readFile(snapshotPath)).syncedAt, Instant{1100});
}

// The snapshot is 1 old in a window of 3600, so only the force flag can cause the second request.
// That request still carries the stored tag, which leaves the server free to answer 304.
TEST_F(CatalogLoaderTest, ForcedRefreshAsksTheServerEvenWhenFreshAndUncached) {
  auto loader = makeLoader(/*freshFor=*/3600);
  server.answer(ok({"a"}, "\"v1\""));
  (void)loader->refresh(refreshAt(1000, server.transport()));
  server.answer(ok({"a", "b"}, "\"v2\""));

  const auto reloaded = loader->refresh(refreshAt(1001, server.transport(), /*force=*/true));

  ASSERT_EQ(server.requestCount(), 2U);
  EXPECT_EQ(server.requests()[1].value("Cache-Control"), "no-cache");
  EXPECT_EQ(server.requests()[1].value("If-None-Match"), "\"v1\"");
  EXPECT_EQ(reloaded->etag, "\"v2\"");
  EXPECT_EQ(reloaded->catalog, catalogOf({"a", "b"}));
}

// A snapshot is fresh when its age, `at` minus the sync time, is at least 0 and less than
// freshFor. With a sync at 1000 and a window of 60, 1059.999 is fresh, while 1060 (age 60) and 999
// (age -1) ask the server.
TEST_F(CatalogLoaderTest, FreshnessWindowIsStrictAndIgnoresTimeGoingBack) {
  struct Case {
    double freshFor;
    double at;
    bool asksServer;
  };
  const Case cases[] = {
      {60, 1000, false},      // just synced
      {60, 1059.999, false},  // just inside
      {60, 1060, true},       // an age equal to the window is not fresh
      {60, 999, true},        // the clock went back: not fresh
      {0, 1000, true},        // a zero window: never fresh
  };
  for (const Case& c : cases) {
    // Written again for each case because a 304 renews the file: the third case leaves a sync time
    // of 1060, which would shift the ages in the fourth.
    writeSnapshotFile(snapshotPath, storedFile(1000, "\"v1\""));
    FakeTransport fresh;
    fresh.answer(status(304));
    auto loader = makeLoader(c.freshFor);

    const auto snapshot = loader->refresh(refreshAt(c.at, fresh.transport()));

    EXPECT_EQ(fresh.requestCount(), c.asksServer ? 1U : 0U) << c.freshFor << " at " << c.at;
    // A fresh snapshot keeps its old sync time. A confirmed one takes the time of the refresh,
    // even when that is earlier, as with 999.
    EXPECT_EQ(snapshot->syncedAt, Instant{c.asksServer ? c.at : 1000});
  }
}

// The window is huge, so the missing sync time is the only reason to ask the server. There is no
// stored tag either, yet the 304 still confirms the stored snapshot and gives it a time.
TEST_F(CatalogLoaderTest, SnapshotWithoutSyncTimeIsServedLocallyButNeverFresh) {
  writeSnapshotFile(snapshotPath, storedFile(std::nullopt, std::nullopt));
  auto loader = makeLoader(/*freshFor=*/1e9);
  ASSERT_NE(loader->local(endpointA), nullptr);
  server.answer(status(304));

  const auto snapshot = loader->refresh(refreshAt(1000, server.transport()));

  EXPECT_EQ(server.requestCount(), 1U);
  EXPECT_EQ(snapshot->syncedAt, Instant{1000});
}

// The first refresh fails at 2000. A later one is refused while the time since then is at least 0
// and less than retryAfter, so with 30 the refusals run from 2000 up to, but not including, 2030.
TEST_F(CatalogLoaderTest, RetryWindowRefusesUnforcedRefreshesUntilItsEnd) {
  struct Case {
    double retryAfter;
    double at;
    bool refused;
  };
  const Case cases[] = {
      {30, 2000, true},  {30, 2029.999, true},
      {30, 2030, false},  // exactly retryAfter later: no longer blocked
      {30, 1999, false},  // the clock went back: not blocked
      {0, 2000, false},   // a zero window never blocks
  };
  for (const Case& c : cases) {
    FakeTransport flaky;
    flaky.fail(std::make_exception_ptr(URLError(URLError::timedOut, "slow")));
    flaky.answer(ok({"a"}));
    // The freshness window is zero because a successful case leaves its file for the next one. The
    // fourth case stores a sync time of 1999, and with a window of 60 the fifth would be served
    // from it at 2000 without meeting the failure.
    auto loader = makeLoader(/*freshFor=*/0, c.retryAfter);
    EXPECT_EQ(urlErrorCode([&] { (void)loader->refresh(refreshAt(2000, flaky.transport())); }),
              URLError::timedOut);

    const auto code =
        urlErrorCode([&] { (void)loader->refresh(refreshAt(c.at, flaky.transport())); });

    // A refusal has its own code, cannotConnectToHost, and does not repeat the timedOut that
    // opened the window. The request count confirms that a refused call never reaches the
    // transport.
    EXPECT_EQ(code, c.refused ? std::optional<int>(URLError::cannotConnectToHost) : std::nullopt)
        << c.retryAfter << " at " << c.at;
    EXPECT_EQ(flaky.requestCount(), c.refused ? 1U : 2U);
  }
}

// The failure at 2000 blocks unforced refreshes until 2030. The forced one at 2001 goes out
// anyway, and the unforced one at 2002 passes only because that success ended the window early.
TEST_F(CatalogLoaderTest, ForcedRefreshIgnoresTheRetryWindow) {
  auto loader = makeLoader(/*freshFor=*/0, /*retryAfter=*/30);
  server.fail(std::make_exception_ptr(URLError(URLError::cannotConnectToHost, "down")));
  server.answer(ok({"a"}));
  EXPECT_THROW((void)loader->refresh(refreshAt(2000, server.transport())), URLError);

  const auto snapshot = loader->refresh(refreshAt(2001, server.transport(), /*force=*/true));

  EXPECT_EQ(snapshot->catalog, catalogOf({"a"}));
  // Success clears the failure: an unforced refresh goes out again.
  server.answer(status(304));
  EXPECT_NO_THROW((void)loader->refresh(refreshAt(2002, server.transport())));
  EXPECT_EQ(server.requestCount(), 3U);
}

// Each case pairs one bad reply with a check on the error it must cause. The same loader is then
// asked again 10 later, inside the retry window of 30, to show that the failure was recorded
// whatever its type.
TEST_F(CatalogLoaderTest, EveryFailedFetchReportsItsErrorAndStartsTheRetryWindow) {
  using Check = std::function<void(const std::function<void()>&)>;
  const auto urlCode = [](int expected) -> Check {
    return [expected](const auto& call) { EXPECT_EQ(urlErrorCode(call), expected); };
  };
  // Compares the whole error, since expecting just the type would let invalidContent and
  // unsupportedVersion stand in for each other.
  const auto learningError = [](LearningError::Case expected) -> Check {
    return [expected](const auto& call) {
      try {
        call();
        ADD_FAILURE() << "no error";
      } catch (const LearningError& error) {
        EXPECT_EQ(error, LearningError(expected));
      }
    };
  };
  struct Case {
    const char* name;
    CatalogHTTPReply reply;
    Check check;
  };
  const Case cases[] = {
      {"201", status(201, json::encode(catalogOf({"a"}))), urlCode(URLError::badServerResponse)},
      {"404", status(404), urlCode(URLError::badServerResponse)},
      {"500", status(500), urlCode(URLError::badServerResponse)},
      {"304 with nothing to confirm", status(304), urlCode(URLError::badServerResponse)},
      {"not JSON", status(200, "<html>"),
       [](const auto& call) { EXPECT_THROW(call(), json::DecodingError); }},
      {"missing key", status(200, R"({"schemaVersion":1})"),
       [](const auto& call) { EXPECT_THROW(call(), json::DecodingError); }},
      {"invalid", ok({"a", ""}), learningError(LearningError::invalidContent)},
      {"newer version", status(200, R"({"schemaVersion":2,"items":[]})"),
       learningError(LearningError::unsupportedVersion)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport broken;
    broken.answer(c.reply);
    // A new loader for each case, so the retry window opened by one bad reply cannot refuse the
    // first refresh of the next.
    auto loader = makeLoader(/*freshFor=*/60, /*retryAfter=*/30);

    c.check([&] { (void)loader->refresh(refreshAt(1000, broken.transport())); });

    EXPECT_EQ(urlErrorCode([&] { (void)loader->refresh(refreshAt(1010, broken.transport())); }),
              URLError::cannotConnectToHost);
    EXPECT_EQ(broken.requestCount(), 1U);
    // A reply has to be decoded and validated before anything is written. This also keeps the
    // cases independent: a file left behind would give the 304 case something to confirm.
    EXPECT_FALSE(std::filesystem::exists(snapshotPath));
  }
}

TEST_F(CatalogLoaderTest, TransportErrorReachesTheCallerUnchanged) {
  // A type the loader cannot know about, so the test fails if the loader wraps foreign exceptions
  // or turns them into a URLError.
  struct TransportFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  auto loader = makeLoader();
  server.fail(std::make_exception_ptr(TransportFailure("socket closed")));

  EXPECT_THROW((void)loader->refresh(refreshAt(1000, server.transport())), TransportFailure);
}

// At 1020 the snapshot is 20 old and the window is 10, so the server is asked and answers 503.
// Memory must still hold the same object, and the file its old sync time.
TEST_F(CatalogLoaderTest, FailedFetchKeepsTheLastGoodSnapshot) {
  auto loader = makeLoader(/*freshFor=*/10, /*retryAfter=*/30);
  server.answer(ok({"a"}, "\"v1\""));
  const auto good = loader->refresh(refreshAt(1000, server.transport()));
  server.answer(status(503));

  EXPECT_THROW((void)loader->refresh(refreshAt(1020, server.transport())), URLError);

  EXPECT_EQ(loader->local(endpointA), good);
  EXPECT_EQ(CatalogSnapshotFile::decode(readFile(snapshotPath)).syncedAt, Instant{1000});
}

// The sync is at 0 and the failed write at 10. At 20 the age is 20, below 30, so the snapshot is
// served although the retry window is open: freshness is checked first. At 40 the age is past 30,
// but only 30 of the retry window's 50 have gone by, so the call is refused.
TEST_F(CatalogLoaderTest, FailedSnapshotWriteKeepsMemoryAndReportsTheFileError) {
  auto loader = makeLoader(/*freshFor=*/30, /*retryAfter=*/50);
  server.answer(ok({"a"}, "\"v1\""));
  const auto good = loader->refresh(refreshAt(0, server.transport()));
  // A directory where the file should go: the atomic rename cannot replace it.
  std::filesystem::remove(snapshotPath);
  std::filesystem::create_directory(snapshotPath);
  server.answer(ok({"a", "b"}, "\"v2\""));

  // The reply itself is valid and only storing it fails. The new catalog must not be taken into
  // memory then, or memory and file would disagree.
  EXPECT_THROW((void)loader->refresh(refreshAt(10, server.transport(), /*force=*/true)),
               std::system_error);

  EXPECT_EQ(loader->local(endpointA), good);
  // Still fresh: the last good snapshot is served.
  EXPECT_EQ(loader->refresh(refreshAt(20, server.transport())), good);
  // Stale, but inside the retry window of the failed write.
  EXPECT_EQ(urlErrorCode([&] { (void)loader->refresh(refreshAt(40, server.transport())); }),
            URLError::cannotConnectToHost);
  EXPECT_EQ(server.requestCount(), 2U);
  EXPECT_TRUE(std::filesystem::is_directory(snapshotPath));
}

// local treats an unusable file as no snapshot and does not throw. It must not delete or rewrite
// the file either, which the comparison of bytes checks.
TEST_F(CatalogLoaderTest, LocalReadsBadFilesAsNoneAndLeavesThemAlone) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A catalog that decodes and validates, so the cases built on it can fail only for their other
  // defect.
  const std::string goodCatalog = json::encode(catalogOf({"x"}));
  const Case cases[] = {
      {"not JSON", "{\"endpoint\":"},
      {"no endpoint", R"({"catalog":)" + goodCatalog + "}"},
      {"no catalog", R"({"endpoint":"https://a.example"})"},
      {"catalog not an object", R"({"endpoint":"https://a.example","catalog":[]})"},
      {"catalog undecodable", R"({"endpoint":"https://a.example","catalog":{"items":[]}})"},
      {"catalog invalid",
       R"({"endpoint":"https://a.example","catalog":{"schemaVersion":1,"items":[""]}})"},
      {"another endpoint", R"({"endpoint":"https://a.example/","catalog":)" + goodCatalog + "}"},
      {"syncedAt of the wrong type",
       R"({"endpoint":"https://a.example","syncedAt":"today","catalog":)" + goodCatalog + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileAtomically(snapshotPath, c.bytes);

    EXPECT_EQ(makeLoader()->local(endpointA), nullptr);

    EXPECT_EQ(readFile(snapshotPath), c.bytes);
  }
  // A missing file gives the same answer as a bad one.
  std::filesystem::remove(snapshotPath);
  EXPECT_EQ(makeLoader()->local(endpointA), nullptr);
}

// The stored fingerprint "0000" is replaced by one computed from the catalog, and the unquoted tag
// is dropped. Neither makes the file unusable: the catalog and its sync time are still served.
TEST_F(CatalogLoaderTest, LocalDerivesFingerprintAndTagAfresh) {
  writeSnapshotFile(snapshotPath, storedFile(500, "v1-unquoted"));

  const auto snapshot = makeLoader()->local(endpointA);

  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->fingerprint, sha256Hex(R"({"items":["stored"],"schemaVersion":1})"));
  EXPECT_EQ(snapshot->etag, std::nullopt);
  EXPECT_EQ(snapshot->syncedAt, Instant{500});
}

// At 5000 the stored snapshot is 4000 old, so each case sends a request whose If-None-Match can be
// inspected. An unacceptable tag makes the request unconditional; it does not make the refresh
// fail.
TEST_F(CatalogLoaderTest, OnlyAcceptableStoredTagsAreSentBack) {
  struct Case {
    std::string stored;
    bool sent;
  };
  const Case cases[] = {
      {"\"" + std::string(510, 'a') + "\"", true},   // 512 bytes
      {"\"" + std::string(511, 'a') + "\"", false},  // 513 bytes
      {"\"line\nfeed\"", false},
      {"unquoted", false},
      {"w/\"weak\"", false},
      {"W/\"weak\"", true},
      {"\"\"", true},
  };
  for (const Case& c : cases) {
    writeSnapshotFile(snapshotPath, storedFile(1000, c.stored));
    FakeTransport conditional;
    conditional.answer(status(304));

    (void)makeLoader()->refresh(refreshAt(5000, conditional.transport()));

    EXPECT_EQ(conditional.requests()[0].value("If-None-Match"),
              c.sent ? std::optional<std::string_view>(c.stored) : std::nullopt)
        << c.stored.substr(0, 20);
  }
}

// The file belongs to endpoint B but is only 1 old, so if the endpoint were not compared, A would
// be served B's catalog without a request. After the fetch the same path holds A's snapshot: there
// is one file per path, not one per endpoint.
TEST_F(CatalogLoaderTest, ForeignSnapshotFileIsNeitherServedNorSentAsCondition) {
  writeSnapshotFile(snapshotPath, storedFile(1000, "\"v1\"", endpointB));
  auto loader = makeLoader();
  EXPECT_EQ(loader->local(endpointA), nullptr);
  server.answer(ok({"a"}, "\"a1\""));

  (void)loader->refresh(refreshAt(1001, server.transport()));

  EXPECT_EQ(server.requests()[0].value("If-None-Match"), std::nullopt);
  EXPECT_EQ(CatalogSnapshotFile::decode(readFile(snapshotPath)).endpoint, endpointA);
}

// The failure at 1100 would block refreshes until 1700. The refresh for B at 1101 succeeds, so
// neither A's retry window nor its tag is carried over to the other endpoint.
TEST_F(CatalogLoaderTest, EndpointSwitchForgetsMemoryAndTheLastFailure) {
  auto loader = makeLoader(/*freshFor=*/60, /*retryAfter=*/600);
  server.answer(ok({"a"}, "\"v1\""));
  (void)loader->refresh(refreshAt(1000, server.transport()));
  server.answer(status(500));
  EXPECT_THROW((void)loader->refresh(refreshAt(1100, server.transport(), true)), URLError);

  EXPECT_EQ(loader->local(endpointB), nullptr);
  server.answer(ok({"b"}));
  const auto forB = loader->refresh(refreshAt(1101, server.transport(), false, endpointB));

  EXPECT_EQ(forB->endpoint, endpointB);
  EXPECT_EQ(server.requests()[2].value("If-None-Match"), std::nullopt);
  // Back to A: its snapshot file now belongs to B, so A has nothing.
  EXPECT_EQ(loader->local(endpointA), nullptr);
}

}  // namespace
}  // namespace lc::testing
