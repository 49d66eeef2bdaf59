// The page's files, built into the module from app/assets (the build
// writes EmbeddedAssets.cpp). Requests are answered from this table only; no
// request ever names a file on disk.
#pragma once

#include <string_view>

namespace quivo::app {

struct EmbeddedAsset {
  std::string_view name;  // "app.js"
  const char* type;       // its Content-Type
  std::string_view bytes;
};

// The asset called exactly `name`, or null.
[[nodiscard]] const EmbeddedAsset* asset(std::string_view name);

}  // namespace quivo::app
