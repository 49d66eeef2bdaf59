// quivo catalog publish, and the published catalogs served by Debian's nginx
// on loopback with the site of examples/nginx/catalogs.conf, refreshed and
// read back through quivo catalog refresh | local.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "support/NginxServer.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

const std::string phrasesFile = std::string(QUIVO_SOURCE_DIR) + "/data/phrases.json";
const std::string songsFile = std::string(QUIVO_SOURCE_DIR) + "/data/songs.json";

struct Summary {
  std::string endpoint;
  std::optional<std::string> etag;
  std::string fingerprint;
  std::int64_t items = 0;
};

Summary summaryOf(const QuivoResult& result) {
  EXPECT_EQ(result.exitCode, 0) << result.err;
  if (result.exitCode != 0) return {};
  const json::Object object = json::readObject(json::parse(result.out));
  Summary summary;
  summary.endpoint = std::string(json::readString(object["endpoint"]));
  if (!object["etag"].is_null()) summary.etag = std::string(json::readString(object["etag"]));
  summary.fingerprint = std::string(json::readString(object["fingerprint"]));
  summary.items = json::readInt(object["items"]);
  return summary;
}

struct FileStamp {
  ino_t inode = 0;
  timespec modified{};
  mode_t mode = 0;
  bool operator==(const FileStamp& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileStamp stampOf(const std::filesystem::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  return {status.st_ino, status.st_mtim, static_cast<mode_t>(status.st_mode & 07777)};
}

// The status of the last request in nginx's access log ("combined" format).
int lastStatus(const NginxServer& server) {
  std::istringstream log(readFile(server.stateDirectory() / "access.log"));
  std::string line;
  std::string last;
  while (std::getline(log, line)) last = line;
  const auto request = last.find("\" ");
  if (request == std::string::npos) return 0;
  return std::stoi(last.substr(request + 2, 3));
}

// `catalog` (a published phrase catalog, compact) with one more phrase: a
// copy of its first one under a new id and text.
std::string withAnotherPhrase(const std::string& catalog) {
  const auto first = catalog.find(R"("phrases":[)") + 11;
  std::string phrase = catalog.substr(first, catalog.find('}', first) + 1 - first);
  const auto id = phrase.find(R"("id":")") + 6;
  phrase.replace(id, phrase.find('"', id) - id, "phrase-see-you-soon");
  const auto text = phrase.find(R"("textEn":")") + 10;
  phrase.replace(text, phrase.find('"', text) - text, "See you soon!");
  std::string out = catalog;
  out.insert(first, phrase + ",");
  return out;
}

QuivoResult publish(const std::vector<std::string>& catalogs, const std::filesystem::path& out) {
  std::vector<std::string> arguments{"catalog", "publish"};
  arguments.insert(arguments.end(), catalogs.begin(), catalogs.end());
  arguments.insert(arguments.end(), {"--out", out.string()});
  return runQuivo(arguments);
}

TEST(CatalogPublishTest, WritesCheckedCatalogsAndKeepsUnchangedFiles) {
  TemporaryDirectory directory;
  const auto out = directory / "www";
  const std::string phrases = (out / "phrases.json").string();
  const std::string songs = (out / "songs.json").string();

  const auto first = publish({"--phrases", phrasesFile, "--songs", songsFile}, out);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, R"({"written":[")" + phrases + R"(",")" + songs +
                           R"("],"kept":[]})"
                           "\n");
  // What is served passes the checks again and reads as the same catalog.
  EXPECT_EQ(runQuivo({"phrases", "check", phrases}).out,
            runQuivo({"phrases", "check", phrasesFile}).out);
  EXPECT_EQ(runQuivo({"songs", "check", songs}).out, runQuivo({"songs", "check", songsFile}).out);
  // Readable by the web server's own user.
  EXPECT_EQ(stampOf(phrases).mode, 0644);
  EXPECT_EQ(stampOf(songs).mode, 0644);

  // The same catalogs, also laid out differently or with a byte-order mark:
  // the served files are not touched.
  const auto beforePhrases = stampOf(phrases);
  const auto beforeSongs = stampOf(songs);
  const auto reformatted = directory / "reformatted.json";
  writeFileAtomically(reformatted, "\xEF\xBB\xBF\n  " + readFile(phrasesFile) + "\n\n");
  for (const std::string& source : {phrasesFile, reformatted.string()}) {
    const auto again = publish({"--phrases", source, "--songs", songsFile}, out);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, R"({"written":[],"kept":[")" + phrases + R"(",")" + songs +
                             R"("]})"
                             "\n");
  }
  EXPECT_EQ(stampOf(phrases), beforePhrases);
  EXPECT_EQ(stampOf(songs), beforeSongs);

  // One catalog alone touches only its own file.
  const auto changed = directory / "changed.json";
  writeFileAtomically(changed, withAnotherPhrase(readFile(phrases)));
  const auto onlyPhrases = publish({"--phrases", changed.string()}, out);
  EXPECT_EQ(onlyPhrases.out, R"({"written":[")" + phrases +
                                 R"("],"kept":[]})"
                                 "\n");
  EXPECT_EQ(runQuivo({"phrases", "check", phrases}).out, "{\"topics\":5,\"phrases\":34}\n");
  EXPECT_EQ(stampOf(songs), beforeSongs);
}

