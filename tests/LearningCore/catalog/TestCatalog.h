// A small catalog document for the loader's tests: a schema version and a
// list of items. Blank items and other versions fail validation; decodes are
// counted, so a test can tell whether a body was decoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/catalog/CatalogDocument.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/LearningError.h"

namespace lc::testing {

struct TestCatalog {
  std::int64_t schemaVersion = 1;
  std::vector<std::string> items = {};

  static inline std::atomic<int> decodeCount = 0;

  static TestCatalog decode(std::string_view json);
  std::string encode() const { return json::encode(*this); }
  TestCatalog validated() const {
    if (schemaVersion != 1) throw LearningError(LearningError::unsupportedVersion);
    for (const std::string& item : items) {
      if (item.empty()) throw LearningError(LearningError::invalidContent);
    }
    return *this;
  }

  bool operator==(const TestCatalog&) const = default;
};

}  // namespace lc::testing

template <>
inline constexpr auto lc::json::fieldsOf<lc::testing::TestCatalog> = std::tuple{
    lc::json::key("schemaVersion", &lc::testing::TestCatalog::schemaVersion),
    lc::json::key("items", &lc::testing::TestCatalog::items),
};

inline lc::testing::TestCatalog lc::testing::TestCatalog::decode(std::string_view json) {
  ++decodeCount;
  return json::decode<TestCatalog>(json);
}

static_assert(lc::CatalogDocument<lc::testing::TestCatalog>);
