// The rule both catalog caches follow: one file holding one record, the
// catalog last received from a backend tagged with the endpoint it came from.
// `Record` is a JSON record (json::fieldsOf) with a std::string `endpoint`
// and a `catalog` that has validate(); its keys are declared once, beside it.
//
// - Only a missing file means "nothing cached"; a record saved for another
//   endpoint (exact comparison) is nothing too, and the file is left alone.
// - A damaged file is an error, not an absence: read errors
//   (std::filesystem::filesystem_error), DocumentError and the catalog's
//   LearningError, both naming the file and the place, reach the caller; the
//   file is never deleted or repaired.
// - A save validates the catalog first (nothing written when it fails), then
//   replaces the file atomically, creating missing directories; on any
//   failure the previous file stays as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/LearningError.h"

namespace lc {

template <class Record>
[[nodiscard]] std::optional<Record> loadEndpointCache(const std::filesystem::path& file,
                                                      std::string_view endpoint) {
  const std::optional<std::string> bytes = readFileIfPresent(file);
  if (!bytes) return std::nullopt;
  return decodeDocument(file, *bytes, [&](std::string_view text) -> std::optional<Record> {
    Record record = json::decode<Record>(text);
    if (record.endpoint != endpoint) return std::nullopt;
    try {
      record.catalog.validate();
    } catch (const LearningError& error) {
      // The catalog's key paths, as they are in this file.
      throw LearningError(error.which(), error.detail().empty()
                                             ? std::string()
                                             : "catalog." + std::string(error.detail()));
    }
    return record;
  });
}

template <class Record>
void saveEndpointCache(const std::filesystem::path& file, const Record& record) {
  record.catalog.validate();
  writeFileAtomically(file, json::encode(record));
}

}  // namespace lc
