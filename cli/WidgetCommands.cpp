// quivo widget placeholder|snapshot|timeline|tap|window: the widget
// extension run on the stand-in host. Each command starts the extension
// through its entry point, as the phone's widget host would, with the
// container, the instant and the calendar given on the command line; the
// window hosts it on the desktop from a module of its own.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LumoraWidget/ChangeQuickCardIntent.h"
#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuivoWidget.h"
#include "LumoraWidget/detail/QuickPracticeEntryJson.h"
#include "WidgetHost/RenderModule.h"
#include "WidgetHost/ViewJson.h"
#include "WidgetHost/ViewText.h"
#include "WidgetHost/WidgetHost.h"
#include "WidgetWindow/WindowModule.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/PluginLoader.h"

namespace quivo {
namespace {

using widgethost::AnyEntry;
using widgethost::ColorScheme;
using widgethost::WidgetFamily;

// Runs the widget extension in a host inside this process and prints what it yields. For a
// provider request, the options are installed as the extension's services, the extension is
// launched, one entry is fetched, and its view is written as JSON, text or a picture. A tap starts
// the extension the same way but performs the card change intent and prints whether a reload was
// requested. The window command launches nothing here: it passes its options to a function loaded
// from a module. Services are installed before the launch on both paths that start the extension.
enum class Request { placeholder, snapshot, timeline };

// Shared by the provider commands and tap, so both accept the same container, instant and zone
// options.
struct ExtensionOptions {
  AtOption at;
  TimeZoneOption timeZone;
  ContainerOption container;

  void addTo(CLI::App& command) {
    container.addTo(command);
    at.addTo(command);
    timeZone.addTo(command);
  }

  // What the platform would supply to the extension: its container, "now"
  // and the device calendar.
  void install() const {
    // Must run before startExtension. The clock is fixed at one resolved instant, so time does not
    // move on while the command works.
    lumora::ExtensionServices::install({
        .containerDirectory = container.resolve(),
        .clock = std::make_shared<const lc::FixedClock>(at.resolve()),
        .calendar = timeZone.resolve(),
    });
  }
};

// The values stay as text, and the IsMember checks in addTo limit what they can be. The
// conversions below depend on those checks.
struct DrawOptions {
  std::string family = "medium";
  std::string scheme = "light";
  std::string format = "json";
  // Unset means standard output.
  std::optional<std::string> output;

  void addTo(CLI::App& command) {
    command.add_option("--family", family, "widget size: small or medium")
        ->check(CLI::IsMember({"small", "medium"}))
        ->capture_default_str();
    command.add_option("--scheme", scheme, "colour scheme: light or dark")
        ->check(CLI::IsMember({"light", "dark"}))
        ->capture_default_str();
    command.add_option("--format", format, "json, text, svg or png")
        ->check(CLI::IsMember({"json", "text", "svg", "png"}))
        ->capture_default_str();
    command.add_option("--output", output, "write to FILE (required for png)");
  }

