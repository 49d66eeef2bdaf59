// quivo snapshot build: the host app's side of the widget. Builds the quick
// practice snapshot from the learner state and the content words and, with
// --publish, writes it to widget-study.json in the shared container and asks
// the widget host to reload. A stored snapshot that the widget can use and
// that shows and counts the same things is kept as it is, revision
// included, so the widget keeps its place; then nothing is written.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/study/SnapshotBuilder.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

struct BuildOptions {
  std::string state;
  std::string content;
  AtOption at;
  bool publish = false;
  ContainerOption container;
};

void build(const BuildOptions& options) {
  const lc::Instant at = options.at.resolve();
  const lc::AppState state = lc::StateRepository(options.state).load();
  const lc::ContentBundle content = lc::loadDocument(options.content, lc::ContentBundle::load);
  lc::QuickPracticeSnapshot snapshot = lc::buildQuickPracticeSnapshot(state, content.words, at);

  if (options.publish) {
    const std::optional<std::filesystem::path> directory = options.container.resolve();
    if (!directory) {
      throw UsageError(
          "--publish: no shared container (give --container or "
          "set QUIVO_CONTAINER)");
    }
    lumora::PublishOutcome published =
        lumora::publishAndReload(lumora::QuickPracticeSharedStore(*directory), std::move(snapshot));
    snapshot = std::move(published.snapshot);
  }
  printJson(lc::json::encode(snapshot));
}

}  // namespace

void addSnapshotBuildCommand(CLI::App& snapshot) {
  auto options = std::make_shared<BuildOptions>();
  CLI::App* command =
      snapshot.add_subcommand("build",
                              "Build the widget's snapshot from a learner state and content, "
                              "and publish it");
  command->add_option("--state", options->state, "learner state file")->required();
  command->add_option("--content", options->content, "content bundle document")->required();
  options->at.addTo(*command);
  command->add_flag("--publish", options->publish,
                    "write widget-study.json into the shared container and "
                    "reload the widget");
  options->container.addTo(*command);
  command->callback([options] { build(*options); });
}

}  // namespace quivo
