/**
 * @file learningcore.h
 * @brief The library's C interface (liblearningcore.so.1).
 *
 * The study engine over a learner state file, the widget snapshot's build and
 * publish, and the widget's timeline entry and tap, for hosts in C or any
 * language with a C foreign-function interface (the Python package
 * `learningcore` uses it). Link with `-llearningcore`, or through
 * `pkg-config --cflags --libs learningcore-c` or CMake's `LearningCore::C`.
 *
 * - **Handles** are opaque; close what you open. A handle may be used from
 *   one thread at a time; different handles, from any threads. The widget
 *   calls (lc_widget_timeline, lc_widget_tap) may come from any thread: they
 *   take turns inside the library.
 * - **Strings** in are UTF-8 without NUL inside; a string that is not valid
 *   UTF-8 is refused with LC_INVALID_ARGUMENT. Strings the library returns
 *   through a `char**` belong to the caller, who frees them with lc_free; on
 *   failure nothing is returned and nothing needs freeing.
 * - **Errors**: every call that can fail returns an lc_status; no exception
 *   crosses this interface. After a failure, lc_last_error() is the English
 *   message of the calling thread's last failure (for a document read from a
 *   file, "FILE:LINE:COLUMN: problem") and lc_last_description() the
 *   learner's Vietnamese text when the learning rules refused (LC_REFUSED),
 *   else "". Both are always valid UTF-8: a byte of the input that is not
 *   (a path in another encoding) appears escaped as `\xNN`. A successful
 *   call leaves them as they were.
 * - **Times** are Unix time: seconds since 1970-01-01T00:00:00Z as a double,
 *   as lc_now() and `time()` give them, in every argument and in every JSON
 *   document the library returns (`dueAt`, `updatedAt`, a review's `at`, an
 *   entry's `date`). A time that is NaN or infinite is LC_INVALID_ARGUMENT.
 *   (The files on disk count from 2001-01-01T00:00:00Z; the C interface
 *   converts, so a host never sees that base.)
 * - **Time zones**: an IANA name such as "Asia/Ho_Chi_Minh"; null is the
 *   system's zone; "" and unknown names are LC_INVALID_ARGUMENT.
 * - **Locks**: changes to the learner state run under the state file's lock
 *   ("<state file>.lock"), shared with the `quivo` tool and C++ hosts: load,
 *   change and save in one turn, so no writer loses another's change.
 *
 * The JSON documents are compact UTF-8 with the keys in the order shown;
 * a host ignores keys it does not know (a minor version may add some).
 *
 * Compatibility: symbols are versioned (LEARNINGCORE_1) and the soname is
 * liblearningcore.so.1. A minor version may add functions, statuses, tap
 * outcomes and JSON keys; it never removes or changes one. LC_API_VERSION is
 * this header's. */
#ifndef LEARNINGCORE_H
#define LEARNINGCORE_H

