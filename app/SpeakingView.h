// The speaking screen's answers and requests (/speaking): the course's
// sentences and topics, the learner's attempts, and the shadowing drill's
// session as the page draws it. The key tables below are the names
// app/web/speaking.js reads and sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/speaking/AssessmentResult.h"

namespace quivo::app {

struct SentenceView {
  std::string id;
  std::string textEn;
  std::string translationVi;
};

struct SpeakingTopicView {
  std::string id;
  std::string titleVi;
  std::string promptEn;
  std::string promptVi;
  std::vector<std::string> suggestedWords;  // the suggested words' headwords
  std::int64_t minSeconds = 0;
  std::int64_t maxSeconds = 0;
};

// The scores of the learner's previous comparable attempt (same exercise,
// mode, reference, topic, assessor and rubric), for showing the change.
struct PreviousScores {
  std::string id;
  std::optional<double> accuracy;
  std::optional<double> fluency;
  std::optional<double> completeness;
};

struct AttemptView {
  std::string id;
  std::string exerciseID;
  std::string title;
  std::string mode;
  std::optional<std::string> reference;
  std::optional<std::string> topic;
  std::string createdAt;  // ISO 8601
  double duration = 0;    // seconds
  std::string status;
  std::optional<std::string> audio;  // the address of its recording, when kept
  bool assessable = false;           // the mode can be assessed
  std::optional<lc::AssessmentResult> result;
  std::optional<PreviousScores> previous;
};

// Everything /speaking shows; attempts newest first.
struct SpeakingAnswer {
  std::vector<SentenceView> sentences;
  std::vector<SpeakingTopicView> topics;
  std::vector<AttemptView> attempts;
  std::int64_t recordingsToday = 0;
  double maximumSentenceSeconds = 0;
};

// One operation on a page's shadowing session: "listen", "finishListening",
// "prepare", "startCountdown", "tick", "review" or "cancel"; the countdown's
// and "finishListening" carry the token of their run.
struct ShadowingRequest {
  std::string page;
  std::string op;
  std::optional<std::string> token;
};

// The session after the operation, and whether the operation acted.
struct ShadowingView {
  std::string phase;  // "ready", "listening", "preparing", "countdown", "shadowing", "review"
  std::int64_t remaining = 0;
  std::string token;  // the current run's
  bool busy = false;
  bool accepted = false;
  std::optional<std::string> runToken;  // what listen or prepare started
};

// The model sentence split by the library's SpeechSegments around the word
// spoken from `atMs` on (the page shows the last one whose time has come).
struct SpokenSplit {
  std::int64_t atMs = 0;
  std::string before;
  std::string active;
  std::string after;
};

struct AttemptRequest {
  std::string id;
};

}  // namespace quivo::app

namespace lc {

#define QUIVO_SPEAKING_KEY(type, name) json::key(#name, &quivo::app::type::name)

template <>
inline constexpr auto json::fieldsOf<quivo::app::SentenceView> =
    std::tuple{QUIVO_SPEAKING_KEY(SentenceView, id), QUIVO_SPEAKING_KEY(SentenceView, textEn),
               QUIVO_SPEAKING_KEY(SentenceView, translationVi)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SpeakingTopicView> =
    std::tuple{QUIVO_SPEAKING_KEY(SpeakingTopicView, id),
               QUIVO_SPEAKING_KEY(SpeakingTopicView, titleVi),
               QUIVO_SPEAKING_KEY(SpeakingTopicView, promptEn),
               QUIVO_SPEAKING_KEY(SpeakingTopicView, promptVi),
               QUIVO_SPEAKING_KEY(SpeakingTopicView, suggestedWords),
               QUIVO_SPEAKING_KEY(SpeakingTopicView, minSeconds),
               QUIVO_SPEAKING_KEY(SpeakingTopicView, maxSeconds)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::PreviousScores> = std::tuple{
    QUIVO_SPEAKING_KEY(PreviousScores, id), QUIVO_SPEAKING_KEY(PreviousScores, accuracy),
    QUIVO_SPEAKING_KEY(PreviousScores, fluency), QUIVO_SPEAKING_KEY(PreviousScores, completeness)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::AttemptView> = std::tuple{
    QUIVO_SPEAKING_KEY(AttemptView, id),         QUIVO_SPEAKING_KEY(AttemptView, exerciseID),
    QUIVO_SPEAKING_KEY(AttemptView, title),      QUIVO_SPEAKING_KEY(AttemptView, mode),
    QUIVO_SPEAKING_KEY(AttemptView, reference),  QUIVO_SPEAKING_KEY(AttemptView, topic),
    QUIVO_SPEAKING_KEY(AttemptView, createdAt),  QUIVO_SPEAKING_KEY(AttemptView, duration),
    QUIVO_SPEAKING_KEY(AttemptView, status),     QUIVO_SPEAKING_KEY(AttemptView, audio),
    QUIVO_SPEAKING_KEY(AttemptView, assessable), QUIVO_SPEAKING_KEY(AttemptView, result),
    QUIVO_SPEAKING_KEY(AttemptView, previous)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SpeakingAnswer> = std::tuple{
    QUIVO_SPEAKING_KEY(SpeakingAnswer, sentences), QUIVO_SPEAKING_KEY(SpeakingAnswer, topics),
    QUIVO_SPEAKING_KEY(SpeakingAnswer, attempts),
    QUIVO_SPEAKING_KEY(SpeakingAnswer, recordingsToday),
    QUIVO_SPEAKING_KEY(SpeakingAnswer, maximumSentenceSeconds)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::ShadowingRequest> =
    std::tuple{QUIVO_SPEAKING_KEY(ShadowingRequest, page), QUIVO_SPEAKING_KEY(ShadowingRequest, op),
               QUIVO_SPEAKING_KEY(ShadowingRequest, token)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::ShadowingView> = std::tuple{
    QUIVO_SPEAKING_KEY(ShadowingView, phase),    QUIVO_SPEAKING_KEY(ShadowingView, remaining),
    QUIVO_SPEAKING_KEY(ShadowingView, token),    QUIVO_SPEAKING_KEY(ShadowingView, busy),
    QUIVO_SPEAKING_KEY(ShadowingView, accepted), QUIVO_SPEAKING_KEY(ShadowingView, runToken)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SpokenSplit> =
    std::tuple{QUIVO_SPEAKING_KEY(SpokenSplit, atMs), QUIVO_SPEAKING_KEY(SpokenSplit, before),
               QUIVO_SPEAKING_KEY(SpokenSplit, active), QUIVO_SPEAKING_KEY(SpokenSplit, after)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::AttemptRequest> =
    std::tuple{QUIVO_SPEAKING_KEY(AttemptRequest, id)};

#undef QUIVO_SPEAKING_KEY

}  // namespace lc
