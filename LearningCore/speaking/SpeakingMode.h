// The mode texts of speaking attempts, and which modes the pronunciation
// assessment service accepts. A namespace of constants: never instantiated.
#pragma once

#include <string_view>

namespace lc {

struct SpeakingMode final {
  SpeakingMode() = delete;

  // Repeating a model sentence right after hearing it.
  static constexpr std::string_view shadowing = "shadowing";
  // Reading a given sentence aloud.
  static constexpr std::string_view scripted = "scripted";
  // Speaking freely on a topic.
  static constexpr std::string_view unscripted = "unscripted";

  // True exactly for "scripted" and "unscripted" (case-sensitive); shadowing
  // drills and any other text are never sent for assessment.
  [[nodiscard]] static constexpr bool supportsAssessment(std::string_view mode) {
    return mode == scripted || mode == unscripted;
  }
};

}  // namespace lc
