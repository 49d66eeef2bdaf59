// quivo songs save-insight | rate: the song learning part of the learner
// state file, changed under the state's lock. A declined save or rating
// prints false and saves nothing.

#include <algorithm>
#include <memory>
#include <string>

#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "cli/Commands.h"
#include "cli/LearnerStateChange.h"
#include "cli/Options.h"

namespace quivo {
namespace {

// Changes the song learning part of a learner state, either by saving an insight from a catalog or
// by rating one saved earlier. Both commands check their inputs first and then pass a lambda to
// changeLearnerState; the lambda's bool says whether the state changed, and the changed field of
// the result becomes the printed answer. Nothing is looked up in a catalog when rating, since the
// saved id is enough.
struct SaveOptions {
  std::string state;
  std::string catalog;
  std::string song;
  std::string insight;
};

struct RateOptions {
  std::string state;
  std::string id;
  std::string rating;
  std::string reviewID;
  AtOption at;
  TimeZoneOption timeZone;
};

// The catalog is read and both ids are looked up before the state is touched, so a wrong id fails
// without taking the state's lock.
void saveInsight(const SaveOptions& options) {
  const lc::SongCatalog catalog = lc::loadDocument(options.catalog, [](std::string_view text) {
    return lc::SongCatalog::decode(text).validated();
  });
  // These iterators point into catalog, which must stay alive and unmodified until the lambda
  // below has run.
  const auto song = std::ranges::find(catalog.songs, options.song, &lc::Song::id);
  if (song == catalog.songs.end())
    throw UsageError("--song: no song " + options.song + " in the catalog");
  // The search covers this song's insights alone, so the same insight id in another song does not
  // matter.
  const auto insight = std::ranges::find(song->insights, options.insight, &lc::SongInsight::id);
  if (insight == song->insights.end()) {
    throw UsageError("--insight: song " + options.song + " has no insight " + options.insight);
  }

  // A false from save means the insight was declined; it is reported as a normal result, not an
  // error.
  const bool saved = changeLearnerState(options.state, [&](lc::AppState& learner) {
                       return learner.songLearning.save(*insight, *song);
                     }).changed;
  printJson(saved ? R"({"saved":true})" : R"({"saved":false})");
}

// The rating, instant and calendar are worked out before changeLearnerState runs, so a bad option
// leaves the state unread.
void rate(const RateOptions& options) {
  const lc::Rating rating = ratingOption(options.rating);
  const lc::Instant at = options.at.resolve();
  const lc::Calendar calendar = options.timeZone.resolve();
  const bool rated =
      changeLearnerState(options.state, [&](lc::AppState& learner) {
        // reviewID is passed along with the rating as the identity of this review.
        return learner.songLearning.rate(options.id, rating, options.reviewID, at, calendar);
      }).changed;
  printJson(rated ? R"({"rated":true})" : R"({"rated":false})");
}

}  // namespace

void addSongLearningCommands(CLI::App& songs) {
  auto saveOptions = std::make_shared<SaveOptions>();
  CLI::App* save = songs.add_subcommand("save-insight", "Save a song insight for review");
  save->add_option("--state", saveOptions->state, "learner state file")->required();
  save->add_option("--catalog", saveOptions->catalog, "song catalog document")->required();
  save->add_option("--song", saveOptions->song, "song id")->required();
  save->add_option("--insight", saveOptions->insight, "insight id within the song")->required();
  save->callback([saveOptions] { saveInsight(*saveOptions); });

  auto rateOptions = std::make_shared<RateOptions>();
  CLI::App* rateCommand = songs.add_subcommand("rate", "Rate a saved song insight");
  rateCommand->add_option("--state", rateOptions->state, "learner state file")->required();
  // This is the combined id, unlike save-insight, which takes the song id and the insight id as
  // separate options.
  rateCommand->add_option("--id", rateOptions->id, "saved insight id (song:insight)")->required();
  rateCommand->add_option("--rating", rateOptions->rating, "again, hard or remembered")->required();
  rateCommand->add_option("--review-id", rateOptions->reviewID, "identity of this review")
      ->required();
  rateOptions->at.addTo(*rateCommand);
  rateOptions->timeZone.addTo(*rateCommand);
  rateCommand->callback([rateOptions] { rate(*rateOptions); });
}

}  // namespace quivo
