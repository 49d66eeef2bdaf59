// The C interface over the C++ library: each entry point catches every
// exception, records its message for lc_last_error on the calling thread and
// answers with a status.
#include "learningcore.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Version.h"
#include "LearningCore/progress/ProgressReport.h"
#include "LearningCore/progress/detail/ProgressReportJson.h"
#include "LearningCore/scheduling/Rating.h"
#include "LearningCore/scheduling/detail/RatingJson.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/DailyLearningActivity.h"
#include "LearningCore/study/NextStudyAction.h"
#include "LearningCore/study/SnapshotBuilder.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "LearningCore/study/detail/DailyLearningActivityJson.h"
#include "LearningCore/study/detail/NextStudyActionJson.h"
#include "LumoraWidget/ChangeQuickCardIntent.h"
#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuickPracticeProvider.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "LumoraWidget/QuivoWidget.h"
#include "LumoraWidget/detail/QuickPracticeEntryJson.h"
#include "WidgetHost/WidgetCenter.h"

// Lets C callers open a study engine, read or change the learner state, and run the widget's
// calls. An entry point runs its work inside guarded, which turns a thrown exception into a status
// through fail. Inputs are checked first; reads then load the state afresh, while starting a
// session and reviewing go through change, which loads, edits and saves under the state's lock.
// Text results leave through give, as copies the caller frees. The widget calls use no engine:
// they install process-wide services and run while holding one mutex.
struct lc_engine {
  // Read once at open and reused by later calls, so edits to the bundle file are not seen until an
  // engine is opened again.
  lc::ContentBundle content;
  lc::StateRepository repository;
  // Empty means the system's zone. The name is stored rather than a calendar, and calendarOf looks
  // it up on each call that needs one.
  std::optional<std::string> timeZone;
  // Milliseconds a change waits for the state's lock; below zero it waits without limit.
  long lockTimeout = -1;
};

namespace {

// Raised inside an entry point for a status of its own.
struct Failure {
  lc_status status;
  std::string message;
};

// Thread-local, so a failure on one thread never replaces the message another is about to read.
// Only fail writes these two, which is why a successful call leaves the previous texts in place.
thread_local std::string lastError;
thread_local std::string lastDescription;

// `text` as valid UTF-8: each byte that starts no valid sequence becomes
// "\xNN" (a path or word given in another encoding, quoted in a message).
std::string validUtf8(std::string text) {
  // Valid text, the usual case, returns unchanged; the byte-by-byte copy below runs only for
  // damaged input.
  if (lc::json::isEncodableText(text)) return text;
  std::string out;
  // An escape takes four bytes in place of one, so the spare 16 cover five bad bytes before the
  // string has to grow.
  out.reserve(text.size() + 16);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The sequence length the lead byte announces: 0xC3 >> 5 is 0x6, so 2. A continuation byte
    // such as 0x80 or an impossible lead such as 0xFF matches no pattern and gets 0.
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xE  ? 3
                               : lead >> 3 == 0x1E ? 4
                                                   : 0;
    // The size test comes first so that a sequence cut off by the end of the text is not taken as
    // whole. For the bytes 61 E9 62, E9 announces three bytes but only two remain, so it is
    // escaped and the result reads a\xE9b.
    if (length > 0 && i + length <= text.size() &&
        lc::json::isEncodableText(std::string_view(text).substr(i, length))) {
      out.append(text, i, length);
      i += length;
    } else {
      static constexpr char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[lead >> 4];
      out += hex[lead & 0xF];
      // Only the one bad byte is skipped. The next byte is tried as a new start, so valid text
      // right after the damage survives.
      ++i;
    }
  }
  return out;
}

// Both texts are replaced together, so the description is emptied for any failure that passes none
// and cannot linger from an earlier refusal.
lc_status fail(lc_status status, std::string message, std::string description = {}) {
  try {
    lastError = validUtf8(std::move(message));
    lastDescription = validUtf8(std::move(description));
  } catch (...) {
    // Storing the message may itself run out of memory. Both texts are then cleared, so the caller
    // sees no message rather than a stale or half-updated pair, and the status is still returned.
    lastError.clear();
    lastDescription.clear();
  }
  return status;
}

