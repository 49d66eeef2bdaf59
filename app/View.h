// The page's view and the app's answers, as records: each key table below is
// the one place its names are spelled on the server, and app/web reads the
// same names. The server writes them through the foundation's writer
// (lc::json::encode); the page draws them and decides nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "LearningCore/content/Word.h"
#include "LearningCore/content/detail/WordJson.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/phrases/Phrase.h"
#include "LearningCore/songs/Song.h"
#include "LearningCore/songs/detail/SongJson.h"
#include "LearningCore/study/DailyLearningActivity.h"
#include "LearningCore/study/NextStudyAction.h"
#include "LearningCore/study/StudySettings.h"
#include "LearningCore/study/detail/DailyLearningActivityJson.h"
#include "LearningCore/study/detail/NextStudyActionJson.h"
#include "LearningCore/study/detail/StudySettingsJson.h"
#include "app/DailyLoop.h"
#include "app/Requests.h"

namespace quivo::app {

struct ThemeChoice {
  std::string id;
  std::string label;
  std::string description;
};

struct RatingChoice {
  std::string rating;
  std::string label;
};

// What the settings and the study card offer.
struct Choices {
  std::vector<std::string> levels;
  std::vector<std::int64_t> dailyGoals;
  std::vector<ThemeChoice> themes;
  std::vector<RatingChoice> ratings;
};

struct SessionView {
  std::string id;
  std::int64_t cursor = 0;
  std::int64_t total = 0;
  bool completed = false;
  std::int64_t skipped = 0;  // words no longer in the course, passed over
  std::optional<SessionSummary> summary;  // once completed
};

struct CardView {
  lc::Word word;
  bool bookmarked = false;
  bool isNew = false;
  std::vector<RatingOutcome> outcomes;  // when it comes back, by rating
};

struct BookmarksView {
  std::set<std::string> words;
  std::set<std::string> phrases;
};

// Where a widget deep link leads: the library's route and the app's address.
struct RouteView {
  std::string name;  // "study", "insights", "speaking", "word"
  std::optional<std::string> wordId;
  std::string path;  // "/study", "/words/word-airport", ...
};

// One tappable area of a widget picture, in the picture's points.
struct WidgetControl {
  std::string kind;  // "button" or "link"
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::string label;
  bool disabled = false;
  std::optional<TapRequest> intent;  // a button's intent, when it has one
  std::optional<RouteView> route;    // a link's place, when the app knows it
};

struct WidgetPictureView {
  std::string name;  // "small-light", "medium-dark", ...
  std::string src;   // changes whenever the drawing does
  double width = 0;
  double height = 0;
  std::optional<RouteView> route;  // where the picture itself leads
  std::vector<WidgetControl> controls;
};

// The widget as the stand-in host shows it: the entry on screen now and when
// the host asks its timeline again.
struct WidgetView {
  std::string entryDate;  // ISO 8601
  std::string entryTime;  // the learner's clock, "09:30"
  std::string reloadAfter;
  std::string reloadTime;
  std::vector<WidgetPictureView> pictures;
};

// A saved song insight as /insights lists it: due ones first.
struct InsightView {
  std::string id;  // the saved id, "song:insight"
  std::string songTitle;
  std::string term;
  std::string meaningVi;
  std::optional<std::string> noteVi;
  bool due = false;
  std::optional<std::string> dueAt;  // ISO 8601; none before the first review
  std::int64_t reviews = 0;
};

// One catalog as the library and songs pages tell of it.
struct CatalogStatusView {
  std::string source;  // "server", "cache" (an earlier sync's copy) or "sample"
  std::int64_t items = 0;
  std::optional<std::string> syncedAt;  // ISO 8601: the server last confirmed it
  std::string status;                   // Vietnamese: when it was last synced
  std::optional<std::string> problem;   // Vietnamese: the last refresh failed
  std::int64_t revision = 0;            // changes whenever the catalog does
};

// The catalogs' sync with the learner's backend.
struct SyncView {
  std::string endpoint;
  bool offline = false;
  bool refreshing = false;
  CatalogStatusView phrases;
  CatalogStatusView songs;
};

// The page's whole view. Without a readable state, only stateError, choices
// and the widget.
struct AppView {
  std::optional<std::string> stateError;  // Vietnamese, for the learner
  std::optional<std::string> notice;      // Vietnamese: a change saved with a caveat
  Choices choices;
  std::optional<lc::StudySettings> settings;
  std::optional<lc::NextStudyAction> next;
  std::optional<lc::DailyLearningActivity> activity;
  std::optional<std::int64_t> newCount;
  std::optional<SessionView> session;
  std::optional<CardView> card;
  std::optional<BookmarksView> bookmarks;
  std::optional<std::vector<InsightView>> insights;
  WidgetView widget;
  std::optional<SyncView> catalogs;
  bool widgetAtLogin = false;  // the widget window starts with the session
};

struct SearchResult {
  std::string id;
  std::string title;
  std::string meaning;
  std::string detail;
  bool bookmarked = false;
};

struct TopicView {
  std::string id;
  std::string title;
  std::string subtitle;
};

// Where the learner stands with a word: its scheduling record, told.
struct WordStanding {
  std::int64_t stage = 0;   // 0...4
  std::int64_t streak = 0;  // remembered days since the last lapse
  bool mastered = false;
  bool due = false;
  std::string dueAt;  // ISO 8601
  std::string after;  // Vietnamese: how long until it is due ("3 ngày")
};

// A word's page: the course's word, its bookmark and, once reviewed, its
// standing.
struct WordAnswer {
  lc::Word word;
  bool bookmarked = false;
  std::optional<WordStanding> progress;
};

// One page's window of a library search.
struct SearchAnswer {
  std::string kind;
  std::int64_t total = 0;
  std::vector<SearchResult> results;
  std::optional<std::string> more;  // the token of the next page, when there is one
  std::optional<std::vector<TopicView>> topics;  // phrases: the catalog's, in its order
};

// A phrase's page: the phrase, its topic and its reel link (opened, never
// embedded).
struct PhraseAnswer {
  lc::Phrase phrase;
  std::string topicTitle;
  std::optional<std::string> reelURL;
  bool bookmarked = false;
};

// One song of /songs.
struct SongSummary {
  std::string id;
  std::string title;
  std::string artist;
  std::int64_t durationMs = 0;
  std::int64_t insights = 0;       // the song's insights
  std::int64_t savedInsights = 0;  // of them, saved by the learner
  bool hasAudio = false;
};

struct SongListAnswer {
  std::vector<SongSummary> songs;
};

// From fromMs up to toMs the library's active cue is cueId (none: no line).
// The table covers 0 to the song's end and is computed by the library's
// activeCue at each span's start, so the page only looks a position up.
struct CueSpan {
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
  std::optional<std::string> cueId;
};

struct SongAnswer {
  lc::Song song;
  std::optional<std::string> audio;  // the address of its audio, when there is some
  std::vector<CueSpan> cues;
  std::vector<std::string> savedInsights;  // the song's insight ids the learner saved
};

// A piece of a masked line: kept text, or the blank numbered `blank`.
struct MaskPart {
  std::string text;
  std::optional<std::int64_t> blank;
};

struct MaskLine {
  std::string cueId;
  std::vector<MaskPart> parts;
};

struct MaskAnswer {
  std::int64_t percent = 0;
  std::int64_t seed = 0;
  std::int64_t blanks = 0;
  std::vector<MaskLine> lines;
};

struct BlankResult {
  bool right = false;
  std::string answer;
};

struct MaskCheckAnswer {
  std::vector<BlankResult> results;
  std::int64_t right = 0;
  std::int64_t total = 0;
};

// Every refused request: a sentence for the learner, in Vietnamese.
struct ErrorAnswer {
  std::string error;
  bool retry = false;  // the same request may succeed later
};

}  // namespace quivo::app

