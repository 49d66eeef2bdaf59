// The learner's app behind the web page: the learner state, the content,
// the phrase catalog and the widget, each through the library. Every answer
// the page gets is one JSON document, the "view" below, built from the
// library's results; the page draws it and decides nothing.
//
// The state file is read afresh for every view and every change, so changes
// made by other processes show at once; a change is read, applied and saved
// in one step. When the state file cannot be read or decoded the view says
// so, changes are refused and nothing is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/library/LibraryPageWindow.h"
#include "LearningCore/library/PhraseSearchIndex.h"
#include "LearningCore/library/VocabularySearchIndex.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/study/AppState.h"
#include "cli/serve/Requests.h"

namespace widgethost {
class WidgetHost;
}

namespace quivo::serve {

struct AppFiles {
  std::filesystem::path state;
  std::filesystem::path container;
  std::filesystem::path content;
  std::filesystem::path phrases;
};

// A change the app refuses: the HTTP status and a sentence for the learner.
class Refusal : public std::runtime_error {
 public:
  Refusal(unsigned status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  [[nodiscard]] unsigned status() const { return status_; }

 private:
  unsigned status_;
};

// One drawing of the widget, with where its buttons and links are.
struct WidgetPicture {
  std::string viewHash;  // changes whenever the view does
  std::string svg;
  std::string controls;  // JSON array of the tappable areas
};

class LearnerApp {
 public:
  // Loads the content and the phrase catalog and checks that the state file
  // loads; their errors propagate (nothing listens yet). Starts the widget
  // extension on an in-process host with the container and the calendar.
  LearnerApp(AppFiles files, lc::Calendar calendar);
  ~LearnerApp();
  LearnerApp(const LearnerApp&) = delete;
  LearnerApp& operator=(const LearnerApp&) = delete;

  [[nodiscard]] const AppFiles& files() const { return files_; }

  // The page's whole view now.
  [[nodiscard]] std::string view();

  // The current drawing of "small-light", "medium-dark", ...; nothing for
  // another name. Drawn by view().
  [[nodiscard]] const WidgetPicture* picture(std::string_view name) const;

  // The content's word `id` as JSON, or nothing.
  [[nodiscard]] std::optional<std::string> word(std::string_view id) const;

  // Changes, each answering the new view. Bad arguments throw Refusal(400);
  // an unreadable state throws Refusal(409) and writes nothing.
  std::string startSession();
  std::string review(const ReviewRequest& request);
  std::string saveSettings(const SettingsRequest& request);
  std::string setBookmark(const BookmarkRequest& request);
  std::string tapWidget(const TapRequest& request);

  // Library search over the content's words or the phrase catalog, shown
  // through a page window: {"results":[...],"total":N,"more":TOKEN|null}.
  [[nodiscard]] std::string search(const SearchRequest& request);

  // A file in the container changed: another process may have tapped or
  // published, which on a phone would reach the widget host as a reload.
  void containerChanged();

  // Publishes the widget's snapshot from the stored state when it differs
  // from the published one. Does nothing while the state cannot be read.
  void publishFromStoredState();

 private:
  template <class Change>
  std::string changeState(Change&& change);
  void publish(const lc::AppState& state);
  void drawWidget(lc::json::Writer& writer);

  AppFiles files_;
  lc::Calendar calendar_;
  std::vector<lc::Word> words_;
  std::vector<std::string> levels_;
  lc::PhraseCatalog phrases_;
  std::unique_ptr<lc::VocabularySearchIndex> wordIndex_;
  std::unique_ptr<lc::PhraseSearchIndex> phraseIndex_;
  std::unique_ptr<widgethost::WidgetHost> host_;
  std::map<std::string, WidgetPicture, std::less<>> pictures_;
  lc::LibraryPageWindow wordWindow_{20};
  lc::LibraryPageWindow phraseWindow_{20};
};

}  // namespace quivo::serve
