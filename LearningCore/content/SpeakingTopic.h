// A speaking prompt of the built-in course. The learner's answer should last
// between minSeconds and maxSeconds.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "LearningCore/foundation/Json.h"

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

template <>
inline constexpr auto json::fieldsOf<SpeakingTopic> = std::tuple{
    json::key("id", &SpeakingTopic::id),
    json::key("titleVi", &SpeakingTopic::titleVi),
    json::key("promptEn", &SpeakingTopic::promptEn),
    json::key("promptVi", &SpeakingTopic::promptVi),
    json::key("suggestedWordIds", &SpeakingTopic::suggestedWordIds),
    json::key("minSeconds", &SpeakingTopic::minSeconds),
    json::key("maxSeconds", &SpeakingTopic::maxSeconds),
    json::key("level", &SpeakingTopic::level),
};

}  // namespace lc
