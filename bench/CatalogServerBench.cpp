// The catalogs at scale, against Debian's nginx on loopback (the site of
// examples/nginx/catalogs.conf, through tests/support/nginx-catalogs.sh):
//
//   catalog_server_bench QUIVO NGINX_SCRIPT [CLIENTS] [IN_FLIGHT]
//
// Publishes a 10,000-phrase and a 500-song catalog with `quivo catalog
// publish` (timed: first publish, then an unchanged one), then lets CLIENTS
// (100) clients, each with its own loaders and snapshot files, refresh both
// catalogs, at most IN_FLIGHT (16) clients at a time: a first round answered
// by 200, then a second by 304 with each client starting again from its
// snapshot files, as an app does when it starts. Every request has a total
// time limit (60 s). Prints one line per measurement and exits 1 unless every
// refresh was answered as expected.
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "LearningCore/catalog/CatalogLoader.h"
#include "LearningCore/catalog/CurlTransport.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/songs/SongCatalog.h"
#include "bench/Inputs.h"
#include "bench/Support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so differences are real durations.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Makes one shell word of any text. A single quote cannot be escaped inside single quotes, so the
// quoting is closed, an escaped quote added and the quoting opened again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs `command` through the shell; its standard output, or exits on failure.
std::string run(const std::string& command) {
  // Captures standard output alone; error messages of the command still reach the terminal.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // pclose waits for the command and returns its wait status, so a nonzero exit, a signal or a
  // command the shell cannot find ends the benchmark here.
  if (::pclose(pipe) != 0) {
    std::cerr << "catalog_server_bench: failed: " << command << "\n";
    std::exit(1);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // Trailing newlines are gone by now, so a printed address can be joined directly with a path.
  return out;
}

// The tally of one round, shared by its workers. The counters are atomic and count single
// requests; `latencies` needs the mutex while workers run and may be read without it once they are
// joined. Atomics and a mutex cannot be copied, so it is passed by reference.
struct Round {
  std::atomic<int> answered200 = 0;
  std::atomic<int> answered304 = 0;
  std::atomic<int> failures = 0;
  std::mutex mutex;
  std::vector<double> latencies;  // seconds per client (both catalogs)
};

// The member is chosen at compile time; a type other than the phrase catalog is taken to have
// songs.
template <class Document>
std::size_t itemCount(const Document& catalog) {
  if constexpr (std::is_same_v<Document, lc::PhraseCatalog>) {
    return catalog.phrases.size();
  } else {
    return catalog.songs.size();
  }
}

// Builds a new loader at each call, so nothing but the snapshot file carries over from one round
// to the next. A failure is counted, not passed on, so the worker goes on with the next catalog.
template <class Document>
void refreshOne(const fs::path& snapshot, const std::string& endpoint, const std::string& name,
                std::size_t items, const lc::CatalogTransport& curl, Round& round) {
  const auto loader = lc::CatalogLoader<Document>::make(snapshot, 0, 0);
  lc::CatalogRefresh refresh{
      .endpoint = endpoint,
      .request = {.url = endpoint + "/" + name, .headers = {{"Accept", "application/json"}}},
      .at = lc::SystemClock::shared().now(),
      .transport =
          [&](const lc::HTTPRequest& request, std::stop_token cancellation) {
            // Counts the status before the loader sees the reply. The conditional picks the
            // counter and the comparison adds 1 or 0: a 304 raises answered304, a 200 raises
            // answered200, and a 500 adds 0 to answered200. A transport that throws counts nothing
            // here.
            lc::CatalogHTTPReply reply = curl(request, cancellation);
            (reply.status == 304 ? round.answered304 : round.answered200) +=
                reply.status == 200 || reply.status == 304;
            return reply;
          },
  };
  try {
    // The size is checked after a 304 too, where the reply brings no catalog and the items must
    // come from the snapshot.
    if (itemCount(loader->refresh(refresh)->catalog) != items) ++round.failures;
  } catch (const std::exception& error) {
    std::cerr << "catalog_server_bench: " << name << ": " << error.what() << "\n";
    ++round.failures;
  }
}

// Runs `inFlight` workers that take client numbers from one shared counter until it reaches
// `count`. A worker refreshes its client's two catalogs one after the other, so the number of
// workers also limits the requests under way.
double runRound(const fs::path& clients, int count, int inFlight, const std::string& endpoint,
                Round& round) {
  const lc::CatalogTransport curl =
      lc::makeCurlTransport({.connectTimeout = 10, .totalTimeout = 60});
  std::atomic<int> next = 0;
  const auto start = Clock::now();
  std::vector<std::jthread> workers;
  for (int w = 0; w < inFlight; ++w) {
    workers.emplace_back([&] {
      // The atomic increment hands each number to one worker. With 3 clients and 2 workers,
      // numbers 0 to 2 are served and 3 and 4 end the loops.
      for (int client = next++; client < count; client = next++) {
        // Named after the client, not the worker, so the second round finds the files of the first
        // whichever thread serves it.
        const fs::path folder = clients / std::to_string(client);
        const auto began = Clock::now();
        refreshOne<lc::PhraseCatalog>(folder / "phrases.json", endpoint, "phrases.json", 10'000,
                                      curl, round);
        refreshOne<lc::SongCatalog>(folder / "songs.json", endpoint, "songs.json", 500, curl,
                                    round);
        // Measured before taking the lock, so waiting for other workers does not count as latency.
        const double took = secondsSince(began);
        std::scoped_lock lock(round.mutex);
        round.latencies.push_back(took);
      }
    });
  }
  // Destroying a jthread joins it. Without this the time would be read while clients were still
  // being served, since the locals are destroyed after the return value is computed.
  workers.clear();
  return secondsSince(start);
}

// Sorts the latencies in place, so it must run after the round has ended. Exits the process if the
// round did not go as expected.
void report(const char* name, int count, double seconds, Round& round, bool expect304) {
  std::ranges::sort(round.latencies);
  // Takes the element at the rounded-down position: of 100 latencies, q = 0.95 gives index 94. The
  // empty case is handled apart because size() - 1 would wrap around.
  const auto at = [&](double q) {
    return round.latencies.empty()
               ? 0.0
               : round.latencies[static_cast<std::size_t>(q * (round.latencies.size() - 1))];
  };
  std::printf(
      "%-28s %3d clients  %.2f s  (%.1f refreshes/s; per client median %.0f ms, p95 %.0f ms)  "
      "200: %d  304: %d  failed: %d\n",
      name, count, seconds, 2 * count / seconds, at(0.5) * 1e3, at(0.95) * 1e3,
      round.answered200.load(), round.answered304.load(), round.failures.load());
  // Two catalogs per client: 100 clients must give exactly 200 answers of the expected status, so
  // one 200 in the confirmed round is enough to fail it.
  const int expected = 2 * count;
  if (round.failures != 0 || (expect304 ? round.answered304 : round.answered200) != expected) {
    std::cerr << "catalog_server_bench: " << name
              << ": not every refresh was answered as expected\n";
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: catalog_server_bench QUIVO NGINX_SCRIPT [CLIENTS] [IN_FLIGHT]\n";
    return 2;
  }
  const std::string quivo = argv[1];
  const std::string script = argv[2];
  // atoi gives 0 for text that is not a number, which the clamp turns into 1; 5000 becomes 1000.
  const int clients = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 1000) : 100;
  const int inFlight = argc > 4 ? std::clamp(std::atoi(argv[4]), 1, 100) : 16;

  const fs::path scratch = bench::scratchDirectory("catalog-server");
  const fs::path sources = scratch / "sources";
  const fs::path served = scratch / "www";
  // The 10,000 phrases and 500 songs must match the item counts that runRound expects. Songs get
  // 30 lines and 5 insights here, fewer than the defaults.
  lc::writeFileAtomically(sources / "phrases.json", bench::phraseCatalog(10'000).encode());
  lc::writeFileAtomically(sources / "songs.json", bench::maximalSongCatalog(30, 5).encode());

  // Each path is quoted on its own, as the line is split again by the shell.
  const std::string publish =
      quoted(quivo) + " catalog publish --phrases " + quoted((sources / "phrases.json").string()) +
      " --songs " + quoted((sources / "songs.json").string()) + " --out " + quoted(served.string());
  auto start = Clock::now();
  run(publish);
  const double firstPublish = secondsSince(start);
  start = Clock::now();
  const std::string kept = run(publish);
  const double keptPublish = secondsSince(start);
  // Looks for this exact text, so the check depends on the command printing its JSON without
  // spaces.
  if (kept.find(R"("written":[])") == std::string::npos) {
    std::cerr << "catalog_server_bench: an unchanged publish wrote files: " << kept << "\n";
    return 1;
  }
  std::printf("publish: phrases.json %.1f MB (10,000 phrases), songs.json %.1f MB (500 songs)\n",
              static_cast<double>(fs::file_size(served / "phrases.json")) / 1e6,
              static_cast<double>(fs::file_size(served / "songs.json")) / 1e6);
  std::printf("%-28s %.2f s\n%-28s %.2f s\n", "publish, written", firstPublish,
              "publish, unchanged (kept)", keptPublish);

  const fs::path state = scratch / "nginx";
  // The start command prints the address that the clients use.
  const std::string endpoint =
      run(quoted(script) + " start " + quoted(state.string()) + " " + quoted(served.string()));
  Round first;
  const double firstSeconds = runRound(scratch / "clients", clients, inFlight, endpoint, first);
  Round second;
  // Uses the same client folders as the first round, whose snapshots it needs in order to be
  // answered by 304.
  const double secondSeconds = runRound(scratch / "clients", clients, inFlight, endpoint, second);
  // Stops the server before reporting, because report may exit the process.
  run(quoted(script) + " stop " + quoted(state.string()));

  std::printf("refresh rounds: %d in flight at most, phrases and songs per client\n", inFlight);
  report("first sync (200)", clients, firstSeconds, first, false);
  report("confirmed (304)", clients, secondSeconds, second, true);
  return 0;
}