#ifdef __cplusplus
extern "C" {
#endif

#define LC_API_VERSION 1

/** What a call came to. */
typedef enum lc_status {
  LC_OK = 0,
  /** A null handle or pointer where one is needed, a string that is not
   * valid UTF-8, an unknown rating, an empty or unknown time zone, a time
   * that is NaN or infinite. */
  LC_INVALID_ARGUMENT = 1,
  /** A document that is not JSON or not of its shape (the content bundle,
   * the learner state); the message names FILE:LINE:COLUMN. */
  LC_UNDECODABLE = 2,
  /** The learning rules refuse (invalidContent, invalidState,
   * unsupportedVersion): see lc_last_description(). */
  LC_REFUSED = 3,
  /** The file system: a file that cannot be read or written, a lock that
   * cannot be taken; the message names the path and carries errno's text. */
  LC_FILE_ERROR = 4,
  /** Another writer held the state's lock past lc_engine_set_lock_timeout's
   * timeout; nothing was changed. */
  LC_LOCK_TIMEOUT = 5,
  /** Anything else, running out of memory included. */
  LC_INTERNAL = 6
} lc_status;

/** What a widget tap came to (lc_widget_tap, which returns LC_OK for each). */
typedef enum lc_tap_outcome {
  LC_TAP_UNKNOWN_ACTION = 0, /**< not "reveal", "hide" or "next": nothing done */
  LC_TAP_NO_CONTAINER = 1,   /**< no container given: redraw only */
  LC_TAP_UNCHANGED = 2,      /**< an outdated picture or no usable snapshot */
  LC_TAP_WRITTEN = 3         /**< the interaction was written */
} lc_tap_outcome;

typedef struct lc_engine lc_engine;

/** The library's version, "MAJOR.MINOR.PATCH"; static, never freed. */
const char* lc_version(void);
/** The calling thread's last failure, in English ("" before any). The
 * pointer stays valid until the next call into the library on the same
 * thread; copy the text to keep it. */
const char* lc_last_error(void);
/** The learner's Vietnamese text of the calling thread's last failure when
 * it was LC_REFUSED, else "". Valid as long as lc_last_error()'s. */
const char* lc_last_description(void);
/** Frees a string the library returned; null is ignored. */
void lc_free(char* text);
/** The current time: Unix seconds. */
double lc_now(void);

/** Opens the engine over a content bundle file (loaded now) and a learner
 * state file (read at each call; a missing file is a new learner).
 * `time_zone` is an IANA zone such as "Asia/Ho_Chi_Minh", or null for the
 * system's; it sets the engine's days. On failure `*engine` is null.
 * @return LC_OK; LC_INVALID_ARGUMENT (null path or `engine`, a path not
 * UTF-8, "" or an unknown zone); LC_UNDECODABLE (the bundle is not JSON or
 * not a bundle, at FILE:LINE:COLUMN); LC_REFUSED (invalidContent,
 * unsupportedVersion); LC_FILE_ERROR (the bundle cannot be read);
 * LC_INTERNAL. */
lc_status lc_engine_open(const char* content_file, const char* state_file, const char* time_zone,
                         lc_engine** engine);
/** Closes the engine; null is ignored. */
void lc_engine_close(lc_engine* engine);
/** How long a change waits for the state's lock: below 0 (the default) as
 * long as it takes, else at most this many milliseconds, then
 * LC_LOCK_TIMEOUT. @return LC_OK; LC_INVALID_ARGUMENT (null engine). */
lc_status lc_engine_set_lock_timeout(lc_engine* engine, long milliseconds);

/** The stored learner state, read without the lock, as JSON: the state
 * file's document ({"schemaVersion":1,"settings":{…},"bookmarks":[…],
 * "progress":{"WORD":{"dueAt":T,"stage":N,"streak":N,…}},"reviews":[{"id":…,
 * "wordID":…,"at":T,"rating":…,"wasNew":B,"wasDue":B}],"session":{…}|null,
 * "attempts":[…],…}) with its times T in Unix seconds.
 * @return LC_OK; LC_INVALID_ARGUMENT (null argument); LC_UNDECODABLE (the
 * file is not JSON or not a state); LC_REFUSED (invalidState,
 * unsupportedVersion); LC_FILE_ERROR; LC_INTERNAL. */
lc_status lc_engine_state_json(lc_engine* engine, char** json);
/** Starts today's session at `at` unless one is in progress, under the
 * lock; the session as JSON ({"id":"UUID","wordIDs":["…",…],"cursor":N},
 * `cursor` the index of the next word to rate: the session is finished when
 * it equals the number of words), or "null" when there is none.
 * @return as lc_engine_state_json, and LC_LOCK_TIMEOUT; LC_INVALID_ARGUMENT
 * also for a time that is not finite. */
lc_status lc_engine_start_session(lc_engine* engine, double at, char** session_json);
/** Records one rating ("again", "hard" or "remembered") of a word in a
 * session at `at`, under the lock; `*recorded` is 0 when that review was
 * already logged (nothing changed), else 1.
 * @return as lc_engine_start_session; LC_INVALID_ARGUMENT also for an unknown
 * rating. */
lc_status lc_engine_review(lc_engine* engine, const char* word_id, const char* rating,
                           const char* session_id, double at, int* recorded);
/** What to study next at `at`, as JSON ({"kind":K,"count":N,"completed":N,
 * "total":N}, K one of "resume", "due", "fresh", "practice", "chooseLevel").
 * @return as lc_engine_state_json; LC_INVALID_ARGUMENT also for a time that
 * is not finite. */
lc_status lc_engine_next_action(lc_engine* engine, double at, char** json);
/** The activity of `at`'s day, as JSON ({"reviews":N,"recordings":N}).
 * @return as lc_engine_next_action. */
lc_status lc_engine_daily_activity(lc_engine* engine, double at, char** json);
/** The progress report over the last `days` days (1 to 3660; 0 for the
 * default 365) at `at` (Unix seconds): per-day history, streaks, the 30-day
 * forecast, stages, retention and speaking trends, the same JSON as
 * `quivo study progress`. Its days are calendar dates in the engine's zone
 * ("2026-12-15"); it holds no instants.
 * @return as lc_engine_next_action; LC_INVALID_ARGUMENT also for a window
 * outside 1...3660. */
lc_status lc_engine_progress_json(lc_engine* engine, double at, int days, char** json);
/** The widget's snapshot of the stored state at `at`, not published, as
 * JSON ({"schemaVersion":1,"revision":"UUID","updatedAt":T,"cards":[{"id":…,
 * "wordID":…,"term":…,"meaningVi":…,"subtitle":…,"dueAt":T|absent},…],
 * "dueDates":[T,…],"dailyGoal":N,"recentNewReviews":[{…a review…},…]}), times in Unix
 * seconds. @return as lc_engine_next_action. */
lc_status lc_engine_build_snapshot(lc_engine* engine, double at, char** json);
/** Builds the snapshot and publishes it into the widget's shared container
 * directory: kept (with its revision) when its content is unchanged, else
 * written atomically and the widget asked to reload; `*wrote` says which.
 * @return as lc_engine_next_action; LC_FILE_ERROR also when the container
 * cannot be written (the stored snapshot stays as it was). */
lc_status lc_engine_publish_snapshot(lc_engine* engine, const char* container, double at,
                                     int* wrote);

/** The widget's timeline entry at `at` from the container (null: none), as
 * JSON: {"date":T,"snapshot":{…as lc_engine_build_snapshot…},
 * "interaction":{"revision":…,"cardID":…,"revealed":B}}, "snapshot" absent
 * when the container holds none usable. A missing or damaged file reads as
 * absent: the widget's reads never fail. `time_zone` as lc_engine_open's.
 * @return LC_OK; LC_INVALID_ARGUMENT (null `entry_json`, a string not UTF-8,
 * "" or an unknown zone, a time not finite); LC_INTERNAL. */
lc_status lc_widget_timeline(const char* container, double at, const char* time_zone,
                             char** entry_json);
/** A tap on the widget's button drawn for `revision` and `card_id`: action
 * "reveal", "hide" or "next", applied at `at` under the container's lock
 * (`container` null: nothing to apply). `*outcome` is an lc_tap_outcome;
 * an unknown action is LC_OK with LC_TAP_UNKNOWN_ACTION.
 * @return LC_OK; LC_INVALID_ARGUMENT (a null string but `container` and
 * `time_zone`, a null `outcome`, a string not UTF-8, "" or an unknown zone, a
 * time not finite); LC_FILE_ERROR (the lock or the write failed: nothing
 * written); LC_INTERNAL. */
lc_status lc_widget_tap(const char* container, const char* revision, const char* card_id,
                        const char* action, double at, const char* time_zone, int* outcome);

#ifdef __cplusplus
}
#endif

#endif /* LEARNINGCORE_H */
