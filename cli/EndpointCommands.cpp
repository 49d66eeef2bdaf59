// quivo endpoint migrate VALUE: the backend address a stored setting moves
// to (the hosted backend for obsolete local development addresses).

#include <memory>
#include <string>

#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/study/BackendEndpoint.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {

void addEndpointCommands(CLI::App& endpoint) {
  auto value = std::make_shared<std::string>();
  CLI::App* migrate =
      endpoint.add_subcommand("migrate", "The endpoint a stored backend address moves to");
  migrate->add_option("VALUE", *value, "stored backend address")->required();
  migrate->callback([value] {
    std::string out;
    lc::json::Writer writer(out);
    writer.beginObject();
    writer.key("endpoint");
    writer.value(lc::BackendEndpoint::migrated(*value));
    writer.endObject();
    printJson(out);
  });
}

}  // namespace quivo
