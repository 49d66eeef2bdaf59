/*
 * Converts StudySettings to and from JSON, with one key table driving both directions. Reading
 * fills a default-constructed value from the table, then handles the theme separately; writing
 * emits the table's keys, then the theme. A key added to the table is therefore both read and
 * written.
 */
#include "LearningCore/study/StudySettings.h"

#include <tuple>

#include "LearningCore/foundation/JsonLookup.h"
#include "LearningCore/study/detail/StudySettingsJson.h"

namespace lc::json {
namespace {

// Every key but `theme`, whose lenient reading a key table cannot express.
constexpr auto strictFields = std::tuple{
    key("onboardingDone", &StudySettings::onboardingDone),
    key("level", &StudySettings::level),
    key("dailyGoal", &StudySettings::dailyGoal),
    key("autoSpeak", &StudySettings::autoSpeak),
    key("slowSpeech", &StudySettings::slowSpeech),
    key("reminderEnabled", &StudySettings::reminderEnabled),
    key("reminderHour", &StudySettings::reminderHour),
    key("reminderMinute", &StudySettings::reminderMinute),
    key("uploadConsent", &StudySettings::uploadConsent),
    key("backendURL", &StudySettings::backendURL),
};

constexpr std::string_view themeKey = "theme";

}  // namespace

StudySettings Coder<StudySettings>::read(Element element) {
  const Object object = readObject(element);
  StudySettings settings;
  std::apply([&](const auto&... field) { (readMember(object, settings, field), ...); },
             strictFields);
  // When the key is absent or null, settings.theme keeps its member default, light.
  Element theme;
  if (findMember(object, themeKey, theme) && !theme.is_null()) {
    try {
      // Only the exact "dark" picks the dark theme; unknown names fall back.
      settings.theme =
          readString(theme) == rawValue(AppTheme::dark) ? AppTheme::dark : AppTheme::light;
    } catch (DecodingError& error) {
      // readString is given only the value, so the key is added here for the error to say where it
      // arose.
      error.prependKey(themeKey);
      throw;
    }
  }
  return settings;
}

void Coder<StudySettings>::write(Writer& writer, const StudySettings& settings) {
  writer.beginObject();
  // The comma fold runs left to right, so the table's order is the order of the keys in the
  // output.
  std::apply([&](const auto&... field) { (detail::writeField(writer, settings, field), ...); },
             strictFields);
  writer.key(themeKey);
  writer.value(rawValue(settings.theme));
  writer.endObject();
}

}  // namespace lc::json
