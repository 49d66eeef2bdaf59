// quivo serve: the learner's app and the live widget on a local web page.
// The web server, the page and the drawing live in libquivo-serve.so, opened
// only here; this file resolves the options and their defaults.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/ServeModule.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/PluginLoader.h"

namespace quivo {
namespace {

namespace fs = std::filesystem;

// The optional fields tell "not given" from a given value, and runServe works out their defaults;
// the plain fields carry theirs here.
struct ServeOptions {
  std::optional<std::string> state;
  ContainerOption container;
  std::optional<std::string> content;
  std::optional<std::string> phrases;
  std::optional<std::string> songs;
  std::string media;
  std::string address = "127.0.0.1";
  int port = 8686;
  TimeZoneOption timeZone;
  bool newKey = false;
  bool offline = false;
};

// Checks the options, fills in the defaults, then loads the module and hands over plain C values.
// Usage errors in the port, state, container and zone thus surface before the module is opened.
void runServe(const ServeOptions& options) {
  // Must come before the cast to unsigned short below, which would wrap 65536 to 0, the value that
  // asks for a free port.
  if (options.port < 0 || options.port > 65535) {
    throw UsageError("--port: expected 0 to 65535: " + std::to_string(options.port));
  }
  if (options.state && options.state->empty()) throw UsageError("--state needs a file");
  const auto container = options.container.resolve();
  if (!container) throw UsageError("--container: no shared container location");
  (void)options.timeZone.resolve();  // a bad zone is a usage error here

  // These strings are named locals because the module receives bare pointers into them. The
  // installed files are looked up only for options that were not given, so a missing one does no
  // harm when its option names another file.
  const std::string state = options.state ? *options.state : defaultStateFile().string();
  const std::string content =
      options.content ? *options.content : installedDataFile("content-bundle.json").string();
  const std::string phrases =
      options.phrases ? *options.phrases : installedDataFile("phrases.json").string();
  const std::string songs =
      options.songs ? *options.songs : installedDataFile("songs.json").string();
  // The module gets the zone's name, not the resolved calendar; an empty name stands for an option
  // that was not given.
  const std::string zone = options.timeZone.name.value_or("");

  void* symbol = nullptr;
  try {
    symbol = loadPluginSymbol(app::moduleName, app::symbolName);
  } catch (const std::runtime_error& error) {
    // Rethrown as ENOENT, the same kind of error that installedDataFile raises for missing data,
    // with the loader's text kept as the detail.
    throw std::system_error(ENOENT, std::generic_category(), error.what());
  }
  // Every pointer here is borrowed from options, container or the strings above, all of which live
  // until the call returns. Flags cross the C interface as 1 or 0.
  const QuivoServeOptions moduleOptions{
      .stateFile = state.c_str(),
      .containerDirectory = container->c_str(),
      .contentFile = content.c_str(),
      .phrasesFile = phrases.c_str(),
      .songsFile = songs.c_str(),
      .mediaDirectory = options.media.c_str(),
      .address = options.address.c_str(),
      .port = static_cast<unsigned short>(options.port),
      .timeZone = zone.c_str(),
      .newKey = options.newKey ? 1 : 0,
      .offline = options.offline ? 1 : 0,
  };
  // Zeroed first, so its fields hold defined values whatever the module fills in. A nonzero return
  // code becomes a CommandFailure carrying that code and the module's message and detail.
  QuivoServeFailure failure{};
  const int code = reinterpret_cast<app::ServeFunction>(symbol)(&moduleOptions, &failure);
  if (code != 0) throw CommandFailure(code, failure.message, failure.detail);
}

}  // namespace

// The help text shows the defaults of --address and --port by reading the fields at registration,
// so these must hold their initial values by then.
void addServeCommand(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("serve", "the learner's app and the live widget on a local web page");
  auto options = std::make_shared<ServeOptions>();
  command->add_option("--state", options->state,
                      "learner state file (default: $XDG_DATA_HOME/quivo/learner-state.json)");
  options->container.addTo(*command);
  command->add_option("--content", options->content,
                      "content bundle (default: the one installed with the tool)");
  command->add_option("--phrases", options->phrases,
                      "phrase catalog used until a synced one exists (default: the one installed "
                      "with the tool)");
  command->add_option("--songs", options->songs,
                      "song catalog used until a synced one exists (default: the one installed "
                      "with the tool)");
  command->add_flag("--offline", options->offline,
                    "never touch the network: the catalogs are not refreshed from the learner's "
                    "backend");
  command->add_option(
      "--media", options->media,
      "directory of songs' audio files, named {song id}.{mp3|m4a|mp4|ogg|opus|wav}");
  command
      ->add_option("--address", options->address,
                   "IP address to listen on; anything but loopback is reachable from other "
                   "machines")
      ->capture_default_str();
  command->add_option("--port", options->port, "TCP port; 0 picks a free one")
      ->capture_default_str();
  options->timeZone.addTo(*command);
  command->add_flag("--new-key", options->newKey,
                    "replace the app's key (kept beside the learner state), so that every page "
                    "opened with the old one must be opened again from the printed address");
  command->callback([options] { runServe(*options); });
}

}  // namespace quivo
