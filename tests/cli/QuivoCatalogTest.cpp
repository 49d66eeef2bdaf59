// quivo catalog refresh | local against a loopback HTTP server, and the
// promise that quivo itself never links libcurl.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "LearningCore/catalog/LoopbackHTTPServer.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

using Response = LoopbackHTTPServer::Response;

std::string sampleFile(const std::string& name) {
  return readFile(std::string(QUIVO_SOURCE_DIR) + "/data/" + name);
}

// Counts the entries in the sample itself, so the expected item count follows when the sample data
// changes.
std::int64_t arraySize(const std::string& document, const char* key) {
  return static_cast<std::int64_t>(json::readArray(json::parse(document)[key]).size());
}

// What the dynamic linker would load for `file`.
std::string sharedLibrariesOf(const std::string& file) {
  // Stays empty when ldd cannot be started. An empty listing would pass a check that a library is
  // absent, so callers must first look for one that has to be there.
  std::string out;
  // A stream from popen has to be closed with pclose, which also waits for the child process;
  // hence the custom deleter. The quotes keep a path with spaces as one shell argument.
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("ldd '" + file + "'").c_str(), "r"),
                                                   ::pclose);
  if (!pipe) return out;
  // A line longer than the buffer arrives in pieces, which the appending joins again.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

// The parsed form of what both refresh and local print. The optional fields are those the output
// may give as null.
struct Summary {
  std::string endpoint;
  std::optional<double> syncedAt;
  std::optional<std::string> etag;
  std::string fingerprint;
  std::int64_t items = 0;
};

Summary summaryOf(const std::string& out) {
  const json::Object object = json::readObject(json::parse(out));
  Summary summary;
  summary.endpoint = std::string(json::readString(object["endpoint"]));
  if (!object["syncedAt"].is_null()) summary.syncedAt = json::readDouble(object["syncedAt"]);
  if (!object["etag"].is_null()) summary.etag = std::string(json::readString(object["etag"]));
  summary.fingerprint = std::string(json::readString(object["fingerprint"]));
  summary.items = json::readInt(object["items"]);
  return summary;
}

// Runs the tool against a server inside the test process. Members are built in order of
// declaration and destroyed in reverse: `directory` must come before `snapshot`, which is derived
// from it, and `server` stays last because its handler reads `phrases` and `songs` through `this`.
class QuivoCatalogTest : public ::testing::Test {
 protected:
  QuivoCatalogTest()
      : server([this](const LoopbackHTTPServer::Request& request) {
          // Any target other than /songs gets the phrase document and its tag, so only /broken
          // needs a case of its own.
          const std::string& body = request.target == "/songs" ? songs : phrases;
          const std::string tag = request.target == "/songs" ? "\"s1\"" : "W/\"p1\"";
          if (request.target == "/broken") return Response{.status = 500};
          // A request that already carries the current tag gets 304 without a body, which lets a
          // test prove revalidation by counting body bytes.
          if (request.header("If-None-Match") == tag) {
            return Response{.status = 304, .headers = {{"ETag", tag}}};
          }
          return Response{.headers = {{"ETag", tag}}, .body = body};
        }) {}

  // The endpoint names the catalog in the snapshot, while the request goes to --url, so the
  // endpoint here needs no reachable host. Both kinds share one snapshot path.
  std::vector<std::string> refresh(const std::string& kind, const std::string& path,
                                   const std::string& at) {
    return {
        "catalog", "refresh",        "--kind",     kind,     "--endpoint", "https://api.example",
        "--url",   server.url(path), "--snapshot", snapshot, "--at",       at};
  }
  std::vector<std::string> local(const std::string& kind, const std::string& endpoint) {
    return {"catalog", "local", "--kind", kind, "--endpoint", endpoint, "--snapshot", snapshot};
  }

  std::string phrases = sampleFile("phrases.json");
  std::string songs = sampleFile("songs.json");
  TemporaryDirectory directory;
  // Nothing here creates the "cache" directory, so the first refresh has to.
  std::string snapshot = (directory / "cache/phrases-snapshot.json").string();
  LoopbackHTTPServer server;
};

TEST_F(QuivoCatalogTest, RefreshFetchesThenRevalidatesAndLocalReadsTheSnapshot) {
  const QuivoResult first = runQuivo(refresh("phrases", "/phrases", "1000"));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // The same refresh at a later time, now with a snapshot on disk whose tag it can send.
  const QuivoResult second = runQuivo(refresh("phrases", "/phrases", "2026-12-15T08:30:00Z"));
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const QuivoResult stored = runQuivo(local("phrases", "https://api.example"));
  ASSERT_EQ(stored.exitCode, 0) << stored.err;

  const Summary fetched = summaryOf(first.out);
  EXPECT_EQ(fetched.endpoint, "https://api.example");
  EXPECT_EQ(fetched.syncedAt, 1000);
  EXPECT_EQ(fetched.etag, "W/\"p1\"");
  EXPECT_EQ(fetched.fingerprint.size(), 64U);
  EXPECT_EQ(fetched.items, arraySize(phrases, "phrases"));
  const Summary renewed = summaryOf(second.out);
  // Times count in seconds from 2001-01-01T00:00:00Z: 9479 days make 818985600, and 08:30 adds
  // 30600. The 304 renewed the time although the content stayed the same.
  EXPECT_EQ(renewed.syncedAt, 819016200);
  EXPECT_EQ(renewed.fingerprint, fetched.fingerprint);
  // Reading locally gives the renewed summary byte for byte, so the new time was stored and not
  // just printed.
  EXPECT_EQ(stored.out, second.out);

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[1].header("If-None-Match"), "W/\"p1\"");
  // Two requests but the bytes of one body: the second was answered by 304. The count of two also
  // shows that local sent none.
  EXPECT_EQ(server.bodyBytesSent(), phrases.size());
}

