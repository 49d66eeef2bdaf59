/*
 * Turns the envelope around a stored catalog into JSON text and back. Encoding writes the keys in
 * a fixed order and pastes the catalog in as ready-made text. Decoding reads each key through
 * small helpers that put the key's name on a failure, then copies the result into an owning
 * struct.
 */
#include "LearningCore/catalog/CatalogSnapshotFile.h"

#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonLookup.h"

namespace lc {
namespace {

// The member `name`, or nothing when it is absent or null; a repeat is
// refused.
std::optional<json::Element> member(const json::Object& object, std::string_view name) {
  json::Element child;
  if (!json::findMember(object, name, child) || child.is_null()) return std::nullopt;
  return child;
}

// The exception is caught by reference and rethrown with a bare throw, so the caller sees the same
// error with the key added.
template <class T>
T readAs(json::Element element, std::string_view name) {
  try {
    return json::read<T>(element);
  } catch (json::DecodingError& error) {
    error.prependKey(name);
    throw;
  }
}

template <class T>
std::optional<T> readOptional(const json::Object& object, std::string_view name) {
  if (const auto child = member(object, name)) return readAs<T>(*child, name);
  return std::nullopt;
}

// Unlike member(), this lets a present null through and leaves the typed read to judge it.
json::Element readRequired(const json::Object& object, std::string_view name) {
  json::Element child;
  if (!json::findMember(object, name, child)) {
    json::DecodingError error("missing key");
    error.prependKey(name);
    throw error;
  }
  return child;
}

}  // namespace

std::string CatalogSnapshotFile::encode() const {
  std::string out;
  out.reserve(catalog.size() + endpoint.size() + 160);
  json::Writer writer(out);
  writer.beginObject();
  writer.key("endpoint");
  writer.value(endpoint);
  if (syncedAt) {
    writer.key("syncedAt");
    writer.value(syncedAt->seconds);
  }
  if (etag) {
    writer.key("etag");
    writer.value(*etag);
  }
  if (fingerprint) {
    writer.key("fingerprint");
    writer.value(*fingerprint);
  }
  writer.key("catalog");
  // Written without quoting or escaping, so the text must already be one valid JSON value;
  // anything else would spoil the whole file.
  writer.raw(catalog);
  writer.endObject();
  return out;
}

CatalogSnapshotFile CatalogSnapshotFile::decode(std::string_view bytes) {
  // Everything is copied out before returning: the parsed elements live only
  // until this thread parses again, which decoding the catalog will do.
  const json::Object object = json::readObject(json::parse(bytes));
  CatalogSnapshotFile file;
  file.endpoint = readAs<std::string>(readRequired(object, "endpoint"), "endpoint");
  file.syncedAt = readOptional<Instant>(object, "syncedAt");
  file.etag = readOptional<std::string>(object, "etag");
  file.fingerprint = readOptional<std::string>(object, "fingerprint");
  const json::Element catalog = readRequired(object, "catalog");
  try {
    // readObject refuses a catalog that is not an object before its text is copied.
    file.catalog = simdjson::minify(json::readObject(catalog));
  } catch (json::DecodingError& error) {
    error.prependKey("catalog");
    throw;
  }
  return file;
}

}  // namespace lc
