// quivo route parse | url: the widget's deep links, both ways.

#include <memory>
#include <optional>
#include <string>

#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/quickpractice/QuickPracticeRoute.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

// A link that is no route prints null and still succeeds, so a caller tells the cases apart by the
// output.
void parse(const std::string& url) {
  const std::optional<lc::QuickPracticeRoute> route = lc::QuickPracticeRoute::parse(url);
  if (!route) {
    printJson("null");
    return;
  }
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("route");
  writer.value(route->name());
  // Only the word route carries an id; for the others the key is left out.
  if (route->which() == lc::QuickPracticeRoute::Case::word) {
    writer.key("id");
    writer.value(route->wordId());
  }
  writer.endObject();
  printJson(out);
}

struct UrlOptions {
  std::string route;
  std::optional<std::string> id;
};

// Maps the ROUTE and --id arguments to a route. The word case returns first, so the check after it
// can refuse --id for everything else: "study --id x" is an error instead of the id being silently
// dropped. That check also precedes the name checks, so an unknown route with an id is reported
// for its id.
lc::QuickPracticeRoute routeNamed(const UrlOptions& options) {
  if (options.route == "word") {
    if (!options.id) throw UsageError("route word needs --id");
    return lc::QuickPracticeRoute::word(*options.id);
  }
  if (options.id) throw UsageError("--id applies only to the route word");
  if (options.route == "study") return lc::QuickPracticeRoute::study();
  if (options.route == "insights") return lc::QuickPracticeRoute::insights();
  if (options.route == "speaking") return lc::QuickPracticeRoute::speaking();
  throw UsageError("unknown route \"" + options.route +
                   "\" (expected study, insights, speaking or word)");
}

void url(const UrlOptions& options) {
  const lc::QuickPracticeRoute route = routeNamed(options);
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("url");
  writer.value(route.url());
  writer.endObject();
  printJson(out);
}

}  // namespace

// Both callbacks hold their shared_ptr by value, because CLI11 fills the bound strings only when
// the command line is parsed, after this function has returned.
void addRouteCommands(CLI::App& route) {
  auto link = std::make_shared<std::string>();
  CLI::App* parseCommand =
      route.add_subcommand("parse", "Turn a deep link into a route (null when it is none)");
  parseCommand->add_option("URL", *link, "deep link, e.g. quivo://practice/study")->required();
  parseCommand->callback([link] { parse(*link); });

  auto urlOptions = std::make_shared<UrlOptions>();
  CLI::App* urlCommand = route.add_subcommand("url", "The deep link of a route");
  urlCommand->add_option("ROUTE", urlOptions->route, "study, insights, speaking or word")
      ->required();
  urlCommand->add_option("--id", urlOptions->id, "word id, for the route word");
  urlCommand->callback([urlOptions] { url(*urlOptions); });
}

}  // namespace quivo
