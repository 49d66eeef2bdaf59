/*
 * Pins how settings and the theme are stored as JSON, and how old local backend addresses are
 * replaced. Decoding settings is strict about missing, repeated and wrongly typed keys, but
 * forgiving about an absent or unknown theme. The decoding tests share one valid JSON text and
 * damage one thing in it at a time, so a failure points at a single rule. Migrating an address is
 * a separate step that decoding does not perform.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "LearningCore/study/AppTheme.h"
#include "LearningCore/study/BackendEndpoint.h"
#include "LearningCore/study/StudySettings.h"
#include "LearningCore/study/detail/AppThemeJson.h"
#include "LearningCore/study/detail/StudySettingsJson.h"

namespace lc {
namespace {

// A settings object with every key, `theme` spliced in as given (or left out).
std::string settingsJson(const std::string& themeMember) {
  // The argument goes in after the last member, so it must bring its own leading comma. Most
  // values differ from the defaults (goal 7, not 5; minute 45, not 0), so a decoder that fell back
  // to defaults would be noticed.
  return R"({"onboardingDone":true,"level":"B1","dailyGoal":7,"autoSpeak":false,)"
         R"("slowSpeech":true,"reminderEnabled":true,"reminderHour":6,"reminderMinute":45,)"
         R"("uploadConsent":false,"backendURL":"http://localhost:8787/")" +
         themeMember + "}";
}

TEST(StudySettingsTest, NewSettingsWriteEveryKeyInOrderAndReadBack) {
  const StudySettings settings;
  // Compares the whole text, so moving, renaming or adding a key fails here even if decoding still
  // works.
  EXPECT_EQ(json::encode(settings),
            R"({"onboardingDone":false,"level":"A1","dailyGoal":5,"autoSpeak":false,)"
            R"("slowSpeech":false,"reminderEnabled":false,"reminderHour":20,"reminderMinute":0,)"
            R"("uploadConsent":false,"backendURL":")" +
                std::string(BackendEndpoint::hostedURL) + R"(","theme":"light"})");
  const StudySettings back = json::decode<StudySettings>(json::encode(settings));
  EXPECT_EQ(back, settings);
  EXPECT_EQ(back.backendURL, BackendEndpoint::hostedURL);
}

TEST(StudySettingsTest, ThemeIsReadLenientlyAndTheRestAsStored) {
  struct Case {
    std::string member;
    AppTheme theme;
  };
  // Absent, null, wrongly cased and unknown themes fall back to light; only the exact text "dark"
  // selects dark.
  const Case cases[] = {{"", AppTheme::light},
                        {R"(,"theme":null)", AppTheme::light},
                        {R"(,"theme":"Dark")", AppTheme::light},
                        {R"(,"theme":"sepia")", AppTheme::light},
                        {R"(,"theme":"dark")", AppTheme::dark}};
  for (const Case& c : cases) {
    const StudySettings settings = json::decode<StudySettings>(settingsJson(c.member));
    EXPECT_EQ(settings.theme, c.theme) << c.member;
    // Read as stored: no range check, no address migration.
    EXPECT_EQ(settings.dailyGoal, 7);
    EXPECT_EQ(settings.backendURL, "http://localhost:8787/");
    EXPECT_EQ(settings.reminderMinute, 45);
  }
  try {
    // The leniency ends at the type: a number is an error, and its path names the key.
    static_cast<void>(json::decode<StudySettings>(settingsJson(R"(,"theme":1)")));
    FAIL() << "a theme that is not a string must not read";
  } catch (const json::DecodingError& error) {
    EXPECT_EQ(error.path(), "theme");
  }
}

TEST(StudySettingsTest, EveryKeyButThemeIsRequired) {
  const std::string full = settingsJson("");
  for (const char* name :
       {"onboardingDone", "level", "dailyGoal", "autoSpeak", "slowSpeech", "reminderEnabled",
        "reminderHour", "reminderMinute", "uploadConsent", "backendURL"}) {
    std::string renamed = full;
    // Renaming the key keeps the text valid JSON while the wanted key goes missing. The extra 2
    // covers the quotes, so for "level" 7 characters are replaced.
    renamed.replace(renamed.find(std::string("\"") + name + "\""), std::string(name).size() + 2,
                    "\"x\"");
    EXPECT_THROW(static_cast<void>(json::decode<StudySettings>(renamed)), json::DecodingError)
        << name;
  }
  std::string wrongType = full;
  // 13 is the length of the matched text, from the opening quote to the digit 7. A number written
  // as a string must not be converted.
  wrongType.replace(wrongType.find("\"dailyGoal\":7"), 13, "\"dailyGoal\":\"7\"");
  EXPECT_THROW(static_cast<void>(json::decode<StudySettings>(wrongType)), json::DecodingError);
}

// One rule for repeated keys, the theme's lenient reading included.
TEST(StudySettingsTest, ARepeatedKeyIsRefusedNotTakenFirst) {
  // The first two members repeat a key the base text already holds; the theme cases bring both
  // copies themselves, because the base has none. A null counts as an occurrence too.
  const std::pair<const char*, const char*> cases[] = {
      {R"(,"dailyGoal":20)", "dailyGoal"},
      {R"(,"backendURL":"http://a/")", "backendURL"},
      {R"(,"theme":"dark","theme":"light")", "theme"},
      {R"(,"theme":null,"theme":"dark")", "theme"},
  };
  for (const auto& [member, path] : cases) {
    try {
      static_cast<void>(json::decode<StudySettings>(settingsJson(member)));
      // Unlike FAIL, this records the failure without leaving the test, so the remaining cases
      // still run.
      ADD_FAILURE() << member << " was read";
    } catch (const json::DecodingError& error) {
      EXPECT_EQ(error.path(), path) << member;
      // Checking the message as well tells a repeated key apart from another error at the same
      // path.
      EXPECT_NE(std::string(error.what()).find("duplicate key"), std::string::npos) << error.what();
    }
  }
}

TEST(AppThemeTest, RawValuesTextsAndStrictStandaloneDecoding) {
  EXPECT_EQ(allAppThemeCases[0], AppTheme::light);
  EXPECT_EQ(id(AppTheme::dark), "dark");
  EXPECT_EQ(label(AppTheme::light), "Sáng");
  EXPECT_EQ(label(AppTheme::dark), "Tối");
  EXPECT_EQ(descriptionVi(AppTheme::light), "Sáng · Màu mint tươi, nền nhẹ và thoáng.");
  EXPECT_EQ(descriptionVi(AppTheme::dark), "Tối · Nền xanh than, màu trầm dịu cho ban đêm.");
  EXPECT_EQ(appThemeFromRawValue("dark"), AppTheme::dark);
  EXPECT_EQ(appThemeFromRawValue("Dark"), std::nullopt);
  EXPECT_EQ(json::decode<AppTheme>(R"("light")"), AppTheme::light);
  // Decoded on its own, an unknown theme throws, whereas inside the settings the same text reads
  // as light.
  EXPECT_THROW(static_cast<void>(json::decode<AppTheme>(R"("sepia")")), json::DecodingError);
}

TEST(BackendEndpointTest, OnlyObsoleteLocalEndpointsMoveToTheHostedOne) {
  const std::string hosted(BackendEndpoint::hostedURL);
  struct Case {
    std::string input;
    std::string expected;
  };
  // Outer whitespace, including the no-break space and line separator, and outer slashes are
  // ignored when matching. What remains must match exactly: another case, scheme, port or an added
  // path keeps the input. An input that doesn't match comes back untouched, with its own spaces
  // and slashes.
  const Case cases[] = {
      {"http://localhost:8787/", hosted},
      {"  http://127.0.0.1:8787 \n", hosted},
      {"http://localhost:8787//", hosted},
      {"/http://localhost:8787", hosted},
      {"\u00A0http://localhost:8787\u2028", hosted},
      {"HTTP://LOCALHOST:8787", "HTTP://LOCALHOST:8787"},
      {"https://localhost:8787", "https://localhost:8787"},
      {"http://localhost:8788", "http://localhost:8788"},
      {"http://localhost:8787/api", "http://localhost:8787/api"},
      {" https://api.example.com/ \n", " https://api.example.com/ \n"},
      {"", ""},
      {"///", "///"},
  };
  for (const Case& c : cases) EXPECT_EQ(BackendEndpoint::migrated(c.input), c.expected) << c.input;
  EXPECT_FALSE(hosted.empty());
  EXPECT_NE(hosted.back(), '/');
  EXPECT_TRUE(hosted.starts_with("https://"));
}

}  // namespace
}  // namespace lc
