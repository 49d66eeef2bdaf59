// The app's screens and their addresses. The server answers each address
// with the page, which shows the screen of the same name (app/web/NAME.js,
// listed in app/web/main.js). A screen with an id takes it as the rest of
// its address ("/words/word-airport"). Adding a screen: a row here, its ES
// module in app/web, and its requests beside LearnerApp.
#pragma once

#include <array>
#include <string_view>

namespace quivo::app {

struct Screen {
  std::string_view path;  // "/study"; with an id, "/words/" (ends in '/')
  std::string_view name;  // the module's name
};

inline constexpr std::array screens = {
    Screen{"/study", "study"},
    Screen{"/welcome", "welcome"},
    Screen{"/progress", "progress"},
    Screen{"/library/words", "library"},
    Screen{"/library/phrases", "library"},
    Screen{"/library/phrases/", "phrase"},
    Screen{"/words/", "word"},
    Screen{"/insights", "insights"},
    Screen{"/speaking", "speaking"},
    Screen{"/songs", "songs"},
    Screen{"/songs/", "songs"},
    Screen{"/settings", "settings"},
    Screen{"/widget", "widget"},
};

// Whether `path` (without its query) is one of the app's addresses; "/"
// is the study screen's as well.
[[nodiscard]] constexpr bool isScreenAddress(std::string_view path) {
  if (path == "/") return true;
  for (const Screen& screen : screens) {
    if (screen.path.ends_with('/')) {
      if (path.size() > screen.path.size() && path.starts_with(screen.path) &&
          path.find('/', screen.path.size()) == std::string_view::npos) {
        return true;
      }
    } else if (path == screen.path) {
      return true;
    }
  }
  return false;
}

}  // namespace quivo::app
