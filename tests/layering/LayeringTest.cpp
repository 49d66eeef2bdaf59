// The floors of the source tree, read from the includes themselves: an area of
// the library includes only areas on lower floors, the widget stands on the
// foundation, the scheduling floor and quick practice, and the widget host
// (drawing included) on the foundation alone. A new area must be given a
// floor here before it builds into the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each area's floor. An area may include its own headers and those of areas
// on lower floors, never those of its own floor or above.
const std::map<std::string, int> areaFloors = {
    {"foundation", 0},                                         //
    {"scheduling", 1},                                         //
    {"content", 2},    {"catalog", 2},  {"speaking", 2},       //
    {"account", 2},    {"songs", 2},    {"quickpractice", 2},  //
    {"phrases", 3},    {"study", 3},                           //
    {"library", 4},    {"progress", 4},                        //
};

// What the parts outside the library may include besides themselves.
const std::map<std::string, std::set<std::string>> partsAllowed = {
    {"LumoraWidget",
     {"LearningCore/foundation", "LearningCore/scheduling", "LearningCore/quickpractice",
      "WidgetHost"}},
    {"WidgetHost", {"LearningCore/foundation"}},
    {"WidgetHost/render", {"LearningCore/foundation", "WidgetHost"}},
    {"Speech", {"LearningCore/foundation", "LearningCore/speaking"}},
};

// The part a path inside the tree belongs to ("LearningCore/study",
// "LumoraWidget", "WidgetHost/render", ...), or nothing for other trees.
std::optional<std::string> partOf(const std::string& path) {
  const fs::path p(path);
  auto segment = p.begin();
  if (segment == p.end()) return std::nullopt;
  const std::string first = segment->string();
  const bool hasMore = std::next(segment) != p.end();
  if (first == "LearningCore" && hasMore && std::next(std::next(segment)) != p.end()) {
    return first + "/" + std::next(segment)->string();
  }
  if (first == "WidgetHost" && hasMore && std::next(segment)->string() == "render" &&
      std::next(std::next(segment)) != p.end()) {
    return std::string("WidgetHost/render");
  }
  if (first == "LumoraWidget" || first == "WidgetHost" || first == "Speech") return first;
  return std::nullopt;
}

// Why `from` may not include `to`, or nothing when it may.
std::optional<std::string> violation(const std::string& from, const std::string& to) {
  if (from == to) return std::nullopt;
  if (from.starts_with("LearningCore/")) {
    const auto floorOf = [](const std::string& part) -> std::optional<int> {
      if (!part.starts_with("LearningCore/")) return std::nullopt;
      const auto found = areaFloors.find(part.substr(std::string("LearningCore/").size()));
      if (found == areaFloors.end()) return std::nullopt;
      return found->second;
    };
    const std::optional<int> fromFloor = floorOf(from);
    if (!fromFloor) return "the area " + from + " has no floor in this test";
    const std::optional<int> toFloor = floorOf(to);
    if (!toFloor) return "the library includes " + to + ", which is not one of its areas";
    if (*toFloor >= *fromFloor) {
      return "floor " + std::to_string(*fromFloor) + " includes floor " + std::to_string(*toFloor);
    }
    return std::nullopt;
  }
  const auto allowed = partsAllowed.find(from);
  if (allowed == partsAllowed.end()) return "the part " + from + " has no rule in this test";
  if (allowed->second.contains(to)) return std::nullopt;
  return from + " may not stand on " + to;
}

struct Include {
  std::string file;  // relative to the source tree
  int line = 0;
  std::string target;   // as written between the quotes or angle brackets
  bool angled = false;  // <...>: found through the include path all the same
};

std::vector<Include> includesUnder(const fs::path& root, const std::string& top) {
  static const std::regex includeLine(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      ++number;
      std::smatch match;
      if (std::regex_search(text, match, includeLine)) {
        found.push_back(
            {fs::relative(entry.path(), root).generic_string(), number, match[2], match[1] == "<"});
      }
    }
  }
  return found;
}

TEST(LayeringTest, NoPartIncludesAHigherOne) {
  const fs::path root(QUIVO_SOURCE_DIR);
  std::vector<Include> includes;
  for (const char* top : {"LearningCore", "LumoraWidget", "WidgetHost", "Speech"}) {
    const std::vector<Include> more = includesUnder(root, top);
    includes.insert(includes.end(), more.begin(), more.end());
  }
  // A wrong root would find nothing and pass; the tree has hundreds.
  ASSERT_GT(includes.size(), 200u);

  std::vector<std::string> problems;
  for (const Include& include : includes) {
    const std::string where =
        include.file + ":" + std::to_string(include.line) + ": \"" + include.target + "\": ";
    const std::optional<std::string> from = partOf(include.file);
    if (!from) {
      problems.push_back(where + "the file is in no part");
      continue;
    }
    if (!include.angled && include.target.find('/') == std::string::npos) {
      problems.push_back(where + "includes start at the target folder");
      continue;
    }
    const std::optional<std::string> to = partOf(include.target);
    if (!to) continue;  // another project's header
    if (const std::optional<std::string> why = violation(*from, *to)) {
      problems.push_back(where + *why);
    }
  }
  std::string report;
  for (const std::string& problem : problems) report += problem + "\n";
  EXPECT_TRUE(problems.empty()) << report;
}

TEST(LayeringTest, TheRulesCatchCrossedFloors) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"LearningCore/study", "LearningCore/scheduling", true},
      {"LearningCore/study", "LearningCore/quickpractice", true},
      {"LearningCore/study", "LearningCore/study", true},
      {"LearningCore/songs", "LearningCore/study", false},
      {"LearningCore/quickpractice", "LearningCore/study", false},
      {"LearningCore/quickpractice", "LearningCore/songs", false},  // same floor
      {"LearningCore/scheduling", "LearningCore/foundation", true},
      {"LearningCore/foundation", "LearningCore/scheduling", false},
      {"LearningCore/newarea", "LearningCore/foundation", false},
      {"LearningCore/study", "LumoraWidget", false},
      {"LumoraWidget", "LearningCore/quickpractice", true},
      {"LumoraWidget", "LearningCore/study", false},
      {"WidgetHost", "LearningCore/foundation", true},
      {"WidgetHost", "LearningCore/quickpractice", false},
      {"WidgetHost", "WidgetHost/render", false},
      {"WidgetHost/render", "WidgetHost", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!violation(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(partOf("LearningCore/study/AppState.h"), "LearningCore/study");
  EXPECT_EQ(partOf("WidgetHost/render/Symbols.h"), "WidgetHost/render");
  EXPECT_EQ(partOf("WidgetHost/ViewJson.h"), "WidgetHost");
  EXPECT_EQ(partOf("CLI/CLI.hpp"), std::nullopt);
}

}  // namespace
