// The learner's app behind the web page: the learner state, the content,
// the phrase catalog and the widget, each through the library. Every answer
// the page gets is a record of View.h, built from the library's results.
//
// The state file is read afresh for every view, so changes made by other
// processes show at once. A change runs in two halves: prepare (on the
// server's thread: checks the request, refusing what is not in the course)
// and run (on the change thread: takes the state's lock, waiting at most
// changeLockWait, then loads, applies and saves), after which finish (on the
// server's thread again) publishes the widget's snapshot and builds the view.
// run touches nothing but the state file and the app's constant data, so it
// may wait for another process's lock without holding up the server.
//
// Not thread-safe apart from run: one thread calls everything else.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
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
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/speaking/ShadowingSession.h"
#include "LearningCore/study/AppState.h"
#include "WidgetHost/Timeline.h"
#include "WidgetHost/WidgetConfiguration.h"
#include "app/CatalogSync.h"
#include "app/Requests.h"
#include "app/SpeakingView.h"
#include "app/View.h"

namespace widgethost {
class WidgetHost;
}

namespace quivo::app {

struct AppFiles {
  std::filesystem::path state;
  std::filesystem::path container;
  std::filesystem::path content;
  std::filesystem::path phrases;
  std::filesystem::path songs;
  std::filesystem::path media;  // songs' audio, "{song id}.{extension}"; empty: none
};

// The audio file extensions --media may hold, with their media types.
struct AudioType {
  std::string_view extension;
  std::string_view mediaType;
};
inline constexpr std::array<AudioType, 6> audioTypes{{
    {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},
    {"mp4", "audio/mp4"},
    {"ogg", "audio/ogg"},
    {"opus", "audio/ogg"},
    {"wav", "audio/wav"},
}};

// A song's audio file and its media type.
struct AudioFile {
  std::filesystem::path path;
  std::string_view mediaType;
};

// The most words a practice round goes over.
inline constexpr std::size_t practiceRoundWords = 10;

// How long a change waits for another process's lock on the state.
inline constexpr auto changeLockWait = std::chrono::seconds(5);

// A request the app refuses: the HTTP status, a sentence for the learner
// (Vietnamese) and, for the server's standard error, the detail.
class Refusal : public std::runtime_error {
 public:
  Refusal(unsigned status, const std::string& message, std::string detail = {}, bool retry = false)
      : std::runtime_error(message), status_(status), detail_(std::move(detail)), retry_(retry) {}
  [[nodiscard]] unsigned status() const { return status_; }
  [[nodiscard]] const std::string& detail() const { return detail_; }
  [[nodiscard]] bool retry() const { return retry_; }

 private:
  unsigned status_;
  std::string detail_;
  bool retry_;
};

// One drawing of the widget, with where its buttons and links are.
struct WidgetPicture {
  std::string viewHash;  // changes whenever the view does
  std::string svg;
  std::vector<WidgetControl> controls;
};

// A change checked and ready to run: the step a writer's turn applies and,
// when given, what to do once the turn is over (with whether the state was
// saved), on the same thread.
struct PreparedChange {
  std::function<bool(lc::AppState&)> step;
  std::function<void(bool saved)> after = nullptr;
};

// A recorded attempt to assess, read from the state and its recording.
struct AssessmentJob {
  std::string attemptID;
  std::filesystem::path recording;  // its WAV file
  std::optional<std::string> reference;
};

// What running a change did.
struct ChangeOutcome {
  std::optional<lc::AppState> saved;  // the state saved, when the step changed it
  std::exception_ptr error;           // the lock, the load, the step or the save failed
  bool loaded = false;                // the state was read before the error
  bool timedOut = false;              // another holder kept the lock too long
};

class LearnerApp {
 public:
  // Loads the content and the sample catalogs and checks that the state file
  // loads; their errors propagate (nothing listens yet). The catalogs shown
  // are the ones on disk for the learner's backend (CatalogSync.h), else the
  // samples. Starts the widget extension on an in-process host with the
  // container and the calendar. Without a calendar, the machine's zone is
  // read at each use. `offline`: the catalogs are never refreshed.
  LearnerApp(AppFiles files, std::optional<lc::Calendar> calendar, bool offline = false);
  ~LearnerApp();
  LearnerApp(const LearnerApp&) = delete;
  LearnerApp& operator=(const LearnerApp&) = delete;

  [[nodiscard]] const AppFiles& files() const { return files_; }

  // The page's whole view now, as JSON.
  [[nodiscard]] std::string view();

  // The learner's theme ("light", "dark"); light while the state cannot be
  // read.
  [[nodiscard]] std::string theme() const;

  // A practice round's words (PracticeAnswer): read from the state, which
  // stays as it was; no words while the state cannot be read.
  [[nodiscard]] std::string practice() const;

