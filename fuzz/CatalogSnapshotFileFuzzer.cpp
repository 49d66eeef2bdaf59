// Any bytes as a catalog loader's snapshot file: a decoding error, or an
// envelope that re-encodes to bytes decoding to the same envelope.
#include <cstddef>
#include <cstdint>

#include "LearningCore/catalog/CatalogSnapshotFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  try {
    const CatalogSnapshotFile file = CatalogSnapshotFile::decode(fuzz::bytesOf(data, size));
    fuzz::require(!file.catalog.empty() && file.catalog.front() == '{');
    const CatalogSnapshotFile again = CatalogSnapshotFile::decode(file.encode());
    fuzz::require(again == file);
  } catch (const json::DecodingError&) {
  }
  return 0;
}
