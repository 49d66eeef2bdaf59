// The command groups of quivo. main.cpp creates each group and hands it to
// the functions that add its commands; each function lives in its own file.
#pragma once

#include <CLI/CLI.hpp>
#include <string_view>

namespace quivo {

// With `only` naming one of its commands, the widget group defines that
// command alone (a run that names it cannot reach the others).
void addWidgetCommands(CLI::App& widget, std::string_view only = {});  // WidgetCommands.cpp
void addSnapshotCommands(CLI::App& snapshot);      // SnapshotCommands.cpp: check, same-content
void addSnapshotBuildCommand(CLI::App& snapshot);  // SnapshotBuildCommand.cpp: build
void addRouteCommands(CLI::App& route);            // RouteCommands.cpp
void addStudyCommands(CLI::App& study);            // StudyCommands.cpp
void addStudyProgressCommand(CLI::App& study);     // StudyProgressCommand.cpp: progress
void addEndpointCommands(CLI::App& endpoint);      // EndpointCommands.cpp
void addContentCommands(CLI::App& content);        // ContentCommands.cpp
void addSongCatalogCommands(CLI::App& songs);      // SongCatalogCommands.cpp: check, cue, mask
void addSongLearningCommands(CLI::App& songs);     // SongLearningCommands.cpp: save-insight, rate
void addSongCacheCommands(CLI::App& songs);        // SongCacheCommands.cpp: cache-save, cache-load
void addSpeakingCommands(CLI::App& speaking);      // SpeakingCommands.cpp
void addAccountCommands(CLI::App& account);        // AccountCommands.cpp
void addPhraseCommands(CLI::App& phrases);         // PhraseCommands.cpp
void addWordCommands(CLI::App& words);             // WordCommands.cpp
void addCatalogCommands(CLI::App& catalog);        // CatalogCommands.cpp
void addDemoCommand(CLI::App& app);                // DemoCommand.cpp
void addServeCommand(CLI::App& app);               // ServeCommand.cpp
void addReferenceCommand(CLI::App& app);           // ReferenceCommand.cpp: man, bash-completion

}  // namespace quivo