namespace lc {

#define QUIVO_KEY(type, name) json::key(#name, &quivo::app::type::name)

template <>
inline constexpr auto json::fieldsOf<quivo::app::ThemeChoice> = std::tuple{
    QUIVO_KEY(ThemeChoice, id), QUIVO_KEY(ThemeChoice, label), QUIVO_KEY(ThemeChoice, description)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::RatingChoice> =
    std::tuple{QUIVO_KEY(RatingChoice, rating), QUIVO_KEY(RatingChoice, label)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::Choices> =
    std::tuple{QUIVO_KEY(Choices, levels), QUIVO_KEY(Choices, dailyGoals),
               QUIVO_KEY(Choices, themes), QUIVO_KEY(Choices, ratings)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SessionView> =
    std::tuple{QUIVO_KEY(SessionView, id),      QUIVO_KEY(SessionView, cursor),
               QUIVO_KEY(SessionView, total),   QUIVO_KEY(SessionView, completed),
               QUIVO_KEY(SessionView, skipped), QUIVO_KEY(SessionView, summary)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::CardView> =
    std::tuple{QUIVO_KEY(CardView, word), QUIVO_KEY(CardView, bookmarked),
               QUIVO_KEY(CardView, isNew), QUIVO_KEY(CardView, outcomes)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::BookmarksView> =
    std::tuple{QUIVO_KEY(BookmarksView, words), QUIVO_KEY(BookmarksView, phrases)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::RouteView> = std::tuple{
    QUIVO_KEY(RouteView, name), QUIVO_KEY(RouteView, wordId), QUIVO_KEY(RouteView, path)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::WidgetControl> =
    std::tuple{QUIVO_KEY(WidgetControl, kind),     QUIVO_KEY(WidgetControl, x),
               QUIVO_KEY(WidgetControl, y),        QUIVO_KEY(WidgetControl, width),
               QUIVO_KEY(WidgetControl, height),   QUIVO_KEY(WidgetControl, label),
               QUIVO_KEY(WidgetControl, disabled), QUIVO_KEY(WidgetControl, intent),
               QUIVO_KEY(WidgetControl, route)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::WidgetPictureView> =
    std::tuple{QUIVO_KEY(WidgetPictureView, name),  QUIVO_KEY(WidgetPictureView, src),
               QUIVO_KEY(WidgetPictureView, width), QUIVO_KEY(WidgetPictureView, height),
               QUIVO_KEY(WidgetPictureView, route), QUIVO_KEY(WidgetPictureView, controls)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::WidgetView> =
    std::tuple{QUIVO_KEY(WidgetView, entryDate), QUIVO_KEY(WidgetView, entryTime),
               QUIVO_KEY(WidgetView, reloadAfter), QUIVO_KEY(WidgetView, reloadTime),
               QUIVO_KEY(WidgetView, pictures)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::AppView> = std::tuple{
    QUIVO_KEY(AppView, stateError), QUIVO_KEY(AppView, notice),       QUIVO_KEY(AppView, choices),
    QUIVO_KEY(AppView, settings),   QUIVO_KEY(AppView, next),         QUIVO_KEY(AppView, activity),
    QUIVO_KEY(AppView, newCount),   QUIVO_KEY(AppView, session),      QUIVO_KEY(AppView, card),
    QUIVO_KEY(AppView, bookmarks),  QUIVO_KEY(AppView, insights),     QUIVO_KEY(AppView, widget),
    QUIVO_KEY(AppView, catalogs),   QUIVO_KEY(AppView, widgetAtLogin)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::CatalogStatusView> =
    std::tuple{QUIVO_KEY(CatalogStatusView, source),   QUIVO_KEY(CatalogStatusView, items),
               QUIVO_KEY(CatalogStatusView, syncedAt), QUIVO_KEY(CatalogStatusView, status),
               QUIVO_KEY(CatalogStatusView, problem),  QUIVO_KEY(CatalogStatusView, revision)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SyncView> = std::tuple{
    QUIVO_KEY(SyncView, endpoint), QUIVO_KEY(SyncView, offline), QUIVO_KEY(SyncView, refreshing),
    QUIVO_KEY(SyncView, phrases), QUIVO_KEY(SyncView, songs)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::InsightView> =
    std::tuple{QUIVO_KEY(InsightView, id),     QUIVO_KEY(InsightView, songTitle),
               QUIVO_KEY(InsightView, term),   QUIVO_KEY(InsightView, meaningVi),
               QUIVO_KEY(InsightView, noteVi), QUIVO_KEY(InsightView, due),
               QUIVO_KEY(InsightView, dueAt),  QUIVO_KEY(InsightView, reviews)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SongSummary> =
    std::tuple{QUIVO_KEY(SongSummary, id),       QUIVO_KEY(SongSummary, title),
               QUIVO_KEY(SongSummary, artist),   QUIVO_KEY(SongSummary, durationMs),
               QUIVO_KEY(SongSummary, insights), QUIVO_KEY(SongSummary, savedInsights),
               QUIVO_KEY(SongSummary, hasAudio)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SongListAnswer> =
    std::tuple{QUIVO_KEY(SongListAnswer, songs)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::CueSpan> =
    std::tuple{QUIVO_KEY(CueSpan, fromMs), QUIVO_KEY(CueSpan, toMs), QUIVO_KEY(CueSpan, cueId)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SongAnswer> =
    std::tuple{QUIVO_KEY(SongAnswer, song), QUIVO_KEY(SongAnswer, audio),
               QUIVO_KEY(SongAnswer, cues), QUIVO_KEY(SongAnswer, savedInsights)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::MaskPart> =
    std::tuple{QUIVO_KEY(MaskPart, text), QUIVO_KEY(MaskPart, blank)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::MaskLine> =
    std::tuple{QUIVO_KEY(MaskLine, cueId), QUIVO_KEY(MaskLine, parts)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::MaskAnswer> =
    std::tuple{QUIVO_KEY(MaskAnswer, percent), QUIVO_KEY(MaskAnswer, seed),
               QUIVO_KEY(MaskAnswer, blanks), QUIVO_KEY(MaskAnswer, lines)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::BlankResult> =
    std::tuple{QUIVO_KEY(BlankResult, right), QUIVO_KEY(BlankResult, answer)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::MaskCheckAnswer> =
    std::tuple{QUIVO_KEY(MaskCheckAnswer, results), QUIVO_KEY(MaskCheckAnswer, right),
               QUIVO_KEY(MaskCheckAnswer, total)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SearchResult> = std::tuple{
    QUIVO_KEY(SearchResult, id), QUIVO_KEY(SearchResult, title), QUIVO_KEY(SearchResult, meaning),
    QUIVO_KEY(SearchResult, detail), QUIVO_KEY(SearchResult, bookmarked)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::WordStanding> =
    std::tuple{QUIVO_KEY(WordStanding, stage),    QUIVO_KEY(WordStanding, streak),
               QUIVO_KEY(WordStanding, mastered), QUIVO_KEY(WordStanding, due),
               QUIVO_KEY(WordStanding, dueAt),    QUIVO_KEY(WordStanding, after)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::WordAnswer> =
    std::tuple{QUIVO_KEY(WordAnswer, word), QUIVO_KEY(WordAnswer, bookmarked),
               QUIVO_KEY(WordAnswer, progress)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SearchAnswer> = std::tuple{
    QUIVO_KEY(SearchAnswer, kind), QUIVO_KEY(SearchAnswer, total), QUIVO_KEY(SearchAnswer, results),
    QUIVO_KEY(SearchAnswer, more), QUIVO_KEY(SearchAnswer, topics)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::TopicView> = std::tuple{
    QUIVO_KEY(TopicView, id), QUIVO_KEY(TopicView, title), QUIVO_KEY(TopicView, subtitle)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::PhraseAnswer> =
    std::tuple{QUIVO_KEY(PhraseAnswer, phrase), QUIVO_KEY(PhraseAnswer, topicTitle),
               QUIVO_KEY(PhraseAnswer, reelURL), QUIVO_KEY(PhraseAnswer, bookmarked)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::ErrorAnswer> =
    std::tuple{QUIVO_KEY(ErrorAnswer, error), QUIVO_KEY(ErrorAnswer, retry)};

#undef QUIVO_KEY

}  // namespace lc
