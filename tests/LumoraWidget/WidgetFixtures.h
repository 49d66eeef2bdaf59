// Builders for widget tests: cards, snapshots, and a temporary shared
// container installed as the extension's, with a fixed clock and UTC days.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "support/TemporaryDirectory.h"

namespace lumora::testing {

// Builds cards and snapshots with predictable contents, and puts a temporary container behind the
// extension's global services. A test passes cards to snapshotOf, stores the result through a
// ContainerFixture, and then reads it back through a store or the widget. The installed services
// are global state, so two live fixtures would replace each other's container, and the first one
// destroyed would reset both.
inline lc::WidgetStudyCard word(const std::string& id, std::optional<double> dueAt = 10) {
  lc::WidgetStudyCard card{.id = "word:" + id,
                           .wordID = id,
                           .term = "term-" + id,
                           .meaningVi = "nghĩa " + id,
                           .subtitle = "/" + id + "/"};
  // Passing nullopt leaves the card without a due date, the form of a card that was not yet
  // reviewed.
  if (dueAt) card.dueAt = lc::Instant{*dueAt};
  return card;
}

inline lc::WidgetStudyCard insight(const std::string& id) {
  // No wordID is set, and that absence is what sets an insight apart from a word card.
  return lc::WidgetStudyCard{.id = "insight:" + id,
                             .term = "phrase-" + id,
                             .meaningVi = "cụm " + id,
                             .subtitle = "Insight · Song",
                             .dueAt = lc::Instant{10}};
}

// The due dates are fixed and do not follow the cards. At testNow = 1000, dates 5 and 6 have
// passed and 5000 has not, so two words count as due whatever cards are given.
inline lc::QuickPracticeSnapshot snapshotOf(std::vector<lc::WidgetStudyCard> cards,
                                            std::string revision = "REV-1") {
  return lc::QuickPracticeSnapshot{.schemaVersion = 1,
                                   .revision = std::move(revision),
                                   .updatedAt = lc::Instant{0},
                                   .cards = std::move(cards),
                                   .dueDates = {lc::Instant{5}, lc::Instant{6}, lc::Instant{5000}},
                                   .dailyGoal = 5,
                                   .recentNewReviews = {}};
}

inline constexpr double testNow = 1000;

// A shared container in a fresh temporary directory, installed with the
// clock fixed at testNow; the default services come back afterwards.
class ContainerFixture {
 public:
  // The directory member is ready before this body runs, although it is declared last. Only the
  // path is installed; the "group" directory is not created here.
  ContainerFixture() { install(directory.path() / "group"); }
  ~ContainerFixture() { ExtensionServices::install({}); }
  // A copy would reset the global services a second time, while the other object still relies on
  // them.
  ContainerFixture(const ContainerFixture&) = delete;
  ContainerFixture& operator=(const ContainerFixture&) = delete;

  // Static, so that a test can install no container or another time without a fixture. Such a
  // caller has to restore the defaults itself.
  static void install(std::optional<std::filesystem::path> container, double now = testNow) {
    // A fixed clock and UTC keep day boundaries independent of the machine running the tests.
    ExtensionServices::install({.containerDirectory = std::move(container),
                                .clock = std::make_shared<const lc::FixedClock>(lc::Instant{now}),
                                .calendar = lc::Calendar::utc()});
  }

  [[nodiscard]] std::filesystem::path container() const { return directory.path() / "group"; }
  [[nodiscard]] std::filesystem::path file(const char* name) const { return container() / name; }
  [[nodiscard]] QuickPracticeSharedStore store() const {
    return QuickPracticeSharedStore(container());
  }

  // Encodes without checking, so documents that publishing would refuse can be stored too.
  void writeSnapshot(const lc::QuickPracticeSnapshot& snapshot) const {
    lc::writeFileAtomically(file(QuickPracticeSharedStore::snapshotFileName),
                            lc::json::encode(snapshot));
  }
  void writeInteraction(const lc::QuickPracticeInteraction& interaction) const {
    lc::writeFileAtomically(file(QuickPracticeSharedStore::interactionFileName),
                            lc::json::encode(interaction));
  }
  [[nodiscard]] std::optional<std::string> interactionBytes() const {
    std::error_code error;
    // The error_code overload reports a missing file or directory as false instead of throwing,
    // which becomes nullopt.
    if (!std::filesystem::is_regular_file(file(QuickPracticeSharedStore::interactionFileName),
                                          error)) {
      return std::nullopt;
    }
    return lc::readFile(file(QuickPracticeSharedStore::interactionFileName));
  }

  lc::testing::TemporaryDirectory directory;
};

}  // namespace lumora::testing