  // The current drawing of "small-light", "medium-dark", ...; nothing for
  // another name. Drawn by view().
  [[nodiscard]] const WidgetPicture* picture(std::string_view name) const;

  // The content's word `id` with the learner's bookmark and standing
  // (WordAnswer), or nothing.
  [[nodiscard]] std::optional<std::string> word(std::string_view id) const;

  // Checks a change; throws Refusal(400) for bad arguments or words and
  // phrases not in the course.
  [[nodiscard]] PreparedChange prepareStartSession();
  [[nodiscard]] PreparedChange prepareReview(const ReviewRequest& request);
  [[nodiscard]] PreparedChange prepareSettings(const SettingsRequest& request);
  [[nodiscard]] PreparedChange prepareBookmark(const BookmarkRequest& request);
  // Refuses (400) a song or insight not in the catalog, a rating not known.
  [[nodiscard]] PreparedChange prepareSaveInsight(const SaveInsightRequest& request);
  [[nodiscard]] PreparedChange prepareRateInsight(const RateInsightRequest& request);

  // The song catalog (SongListAnswer), one song (SongAnswer) or nothing for
  // an unknown id, a mask of its lyrics (MaskAnswer) and the check of the
  // learner's answers to one (MaskCheckAnswer; Refusal(400) when the song
  // is unknown or the answers do not fit the mask).
  [[nodiscard]] std::string songList() const;
  [[nodiscard]] bool hasSong(std::string_view id) const;
  [[nodiscard]] std::optional<std::string> song(std::string_view id) const;
  [[nodiscard]] std::optional<std::string> mask(std::string_view id, std::int64_t percent,
                                                std::int64_t seed) const;
  [[nodiscard]] std::string checkMask(const MaskCheckRequest& request) const;
  // The song's audio: the file the learner added, else the first extension
  // of audioTypes found in --media.
  [[nodiscard]] std::optional<AudioFile> audio(std::string_view songID) const;
  // Stores `bytes` as the song's audio in songAudioDirectory(), under a name
  // the app draws, and records it in songLearning.localMediaFiles, both when
  // the change runs (replacing the song's previous file; the new file removed
  // again when the state is not saved). Refuses: 404 a song not in the
  // catalog, 413 more than maximumAudioBytes, 415 bytes that do not start
  // as an audio file of audioTypes does; when it runs, 507 a file that
  // cannot be written or a folder beyond songAudioBound.
  [[nodiscard]] PreparedChange prepareSongAudio(std::string_view songID, std::string bytes);
  // Where the learner's audio files are kept: beside the learner state.
  [[nodiscard]] std::filesystem::path songAudioDirectory() const;

  // The progress report over the last `days` days (ProgressReport's JSON).
  // Refusal: 400 a window outside 1...3660 days, 409 a state that cannot be
  // read.
  [[nodiscard]] std::string progress(std::int64_t days) const;

  // The speaking screen: the course's sentences and topics and the
  // learner's attempts (SpeakingAnswer).
  [[nodiscard]] std::string speaking() const;
  // One operation on the page's shadowing session (ShadowingView);
  // Refusal(400) for an unknown operation.
  [[nodiscard]] std::string shadowing(const ShadowingRequest& request);
  // The model sentence's audio (WAV) for a course sentence, or nothing; and
  // its words as they are spoken (a JSON list of SpokenSplit).
  [[nodiscard]] std::optional<std::string> modelAudio(std::string_view sentenceID) const;
  [[nodiscard]] std::optional<std::string> modelWords(std::string_view sentenceID) const;
  // A recording of the course's sentence or topic `exerciseID` in `mode`:
  // checked now (Refusal 400/413, nothing stored); the change writes the
  // file and adds the attempt, and removes the file again when the state
  // is not saved.
  [[nodiscard]] PreparedChange prepareRecording(std::string_view exerciseID, std::string_view mode,
                                                std::string wav);
  // Removes an attempt and, once that is saved, its recording.
  [[nodiscard]] PreparedChange prepareDeleteAttempt(const AttemptRequest& request);
  // The recording of an attempt the state holds, or nothing.
  [[nodiscard]] std::optional<std::filesystem::path> recording(std::string_view attemptID) const;
  // Reads what assessing an attempt needs; Refusal(400) for an unknown
  // attempt or a mode that is not assessed, 409 for a missing recording.
  [[nodiscard]] AssessmentJob prepareAssessment(const AttemptRequest& request) const;
  // Assesses in a child process (AssessorProcess.h); safe on another thread.
  // Gives up within a tenth of a second once `stop` becomes true. Throws
  // Refusal with the learner's sentence.
  [[nodiscard]] static lc::AssessmentResult assess(const AssessmentJob& job,
                                                   const std::atomic<bool>& stop);
  // Stores a result in its attempt; the attempt's status follows the result's.
  [[nodiscard]] static PreparedChange prepareStoreAssessment(std::string attemptID,
                                                             lc::AssessmentResult result);