// Runs `body`; every exception becomes a status and a message.
template <class Body>
lc_status guarded(Body&& body) noexcept {
  // Handlers are tried from top to bottom, so a specific type must stand above its base:
  // std::exception placed earlier would turn refusals and file errors into LC_INTERNAL. The
  // function is noexcept because an exception must not unwind into a C caller.
  try {
    body();
    return LC_OK;
  } catch (const Failure& failure) {
    return fail(failure.status, failure.message);
  } catch (const lc::DocumentError& error) {
    // Uses where() rather than what(), so the message carries the position in the document.
    return fail(LC_UNDECODABLE, error.where());
  } catch (const lc::json::DecodingError& error) {
    return fail(LC_UNDECODABLE, error.what());
  } catch (const lc::json::EncodingError& error) {
    return fail(LC_INVALID_ARGUMENT, error.what());
  } catch (const lc::LearningError& error) {
    // "CASE" or "CASE: DETAIL", and the learner's text.
    return fail(LC_REFUSED, error.what(), std::string(error.description()));
  } catch (const lc::UnknownTimeZoneError& error) {
    return fail(LC_INVALID_ARGUMENT, error.what());
  } catch (const std::filesystem::filesystem_error& error) {
    return fail(LC_FILE_ERROR, error.what());
  } catch (const std::system_error& error) {
    return fail(LC_FILE_ERROR, error.what());
  } catch (const std::invalid_argument& error) {
    return fail(LC_INVALID_ARGUMENT, error.what());
  } catch (const std::bad_alloc&) {
    return fail(LC_INTERNAL, "out of memory");
  } catch (const std::exception& error) {
    return fail(LC_INTERNAL, error.what());
  } catch (...) {
    return fail(LC_INTERNAL, "unknown error");
  }
}

// Must run before the pointer it tests is used. The message is a plain C string, so nothing is
// allocated when the condition holds.
void require(bool condition, const char* what) {
  if (!condition) throw Failure{LC_INVALID_ARGUMENT, what};
}

// A string argument: null only where `optional`, and valid UTF-8.
void requireText(const char* text, const char* name, bool optional = false) {
  if (text == nullptr) {
    if (optional) return;
    throw Failure{LC_INVALID_ARGUMENT, std::string("null ") + name};
  }
  // The text is measured up to its first NUL, so bytes after one are neither checked nor used.
  if (!lc::json::isEncodableText(text)) {
    throw Failure{LC_INVALID_ARGUMENT, std::string(name) + " is not valid UTF-8"};
  }
}

// Every JSON the interface returns counts its times from the Unix epoch, as
// the times it takes do.
template <class T>
std::string unixJson(const T& value) {
  return lc::json::encode(value, lc::json::Writer::InstantBase::unixEpoch);
}

// A copy the caller frees with lc_free.
char* copied(std::string_view text) {
  // Allocated with malloc because lc_free releases with free; new[] here would mismatch. The extra
  // byte holds the terminator, so empty text still yields a real one-byte string.
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) throw std::bad_alloc();
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

// The output is assigned only once the copy exists, so a failed allocation leaves the caller's
// pointer as it was.
void give(char** out, std::string_view text) {
  require(out != nullptr, "null output pointer");
  *out = copied(text);
}

lc::Instant instantOf(double unixSeconds) {
  // Refuses NaN and both infinities before conversion, so the code after it works only with finite
  // times.
  if (!std::isfinite(unixSeconds)) {
    throw Failure{LC_INVALID_ARGUMENT, "the time is not a finite number of seconds"};
  }
  return lc::Instant::fromUnixSeconds(unixSeconds);
}

// Only null selects the system's zone; an empty string is passed to the lookup like any other
// name.
lc::Calendar calendarOf(const char* timeZone) {
  return timeZone != nullptr ? lc::Calendar::named(timeZone) : lc::Calendar::current();
}

lc::Calendar calendarOf(const lc_engine& engine) {
  return engine.timeZone ? lc::Calendar::named(*engine.timeZone) : lc::Calendar::current();
}

lc::Rating ratingOf(const char* text) {
  requireText(text, "rating");
  const std::optional<lc::Rating> rating = lc::json::enumFromRaw<lc::Rating>(text);
  // Quoting the input is possible because requireText has already refused null and invalid UTF-8.
  if (!rating) throw Failure{LC_INVALID_ARGUMENT, std::string("unknown rating \"") + text + "\""};
  return *rating;
}

// One writer's turn on the engine's state: under the lock, waiting as the
// engine says; saves when `step` returns true.
template <class Step>
lc::AppState change(const lc_engine& engine, Step&& step) {
  // Declared outside the branches so that the lock, however obtained, is held until this function
  // returns, past the save.
  std::optional<lc::StateLock> lock;
  if (engine.lockTimeout < 0) {
    lock.emplace(engine.repository.lock());
  } else {
    // Comes back empty when the wait runs out. The throw then happens before anything is loaded,
    // so the state file is untouched.
    lock = engine.repository.tryLock(std::chrono::milliseconds(engine.lockTimeout));
    if (!lock) {
      throw Failure{LC_LOCK_TIMEOUT,
                    "another writer held " +
                        lc::StateLock::lockFileOf(engine.repository.url()).string() + " for " +
                        std::to_string(engine.lockTimeout) + " ms"};
    }
  }
  // Loaded only once the lock is held. A state read earlier could miss another writer's save, and
  // saving it would erase that change.
  lc::AppState state = engine.repository.load();
  // When the step returns false the file is not rewritten, but the state is still returned to the
  // caller.
  if (step(state)) engine.repository.save(state, *lock);
  return state;
}

