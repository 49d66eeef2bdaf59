// The speaking screen's side of LearnerApp: the course's sentences and
// topics, the shadowing sessions of the open pages, recordings and their
// attempts, and pronunciation assessment through the assess module.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/Uuid.h"
#include "LearningCore/speaking/SpeakingAttempt.h"
#include "LearningCore/speaking/SpeakingMode.h"
#include "LearningCore/speaking/SpeechSegments.h"
#include "LearningCore/study/DailyLearningActivity.h"
#include "LearningCore/study/StateRepository.h"
#include "Speech/Assessment.h"
#include "app/AssessorProcess.h"
#include "app/LearnerApp.h"
#include "app/LearnerFolders.h"
#include "app/ModelSpeech.h"
#include "app/Recording.h"
#include "cli/PluginLoader.h"

namespace quivo::app {
namespace {

namespace fs = std::filesystem;

// Bounds shadowingSessions_ and shadowingOrder_ together. A page that was dropped to make room and
// asks again starts from a new session.
constexpr std::size_t maximumShadowingPages = 64;

// Turns a failed load into an empty optional, so each caller picks its own answer: speaking()
// leaves the attempts out, slowSpeech() falls back to false, recording() finds nothing and
// prepareAssessment() refuses with 409.
std::optional<lc::AppState> readState(const fs::path& file) {
  try {
    return lc::StateRepository(file).load();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string_view phaseName(lc::ShadowingSession::Phase phase) {
  using Phase = lc::ShadowingSession::Phase;
  // There is no default case, so a compiler that checks enum switches can point out a phase added
  // later. The return after the switch covers only a value outside the enumerators.
  switch (phase) {
    case Phase::ready: return "ready";
    case Phase::listening: return "listening";
    case Phase::preparing: return "preparing";
    case Phase::countdown: return "countdown";
    case Phase::shadowing: return "shadowing";
    case Phase::review: return "review";
  }
  return "ready";
}

// The result points into `sentences`, so it is valid only while that vector is unchanged. The
// first match wins, and an unknown id gives nullptr.
const lc::ReadingSentence* findSentence(const std::vector<lc::ReadingSentence>& sentences,
                                        std::string_view id) {
  for (const lc::ReadingSentence& sentence : sentences) {
    if (sentence.id == id) return &sentence;
  }
  return nullptr;
}

// A state that cannot be read counts as normal speed, so the model sentence can still be played
// without it.
bool slowSpeech(const fs::path& stateFile) {
  const std::optional<lc::AppState> state = readState(stateFile);
  return state && state->settings.slowSpeech;
}

// Returns a reference into the caller's optional. Pass a named one that outlives the reference, as
// prepareAssessment() does; a temporary would leave it dangling.
const lc::AppState& stateOrRefuse(const std::optional<lc::AppState>& state) {
  if (!state) throw Refusal(409, "Không đọc được dữ liệu học.", "the state cannot be read");
  return *state;
}

}  // namespace

// Builds the answer in two parts: the course's sentences and topics, which need no stored state,
// then today's count and the attempts, which do.
std::string LearnerApp::speaking() const {
  SpeakingAnswer answer;
  answer.maximumSentenceSeconds = maximumSentenceSeconds;
  for (const lc::ReadingSentence& sentence : sentences_) {
    answer.sentences.push_back(
        {.id = sentence.id, .textEn = sentence.textEn, .translationVi = sentence.translationVi});
  }
  for (const lc::SpeakingTopic& topic : topics_) {
    SpeakingTopicView view{.id = topic.id,
                   .titleVi = topic.titleVi,
                   .promptEn = topic.promptEn,
                   .promptVi = topic.promptVi,
                   .suggestedWords = {},
                   .minSeconds = topic.minSeconds,
                   .maxSeconds = topic.maxSeconds};
    // The headwords follow the order of the topic's ids. An id that matches no word of the course
    // is left out without an error.
    for (const std::string& id : topic.suggestedWordIds) {
      for (const lc::Word& word : words_) {
        if (word.id == id) view.suggestedWords.push_back(word.headword);
      }
    }
    answer.topics.push_back(std::move(view));
  }
  const std::optional<lc::AppState> state = readState(files_.state);
  // Without a readable state the learner still gets the sentences and topics, only with no
  // attempts.
  if (!state) return lc::json::encode(answer);
  answer.recordingsToday =
      lc::DailyLearningActivity::make(*state, lc::SystemClock::shared().now(), calendar())
          .recordings;
  const fs::path folder = recordingsFolder(files_.state);
  const std::vector<lc::SpeakingAttempt>& attempts = state->attempts;
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const lc::SpeakingAttempt& attempt = attempts[i];
    AttemptView view{.id = attempt.id,
                     .exerciseID = attempt.exerciseID,
                     .title = attempt.title,
                     .mode = attempt.mode,
                     .reference = attempt.reference,
                     .topic = attempt.topic,
                     .createdAt = lc::toIso8601(attempt.createdAt),
                     .duration = attempt.duration,
                     .status = attempt.status,
                     .audio = std::nullopt,
                     .assessable = lc::SpeakingMode::supportsAssessment(attempt.mode),
                     .result = attempt.result,
                     .previous = std::nullopt};
    std::error_code error;
    // The path is derived from the attempt's id; audioFilename only tells whether a recording was
    // stored. The link is given only if the file is also on disk, so the page is not offered audio
    // that is gone.
    if (const auto file = recordingFile(folder, attempt.id);
        attempt.audioFilename && file && fs::is_regular_file(*file, error)) {
      view.audio = "/api/speaking/audio?id=" + attempt.id;
    }
    // The attempts are kept in the order recorded: the nearest comparable
    // one before this is the previous.
    for (std::size_t j = i; j-- > 0;) {
      const lc::SpeakingAttempt& earlier = attempts[j];
      // A comparable attempt that was never assessed is passed over and the search goes on, since
      // it has no scores to compare with.
      if (attempt.comparable(earlier) && earlier.result) {
        view.previous = PreviousScores{.id = earlier.id,
                                       .accuracy = earlier.result->accuracy,
                                       .fluency = earlier.result->fluency,
                                       .completeness = earlier.result->completeness};
        break;
      }
    }
    answer.attempts.push_back(std::move(view));
  }
  std::stable_sort(
      answer.attempts.begin(), answer.attempts.end(),
      [](const AttemptView& a, const AttemptView& b) { return a.createdAt > b.createdAt; });
  // Equal instants: the later recorded first.
  return lc::json::encode(answer);
}

// Finds or creates the page's session, applies one operation to it, and answers with the state
// after it. Operations that belong to one run carry its token, so a late request from an earlier
// run can be told apart.
std::string LearnerApp::shadowing(const ShadowingRequest& request) {
  // The id becomes a map key that is kept, so its length is bounded as well as the number of
  // pages.
  if (request.page.empty() || request.page.size() > 64) {
    throw Refusal(400, "Yêu cầu không hợp lệ.", "bad page id");
  }
  auto found = shadowingSessions_.find(request.page);
  if (found == shadowingSessions_.end()) {
    // Drops the page whose session was created first, not the one idle longest: later requests do
    // not move a page in shadowingOrder_. With 64 pages open, the 65th removes the first. The map
    // entry goes first because its key is read from front().
    if (shadowingOrder_.size() >= maximumShadowingPages) {
      shadowingSessions_.erase(shadowingOrder_.front());
      shadowingOrder_.erase(shadowingOrder_.begin());
    }
    found = shadowingSessions_.emplace(request.page, lc::ShadowingSession()).first;
    shadowingOrder_.push_back(request.page);
  }
  lc::ShadowingSession& session = found->second;
  const auto token = request.token ? lc::Uuid::parse(*request.token) : std::nullopt;
  // finishListening and tick are judged by whether they changed this pair. Both halves count: a
  // tick from countdown with 3 remaining to countdown with 2 keeps the phase but is still
  // accepted.
  const auto before = std::make_pair(session.phase(), session.remaining());
  ShadowingView view;
  if (request.op == "listen" || request.op == "prepare") {
    // An empty result means no run was started: runToken stays unset and the request is answered
    // as not accepted.
    const auto started = request.op == "listen" ? session.listen() : session.prepare();
    if (started) view.runToken = started->string();
    view.accepted = started.has_value();
  } else if (request.op == "finishListening") {
    // Only the run whose model ended: a cancelled run's model, ending late,
    // must not finish a later run's listening.
    if (token && *token == session.generation()) session.finishListening();
    view.accepted = before != std::make_pair(session.phase(), session.remaining());
  } else if (request.op == "startCountdown" || request.op == "tick") {
    // A missing or unreadable token reaches neither call, so the session stays as it was.
    if (token) {
      if (request.op == "startCountdown") {
        view.accepted = session.startCountdown(*token);
      } else {
        (void)session.tick(*token);
        view.accepted = before != std::make_pair(session.phase(), session.remaining());
      }
    }
  } else if (request.op == "review") {
    // Review and cancel need no token: they act on whatever run the session is in and are reported
    // as accepted even if nothing changed.
    session.reviewRecording();
    view.accepted = true;
  } else if (request.op == "cancel") {
    session.cancel();
    view.accepted = true;
  } else {
    throw Refusal(400, "Yêu cầu không hợp lệ.", "unknown shadowing operation " + request.op);
  }
  // Read after the operation, and sent also when it was not accepted, so a page that fell out of
  // step learns the current phase and token.
  view.phase = phaseName(session.phase());
  view.remaining = session.remaining();
  view.token = session.generation().string();
  view.busy = session.isBusy();
  return lc::json::encode(view);
}

// The speed setting is read from the stored state on each call, so a change applies from the next
// request. An unknown sentence gives an empty optional.
std::optional<std::string> LearnerApp::modelAudio(std::string_view sentenceID) const {
  const lc::ReadingSentence* sentence = findSentence(sentences_, sentenceID);
  if (sentence == nullptr) return std::nullopt;
  return modelSpeech(sentence->textEn, slowSpeech(files_.state)).wav;
}

std::optional<std::string> LearnerApp::modelWords(std::string_view sentenceID) const {
  const lc::ReadingSentence* sentence = findSentence(sentences_, sentenceID);
  if (sentence == nullptr) return std::nullopt;
  // Must use the same text and speed as modelAudio(): the word times belong to that audio, and at
  // another speed the highlighting would drift from the sound.
  const ModelSpeech spoken = modelSpeech(sentence->textEn, slowSpeech(files_.state));
  std::vector<SpokenSplit> splits;
  for (const speech::SpokenWord& word : spoken.words) {
    const lc::SpeechSegments split(sentence->textEn,
                                   lc::Utf16Range{.start = word.start, .length = word.length});
    splits.push_back({.atMs = word.audioMs,
                      .before = split.before,
                      .active = split.active,
                      .after = split.after});
  }
  return lc::json::encode(splits);
}

// Checks all that needs no stored state here, before any change. The returned step then writes the
// file and adds the attempt, and `after` takes the file away again if the state was not saved.
PreparedChange LearnerApp::prepareRecording(std::string_view exerciseID, std::string_view mode,
                                            std::string wav) {
  lc::NewSpeakingAttempt fields{.exerciseID = std::string(exerciseID),
                                .title = {},
                                .mode = std::string(mode),
                                .reference = std::nullopt,
                                .topic = std::nullopt,
                                .audioFilename = std::nullopt,
                                .duration = 0};
  // These limits hold for sentences; a topic replaces both below.
  double minSeconds = minimumRecordingSeconds;
  double maxSeconds = maximumSentenceSeconds;
  if (mode == lc::SpeakingMode::shadowing || mode == lc::SpeakingMode::scripted) {
    const auto sentence =
        std::find_if(sentences_.begin(), sentences_.end(),
                     [&](const lc::ReadingSentence& one) { return one.id == exerciseID; });
    if (sentence == sentences_.end()) {
      throw Refusal(400, "Câu này không có trong khóa học.",
                    "no sentence \"" + std::string(exerciseID) + "\"");
    }
    fields.title = sentence->textEn;
    fields.reference = sentence->textEn;
  } else if (mode == lc::SpeakingMode::unscripted) {
    const auto topic =
        std::find_if(topics_.begin(), topics_.end(),
                     [&](const lc::SpeakingTopic& one) { return one.id == exerciseID; });
    if (topic == topics_.end()) {
      throw Refusal(400, "Chủ đề này không có trong khóa học.",
                    "no topic \"" + std::string(exerciseID) + "\"");
    }
    fields.title = topic->titleVi;
    fields.topic = topic->promptEn;
    // The grace widens the topic's window at both ends: were it 2 seconds, a topic of 30 to 60
    // would accept 28 to 62. The max() keeps a short topic from going below the general minimum.
    minSeconds =
        std::max(minSeconds, static_cast<double>(topic->minSeconds) - recordingGraceSeconds);
    maxSeconds = static_cast<double>(topic->maxSeconds) + recordingGraceSeconds;
  } else {
    throw Refusal(400, "Yêu cầu không hợp lệ.", "unknown speaking mode " + std::string(mode));
  }
  double seconds = 0;
  try {
    // Must run before `wav` is moved from below. The length it returns is what the attempt stores
    // as its duration, not a figure sent by the page.
    seconds = checkRecording(wav, minSeconds, maxSeconds);
  } catch (const RecordingRefused& refused) {
    throw Refusal(refused.status(), refused.what(), refused.detail());
  }
  const lc::SpeakingAttempt attempt = lc::SpeakingAttempt::make(std::move(fields));
  const fs::path folder = recordingsFolder(files_.state);
  // The id comes from make() just above, not from a request, so the optional is dereferenced
  // without a check.
  const fs::path file = *recordingFile(folder, attempt.id);
  // Held through a shared pointer so that copying the step does not copy the whole recording.
  auto bytes = std::make_shared<const std::string>(std::move(wav));
  return {
      .step =
          [attempt, folder, file, bytes, seconds](lc::AppState& state) {
            // Counted within the step, just before the write, rather than while preparing. With
            // 1999 files one more fits; with 2000 it is refused. A folder that does not exist yet
            // has room and is created below.
            if (!hasRoomFor(folder, bytes->size(), recordingsBound)) {
              throw Refusal(507,
                            "Đã lưu quá nhiều bản ghi âm (tối đa " +
                                std::to_string(recordingsBound.files) + " tệp, " +
                                std::to_string(recordingsBound.bytes >> 20) +
                                " MB). Hãy xóa bớt bản ghi cũ. Chưa có gì thay đổi.",
                            folder.string() + " is full");
            }
            try {
              makePrivateFolder(folder);
              // The file is written before the state is touched, so a failed write leaves the list
              // of attempts as it was.
              lc::writeFileAtomically(file, *bytes);
            } catch (const std::exception& error) {
              throw Refusal(507,
                            "Không lưu được bản ghi âm: ổ đĩa đã đầy hoặc thư mục bản ghi không "
                            "ghi được. Chưa có gì thay đổi.",
                            file.string() + ": " + error.what());
            }
            // The attempt must be in the list before updateAttempt() can find it by id and fill in
            // the file name and duration.
            state.attempts.push_back(attempt);
            return state.updateAttempt(attempt.id, [&](lc::SpeakingAttempt& added) {
              added.audioFilename = file.filename().string();
              added.duration = seconds;
            });
          },
      .after =
          [file](bool saved) {
            // Without this, a failed save would leave a recording that no attempt refers to. The
            // error_code overload does not throw, nor does it report a file that is already gone.
            if (saved) return;
            std::error_code ignored;
            fs::remove(file, ignored);
          },
  };
}

// The attempt leaves the state first and its file goes only after the save. The other order could
// leave a stored attempt whose recording is lost.
PreparedChange LearnerApp::prepareDeleteAttempt(const AttemptRequest& request) {
  const fs::path folder = recordingsFolder(files_.state);
  const std::optional<fs::path> file = recordingFile(folder, request.id);
  return {
      .step =
          [id = request.id](lc::AppState& state) {
            const auto erased = std::erase_if(
                state.attempts, [&](const lc::SpeakingAttempt& one) { return one.id == id; });
            // Also the answer for an id that recordingFile() does not accept, since such an id
            // simply matches no attempt.
            if (erased == 0) {
              throw Refusal(404, "Không tìm thấy lần nói này.", "no attempt " + id);
            }
            return true;
          },
      .after =
          [file](bool saved) {
            if (!saved || !file) return;
            std::error_code error;
            fs::remove(*file, error);
            // A missing file is not an error for remove(), so deleting an attempt without a
            // recording logs nothing. A real failure is only logged, because the attempt is
            // already deleted.
            if (error) {
              std::fprintf(stderr, "quivo serve: cannot remove %s: %s\n", file->c_str(),
                           error.message().c_str());
            }
          },
  };
}

// Gives a path only if the id is one recordingFile() accepts, an attempt in the state has it, and
// the file exists. The id is tested first, which spares loading the state for a malformed one.
std::optional<fs::path> LearnerApp::recording(std::string_view attemptID) const {
  const auto file = recordingFile(recordingsFolder(files_.state), attemptID);
  if (!file) return std::nullopt;
  const std::optional<lc::AppState> state = readState(files_.state);
  // Needing a stored attempt means a file that outlived its deleted attempt is no longer served.
  if (!state || std::none_of(state->attempts.begin(), state->attempts.end(),
                             [&](const lc::SpeakingAttempt& one) { return one.id == attemptID; })) {
    return std::nullopt;
  }
  std::error_code error;
  if (!fs::is_regular_file(*file, error)) return std::nullopt;
  return file;
}

AssessmentJob LearnerApp::prepareAssessment(const AttemptRequest& request) const {
  const std::optional<lc::AppState> state = readState(files_.state);
  const lc::AppState& stored = stateOrRefuse(state);
  const auto attempt =
      std::find_if(stored.attempts.begin(), stored.attempts.end(),
                   [&](const lc::SpeakingAttempt& one) { return one.id == request.id; });
  if (attempt == stored.attempts.end()) {
    throw Refusal(404, "Không tìm thấy lần nói này.", "no attempt " + request.id);
  }
  // Tested before the file is looked for, so a shadowing attempt gets this answer whether or not
  // its recording exists.
  if (!lc::SpeakingMode::supportsAssessment(attempt->mode)) {
    throw Refusal(400, "Bài nhại theo không được chấm phát âm.",
                  "mode " + attempt->mode + " is not assessed");
  }
  // This reads the state a second time; an attempt deleted since the first read ends in the 409
  // below.
  const auto path = recording(request.id);
  std::error_code error;
  // On failure file_size() returns the largest value, not 0, so `error` must be tested too, and
  // after the call that sets it.
  if (!path || fs::file_size(*path, error) == 0 || error) {
    throw Refusal(409, "Không tìm thấy tệp ghi âm của lần nói này.", "no recording " + request.id);
  }
  // Only a scripted attempt has a text the learner was meant to read. An unscripted one is
  // assessed without a reference; its topic prompt is not passed on.
  return {
      .attemptID = attempt->id,
      .recording = *path,
      .reference = attempt->mode == lc::SpeakingMode::scripted ? attempt->reference : std::nullopt};
}

// Runs the job in a child process and turns each kind of failure into a Refusal. It does not touch
// the stored state; prepareStoreAssessment() puts the result there.
lc::AssessmentResult LearnerApp::assess(const AssessmentJob& job, const std::atomic<bool>& stop) {
  try {
    lc::AssessmentResult result = assessInChildProcess(job.recording, job.reference, stop);
    if (!result.hasValidScores()) {
      // Thrown inside the try on purpose: the last handler turns it into the 500 answer, and the
      // invalid scores never reach the state.
      throw std::runtime_error("the assessor gave scores outside 0...100");
    }
    return result;
  } catch (const AssessmentStopped& error) {
    throw Refusal(503, "Máy chủ đang dừng; chưa có gì thay đổi.", error.what(), true);
  } catch (const speech::AssessmentRefused& error) {
    throw Refusal(422, "Không chấm được bản ghi này. Hãy ghi âm lại rõ hơn.",
                  std::string("assessment refused: ") + error.what());
  } catch (const std::exception& error) {
    // Handlers are tried in order, so this general one must stay last, or it could take the cases
    // that have their own answer above.
    throw Refusal(500, "Chưa chấm được phát âm; hãy thử lại.",
                  std::string("assessment failed: ") + error.what(), true);
  }
}

// Looks the attempt up again by id, because it may have been deleted between preparing the
// assessment and storing its result.
PreparedChange LearnerApp::prepareStoreAssessment(std::string attemptID,
                                                  lc::AssessmentResult result) {
  return {
      .step = [attemptID = std::move(attemptID), result = std::move(result)](lc::AppState& state) {
        if (!state.updateAttempt(attemptID, [&](lc::SpeakingAttempt& attempt) {
              attempt.result = result;
              // Only "partial" is carried over; any other status from the assessor is stored as
              // "completed".
              attempt.status = result.status == "partial" ? "partial" : "completed";
            })) {
          throw Refusal(404, "Lần nói này đã bị xóa.", "no attempt " + attemptID);
        }
        return true;
      }};
}

}  // namespace quivo::app
