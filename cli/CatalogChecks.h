// The checks of `quivo phrases check` and `quivo songs check`, shared with
// `quivo catalog publish` so that a catalog is published only when its check
// command would pass it, and refused with the same messages otherwise.
#pragma once

#include <filesystem>

#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/songs/SongCatalog.h"
#include "cli/Options.h"

namespace quivo {

// The validated catalog in `file`. The author's warnings go to standard
// error, and refuse the catalog under --strict. Throws what the check
// command reports (DocumentError, LearningError, std::system_error).
[[nodiscard]] lc::PhraseCatalog checkedPhraseCatalog(
    const std::filesystem::path& file,
    const StrictOption& strict);  // PhraseCommands.cpp
[[nodiscard]] lc::SongCatalog checkedSongCatalog(
    const std::filesystem::path& file,
    const StrictOption& strict);  // SongCatalogCommands.cpp

}  // namespace quivo
