// Any bytes as the learner state file, loaded through the repository with
// all its load checks: a decoding error, a refusal, or a state whose JSON
// reads back the same. Loading never changes the file. The in-place reading
// the load tries first either declines or gives what the declared reading
// gives.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateInPlace.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "fuzz/FuzzSupport.h"

namespace {

const std::filesystem::path& stateFile() {
  static const std::filesystem::path path = [] {
    const auto directory =
        std::filesystem::temp_directory_path() / ("quivo-fuzz-state-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    return directory / "state.json";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  const std::string bytes(fuzz::bytesOf(data, size));
  {
    std::ofstream out(stateFile(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  {
    ReadBuffer padded(simdjson::SIMDJSON_PADDING);
    char* to = padded.reserve(bytes.size());
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    padded.setSize(bytes.size());
    if (const auto read = detail::readAppStateInPlace(padded.bytes(), padded.padding())) {
      // What the in-place reading vouches for, the declared reading reads
      // (a refusal there is a finding, not an escaping exception).
      std::optional<AppState> declared;
      try {
        declared = json::decode<AppState>(bytes);
      } catch (const json::DecodingError&) {
      } catch (const LearningError&) {
      }
      fuzz::require(declared.has_value() && json::encode(*read) == json::encode(*declared));
    }
  }
  const StateRepository repository(stateFile());
  try {
    const AppState state = repository.load();
    fuzz::require(readFile(stateFile()) == bytes);
    // What loads re-encodes to a document that loads back the same.
    fuzz::requireRoundTrip(state);
  } catch (const json::DecodingError&) {
    fuzz::require(readFile(stateFile()) == bytes);
  } catch (const LearningError&) {
    fuzz::require(readFile(stateFile()) == bytes);
  }
  return 0;
}