  // Anything but "small" maps to medium, so a new size needs a branch here as well as a new name
  // in the IsMember list.
  [[nodiscard]] WidgetFamily widgetFamily() const {
    return family == "small" ? WidgetFamily::systemSmall : WidgetFamily::systemMedium;
  }
  [[nodiscard]] ColorScheme colorScheme() const {
    return scheme == "dark" ? ColorScheme::dark : ColorScheme::light;
  }
};

// The host with the widget extension started in it.
std::unique_ptr<widgethost::WidgetHost> startExtension() {
  // The caller owns the host and has to keep it alive for as long as it asks for entries, views or
  // intents.
  auto host = std::make_unique<widgethost::WidgetHost>();
  host->launch(&lumora::QuivoWidget::main);
  return host;
}

void emit(const std::optional<std::string>& output, const std::string& bytes) {
  if (output) {
    lc::writeFileAtomically(*output, bytes);
  } else {
    // Writes by length, so the bytes need no terminator and may contain zeros. The flush pushes
    // them out before the command returns.
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }
}

// Drawing lives in a module so that the tool links no drawing library.
void draw(const std::string& viewJson, const DrawOptions& options) {
  void* symbol = nullptr;
  try {
    // A loader failure is rethrown as a "no such file" system error that names the format asking
    // for the module. The catch also takes a system_error from the loader, since that type derives
    // from runtime_error; its text is kept in the new message.
    symbol = loadPluginSymbol(widgethost::renderModuleName, widgethost::renderSymbolName);
  } catch (const std::runtime_error& error) {
    throw std::system_error(
        ENOENT, std::generic_category(),
        std::string("--format ") + options.format + " needs the drawing module: " + error.what());
  }
  std::string problem;
  // The cast from void* is unchecked by the compiler, so the module's function must really have
  // the RenderViewFunction signature. An empty result means failure, with the reason left in
  // problem.
  const std::optional<std::string> picture =
      widgethost::drawPicture(reinterpret_cast<widgethost::RenderViewFunction>(symbol), viewJson,
                              options.format.c_str(), problem);
  if (!picture) {
    throw std::system_error(EIO, std::generic_category(), "drawing the widget failed: " + problem);
  }
  emit(options.output, *picture);
}

void runProvider(Request request, const ExtensionOptions& extension, const DrawOptions& options) {
  // Checked before the extension starts, so a refused command line has no effect and PNG bytes do
  // not land on a terminal.
  if (options.format == "png" && !options.output) {
    throw UsageError("--format png needs --output FILE");
  }
  extension.install();
  const auto host = startExtension();
  const std::string_view kind = lumora::QuivoWidget::kind;
  const WidgetFamily family = options.widgetFamily();
  // The same family goes into this context and into the view environment below, so the entry is
  // requested and drawn for one size.
  const widgethost::TimelineProviderContext context{
      .family = family, .isPreview = false, .displaySize = widgethost::displaySize(family)};

  // Each case of the switch fills the entry, which is why it is dereferenced afterwards without a
  // test. A new Request value must fill it too.
  std::optional<AnyEntry> entry;
  std::optional<double> reloadAfter;
  switch (request) {
    case Request::placeholder: entry = host->placeholder(kind, context); break;
    case Request::snapshot: entry = host->snapshot(kind, context); break;
    case Request::timeline: {
      widgethost::Timeline<AnyEntry> timeline = host->timeline(kind, context);
      // Needs a timeline with at least one entry. Only the first one is drawn and printed.
      entry = timeline.entries.front();
      // Placeholder and snapshot leave reloadAfter unset, and the JSON then has no such key.
      reloadAfter = timeline.policy.after;
      break;
    }
  }
  const widgethost::ViewNode view =
      host->view(kind, *entry, {.widgetFamily = family, .colorScheme = options.colorScheme()});

  // Text is made in this process, so unlike svg and png it works without the drawing module.
  if (options.format == "text") {
    emit(options.output, widgethost::viewText(view));
    return;
  }
  if (options.format == "svg" || options.format == "png") {
    draw(widgethost::viewJson(view), options);
    return;
  }
  // The document is put together by hand: the entry's own JSON goes in unescaped and must already
  // be a complete value. A timeline gives the keys entries, reloadAfter and view, in that order.
  std::string document = "{\"entries\":[" + entry->json() + "]";
  if (reloadAfter) {
    document += ",\"reloadAfter\":";
    lc::json::appendNumber(document, *reloadAfter);
  }
  document += ",\"view\":";
  widgethost::writeViewJson(document, view);
  document += "}\n";
  emit(options.output, document);
}

void addProviderCommand(CLI::App& widget, const char* name, const char* description,
                        Request request) {
  CLI::App* command = widget.add_subcommand(name, description);
  auto extension = std::make_shared<ExtensionOptions>();
  auto options = std::make_shared<DrawOptions>();
  extension->addTo(*command);
  options->addTo(*command);
  // Captures the request and both shared pointers by value, which keeps the parsed options alive
  // until the callback runs.
  command->callback([=] { runProvider(request, *extension, *options); });
}

// Does not reuse ExtensionOptions or DrawOptions: the window's clock runs on instead of standing
// still, and its scheme may also be "system".
struct WindowOptions {
  ContainerOption container;
  std::optional<std::string> state;
  std::string family = "medium";
  std::string scheme = "system";
  TimeZoneOption timeZone;
  AtOption at;
};

// GTK lives in the window module, so that no other command maps it.
void runWindow(const WindowOptions& options) {
  const auto container = options.container.resolve();
  if (!container) throw UsageError("--container: no shared container location");
  // Leaving --state out selects the default file, but giving it an empty value is an error.
  if (options.state && options.state->empty()) throw UsageError("--state needs a file");
  (void)options.timeZone.resolve();  // a bad zone is a usage error here
  const std::string state = options.state ? *options.state : defaultStateFile().string();
  const std::string zone = options.timeZone.name.value_or("");
  // The difference between the requested start and the present: an --at ahead of now gives a
  // positive offset, one in the past a negative one, and no --at gives 0.
  const double clockOffset =
      options.at.text ? options.at.resolve() - lc::SystemClock::shared().now() : 0;

  void* symbol = nullptr;
  try {
    symbol = loadPluginSymbol(window::moduleName, window::symbolName);
  } catch (const std::runtime_error& error) {
    throw std::system_error(ENOENT, std::generic_category(), error.what());
  }
  // These are borrowed pointers into container, state, zone and options, so all four must outlive
  // the module call below.
  const QuivoWindowOptions moduleOptions{
      .containerDirectory = container->c_str(),
      .stateFile = state.c_str(),
      .family = options.family.c_str(),
      .scheme = options.scheme.c_str(),
      .timeZone = zone.c_str(),
      .clockOffset = clockOffset,
  };
  QuivoWindowFailure failure{};
  // As in draw, the signature is taken on trust by the cast. A non-zero result becomes the
  // command's exit code, along with the message and detail the module filled in.
  const int code = reinterpret_cast<window::WindowFunction>(symbol)(&moduleOptions, &failure);
  if (code != 0) throw CommandFailure(code, failure.message, failure.detail);
}

void addWindowCommand(CLI::App& widget) {
  CLI::App* command = widget.add_subcommand(
      "window",
      "host the widget in a desktop window until it is closed, and send the daily reminder");
  auto options = std::make_shared<WindowOptions>();
  options->container.addTo(*command);
  command->add_option("--state", options->state,
                      "learner state file, for the reminder (default: "
                      "$XDG_DATA_HOME/quivo/learner-state.json)");
  command->add_option("--family", options->family, "widget size: small or medium")
      ->check(CLI::IsMember({"small", "medium"}))
      ->capture_default_str();
  command
      ->add_option("--scheme", options->scheme,
                   "colour scheme: light, dark, or system (the desktop's preference)")
      ->check(CLI::IsMember({"light", "dark", "system"}))
      ->capture_default_str();
  options->timeZone.addTo(*command);
  // Bound straight to the text field instead of through addTo, so that the help can say the clock
  // runs on. runWindow tests that same field to see whether a start was given.
  command->add_option("--at", options->at.text,
                      "start the window's clock at T (seconds since 2001-01-01T00:00:00Z or "
                      "ISO 8601); it runs on from there (default: the current instant)");
  command->callback([options] { runWindow(*options); });
}

struct TapOptions {
  ExtensionOptions extension;
  std::string revision;
  std::string cardID;
  std::string action;
};

}  // namespace

void addWidgetCommands(CLI::App& widget, std::string_view only) {
  constexpr std::string_view names[] = {"placeholder", "snapshot", "timeline", "tap", "window"};
  // A word that is none of the five names clears the filter, so all commands get defined. "tap"
  // defines just tap, while "tpa" defines all five and lets the error name the known ones.
  if (std::ranges::find(names, only) == std::end(names)) only = {};
  const auto wanted = [&](std::string_view name) { return only.empty() || only == name; };
  if (wanted("placeholder")) {
    addProviderCommand(widget, "placeholder", "the provider's placeholder entry (reads no file)",
                       Request::placeholder);
  }
  if (wanted("snapshot")) {
    addProviderCommand(widget, "snapshot", "the provider's snapshot entry", Request::snapshot);
  }
  if (wanted("timeline")) {
    addProviderCommand(widget, "timeline", "the provider's timeline, reloaded after 900 s",
                       Request::timeline);
  }
  if (wanted("window")) addWindowCommand(widget);
  // An early return, so a command added after this point would be defined only when tap is wanted.
  if (!wanted("tap")) return;

  CLI::App* tap = widget.add_subcommand("tap", "run the card change intent, as a button tap");
  auto options = std::make_shared<TapOptions>();
  options->extension.addTo(*tap);
  tap->add_option("--revision", options->revision, "snapshot revision the button was drawn with")
      ->required();
  tap->add_option("--card-id", options->cardID, "card id the button was drawn with")->required();
  tap->add_option("--action", options->action, "reveal, hide or next")->required();
  tap->callback([options] {
    // Same order as in runProvider: services first, then the launch, then the request to the host.
    options->extension.install();
    const auto host = startExtension();
    lumora::ChangeQuickCardIntent intent(options->revision, options->cardID, options->action);
    // The result says whether performing the intent asked for this widget kind to be reloaded, and
    // both answers are printed as JSON.
    const bool reloaded = host->perform(intent, lumora::QuivoWidget::kind);
    printJson(reloaded ? R"({"reloadRequested":true})" : R"({"reloadRequested":false})");
  });
}

}  // namespace quivo