TEST(CatalogPublishTest, RefusesAsTheCheckCommandsDoAndWritesNothing) {
  TemporaryDirectory directory;
  const auto out = directory / "www";
  const auto missingKey = directory / "missing-key.json";
  writeFileAtomically(missingKey, R"({"schemaVersion":1,"topics":[]})");
  const auto badVersion = directory / "v2.json";
  writeFileAtomically(badVersion, R"({"schemaVersion":2,"songs":[]})");
  const auto notJson = directory / "broken.json";
  writeFileAtomically(notJson, "{\"schemaVersion\":1,\n\"songs\":[}");

  struct Case {
    std::vector<std::string> publishArguments;
    std::vector<std::string> checkArguments;
  };
  const std::vector<Case> cases{
      {{"--phrases", missingKey.string(), "--songs", songsFile},
       {"phrases", "check", missingKey.string()}},
      {{"--phrases", phrasesFile, "--songs", badVersion.string()},
       {"songs", "check", badVersion.string()}},
      {{"--songs", notJson.string()}, {"songs", "check", notJson.string()}},
      {{"--phrases", (directory / "absent.json").string()},
       {"phrases", "check", (directory / "absent.json").string()}},
  };
  for (const Case& c : cases) {
    const auto refused = publish(c.publishArguments, out);
    const auto checked = runQuivo(c.checkArguments);
    EXPECT_NE(checked.exitCode, 0);
    EXPECT_EQ(refused.exitCode, checked.exitCode) << c.checkArguments.back();
    EXPECT_EQ(refused.err, checked.err);
    EXPECT_EQ(refused.out, "");
    // The valid catalog beside a refused one is not published either.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.checkArguments.back();
  }
  EXPECT_EQ(publish({}, out).exitCode, 2);
}

class CatalogServerTest : public ::testing::Test {
 protected:
  QuivoResult refresh(const std::string& kind, const std::string& endpoint,
                      const std::string& file) {
    return runQuivo({"catalog", "refresh", "--kind", kind, "--endpoint", endpoint, "--url",
                     endpoint + "/" + file, "--snapshot", snapshot(kind), "--force"});
  }
  QuivoResult local(const std::string& kind, const std::string& endpoint) {
    return runQuivo(
        {"catalog", "local", "--kind", kind, "--endpoint", endpoint, "--snapshot", snapshot(kind)});
  }
  std::string snapshot(const std::string& kind) { return (directory_ / (kind + ".json")).string(); }

  TemporaryDirectory directory_;
  std::filesystem::path served_ = directory_ / "www";
};

