// The extension asks for the device's calendar at every call: a host that
// runs for days follows a change of time zone without restarting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "LearningCore/foundation/Calendar.h"
#include "LumoraWidget/ExtensionServices.h"

namespace lumora {
namespace {

// Sets TZ for the test and restores it afterwards.
class ZoneChange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ExtensionServices::install({});
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(ZoneChange, TheDefaultServicesFollowTheZoneFromCallToCall) {
  ExtensionServices::install({});
  // 2026-12-15T20:00:00Z: still the 15th in New York, already the 16th in
  // Ho Chi Minh City.
  const lc::Instant at = *lc::parseInstant("2026-12-15T20:00:00Z");

  ::setenv("TZ", "America/New_York", 1);
  const lc::Calendar before = ExtensionServices::current()->currentCalendar();
  ::setenv("TZ", "Asia/Ho_Chi_Minh", 1);
  const lc::Calendar after = ExtensionServices::current()->currentCalendar();

  EXPECT_EQ(before.identifier(), "America/New_York");
  EXPECT_EQ(after.identifier(), "Asia/Ho_Chi_Minh");
  EXPECT_EQ(before.dayInterval(at).start, *lc::parseInstant("2026-12-15T05:00:00Z"));
  EXPECT_EQ(after.dayInterval(at).start, *lc::parseInstant("2026-12-15T17:00:00Z"));
}

TEST_F(ZoneChange, AFixedCalendarStaysFixed) {
  ExtensionServices::install({.calendar = lc::Calendar::named("Europe/Berlin")});
  ::setenv("TZ", "Asia/Ho_Chi_Minh", 1);
  EXPECT_EQ(ExtensionServices::current()->currentCalendar().identifier(), "Europe/Berlin");
}

}  // namespace
}  // namespace lumora
