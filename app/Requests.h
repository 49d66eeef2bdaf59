// The JSON bodies of the page's POST requests, as records (their key tables
// below are the names app/web sends).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "LearningCore/foundation/Json.h"

namespace quivo::app {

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
  std::optional<std::string> backendURL;
  std::optional<bool> onboardingDone;
  std::optional<bool> reminderEnabled;
  std::optional<std::int64_t> reminderHour;    // 0...23
  std::optional<std::int64_t> reminderMinute;  // 0...59
  // Not a learner setting: whether the widget window starts with the
  // session (its autostart entry).
  std::optional<bool> widgetAtLogin;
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

// A search of words or phrases in one page's window: each open page names
// its own (`page`, a random id it draws once), so another tab's search never
// moves this one. Without `more`, the first page of a new window; with it,
// one more page when it is the window's current token. With `keep`, the
// window as it stands (a bookmark redraws the list without resetting it).
struct SearchRequest {
  std::string kind;  // "words" or "phrases"
  std::string query;
  bool savedOnly = false;
  std::optional<std::string> more;
  std::string page;
  bool keep = false;
  std::optional<std::string> topic;  // phrases: only this topic's
};

// The learner's answers to one mask of a song, blank by blank in reading
// order.
struct MaskCheckRequest {
  std::string songId;
  std::int64_t percent = 0;
  std::int64_t seed = 0;
  std::vector<std::string> answers;
};

struct SaveInsightRequest {
  std::string songId;
  std::string insightId;
};

// A rating of a saved insight; the page draws `reviewId` once per shown
// insight, so a repeated submission counts once.
struct RateInsightRequest {
  std::string id;
  std::string rating;
  std::string reviewId;
};

}  // namespace quivo::app

namespace lc {

template <>
inline constexpr auto json::fieldsOf<quivo::app::ReviewRequest> = std::tuple{
    json::key("wordID", &quivo::app::ReviewRequest::wordID),
    json::key("rating", &quivo::app::ReviewRequest::rating),
    json::key("sessionID", &quivo::app::ReviewRequest::sessionID),
};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SettingsRequest> = std::tuple{
    json::key("level", &quivo::app::SettingsRequest::level),
    json::key("dailyGoal", &quivo::app::SettingsRequest::dailyGoal),
    json::key("theme", &quivo::app::SettingsRequest::theme),
    json::key("autoSpeak", &quivo::app::SettingsRequest::autoSpeak),
    json::key("slowSpeech", &quivo::app::SettingsRequest::slowSpeech),
    json::key("backendURL", &quivo::app::SettingsRequest::backendURL),
    json::key("onboardingDone", &quivo::app::SettingsRequest::onboardingDone),
    json::key("reminderEnabled", &quivo::app::SettingsRequest::reminderEnabled),
    json::key("reminderHour", &quivo::app::SettingsRequest::reminderHour),
    json::key("reminderMinute", &quivo::app::SettingsRequest::reminderMinute),
    json::key("widgetAtLogin", &quivo::app::SettingsRequest::widgetAtLogin),
};

template <>
inline constexpr auto json::fieldsOf<quivo::app::BookmarkRequest> = std::tuple{
    json::key("kind", &quivo::app::BookmarkRequest::kind),
    json::key("id", &quivo::app::BookmarkRequest::id),
    json::key("on", &quivo::app::BookmarkRequest::on),
};

template <>
inline constexpr auto json::fieldsOf<quivo::app::TapRequest> = std::tuple{
    json::key("revision", &quivo::app::TapRequest::revision),
    json::key("cardID", &quivo::app::TapRequest::cardID),
    json::key("action", &quivo::app::TapRequest::action),
};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SearchRequest> = std::tuple{
    json::key("kind", &quivo::app::SearchRequest::kind),
    json::key("query", &quivo::app::SearchRequest::query),
    json::key("savedOnly", &quivo::app::SearchRequest::savedOnly),
    json::key("more", &quivo::app::SearchRequest::more),
    json::key("page", &quivo::app::SearchRequest::page),
    json::key("keep", &quivo::app::SearchRequest::keep),
    json::key("topic", &quivo::app::SearchRequest::topic),
};

template <>
inline constexpr auto json::fieldsOf<quivo::app::MaskCheckRequest> = std::tuple{
    json::key("songId", &quivo::app::MaskCheckRequest::songId),
    json::key("percent", &quivo::app::MaskCheckRequest::percent),
    json::key("seed", &quivo::app::MaskCheckRequest::seed),
    json::key("answers", &quivo::app::MaskCheckRequest::answers),
};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SaveInsightRequest> = std::tuple{
    json::key("songId", &quivo::app::SaveInsightRequest::songId),
    json::key("insightId", &quivo::app::SaveInsightRequest::insightId),
};

template <>
inline constexpr auto json::fieldsOf<quivo::app::RateInsightRequest> = std::tuple{
    json::key("id", &quivo::app::RateInsightRequest::id),
    json::key("rating", &quivo::app::RateInsightRequest::rating),
    json::key("reviewId", &quivo::app::RateInsightRequest::reviewId),
};

}  // namespace lc
