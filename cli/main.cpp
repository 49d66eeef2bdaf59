// quivo: the command-line face of the library. This file wires the command
// groups together and maps every error to its exit code; the groups live in
// their own files.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LearningCore/foundation/Version.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace {

enum ExitCode : int {
  success = 0,
  refused = 1,
  usage = 2,
  undecodable = 3,
  fileSystem = 4,
  network = 5,
};

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "quivo: %s\n", message.c_str());
  return code;
}

CLI::App* group(CLI::App& app, const char* name, const char* description) {
  CLI::App* command = app.add_subcommand(name, description);
  command->require_subcommand(1);
  return command;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("quivo: vocabulary learning engine, widget host and demo", "quivo");
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "print help for every command");
  app.set_version_flag("--version", "quivo " + std::string(lc::version()),
                       "print the version and exit");

  quivo::addWidgetCommands(*group(app, "widget", "the home-screen widget on the stand-in host"));
  CLI::App* snapshot = group(app, "snapshot", "quick practice snapshots");
  quivo::addSnapshotCommands(*snapshot);
  quivo::addSnapshotBuildCommand(*snapshot);
  quivo::addRouteCommands(*group(app, "route", "deep-link routes"));
  quivo::addStudyCommands(*group(app, "study", "the learner state and its study sessions"));
  quivo::addEndpointCommands(*group(app, "endpoint", "backend endpoint settings"));
  quivo::addContentCommands(*group(app, "content", "the built-in vocabulary content"));
  CLI::App* songs = group(app, "songs", "song catalogs, lyrics and song learning");
  quivo::addSongCatalogCommands(*songs);
  quivo::addSongLearningCommands(*songs);
  quivo::addSongCacheCommands(*songs);
  quivo::addSpeakingCommands(*group(app, "speaking", "shadowing and speaking assessments"));
  quivo::addAccountCommands(*group(app, "account", "signed-in account sessions"));
  quivo::addPhraseCommands(*group(app, "phrases", "the phrase catalog"));
  quivo::addWordCommands(*group(app, "words", "vocabulary search"));
  quivo::addCatalogCommands(*group(app, "catalog", "remote catalog synchronisation"));
  quivo::addDemoCommand(app);
  quivo::addReferenceCommand(app);

  try {
    app.parse(argc, argv);
    return success;
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return success;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return success;
  } catch (const CLI::ParseError& error) {
    // Help for a subcommand arrives as CallForHelp thrown from it; CLI11
    // formats that case itself.
    if (error.get_exit_code() == 0) return app.exit(error);
    return fail(usage, error.what());
  } catch (const quivo::UsageError& error) {
    return fail(usage, error.what());
  } catch (const lc::LearningError& error) {
    return fail(refused, std::string(error.name()) + ": " + error.what());
  } catch (const lc::json::DecodingError& error) {
    return fail(undecodable, error.what());
  } catch (const lc::json::EncodingError& error) {
    return fail(undecodable, error.what());
  } catch (const std::filesystem::filesystem_error& error) {
    return fail(fileSystem, error.path1().string() + ": " + error.code().message());
  } catch (const std::system_error& error) {
    return fail(fileSystem, error.what());
  } catch (const lc::URLError& error) {
    return fail(network, error.what());
  } catch (const lc::CancellationError& error) {
    return fail(network, error.what());
  } catch (const std::exception& error) {
    return fail(refused, std::string("unexpected error: ") + error.what());
  }
}