TEST_F(CatalogServerTest, RefreshesFromNginxWithConditionalRequests) {
  ASSERT_EQ(publish({"--phrases", phrasesFile, "--songs", songsFile}, served_).exitCode, 0);
  NginxServer server(served_);
  const std::string endpoint = server.url();

  // First sync: 200 with the items and the server's tag.
  const Summary phrases = summaryOf(refresh("phrases", endpoint, "phrases.json"));
  EXPECT_EQ(lastStatus(server), 200);
  EXPECT_EQ(phrases.endpoint, endpoint);
  EXPECT_EQ(phrases.items, 33);
  ASSERT_TRUE(phrases.etag);
  const Summary songs = summaryOf(refresh("songs", endpoint, "songs.json"));
  EXPECT_EQ(lastStatus(server), 200);
  EXPECT_EQ(songs.items, 2);
  ASSERT_TRUE(songs.etag);

  // A forced reload asks conditionally: 304, the same tag and catalog.
  const Summary confirmed = summaryOf(refresh("phrases", endpoint, "phrases.json"));
  EXPECT_EQ(lastStatus(server), 304);
  EXPECT_EQ(confirmed.etag, phrases.etag);
  EXPECT_EQ(confirmed.fingerprint, phrases.fingerprint);

  // Publishing the same catalogs keeps the files, so the server's tags.
  const auto kept = publish({"--phrases", phrasesFile, "--songs", songsFile}, served_);
  EXPECT_NE(kept.out.find(R"("written":[])"), std::string::npos) << kept.out;
  EXPECT_EQ(summaryOf(refresh("phrases", endpoint, "phrases.json")).etag, phrases.etag);
  EXPECT_EQ(lastStatus(server), 304);
  EXPECT_EQ(summaryOf(refresh("songs", endpoint, "songs.json")).etag, songs.etag);
  EXPECT_EQ(lastStatus(server), 304);

  // A change is a new tag and the new items.
  const auto changed = directory_ / "changed.json";
  writeFileAtomically(changed, withAnotherPhrase(readFile(served_ / "phrases.json")));
  ASSERT_EQ(publish({"--phrases", changed.string()}, served_).exitCode, 0);
  const Summary updated = summaryOf(refresh("phrases", endpoint, "phrases.json"));
  EXPECT_EQ(lastStatus(server), 200);
  EXPECT_EQ(updated.items, 34);
  EXPECT_NE(updated.etag, phrases.etag);
  EXPECT_NE(updated.fingerprint, phrases.fingerprint);

  // A change of the same size within the same second still changes the tag
  // nginx derives from modification time and size.
  std::string sameSize = readFile(served_ / "phrases.json");
  sameSize.replace(sameSize.find("See you soon!"), 13, "See you soon.");
  writeFileAtomically(changed, sameSize);
  ASSERT_EQ(publish({"--phrases", changed.string()}, served_).exitCode, 0);
  const Summary sameSized = summaryOf(refresh("phrases", endpoint, "phrases.json"));
  EXPECT_EQ(lastStatus(server), 200);
  EXPECT_NE(sameSized.etag, updated.etag);
  EXPECT_NE(sameSized.fingerprint, updated.fingerprint);

  // A 404 and a document that fails its checks leave the snapshot as it was.
  writeFileAtomically(served_ / "invalid.json", R"({"schemaVersion":1,"topics":[]})");
  const std::string before = readFile(snapshot("phrases"));
  for (const char* file : {"missing.json", "invalid.json"}) {
    const auto failed = refresh("phrases", endpoint, file);
    EXPECT_NE(failed.exitCode, 0) << file;
    EXPECT_EQ(readFile(snapshot("phrases")), before) << file;
    EXPECT_EQ(summaryOf(local("phrases", endpoint)).fingerprint, sameSized.fingerprint);
  }

  // Another endpoint's sync replaces the snapshot: the first endpoint has
  // none, and gets its own again from the server.
  const std::string other = endpoint + "/v2";
  ASSERT_EQ(publish({"--phrases", phrasesFile}, served_ / "v2").exitCode, 0);
  EXPECT_EQ(summaryOf(refresh("phrases", other, "phrases.json")).items, 33);
  EXPECT_EQ(local("phrases", endpoint).out, "null\n");
  EXPECT_EQ(summaryOf(local("phrases", other)).endpoint, other);
  EXPECT_EQ(summaryOf(refresh("phrases", endpoint, "phrases.json")).items, 34);
  EXPECT_EQ(local("phrases", other).out, "null\n");

  // The server gone: a refresh fails, the snapshot still answers.
  server.stop();
  EXPECT_NE(refresh("phrases", endpoint, "phrases.json").exitCode, 0);
  const Summary offline = summaryOf(local("phrases", endpoint));
  EXPECT_EQ(offline.items, 34);
  EXPECT_EQ(offline.etag, sameSized.etag);
  EXPECT_EQ(summaryOf(local("songs", endpoint)).etag, songs.etag);
}

// The nginx site the README shows is the one these tests serve.
TEST(CatalogServerSiteTest, ReadmeShowsTheTestedSite) {
  const std::string site =
      readFile(std::string(QUIVO_SOURCE_DIR) + "/examples/nginx/catalogs.conf");
  EXPECT_NE(readFile(std::string(QUIVO_SOURCE_DIR) + "/README.md").find(site), std::string::npos)
      << "README.md does not show examples/nginx/catalogs.conf as it is";
}

}  // namespace
}  // namespace lc::testing
