// quivo snapshot check | same-content: the widget's view of a snapshot file
// (what it would offer and count) and the host app's content comparison.

#include <memory>
#include <string>
#include <vector>

#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

// Decodes snapshot documents and prints either the cards one of them offers at an instant or
// whether two of them match. Both subcommands read through readSnapshot, which decodes and no
// more: check calls validated() on the result before asking for cards, while same-content compares
// the two decoded values directly. Each subcommand keeps its options in a shared_ptr that its
// callback captures, because CLI11 fills the fields and runs the callback after
// addSnapshotCommands has returned.
lc::QuickPracticeSnapshot readSnapshot(const std::string& file) {
  return lc::loadDocument(file, [](std::string_view text) {
    return lc::json::decode<lc::QuickPracticeSnapshot>(text);
  });
}

struct CheckOptions {
  std::string file;
  AtOption at;
  TimeZoneOption timeZone;
  FormatOption format;
};

// The author's reading: what the snapshot holds, and the cards the widget
// may show at the instant, in its order, with their due dates.
std::string checkText(const std::string& file, const lc::QuickPracticeSnapshot& snapshot,
                      const std::vector<lc::WidgetStudyCard>& eligible, lc::Instant at) {
  // The word "valid" is fixed text, so callers must pass a snapshot that has already been through
  // validated(). The due count comes from the snapshot without a calendar and the last count from
  // the eligible list, so the two numbers can differ.
  std::string out = file + ": valid, revision " + snapshot.revision + "\n  " +
                    std::to_string(snapshot.cards.size()) + " cards, daily goal " +
                    std::to_string(snapshot.dailyGoal) + ", built " +
                    lc::toIso8601(snapshot.updatedAt) + "\n  at " + lc::toIso8601(at) + ": " +
                    std::to_string(snapshot.dueCount(at)) + " due, " +
                    std::to_string(eligible.size()) + " the widget may show\n";
  for (const lc::WidgetStudyCard& card : eligible) {
    // A card without dueAt is shown as "new"; the optional is dereferenced only on the branch
    // where it holds a value.
    out += "    " + card.id + "  " + card.term + " — " + card.meaningVi + "  (" +
           (card.dueAt ? "due " + lc::toIso8601(*card.dueAt) : std::string("new")) + ")\n";
  }
  return out;
}

// The time options are resolved before the file is read, so an error in them comes first.
void check(const CheckOptions& options) {
  const lc::Instant at = options.at.resolve();
  const lc::Calendar calendar = options.timeZone.resolve();
  const lc::QuickPracticeSnapshot snapshot = readSnapshot(options.file).validated();
  const std::vector<lc::WidgetStudyCard> eligible = snapshot.eligibleCards(at, calendar);
  if (options.format.text()) {
    printText(checkText(options.file, snapshot, eligible, at));
    return;
  }

  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("eligibleCards");
  writer.beginArray();
  // The JSON form carries just the ids, in the order eligibleCards returned them.
  for (const lc::WidgetStudyCard& card : eligible) {
    writer.value(card.id);
  }
  writer.endArray();
  writer.key("dueCount");
  // Uses the same instant as the eligible list, so both parts of the answer describe one moment.
  writer.value(snapshot.dueCount(at));
  writer.endObject();
  printJson(out);
}

struct SameContentOptions {
  std::string fileA;
  std::string fileB;
};

void sameContent(const SameContentOptions& options) {
  const bool same = readSnapshot(options.fileA).hasSameContent(readSnapshot(options.fileB));
  printJson(same ? R"({"sameContent":true})" : R"({"sameContent":false})");
}

}  // namespace

void addSnapshotCommands(CLI::App& snapshot) {
  auto checkOptions = std::make_shared<CheckOptions>();
  CLI::App* checkCommand = snapshot.add_subcommand(
      "check", "Validate a snapshot file and list the cards the widget may show");
  checkCommand->add_option("FILE", checkOptions->file, "snapshot document (widget-study.json)")
      ->required();
  checkOptions->at.addTo(*checkCommand);
  checkOptions->timeZone.addTo(*checkCommand);
  checkOptions->format.addTo(*checkCommand);
  checkCommand->callback([checkOptions] { check(*checkOptions); });

  auto sameOptions = std::make_shared<SameContentOptions>();
  CLI::App* sameCommand = snapshot.add_subcommand(
      "same-content", "Whether two snapshots show and count the same things");
  sameCommand->add_option("FILE_A", sameOptions->fileA, "first snapshot document")->required();
  sameCommand->add_option("FILE_B", sameOptions->fileB, "second snapshot document")->required();
  sameCommand->callback([sameOptions] { sameContent(*sameOptions); });
}

}  // namespace quivo
