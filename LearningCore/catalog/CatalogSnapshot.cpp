/*
 * Documents that differ only in the order of object keys get the same fingerprint.
 */
#include "LearningCore/catalog/CatalogSnapshot.h"

#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/Sha256.h"

namespace lc {

std::string catalogFingerprint(std::string_view documentJson) {
  return sha256Hex(json::canonicalized(documentJson));
}

}  // namespace lc