// The extension's services for one widget call: the container, the clock
// stopped at `at`, the zone's calendar. The services are the process's, so
// widget calls take turns.
std::mutex widgetCalls;

// Call only while holding widgetCalls, and keep holding it until the widget work ends; otherwise
// another call could swap the container, clock or zone midway.
void installServices(const char* container, double at, const char* timeZone) {
  // The arguments are built before install runs, so a bad time or unknown zone throws with the
  // earlier services still in place.
  lumora::ExtensionServices::install({
      .containerDirectory =
          container != nullptr ? std::optional<std::filesystem::path>(container) : std::nullopt,
      .clock = std::make_shared<const lc::FixedClock>(instantOf(at)),
      .calendar = calendarOf(timeZone),
  });
}

}  // namespace

extern "C" {

const char* lc_version(void) {
  // Built on the first call and kept for the life of the process, so the returned pointer needs no
  // freeing.
  static const std::string version(lc::version());
  return version.c_str();
}

const char* lc_last_error(void) { return lastError.c_str(); }
const char* lc_last_description(void) { return lastDescription.c_str(); }
void lc_free(char* text) { std::free(text); }
double lc_now(void) { return lc::SystemClock::shared().now().unixSeconds(); }

lc_status lc_engine_open(const char* content_file, const char* state_file, const char* time_zone,
                         lc_engine** engine) {
  return guarded([&] {
    // The output is nulled right after this check and before anything else can fail, so a failed
    // open never leaves a stale handle.
    require(engine != nullptr, "null engine pointer");
    *engine = nullptr;
    requireText(content_file, "content file");
    requireText(state_file, "state file");
    requireText(time_zone, "time zone", true);
    // Owned by a unique_ptr until the last step, so the engine is freed if the zone check below
    // throws.
    auto made = std::make_unique<lc_engine>(lc_engine{
        .content = lc::ContentBundle::loadFile(content_file),
        .repository = lc::StateRepository(state_file),
        .timeZone = time_zone != nullptr ? std::optional<std::string>(time_zone) : std::nullopt,
    });
    static_cast<void>(calendarOf(*made));  // an unknown zone fails here
    *engine = made.release();
  });
}

void lc_engine_close(lc_engine* engine) { delete engine; }

lc_status lc_engine_set_lock_timeout(lc_engine* engine, long milliseconds) {
  return guarded([&] {
    require(engine != nullptr, "null engine");
    // Every negative value is stored as -1. Zero is kept and means a timed attempt with no
    // waiting, not an endless one.
    engine->lockTimeout = milliseconds < 0 ? -1 : milliseconds;
  });
}

lc_status lc_engine_state_json(lc_engine* engine, char** json) {
  return guarded([&] {
    require(engine != nullptr, "null engine");
    give(json, unixJson(engine->repository.load()));
  });
}

lc_status lc_engine_start_session(lc_engine* engine, double at, char** session_json) {
  return guarded([&] {
    // The output pointer is checked before the change; found null afterwards, the call would fail
    // with the session already saved.
    require(engine != nullptr && session_json != nullptr, "null argument");
    const lc::Instant now = instantOf(at);
    const lc::Calendar calendar = calendarOf(*engine);
    const lc::AppState state = change(*engine, [&](lc::AppState& current) {
      current.startSession(engine->content.words, now, calendar);
      // Always true, so the state is saved even if startSession kept a session already in
      // progress.
      return true;
    });
    give(session_json, unixJson(state.session));
  });
}

lc_status lc_engine_review(lc_engine* engine, const char* word_id, const char* rating,
                           const char* session_id, double at, int* recorded) {
  return guarded([&] {
    require(engine != nullptr && recorded != nullptr, "null argument");
    requireText(word_id, "word id");
    requireText(session_id, "session id");
    const lc::Rating given = ratingOf(rating);
    const lc::Instant now = instantOf(at);
    const lc::Calendar calendar = calendarOf(*engine);
    bool done = false;
    // The step's result does two jobs: it decides whether the state is saved and it becomes the
    // caller's flag. A repeated review gives false, so the file is not rewritten and 0 is
    // reported.
    change(*engine, [&](lc::AppState& state) {
      done = state.review(word_id, given, session_id, now, calendar);
      return done;
    });
    *recorded = done ? 1 : 0;
  });
}

lc_status lc_engine_next_action(lc_engine* engine, double at, char** json) {
  return guarded([&] {
    require(engine != nullptr && json != nullptr, "null argument");
    const lc::Instant now = instantOf(at);
    // Read without taking the lock, so this query does not wait behind a writer using change.
    const lc::AppState state = engine->repository.load();
    give(json, unixJson(lc::NextStudyAction::make(state, engine->content.words, now,
                                                  calendarOf(*engine))));
  });
}

lc_status lc_engine_daily_activity(lc_engine* engine, double at, char** json) {
  return guarded([&] {
    require(engine != nullptr && json != nullptr, "null argument");
    const lc::Instant now = instantOf(at);
    const lc::AppState state = engine->repository.load();
    give(json, unixJson(lc::DailyLearningActivity::make(state, now, calendarOf(*engine))));
  });
}

lc_status lc_engine_progress_json(lc_engine* engine, double at, int days, char** json) {
  return guarded([&] {
    require(engine != nullptr && json != nullptr, "null argument");
    const lc::Instant now = instantOf(at);
    // Zero stands for the default window and is replaced before the range check. A negative count,
    // or one above maxDays, fails there before the state is loaded.
    const int window = days == 0 ? lc::ProgressOptions::defaultDays : days;
    require(window >= 1 && window <= lc::ProgressOptions::maxDays, "days out of range");
    const lc::AppState state = engine->repository.load();
    // Encoded without the Unix time base because the report holds calendar dates and no instants.
    give(json, lc::json::encode(lc::ProgressReport::make(state, now, calendarOf(*engine),
                                                         {.days = window})));
  });
}

lc_status lc_engine_build_snapshot(lc_engine* engine, double at, char** json) {
  return guarded([&] {
    require(engine != nullptr && json != nullptr, "null argument");
    const lc::Instant now = instantOf(at);
    const lc::AppState state = engine->repository.load();
    give(json, unixJson(lc::buildQuickPracticeSnapshot(state, engine->content.words, now)));
  });
}

lc_status lc_engine_publish_snapshot(lc_engine* engine, const char* container, double at,
                                     int* wrote) {
  return guarded([&] {
    require(engine != nullptr && wrote != nullptr, "null argument");
    // Required here, unlike in the widget calls, where a null container is accepted.
    requireText(container, "container");
    const lc::Instant now = instantOf(at);
    const lc::AppState state = engine->repository.load();
    const lumora::PublishOutcome published =
        lumora::QuickPracticeSharedStore(container).publishSnapshot(
            lc::buildQuickPracticeSnapshot(state, engine->content.words, now));
    // The widget is asked to reload only after a real write; an unchanged snapshot would redraw
    // the same cards.
    if (published.wrote) {
      widgethost::WidgetCenter::shared().reloadTimelines(lumora::QuivoWidget::kind);
    }
    *wrote = published.wrote ? 1 : 0;
  });
}

lc_status lc_widget_timeline(const char* container, double at, const char* time_zone,
                             char** entry_json) {
  return guarded([&] {
    require(entry_json != nullptr, "null output pointer");
    requireText(container, "container", true);
    requireText(time_zone, "time zone", true);
    // Taken after the plain argument checks and before the services are installed, then held until
    // the entry has been built and copied.
    const std::lock_guard<std::mutex> turn(widgetCalls);
    installServices(container, at, time_zone);
    give(entry_json, unixJson(lumora::QuickPracticeProvider::makeEntry()));
  });
}

lc_status lc_widget_tap(const char* container, const char* revision, const char* card_id,
                        const char* action, double at, const char* time_zone, int* outcome) {
  return guarded([&] {
    require(outcome != nullptr, "null outcome pointer");
    requireText(container, "container", true);
    requireText(revision, "revision");
    requireText(card_id, "card id");
    requireText(action, "action");
    requireText(time_zone, "time zone", true);
    const std::lock_guard<std::mutex> turn(widgetCalls);
    installServices(container, at, time_zone);
    using Outcome = lumora::ChangeQuickCardIntent::Outcome;
    // Outcomes are mapped by name, so the numbers C callers rely on do not depend on the order of
    // the C++ enum. If performTap throws, the caller's value is left unwritten.
    switch (lumora::ChangeQuickCardIntent(revision, card_id, std::string(action)).performTap()) {
      case Outcome::unknownAction: *outcome = LC_TAP_UNKNOWN_ACTION; break;
      case Outcome::noContainer: *outcome = LC_TAP_NO_CONTAINER; break;
      case Outcome::unchanged: *outcome = LC_TAP_UNCHANGED; break;
      case Outcome::written: *outcome = LC_TAP_WRITTEN; break;
    }
  });
}

}  // extern "C"
