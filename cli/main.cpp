// quivo: the command-line face of the library. This file wires the command
// groups together and maps every error to its exit code; the groups live in
// their own files.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "LearningCore/foundation/AuthoringWarnings.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LearningCore/foundation/Version.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace {

using enum quivo::ExitCode;

// One line `quivo: MESSAGE`, then `quivo: DETAIL` when there is more to say.
int fail(int code, const std::string& message, std::string_view detail = {}) {
  std::string out = "quivo: " + message + "\n";
  if (!detail.empty()) {
    out += "quivo: ";
    out += detail;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stderr);
  return code;
}

// `unknown command "stdy" (did you mean "study"?)`, naming the group when
// there is one.
std::string unknownWord(std::string_view kind, std::string_view word,
                        const std::vector<std::string>& known, std::string_view group) {
  std::string message = "unknown " + std::string(kind) + " \"" + std::string(word) + "\"";
  if (!group.empty()) message += " in \"" + std::string(group) + "\"";
  const std::string* nearest = nullptr;
  std::size_t best = 0;
  for (const std::string& candidate : known) {
    const std::size_t distance = lc::authoring::editDistance(word, candidate);
    if (nearest == nullptr || distance < best) {
      nearest = &candidate;
      best = distance;
    }
  }
  // A suggestion only when the word is close: at most a third of it differs,
  // or it is the start of the candidate.
  if (nearest != nullptr && (best * 3 <= std::max(word.size(), nearest->size()) ||
                             (word.size() >= 2 && nearest->starts_with(word)))) {
    message += " (did you mean \"" + *nearest + "\"?)";
  } else {
    message += "; known: ";
    for (std::size_t i = 0; i < known.size(); ++i) {
      if (i > 0) message += ", ";
      message += known[i];
    }
  }
  return message;
}

std::vector<std::string> commandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(command->get_name());
  }
  return names;
}

std::vector<std::string> optionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// The usage problem of a command line CLI11 refused, told in terms of the
// word that is not known: the group, the command or an option. Nothing when
// every word is known and CLI11's own message says it better.
std::optional<std::string> unknownWordIn(const CLI::App& app, int argc, char** argv) {
  const CLI::App* current = &app;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") return std::nullopt;
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string name(word.substr(0, equals));
      if (name == "--help" || name == "--help-all" || name == "--version") continue;
      const CLI::Option* option = nullptr;
      try {
        option = current->get_option(name);
      } catch (const CLI::OptionNotFound&) {
        return unknownWord("option", name, optionNames(*current), path);
      }
      // Its value is the next word unless it was given after "=".
      if (equals == std::string_view::npos && option->get_items_expected_min() > 0) ++i;
      continue;
    }
    if (word.starts_with('-')) continue;
    const std::vector<std::string> known = commandNames(*current);
    if (known.empty()) continue;  // a positional argument
    if (std::ranges::find(known, word) == known.end()) {
      return unknownWord(path.empty() ? "command group" : "command", word, known, path);
    }
    current = current->get_subcommand(std::string(word));
    if (!path.empty()) path += ' ';
    path += word;
  }
  return std::nullopt;
}

CLI::App* group(CLI::App& app, const char* name, const char* description) {
  CLI::App* command = app.add_subcommand(name, description);
  command->require_subcommand(1);
  return command;
}

// The word after the chosen group (see chosenGroup), for a group that
// defines only the command it is asked for; empty when no group is chosen.
std::string_view chosenCommand;

struct Group {
  const char* name;
  const char* description;
  void (*add)(CLI::App& group);
};

// The command groups, in the order help lists them.
constexpr Group groups[] = {
    {"widget", "the home-screen widget on the stand-in host",
     [](CLI::App& group) { quivo::addWidgetCommands(group, chosenCommand); }},
    {"snapshot", "quick practice snapshots",
     [](CLI::App& group) {
       quivo::addSnapshotCommands(group);
       quivo::addSnapshotBuildCommand(group);
     }},
    {"route", "deep-link routes", &quivo::addRouteCommands},
    {"study", "the learner state and its study sessions",
     [](CLI::App& group) {
       quivo::addStudyCommands(group);
       quivo::addStudyProgressCommand(group);
     }},
    {"endpoint", "backend endpoint settings", &quivo::addEndpointCommands},
    {"content", "the built-in vocabulary content", &quivo::addContentCommands},
    {"songs", "song catalogs, lyrics and song learning",
     [](CLI::App& group) {
       quivo::addSongCatalogCommands(group);
       quivo::addSongLearningCommands(group);
       quivo::addSongCacheCommands(group);
     }},
    {"speaking", "shadowing and speaking assessments", &quivo::addSpeakingCommands},
    {"account", "signed-in account sessions", &quivo::addAccountCommands},
    {"phrases", "the phrase catalog", &quivo::addPhraseCommands},
    {"words", "vocabulary search", &quivo::addWordCommands},
    {"catalog", "remote catalog synchronisation", &quivo::addCatalogCommands},
};

// The group named by the first argument, when no argument asks for help or
// the version; empty otherwise.
std::string_view chosenGroup(int argc, char** argv) {
  if (argc < 2) return {};
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") break;
    if (word == "-h" || word.starts_with("--help") || word == "--version") return {};
  }
  const std::string_view first = argv[1];
  for (const Group& entry : groups) {
    if (first == entry.name) return first;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("quivo: vocabulary learning engine, widget host and demo", "quivo");
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "print help for every command");
  app.set_version_flag("--version", "quivo " + std::string(lc::version()),
                       "print the version and exit");

  // Each group is defined only when it may be used: a run whose first word
  // names a group parses that group alone (the other groups cannot be
  // reached from it), so the tool does not build the whole command tree to
  // answer one widget request. Help, the version and anything else see
  // every command.
  const std::string_view chosen = chosenGroup(argc, argv);
  if (!chosen.empty() && argc > 2) chosenCommand = argv[2];
  for (const Group& entry : groups) {
    if (!chosen.empty() && chosen != entry.name) continue;
    entry.add(*group(app, entry.name, entry.description));
  }
  if (chosen.empty()) {
    quivo::addDemoCommand(app);
    quivo::addServeCommand(app);
    quivo::addReferenceCommand(app);
  }

  // Every argument is text that may end up in a document or in the output,
  // so all must be valid UTF-8; refusing them here, before any command runs,
  // means nothing is read or written on behalf of an argument that could not
  // be saved and read back (file names included).
  for (int i = 1; i < argc; ++i) {
    if (!lc::json::isEncodableText(argv[i])) {
      return fail(usage, "argument " + std::to_string(i) + " is not valid UTF-8 text");
    }
  }

  try {
    app.parse(argc, argv);
    return success;
  } catch (const CLI::ParseError& error) {
    // CLI11 answers a help flag before it looks at the other words; an
    // unknown command or option beside it is still a usage error, not the
    // help of the command before it.
    if (const auto unknown = unknownWordIn(app, argc, argv)) return fail(usage, *unknown);
    if (dynamic_cast<const CLI::CallForHelp*>(&error) != nullptr) {
      std::cout << app.help();
      return success;
    }
    if (dynamic_cast<const CLI::CallForAllHelp*>(&error) != nullptr) {
      std::cout << app.help("", CLI::AppFormatMode::All);
      return success;
    }
    // Help for a subcommand arrives as CallForHelp thrown from it; CLI11
    // formats that case itself.
    if (error.get_exit_code() == 0) return app.exit(error);
    return fail(usage, error.what());
  } catch (...) {
    const quivo::ErrorReport report = quivo::reportCurrentError();
    return fail(report.code, report.message, report.detail);
  }
}