TEST_F(QuivoCatalogTest, SongsAndFreshness) {
  const QuivoResult fetched = runQuivo(refresh("songs", "/songs", "1000"));
  ASSERT_EQ(fetched.exitCode, 0) << fetched.err;
  EXPECT_EQ(summaryOf(fetched.out).items, arraySize(songs, "songs"));

  // Fresh for a minute: no request goes out.
  std::vector<std::string> fresh = refresh("songs", "/songs", "1030");
  // 1030 is 30 seconds after the stored sync at 1000, inside the 60 allowed. The output must equal
  // the first, so syncedAt stays 1000.
  fresh.insert(fresh.end(), {"--fresh-for", "60"});
  const QuivoResult served = runQuivo(fresh);
  ASSERT_EQ(served.exitCode, 0) << served.err;
  EXPECT_EQ(served.out, fetched.out);
  EXPECT_EQ(server.requests().size(), 1U);

  // A forced refresh asks anyway, without caches on the way.
  fresh.push_back("--force");
  // --fresh-for is still among the arguments, so this also shows that --force wins over it.
  ASSERT_EQ(runQuivo(fresh).exitCode, 0);
  ASSERT_EQ(server.requests().size(), 2U);
  EXPECT_EQ(server.requests()[1].header("Cache-Control"), "no-cache");
}

TEST_F(QuivoCatalogTest, LocalPrintsNullForAnotherEndpointKindOrNoFile) {
  // No refresh has run yet, so there is no snapshot file; that prints null too.
  EXPECT_EQ(runQuivo(local("songs", "https://api.example")).out, "null\n");
  ASSERT_EQ(runQuivo(refresh("songs", "/songs", "1000")).exitCode, 0);

  // One trailing slash makes it another endpoint: the two are not normalised before they are
  // compared.
  EXPECT_EQ(runQuivo(local("songs", "https://api.example/")).out, "null\n");
  // A song catalog does not decode as a phrase catalog.
  EXPECT_EQ(runQuivo(local("phrases", "https://api.example")).out, "null\n");
}

TEST_F(QuivoCatalogTest, ErrorsMapToExitCodes) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
  };
  // A port with no listener, so the connection itself fails, unlike /broken, where a server
  // answers with status 500. Both exit with 5, and the code in the message tells them apart.
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";
  const Case cases[] = {
      {refresh("videos", "/phrases", "1000"), 2, "--kind"},
      {{"catalog", "local", "--kind", "phrases", "--snapshot", snapshot}, 2, "--endpoint"},
      {[&] {
         // The lambda is called on the spot, because extra options cannot be appended to the
         // result of refresh() inside the initialiser.
         auto arguments = refresh("phrases", "/phrases", "1000");
         arguments.insert(arguments.end(), {"--fresh-for", "-1"});
         return arguments;
       }(),
       2, "--fresh-for"},
      {refresh("phrases", "/broken", "1000"), 5, "-1011"},
      {refresh("phrases", "/songs", "1000"), 3, "topics"},  // a song catalog is no phrase catalog
      {{"catalog", "refresh", "--kind", "phrases", "--endpoint", "e", "--url", refused,
        "--snapshot", snapshot},
       5,
       "-1004"},
  };
  for (const Case& c : cases) {
    const QuivoResult result = runQuivo(c.arguments);
    // In each case index 3 is the value of --kind.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[3] << " " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // The cases share this path, so one check after the loop shows that no failed run left a
  // snapshot behind.
  EXPECT_FALSE(std::filesystem::exists(snapshot));
}

TEST(QuivoLinkTest, QuivoDoesNotLinkLibcurlButItsHTTPModuleDoes) {
  const std::string quivo = quivoPath();
  // The HTTP module is expected in the same directory as the quivo executable.
  const std::string module =
      (std::filesystem::path(quivo).parent_path() / "libquivo-http.so").string();
  const std::string quivoLibraries = sharedLibrariesOf(quivo);
  const std::string moduleLibraries = sharedLibrariesOf(module);

  // Proves that ldd gave a real listing; without it, an empty one would satisfy the next check.
  ASSERT_NE(quivoLibraries.find("libc.so"), std::string::npos) << quivoLibraries;
  EXPECT_EQ(quivoLibraries.find("libcurl"), std::string::npos) << quivoLibraries;
  EXPECT_NE(moduleLibraries.find("libcurl"), std::string::npos) << moduleLibraries;
}

}  // namespace
}  // namespace lc::testing