  // Runs a prepared change; safe on another thread. Gives up when `stop`
  // becomes true or the lock stays taken for changeLockWait.
  [[nodiscard]] ChangeOutcome run(const PreparedChange& change,
                                  const std::atomic<bool>& stop) const;

  // The answer to a change that ran: the new view, with a notice when the
  // widget could not be updated. Throws Refusal: 503 when the lock was not
  // had in time, 409 when the state could not be read (nothing changed).
  std::string finish(const ChangeOutcome& outcome);

  std::string tapWidget(const TapRequest& request);

  // Library search over the content's words or the phrase catalog, shown
  // through the asking page's own window.
  [[nodiscard]] std::string search(const SearchRequest& request);

  // Starts refreshing the catalogs in the background: outcomes come back
  // through `post` (onto this object's thread), and `changed` is called
  // when what the pages show has changed.
  void startCatalogSync(CatalogSync::Post post, std::function<void()> changed);
  // Ends the background refreshes; before the thread behind `post` ends.
  void stopCatalogSync();
  // Refreshes the catalogs (`force`: the learner's "Cập nhật", which asks
  // the server whatever the freshness) and, when done, hands `done` the
  // view. Unforced, the loaders' windows keep the network quiet.
  void refreshCatalogs(bool force, std::function<void(std::string)> done = {});

  // The phrase `id` with its topic and reel link (PhraseAnswer), or nothing.
  [[nodiscard]] std::optional<std::string> phrase(std::string_view id) const;

  // A file in the container changed: another process may have tapped or
  // published, which on a phone would reach the widget host as a reload.
  void containerChanged();

  // Publishes the widget's snapshot from the stored state when it differs
  // from the published one, and then requests a reload. Does nothing while
  // the state cannot be read. Returns false when publishing failed (told on
  // standard error; tried again on the next change).
  bool publishFromStoredState();

 private:
  bool publish(const lc::AppState& state);
  void applyCatalogs(const SyncOutcome& outcome);
  // Switches the catalogs to the endpoint of `settings` when it changed.
  void followEndpoint(const lc::StudySettings& settings);
  [[nodiscard]] SyncView syncView(lc::Instant at, const lc::Calendar& zone) const;
  [[nodiscard]] AppView buildView();
  [[nodiscard]] lc::Calendar calendar() const;
  [[nodiscard]] bool inCourse(std::string_view wordID) const;
  [[nodiscard]] const lc::Song* findSong(std::string_view id) const;
  [[nodiscard]] std::optional<AudioFile> audio(
      std::string_view songID, const std::map<std::string, std::string>* added) const;
  WidgetView drawWidget();
  std::optional<RouteView> routeOf(const std::string& url) const;

  AppFiles files_;
  std::optional<lc::Calendar> calendar_;
  std::vector<lc::Word> words_;
  std::vector<lc::ReadingSentence> sentences_;
  std::vector<lc::SpeakingTopic> topics_;
  // Each page's shadowing session, by page; the oldest pages are forgotten
  // beyond a bound.
  std::map<std::string, lc::ShadowingSession> shadowingSessions_;
  std::vector<std::string> shadowingOrder_;
  std::vector<std::string> levels_;
  lc::PhraseCatalog phrases_;
  lc::SongCatalog songs_;
  std::unique_ptr<lc::VocabularySearchIndex> wordIndex_;
  std::shared_ptr<const lc::PhraseSearchIndex> phraseIndex_;
  // The catalogs' sync: the endpoint shown, where each catalog came from.
  std::unique_ptr<CatalogSync> sync_;
  std::string endpoint_;
  ShownCatalog<lc::PhraseCatalog> phraseSource_;
  ShownCatalog<lc::SongCatalog> songSource_;
  std::int64_t phraseRevision_ = 0;
  std::int64_t songRevision_ = 0;
  bool syncStarted_ = false;
  std::function<void()> catalogsChanged_;
  std::unique_ptr<widgethost::WidgetHost> host_;
  std::map<std::string, WidgetPicture, std::less<>> pictures_;
  // The timeline the host shows per family, kept until its reload instant
  // or a reload request: the host's own rule, not a fresh timeline per view.
  struct ShownTimeline {
    widgethost::Timeline<widgethost::AnyEntry> timeline;
    std::uint64_t reloadCount = 0;
  };
  std::map<int, ShownTimeline> timelines_;
  // Each page's search windows, by page and kind; the oldest pages are
  // forgotten beyond a bound.
  std::map<std::string, lc::LibraryPageWindow> windows_;
  std::vector<std::string> windowOrder_;
  bool publishFailed_ = false;
  std::string loggedProblem_;  // the state's problem last told on standard error
};

}  // namespace quivo::app
