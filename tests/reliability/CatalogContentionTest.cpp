// Many threads share one catalog loader and switch it between endpoints
// while fetches are in flight. Whatever interleaving happens, a caller gets
// its own endpoint's catalog or a cancellation, never another endpoint's,
// and the snapshot file always holds one whole, consistent snapshot. Meant
// to run under ThreadSanitizer too (the tsan preset).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LearningCore/catalog/CatalogLoader.h"
#include "LearningCore/catalog/CatalogSnapshotFile.h"
#include "LearningCore/catalog/LoaderFixtures.h"
#include "LearningCore/catalog/TestCatalog.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "Scale.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

const std::vector<std::string> endpoints = {"https://a.example", "https://b.example",
                                            "https://c.example"};

// A server that answers at once (or after a short pause) with a catalog
// naming the endpoint the request was built for; now and then it fails.
CatalogTransport serverFor(const std::string& endpoint, std::atomic<int>& requests) {
  return [endpoint, &requests](const HTTPRequest&, std::stop_token) {
    const int n = ++requests;
    if (n % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (n % 23 == 0) throw URLError(URLError::cannotConnectToHost, "down for a moment");
    return ok({endpoint, "item-" + std::to_string(n % 5)}, "\"v" + std::to_string(n % 3) + "\"");
  };
}

TEST(CatalogContentionTest, ThreadsSwitchingEndpointsAlwaysGetTheirOwnCatalog) {
  const TemporaryDirectory directory;
  const auto snapshotPath = directory / "catalog-snapshot.json";
  // With no umask to help, the snapshot file must still be owner-only.
  const mode_t previousUmask = ::umask(0);
  // No freshness and no retry window: every call goes as far as it can.
  const auto loader = TestLoader::make(snapshotPath, 0, 0);

  const int threads = scaled(8, 32);
  const int callsPerThread = scaled(150, 1500);
  std::atomic<int> requests = 0;
  std::atomic<int> served = 0;
  std::atomic<int> cancelled = 0;
  std::atomic<int> failedFetches = 0;
  std::atomic<int> wrong = 0;
  std::atomic<int> unexpected = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
      std::uniform_int_distribution<std::size_t> pick(0, endpoints.size() - 1);
      for (int call = 0; call < callsPerThread; ++call) {
        const std::string& endpoint = endpoints[pick(random)];
        try {
          TestLoader::SnapshotPtr snapshot;
          switch (random() % 4) {
            case 0:
              snapshot = loader->local(endpoint);
              if (!snapshot) continue;
              break;
            default: {
              CatalogRefresh refresh{.endpoint = endpoint,
                                     .request = catalogRequest(),
                                     .force = random() % 3 == 0,
                                     .at = Instant{1000.0 + call},
                                     .transport = serverFor(endpoint, requests)};
              snapshot = loader->refresh(refresh);
            }
          }
          ++served;
          if (snapshot->endpoint != endpoint || snapshot->catalog.items.empty() ||
              snapshot->catalog.items.front() != endpoint || !snapshot->fingerprint) {
            ++wrong;
          }
        } catch (const CancellationError&) {
          ++cancelled;  // another thread switched the endpoint
        } catch (const URLError&) {
          ++failedFetches;
        } catch (...) {
          ++unexpected;
        }
      }
    });
  }

  // Meanwhile the snapshot file is read strictly: it is always whole.
  std::atomic<bool> running = true;
  std::atomic<int> fileReads = 0;
  std::atomic<int> tornFiles = 0;
  std::thread reader([&] {
    while (running) {
      try {
        const CatalogSnapshotFile file = CatalogSnapshotFile::decode(readFile(snapshotPath));
        const TestCatalog catalog = TestCatalog::decode(file.catalog);
        if (catalog.items.empty() || catalog.items.front() != file.endpoint) ++tornFiles;
        ++fileReads;
      } catch (const std::filesystem::filesystem_error&) {
        // not written yet
      } catch (...) {
        ++tornFiles;
      }
    }
  });
  for (std::thread& worker : workers) worker.join();
  running = false;
  reader.join();

  std::printf(
      "[ reliability ] %d threads x %d calls: %d served, %d cancelled, %d failed "
      "fetches, %d requests, %d file reads\n",
      threads, callsPerThread, served.load(), cancelled.load(), failedFetches.load(),
      requests.load(), fileReads.load());
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(unexpected, 0);
  EXPECT_EQ(tornFiles, 0);
  EXPECT_GT(served, threads);  // the loader did serve, not only cancel

  // Settled: one last refresh, and memory, file and a fresh loader agree.
  const auto last =
      loader->refresh(CatalogRefresh{.endpoint = endpoints[1],
                                     .request = catalogRequest(),
                                     .force = true,
                                     .at = Instant{1e6},
                                     .transport = [](const HTTPRequest&, std::stop_token) {
                                       return ok({endpoints[1], "final"});
                                     }});
  const auto reopened = TestLoader::make(snapshotPath, 0, 0)->local(endpoints[1]);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(*reopened, *last);
  EXPECT_FALSE(TestLoader::make(snapshotPath, 0, 0)->local(endpoints[0]));
  struct stat info {};
  ASSERT_EQ(::stat(snapshotPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ::umask(previousUmask);
}

}  // namespace
}  // namespace lc::testing
