/*
 * Checks the parts a stored catalog is made of: the entity tag filter, snapshot assembly, the
 * fingerprint, the JSON form of the snapshot file and the header list of a request. Each test
 * works on literal values in memory, with no server and no file on disk. The parts meet in
 * assembly, which validates a catalog, encodes it, hashes its JSON with sorted keys and drops a
 * tag that is not acceptable.
 */
#include <gtest/gtest.h>

#include <string>

#include "LearningCore/catalog/CatalogETag.h"
#include "LearningCore/catalog/CatalogSnapshot.h"
#include "LearningCore/catalog/CatalogSnapshotFile.h"
#include "LearningCore/catalog/HTTPRequest.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Sha256.h"
#include "TestCatalog.h"

namespace lc::testing {
namespace {

// Repeats a whole string, which the fill constructor of std::string cannot do. The size cases need
// this for a character that takes two bytes in UTF-8.
std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The limit of 512 counts bytes, including the quotes, not characters. With a two-byte letter, 255
// of them make 2 * 255 + 2 = 512 and pass, while 256 make 514 and fail. The weak prefix must be a
// capital W with its slash, and nothing may stand before or after the tag.
TEST(CatalogETagTest, AcceptsOnlyWholeQuotedTagsOfBoundedSize) {
  struct Case {
    std::string tag;
    bool accepted;
  };
  const Case cases[] = {
      {"\"v1\"", true},
      {"W/\"v1\"", true},
      {"\"\"", true},
      {"W/\"\"", true},
      {"\"caf\u00e9 \u2603\"", true},
      {"\"" + std::string(510, 'a') + "\"", true},     // 512 bytes
      {"\"" + std::string(511, 'a') + "\"", false},    // 513 bytes
      {"\"" + repeated("\u00e9", 255) + "\"", true},   // 512 bytes
      {"\"" + repeated("\u00e9", 256) + "\"", false},  // 514 bytes in 258 characters
      {"", false},
      {"\"", false},
      {"v1", false},
      {"\"v1", false},
      {"v1\"", false},
      {"\"a\"b\"", false},
      {"\"a\" ", false},
      {" \"a\"", false},
      {"w/\"v1\"", false},
      {"W\"v1\"", false},
      {"W/v1", false},
      {"\"line\nfeed\"", false},
      {"\"return\r\"", false},
      {"\"a\"\n", false},
      {"\"\xff\xfe\"", false},  // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(isAcceptableETag(c.tag), c.accepted) << c.tag;
  // acceptedETag applies the rule to a value: it returns the tag unchanged or nothing, and does
  // not try to repair a tag by adding quotes.
  EXPECT_EQ(acceptedETag(std::string("v1")), std::nullopt);
  EXPECT_EQ(acceptedETag(std::string("\"v1\"")), "\"v1\"");
}

TEST(CatalogSnapshotTest, AssemblyValidatesFingerprintsAndFiltersTheTag) {
  // The items are out of alphabetical order on purpose, to show that sorting for the fingerprint
  // touches object keys and leaves arrays as they are.
  const TestCatalog catalog{.items = {"b", "a"}};

  const auto assembled =
      assembleCatalogSnapshot(catalog, "https://a.example", Instant{7}, std::string("unquoted"));

  EXPECT_EQ(assembled.snapshot->endpoint, "https://a.example");
  EXPECT_EQ(assembled.snapshot->syncedAt, Instant{7});
  EXPECT_EQ(assembled.snapshot->etag, std::nullopt);
  EXPECT_EQ(assembled.snapshot->catalog, catalog);
  // The JSON meant for storage keeps the encoder's key order. Only the text that is hashed has its
  // keys sorted, so the fingerprint is not simply the hash of catalogJson.
  EXPECT_EQ(assembled.catalogJson, R"({"schemaVersion":1,"items":["b","a"]})");
  EXPECT_EQ(assembled.snapshot->fingerprint, sha256Hex(R"({"items":["b","a"],"schemaVersion":1})"));
  // SHA-256 gives 32 bytes, written as two hex digits each.
  EXPECT_EQ(assembled.snapshot->fingerprint->size(), 64U);

  // An empty item makes the catalog invalid, and assembly throws instead of returning a snapshot
  // that holds it.
  EXPECT_THROW(
      (void)assembleCatalogSnapshot(TestCatalog{.items = {""}}, "e", std::nullopt, std::nullopt),
      LearningError);
}

// Keys are sorted in nested objects as well, here "y" and "x" inside "a". The order of array
// elements is content, so swapping them must change the fingerprint.
TEST(CatalogSnapshotTest, FingerprintIgnoresKeyOrderAndWhiteSpace) {
  EXPECT_EQ(catalogFingerprint(R"({"b":1,"a":{"y":[1,2],"x":"s"}})"),
            catalogFingerprint(R"( { "a" : { "x" : "s", "y" : [1, 2] }, "b" : 1 } )"));
  EXPECT_NE(catalogFingerprint(R"({"a":[1,2]})"), catalogFingerprint(R"({"a":[2,1]})"));
}

TEST(CatalogSnapshotFileTest, RoundTripsWithTheCatalogEmbeddedAsIs) {
  // The tag contains quotes and a backslash, which have to be escaped, and the sync time has a
  // fraction that must survive the round trip.
  const CatalogSnapshotFile full{.endpoint = "https://a.example",
                                 .syncedAt = Instant{787000000.5},
                                 .etag = "W/\"v\\1\"",
                                 .fingerprint = std::string(64, 'f'),
                                 .catalog = R"({"schemaVersion":1,"items":["x"]})"};
  // Absent optional fields are left out of the JSON altogether; they are not written as null.
  const CatalogSnapshotFile bare{.endpoint = "e", .catalog = "{}"};

  EXPECT_EQ(full.encode(),
            R"({"endpoint":"https://a.example","syncedAt":787000000.5,"etag":"W/\"v\\1\"",)"
            R"("fingerprint":")" +
                std::string(64, 'f') + R"(","catalog":{"schemaVersion":1,"items":["x"]}})");
  EXPECT_EQ(bare.encode(), R"({"endpoint":"e","catalog":{}})");
  EXPECT_EQ(CatalogSnapshotFile::decode(full.encode()), full);
  EXPECT_EQ(CatalogSnapshotFile::decode(bare.encode()), bare);
}

TEST(CatalogSnapshotFileTest, ReadsNullsAsAbsentIgnoresOtherKeysAndNamesBadKeys) {
  const auto file = CatalogSnapshotFile::decode(
      R"({"extra":true,"catalog":{ "items" : [] },"etag":null,"syncedAt":null,)"
      R"("fingerprint":null,"endpoint":"e"})");
  // The catalog comes back as compact JSON: the spaces in the input are gone, so the text is not a
  // byte-for-byte copy of what the file held.
  EXPECT_EQ(file, (CatalogSnapshotFile{.endpoint = "e", .catalog = R"({"items":[]})"}));

  struct Case {
    const char* bytes;
    const char* path;
  };
  // `path` is the key the error must name. endpoint and catalog are required, and catalog has to
  // be an object, so null or a string holding JSON is refused. The optional keys may be null but
  // not of another type.
  const Case cases[] = {
      {R"({"catalog":{}})", "endpoint"},
      {R"({"endpoint":"e"})", "catalog"},
      {R"({"endpoint":"e","catalog":null})", "catalog"},
      {R"({"endpoint":"e","catalog":"{}"})", "catalog"},
      {R"({"endpoint":1,"catalog":{}})", "endpoint"},
      {R"({"endpoint":"e","etag":5,"catalog":{}})", "etag"},
      {R"({"endpoint":"e","syncedAt":"now","catalog":{}})", "syncedAt"},
      // A repeated key is refused, not answered for by its first value.
      {R"({"endpoint":"e","endpoint":"f","catalog":{}})", "endpoint"},
      {R"({"endpoint":"e","etag":null,"etag":"x","catalog":{}})", "etag"},
      {R"({"endpoint":"e","catalog":{},"catalog":{}})", "catalog"},
  };
  for (const Case& c : cases) {
    try {
      (void)CatalogSnapshotFile::decode(c.bytes);
      // Reached only when decode accepts the bytes; without it such a case would pass unnoticed.
      ADD_FAILURE() << c.bytes;
    } catch (const json::DecodingError& error) {
      EXPECT_EQ(error.path(), c.path) << c.bytes;
    }
  }
}

TEST(HTTPRequestTest, HeaderFieldsAreOnePerNameWhateverTheCase) {
  HTTPRequest request{
      .url = "https://a.example",
      .headers = {
          {"Accept", "a"}, {"if-none-match", "\"1\""}, {"X", "x"}, {"IF-NONE-MATCH", "\"2\""}}};

  // Two fields match this name when case is ignored. The first keeps its place and its spelling
  // and takes the new value, and the second is removed.
  request.setValue("\"3\"", "If-None-Match");
  // No field has this name yet, so it is added at the end.
  request.setValue("no-cache", "Cache-Control");

  EXPECT_EQ(
      request.headers,
      (std::vector<HTTPHeaderField>{
          {"Accept", "a"}, {"if-none-match", "\"3\""}, {"X", "x"}, {"Cache-Control", "no-cache"}}));
  EXPECT_EQ(request.value("IF-None-Match"), "\"3\"");
  EXPECT_EQ(request.value("Authorization"), std::nullopt);
}

}  // namespace
}  // namespace lc::testing
