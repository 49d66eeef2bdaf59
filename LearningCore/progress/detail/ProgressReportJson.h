// The JSON form of ProgressReport (ProgressReport.h): its keys as the library
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/progress/ProgressReport.h"

namespace lc {

// Each entry ties a JSON key to a member pointer, so renaming a member leaves the key alone while
// editing the string changes the document. A new counter needs an entry of its own here.
template <>
inline constexpr auto json::fieldsOf<ProgressDay> = std::tuple{
    json::key("date", &ProgressDay::date),
    json::key("again", &ProgressDay::again),
    json::key("hard", &ProgressDay::hard),
    json::key("remembered", &ProgressDay::remembered),
    json::key("newWords", &ProgressDay::newWords),
    json::key("insightReviews", &ProgressDay::insightReviews),
    json::key("recordings", &ProgressDay::recordings),
};

// Serves both streaks of ProgressStreaks, so a key changed here changes in both places.
template <>
inline constexpr auto json::fieldsOf<ProgressStreak> = std::tuple{
    json::key("current", &ProgressStreak::current),
    json::key("longest", &ProgressStreak::longest),
};

// Each value is a nested ProgressStreak, described by the list above.
template <>
inline constexpr auto json::fieldsOf<ProgressStreaks> = std::tuple{
    json::key("reviewDays", &ProgressStreaks::reviewDays),
    json::key("goalDays", &ProgressStreaks::goalDays),
};

// The date is already text when it gets here, so no time zone matters at this point.
template <>
inline constexpr auto json::fieldsOf<ForecastDay> = std::tuple{
    json::key("date", &ForecastDay::date),
    json::key("due", &ForecastDay::due),
};

// make adds an entry for each stage from 0 to 4 even when it has no words, in ascending order.
template <>
inline constexpr auto json::fieldsOf<StageCount> = std::tuple{
    json::key("stage", &StageCount::stage),
    json::key("words", &StageCount::words),
};

// toDays has no value for the last, open-ended bucket, and rate has none when due is 0.
template <>
inline constexpr auto json::fieldsOf<RetentionBucket> = std::tuple{
    json::key("fromDays", &RetentionBucket::fromDays),
    json::key("toDays", &RetentionBucket::toDays),
    json::key("due", &RetentionBucket::due),
    json::key("remembered", &RetentionBucket::remembered),
    json::key("rate", &RetentionBucket::rate),
};

// The buckets' due counts can add up to less than the overall due, because a review without a
// usable previous one is in no bucket.
template <>
inline constexpr auto json::fieldsOf<ProgressRetention> = std::tuple{
    json::key("days", &ProgressRetention::days),
    json::key("due", &ProgressRetention::due),
    json::key("remembered", &ProgressRetention::remembered),
    json::key("rate", &ProgressRetention::rate),
    json::key("buckets", &ProgressRetention::buckets),
};

// Weeks without recordings are present too, with attempts at 0.
template <>
inline constexpr auto json::fieldsOf<SpeakingWeek> = std::tuple{
    json::key("weekStart", &SpeakingWeek::weekStart),
    json::key("attempts", &SpeakingWeek::attempts),
};

// The three means are optional independently of each other; assessed counts the results, not how
// many carried a given score.
template <>
inline constexpr auto json::fieldsOf<ScorePoint> = std::tuple{
    json::key("weekStart", &ScorePoint::weekStart),
    json::key("assessed", &ScorePoint::assessed),
    json::key("accuracy", &ScorePoint::accuracy),
    json::key("fluency", &ScorePoint::fluency),
    json::key("completeness", &ScorePoint::completeness),
};

// Weeks without results are missing from this list, so match points to speaking weeks by
// weekStart, not by position.
template <>
inline constexpr auto json::fieldsOf<ScoreTrend> = std::tuple{
    json::key("mode", &ScoreTrend::mode),
    json::key("weeks", &ScoreTrend::weeks),
};

// make fills weeks without gaps, which gives the time axis for the trends.
template <>
inline constexpr auto json::fieldsOf<SpeakingProgress> = std::tuple{
    json::key("weeks", &SpeakingProgress::weeks),
    json::key("trends", &SpeakingProgress::trends),
};

// The static constants of ProgressReport are not members of the value and have no keys; the
// forecast length shows only as the length of its list.
template <>
inline constexpr auto json::fieldsOf<ProgressReport> = std::tuple{
    json::key("today", &ProgressReport::today),
    json::key("dailyGoal", &ProgressReport::dailyGoal),
    json::key("days", &ProgressReport::days),
    json::key("streaks", &ProgressReport::streaks),
    json::key("forecast", &ProgressReport::forecast),
    json::key("stages", &ProgressReport::stages),
    json::key("mastered", &ProgressReport::mastered),
    json::key("retention", &ProgressReport::retention),
    json::key("speaking", &ProgressReport::speaking),
};

}  // namespace lc
