// The JSON bodies of the page's POST requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "LearningCore/foundation/Json.h"

namespace quivo::serve {

struct ReviewRequest {
  std::string wordID;
  std::string rating;
  std::string sessionID;
};

// Only the settings present change.
struct SettingsRequest {
  std::optional<std::string> level;
  std::optional<std::int64_t> dailyGoal;
  std::optional<std::string> theme;
  std::optional<bool> autoSpeak;
  std::optional<bool> slowSpeech;
};

struct BookmarkRequest {
  std::string kind;  // "word" or "phrase"
  std::string id;
  bool on = false;
};

struct TapRequest {
  std::string revision;
  std::string cardID;
  std::string action;
};

// A search of words or phrases. Without `more`, the first page of a new
// window; with it, one more page when it is the window's current token.
struct SearchRequest {
  std::string kind;  // "words" or "phrases"
  std::string query;
  bool savedOnly = false;
  std::optional<std::string> more;
};

}  // namespace quivo::serve

namespace lc {

template <>
inline constexpr auto json::fieldsOf<quivo::serve::ReviewRequest> = std::tuple{
    json::key("wordID", &quivo::serve::ReviewRequest::wordID),
    json::key("rating", &quivo::serve::ReviewRequest::rating),
    json::key("sessionID", &quivo::serve::ReviewRequest::sessionID),
};

template <>
inline constexpr auto json::fieldsOf<quivo::serve::SettingsRequest> = std::tuple{
    json::key("level", &quivo::serve::SettingsRequest::level),
    json::key("dailyGoal", &quivo::serve::SettingsRequest::dailyGoal),
    json::key("theme", &quivo::serve::SettingsRequest::theme),
    json::key("autoSpeak", &quivo::serve::SettingsRequest::autoSpeak),
    json::key("slowSpeech", &quivo::serve::SettingsRequest::slowSpeech),
};

template <>
inline constexpr auto json::fieldsOf<quivo::serve::BookmarkRequest> = std::tuple{
    json::key("kind", &quivo::serve::BookmarkRequest::kind),
    json::key("id", &quivo::serve::BookmarkRequest::id),
    json::key("on", &quivo::serve::BookmarkRequest::on),
};

template <>
inline constexpr auto json::fieldsOf<quivo::serve::TapRequest> = std::tuple{
    json::key("revision", &quivo::serve::TapRequest::revision),
    json::key("cardID", &quivo::serve::TapRequest::cardID),
    json::key("action", &quivo::serve::TapRequest::action),
};

template <>
inline constexpr auto json::fieldsOf<quivo::serve::SearchRequest> = std::tuple{
    json::key("kind", &quivo::serve::SearchRequest::kind),
    json::key("query", &quivo::serve::SearchRequest::query),
    json::key("savedOnly", &quivo::serve::SearchRequest::savedOnly),
    json::key("more", &quivo::serve::SearchRequest::more),
};

}  // namespace lc
