/* The library's C interface (liblearningcore.so): the study engine over a
 * learner state file, the widget snapshot's build and publish, and the
 * widget's timeline entry and tap, for hosts in C or any language with a C
 * foreign-function interface (the Python package `learningcore` uses it).
 *
 * - Handles are opaque; close what you open. A handle may be used from one
 *   thread at a time; different handles, from any threads.
 * - Strings in and out are UTF-8. Strings the library returns through a
 *   `char**` belong to the caller, who frees them with lc_free.
 * - Every call that can fail returns an lc_status; no exception crosses this
 *   interface. After a failure, lc_last_error() is the English message of the
 *   calling thread's last failure, and lc_last_description() the learner's
 *   Vietnamese text when the learning rules refused (LC_REFUSED), else "".
 * - Times are seconds since 1970-01-01T00:00:00Z (double).
 * - Changes to the learner state run under the state file's lock
 *   ("<state file>.lock"), shared with the `quivo` tool and C++ hosts:
 *   load, change and save in one turn, so no writer loses another's change.
 *
 * Symbols are versioned (LEARNINGCORE_1); LC_API_VERSION is this header's. */
#ifndef LEARNINGCORE_H
#define LEARNINGCORE_H

#ifdef __cplusplus
extern "C" {
#endif

#define LC_API_VERSION 1

typedef enum lc_status {
  LC_OK = 0,
  LC_INVALID_ARGUMENT = 1, /* a null handle or pointer, an unknown rating, action or zone */
  LC_UNDECODABLE = 2,      /* a document that is not JSON or not of its shape */
  LC_REFUSED = 3,          /* the learning rules refuse (see lc_last_description) */
  LC_FILE_ERROR = 4,       /* the file system; the message carries errno's text */
  LC_LOCK_TIMEOUT = 5,     /* another writer held the state's lock past the timeout */
  LC_INTERNAL = 6          /* anything else, running out of memory included */
} lc_status;

/* What a widget tap came to (lc_widget_tap). */
typedef enum lc_tap_outcome {
  LC_TAP_UNKNOWN_ACTION = 0, /* not reveal, hide or next: nothing done */
  LC_TAP_NO_CONTAINER = 1,
  LC_TAP_UNCHANGED = 2, /* an outdated picture or no usable snapshot */
  LC_TAP_WRITTEN = 3
} lc_tap_outcome;

typedef struct lc_engine lc_engine;

/* The library's version, "MAJOR.MINOR.PATCH". */
const char* lc_version(void);
/* The calling thread's last failure: English message; learner's text. */
const char* lc_last_error(void);
const char* lc_last_description(void);
/* Frees a string the library returned; null is ignored. */
void lc_free(char* text);
/* The current time, seconds since 1970. */
double lc_now(void);

/* Opens the engine over a content bundle file (loaded now; its errors name
 * FILE:LINE:COLUMN) and a learner state file (read at each call; a missing
 * file is a new learner). `time_zone` is an IANA zone such as
 * "Asia/Ho_Chi_Minh", or null for the system's. */
lc_status lc_engine_open(const char* content_file, const char* state_file, const char* time_zone,
                         lc_engine** engine);
void lc_engine_close(lc_engine* engine);
/* How long a change waits for the state's lock: below 0 (the default) as
 * long as it takes, else at most this many milliseconds (LC_LOCK_TIMEOUT). */
lc_status lc_engine_set_lock_timeout(lc_engine* engine, long milliseconds);

/* The stored state document (JSON), read without the lock. */
lc_status lc_engine_state_json(lc_engine* engine, char** json);
/* Starts today's session unless one is in progress, under the lock; the
 * session as JSON ({"id":…,"wordIDs":[…],"cursor":N,…}), or "null". */
lc_status lc_engine_start_session(lc_engine* engine, double at, char** session_json);
/* Records one rating ("again", "hard" or "remembered") of a word in a
 * session, under the lock; *recorded is 0 when that review was already
 * logged. */
lc_status lc_engine_review(lc_engine* engine, const char* word_id, const char* rating,
                           const char* session_id, double at, int* recorded);
/* What to study next ({"kind":…,"count":N,"completed":N,"total":N}). */
lc_status lc_engine_next_action(lc_engine* engine, double at, char** json);
/* Today's activity ({"reviews":N,"recordings":N}). */
lc_status lc_engine_daily_activity(lc_engine* engine, double at, char** json);
/* The progress report over the last `days` days (1 to 3660; 0 for the
 * default 365) at `at` (seconds since 1970): per-day history, streaks, the
 * 30-day forecast, stages, retention and speaking trends, the same JSON as
 * `quivo study progress`. Its days are calendar dates in the engine's zone
 * ("2026-12-15"); it holds no instants. LC_INVALID_ARGUMENT for a window
 * outside 1...3660. */
lc_status lc_engine_progress_json(lc_engine* engine, double at, int days, char** json);
/* The widget's snapshot of the stored state (JSON), not published. */
lc_status lc_engine_build_snapshot(lc_engine* engine, double at, char** json);
/* Builds the snapshot and publishes it into the widget's shared container
 * directory: kept (with its revision) when its content is unchanged, else
 * written atomically and the widget asked to reload; *wrote says which. */
lc_status lc_engine_publish_snapshot(lc_engine* engine, const char* container, double at,
                                     int* wrote);

/* The widget's timeline entry at `at` from the container, as JSON. */
lc_status lc_widget_timeline(const char* container, double at, const char* time_zone,
                             char** entry_json);
/* A tap on the widget's button drawn for `revision` and `card_id`: action
 * "reveal", "hide" or "next", applied under the container's lock. */
lc_status lc_widget_tap(const char* container, const char* revision, const char* card_id,
                        const char* action, double at, const char* time_zone, int* outcome);

#ifdef __cplusplus
}
#endif

#endif /* LEARNINGCORE_H */
