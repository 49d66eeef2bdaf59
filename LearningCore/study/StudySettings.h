// The learner's preferences inside the learner state. The study engine reads
// `level` and `dailyGoal`; the rest is kept for the host app. Nothing is
// range-checked here: the state repository refuses a stored daily goal other
// than 5, 10 or 15.
//
// JSON: all eleven keys are written in declaration order. On reading, the
// ten keys from onboardingDone to backendURL are required with their types;
// `theme` is lenient: absent, null or any string but "dark" reads as light,
// while a value that is not a string fails. backendURL is taken as stored.
#pragma once

#include <cstdint>
#include <string>

#include "LearningCore/study/AppTheme.h"
#include "LearningCore/study/BackendEndpoint.h"

namespace lc {

struct StudySettings {
  bool onboardingDone = false;
  std::string level = "A1";    // new words of this Word.level enter sessions
  std::int64_t dailyGoal = 5;  // new words per day; stored states hold 5, 10 or 15
  bool autoSpeak = false;
  bool slowSpeech = false;
  bool reminderEnabled = false;
  std::int64_t reminderHour = 20;
  std::int64_t reminderMinute = 0;
  bool uploadConsent = false;
  std::string backendURL = std::string(BackendEndpoint::hostedURL);
  AppTheme theme = AppTheme::light;

  bool operator==(const StudySettings&) const = default;
};

}  // namespace lc
