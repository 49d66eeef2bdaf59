// A speaking prompt of the built-in course. The learner's answer should last
// between minSeconds and maxSeconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lc {

struct SpeakingTopic {
  std::string id;
  std::string titleVi;
  std::string promptEn;
  std::string promptVi;
  std::vector<std::string> suggestedWordIds;  // word ids; may be empty
  std::int64_t minSeconds = 0;
  std::int64_t maxSeconds = 0;
  std::string level;

  bool operator==(const SpeakingTopic&) const = default;
};

}  // namespace lc
