// quivo widget ...: the extension run on the stand-in host in a separate
// process, as the command line documents it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/foundation/JsonReader.h"
#include "LumoraWidget/WidgetFixtures.h"
#include "support/RunQuivo.h"

namespace lumora {
namespace {

using lc::testing::runQuivo;

// Each test gets its own container holding a snapshot with words a and b. Tests of usage errors or
// of an absent container call runQuivo without withContainer.
class WidgetCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture.writeSnapshot(testing::snapshotOf({testing::word("a", 1), testing::word("b", 2)}));
  }
  // Takes the arguments by value and returns them extended. The fixed instant of 1000 keeps dates
  // in the output predictable, as in the reload time of 1900.
  std::vector<std::string> withContainer(std::vector<std::string> arguments) const {
    arguments.insert(arguments.end(),
                     {"--container", fixture.container().string(), "--at", "1000"});
    return arguments;
  }
  testing::ContainerFixture fixture;
};

TEST_F(WidgetCommandsTest, TimelinePrintsEntryReloadInstantAndView) {
  const auto result = runQuivo(withContainer({"widget", "timeline", "--time-zone", "UTC"}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_FALSE(result.out.empty());
  EXPECT_EQ(result.out.back(), '\n');
  // Checks the beginning of the raw text, which also fixes the order of the keys. Parsing alone
  // would not show that.
  EXPECT_EQ(result.out.rfind(R"({"entries":[{"date":1000,"snapshot":{"schemaVersion":1,)", 0), 0u)
      << result.out;
  const auto document = lc::json::parse(result.out);
  // The reload comes 900 seconds after the entry: 1000 + 900 = 1900.
  EXPECT_EQ(lc::json::readDouble(document["reloadAfter"]), 1900);
  const auto entry = document["entries"].at(0);
  // Nothing has been tapped yet, so the interaction carries an empty revision although the
  // snapshot has REV-1.
  EXPECT_EQ(lc::json::readString(entry["interaction"]["revision"]), "");
  const auto view = document["view"];
  EXPECT_EQ(lc::json::readString(view["type"]), "widget");
  // No family or scheme was passed, so these are the defaults: medium and light.
  EXPECT_EQ(lc::json::readString(view["family"]), "systemMedium");
  EXPECT_EQ(lc::json::readString(view["scheme"]), "light");
  EXPECT_EQ(lc::json::readString(view["background"]), "#F5FAF2");
  EXPECT_EQ(lc::json::readString(view["url"]), "quivo://practice/word?id=a");
  EXPECT_NE(
      result.out.find(
          R"("intent":{"revision":"REV-1","cardID":"word:a","action":"reveal"},"disabled":false)"),
      std::string::npos);
}

TEST_F(WidgetCommandsTest, PlaceholderAndSnapshotHaveTheSameShapeWithoutReloadInstant) {
  const auto placeholder = runQuivo(withContainer({"widget", "placeholder"}));
  ASSERT_EQ(placeholder.exitCode, 0) << placeholder.err;
  // The container does hold a snapshot, but the placeholder entry goes from date straight to
  // interaction, without one.
  EXPECT_EQ(
      placeholder.out.rfind(
          R"({"entries":[{"date":1000,"interaction":{"revision":"","revealed":false}}],"view":{"type":"widget")",
          0),
      0u)
      << placeholder.out;
  const auto snapshot = runQuivo(withContainer({"widget", "snapshot"}));
  ASSERT_EQ(snapshot.exitCode, 0) << snapshot.err;
  EXPECT_NE(snapshot.out.find(R"("snapshot":{)"), std::string::npos);
  // A reload instant belongs to the timeline command. The snapshot command prints the stored cards
  // without it.
  EXPECT_EQ(snapshot.out.find("reloadAfter"), std::string::npos);
}

TEST_F(WidgetCommandsTest, FamilySchemeAndTextFormat) {
  const auto dark =
      runQuivo(withContainer({"widget", "timeline", "--family", "small", "--scheme", "dark"}));
  ASSERT_EQ(dark.exitCode, 0) << dark.err;
  // The short argument small is printed as systemSmall, and the dark scheme brings its own
  // background colour.
  EXPECT_NE(dark.out.find(R"("family":"systemSmall","scheme":"dark")"), std::string::npos);
  EXPECT_NE(dark.out.find(R"("background":"#1C262B")"), std::string::npos);

  const auto text = runQuivo(withContainer({"widget", "timeline", "--format", "text"}));
  ASSERT_EQ(text.exitCode, 0) << text.err;
  for (const char* shown : {"QUIVO", "term-a", "Hiện nghĩa", "2 từ đến hạn", "Luyện nói", "╭"}) {
    EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;
  }
  const auto file = fixture.directory.path() / "out.txt";
  // The file is written by widget snapshot but compared with the text of widget timeline. The two
  // views must agree, and --output must write the same bytes that would go to standard output.
  ASSERT_EQ(
      runQuivo(withContainer({"widget", "snapshot", "--format", "text", "--output", file.string()}))
          .exitCode,
      0);
  EXPECT_EQ(lc::readFile(file), text.out);
}

TEST_F(WidgetCommandsTest, UsageErrors) {
  // The arguments are refused before anything is printed. The tap row is complete except for its
  // missing --action, and the last row misspells the command itself.
  const std::vector<std::vector<std::string>> cases = {
      {"widget", "timeline", "--family", "large"},
      {"widget", "timeline", "--scheme", "sepia"},
      {"widget", "timeline", "--format", "pdf"},
      {"widget", "timeline", "--format", "png"},  // png needs --output
      {"widget", "timeline", "--at", "yesterday"},
      {"widget", "tap", "--revision", "R", "--card-id", "C"},
      // The placeholder shows no date, but a zone no one knows is refused
      // for every command alike.
      {"widget", "placeholder", "--time-zone", "Mars/Olympus"},
      {"widget", "placeholdr"},
  };
  for (const auto& arguments : cases) {
    const auto result = runQuivo(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments.back() << ": " << result.err;
    EXPECT_TRUE(result.out.empty());
  }
}

TEST_F(WidgetCommandsTest, WithoutAContainerTheTimelineStillReloads) {
  // An empty --container means there is no store to read. The command still exits with 0 and asks
  // for a reload at 5 + 900 = 905, so the widget gets another chance later.
  const auto result = runQuivo({"widget", "timeline", "--container", "", "--at", "5"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(
      result.out.rfind(
          R"({"entries":[{"date":5,"interaction":{"revision":"","revealed":false}}],"reloadAfter":905,)",
          0),
      0u)
      << result.out;
  EXPECT_NE(result.out.find("Một phút ôn từ"), std::string::npos);
}

TEST_F(WidgetCommandsTest, TapReportsTheReloadRequest) {
  struct Case {
    const char* action;
    const char* cardID;
    const char* out;
  };
  // The rows run in order against one container. An unknown action such as Reveal asks for no
  // reload but is not an error. A tap on a card that is not current asks for a reload, so that the
  // widget can catch up.
  const Case cases[] = {
      {"reveal", "word:a", "{\"reloadRequested\":true}\n"},
      {"Reveal", "word:a", "{\"reloadRequested\":false}\n"},
      {"next", "word:zzz", "{\"reloadRequested\":true}\n"},  // outdated
  };
  for (const Case& c : cases) {
    const auto result = runQuivo(withContainer(
        {"widget", "tap", "--revision", "REV-1", "--card-id", c.cardID, "--action", c.action}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, c.out) << c.action;
  }
  // The stored interaction is still the one from the first row, so neither the unknown action nor
  // the outdated card changed it.
  EXPECT_EQ(fixture.interactionBytes(),
            R"({"revision":"REV-1","cardID":"word:a","revealed":true})");
  // Without a container the tap only reloads.
  EXPECT_EQ(runQuivo({"widget", "tap", "--container", "", "--revision", "R", "--card-id", "C",
                      "--action", "next"})
                .out,
            "{\"reloadRequested\":true}\n");
}

TEST_F(WidgetCommandsTest, AFailingStoreExitsWithFourAndRequestsNoReload) {
  // A directory in place of the lock file makes opening it fail. Unlike removed permissions, this
  // also works when the tests run as root.
  std::filesystem::create_directories(fixture.file("widget-interaction.lock"));
  const auto result = runQuivo(withContainer(
      {"widget", "tap", "--revision", "REV-1", "--card-id", "word:a", "--action", "reveal"}));
  EXPECT_EQ(result.exitCode, 4);
  // Nothing is printed, not even a false reload answer, so a caller cannot take the failure for an
  // ignored tap.
  EXPECT_TRUE(result.out.empty());
  EXPECT_NE(result.err.find("widget-interaction.lock"), std::string::npos) << result.err;
}

TEST_F(WidgetCommandsTest, DrawingGoesThroughTheModule) {
  // The module is looked for beside the tool. Checking this first gives a clear message instead of
  // a failed drawing command.
  const std::filesystem::path module =
      std::filesystem::path(lc::testing::quivoPath()).parent_path() / "libquivo-render.so";
  ASSERT_TRUE(std::filesystem::exists(module)) << "the drawing module is not built";
  // fontconfig keeps its caches to the end of the process; not our leak.
  const std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0"};
  const auto svg = runQuivo(withContainer({"widget", "timeline", "--format", "svg"}), environment);
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  EXPECT_NE(svg.out.find("<svg"), std::string::npos);
  const auto png = fixture.directory.path() / "widget.png";
  const auto drawn =
      runQuivo(withContainer({"widget", "timeline", "--format", "png", "--output", png.string()}),
               environment);
  ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
  // These eight bytes are the signature that begins a PNG file.
  EXPECT_EQ(lc::readFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// Whether the tool under test links ICU, libcrypto, Boost.URL and libuuid
// in: as this build configured it, or as CI says of a release tool it runs
// these tests against (QUIVO_STATIC_DEPENDENCIES=1).
bool toolLinksItsLibrariesIn() {
#if QUIVO_STATIC_DEPENDENCIES
  return true;
#else
  // The variable may be unset, and building a string_view from a null pointer is undefined, so the
  // null check has to come first. Values other than 1 count as no.
  const char* said = std::getenv("QUIVO_STATIC_DEPENDENCIES");
  return said != nullptr && std::string_view(said) == "1";
#endif
}

// What the process really had mapped, dlopen included, as it exits: the
// widget commands load neither the HTTP client, drawing nor the desktop
// toolkit (GTK and GIO live in the window module, opened by `widget window`
// alone).
TEST(WidgetBinaryTest, WidgetCommandsMapNeitherHttpNorDrawingLibraries) {
  const std::vector<std::vector<std::string>> commands = {
      {"widget", "timeline", "--at", "1000", "--time-zone", "UTC"},
      {"widget", "snapshot", "--at", "1000", "--time-zone", "UTC"},
      {"widget", "placeholder"},
      {"widget", "tap", "--revision", "REV-1", "--card-id", "word:a", "--action", "reveal"},
  };
  // Copied, not referenced, because the container arguments are appended to it below.
  for (std::vector<std::string> command : commands) {
    SCOPED_TRACE(command[1]);
    // A new container for each command keeps the reveal stored by one run from reaching another.
    const testing::ContainerFixture fixture;
    fixture.writeSnapshot(testing::snapshotOf({testing::word("a", 0)}));
    const std::filesystem::path maps = fixture.directory.path() / "maps.txt";
    command.insert(command.end(), {"--container", fixture.container().string()});
    // The preloaded recorder writes the mappings to the path in QUIVO_MAPS_LOG. AddressSanitizer
    // normally insists on being first among the loaded libraries, which a preloaded one prevents,
    // so that check is turned off.
    const auto result = runQuivo(
        command, {"LD_PRELOAD=" QUIVO_FILE_CALL_RECORDER, "QUIVO_MAPS_LOG=" + maps.string(),
                  "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(result.out.starts_with("{")) << result.out.substr(0, 200);
    const std::string mapped = lc::readFileIfPresent(maps).value_or("");
    // Guards the absence checks below. A missing log reads as an empty string, in which no library
    // would be found, and the test would pass without having looked at anything.
    ASSERT_NE(mapped.find("libc.so"), std::string::npos) << mapped;
    for (const char* library :
         {"libcurl", "libquivo-http", "libquivo-render", "libcairo", "libpango", "libgobject",
          "libfontconfig", "libfreetype", "libpng", "libquivo-serve", "libquivo-speech",
          "libquivo-assess", "libespeak", "libpocketsphinx", "libsphinx", "libquivo-window",
          "libgtk-4", "libgio-2", "libgdk_pixbuf"}) {
      // The names are matched as substrings, so version suffixes and install paths do not matter.
      EXPECT_EQ(mapped.find(library), std::string::npos) << library << "\n" << mapped;
    }
    if (toolLinksItsLibrariesIn()) {
      // A tool built with its libraries linked in loads no shared ICU,
      // libcrypto, Boost.URL or libuuid at start.
      for (const char* library : {"libicu", "libcrypto", "libboost_url", "libuuid"}) {
        EXPECT_EQ(mapped.find(library), std::string::npos) << library << "\n" << mapped;
      }
    }
  }
}

}  // namespace
}  // namespace lumora
