"""The learning engine from Python, through liblearningcore.so.1 (cffi, ABI mode).

    import learningcore
    with learningcore.Engine("content-bundle.json", "state.json") as engine:
        session = engine.start_session()
        if session and session["cursor"] < len(session["wordIDs"]):
            word = session["wordIDs"][session["cursor"]]
            engine.review(word, "remembered", session["id"])
        engine.publish_snapshot("container")

Times are Unix time, seconds since 1970 as time.time() gives them: every
`at` argument (None means now) and every time in the dicts that come back
(a card's "dueAt", a snapshot's "updatedAt", a review's "at", an entry's
"date"), so `card["dueAt"] <= time.time()` compares as it reads. The files
on disk count from 2001; the library converts.

Strings are str (paths also os.PathLike); a string with a NUL raises
ValueError, an argument of the wrong type TypeError naming it. Failures of
the library raise a subclass of learningcore.Error (InvalidArgument,
Undecodable, Refused, FileError, LockTimeout, InternalError) with the
library's status, its English message, the file, line and column the
message names (for a document read from a file) and, when the learning
rules refused, the learner's Vietnamese description. Errors pickle, so they
cross process pools.

Changes to the learner state run under the state file's lock, shared with
the quivo tool and C++ hosts. An Engine may be shared between threads: its
calls take turns (a lock inside); the widget functions may be called from
any thread.

time_zone is an IANA name ("Asia/Ho_Chi_Minh"), or None for the system's
zone; "" and unknown names raise InvalidArgument, as in C.
"""

import json
import numbers
import os
import re
import threading

from learningcore import _location
from learningcore._ffi import ffi as _ffi

__all__ = [
    "Engine", "Error", "InvalidArgument", "Undecodable", "Refused", "FileError", "LockTimeout",
    "InternalError", "version", "now", "widget_timeline", "widget_tap",
]

# The C declarations the package calls, compiled ahead of time into _ffi.py
# by build_ffi.py (cffi's out-of-line ABI mode: only cffi's backend is needed
# at run time).
_DECLARATIONS = """
typedef int lc_status;
typedef struct lc_engine lc_engine;
const char* lc_version(void);
const char* lc_last_error(void);
const char* lc_last_description(void);
void lc_free(char* text);
double lc_now(void);
lc_status lc_engine_open(const char*, const char*, const char*, lc_engine**);
void lc_engine_close(lc_engine*);
lc_status lc_engine_set_lock_timeout(lc_engine*, long);
lc_status lc_engine_state_json(lc_engine*, char**);
lc_status lc_engine_start_session(lc_engine*, double, char**);
lc_status lc_engine_review(lc_engine*, const char*, const char*, const char*, double, int*);
lc_status lc_engine_next_action(lc_engine*, double, char**);
lc_status lc_engine_daily_activity(lc_engine*, double, char**);
lc_status lc_engine_progress_json(lc_engine*, double, int, char**);
lc_status lc_engine_build_snapshot(lc_engine*, double, char**);
lc_status lc_engine_publish_snapshot(lc_engine*, const char*, double, int*);
lc_status lc_widget_timeline(const char*, double, const char*, char**);
lc_status lc_widget_tap(const char*, const char*, const char*, const char*, double, const char*,
                        int*);
"""


def _open_library():
    candidates = [os.environ.get("LEARNINGCORE_LIBRARY"), _location.installed_library()]
    for candidate in candidates:
        if candidate and os.path.exists(candidate):
            return _ffi.dlopen(candidate)
    return _ffi.dlopen("liblearningcore.so.1")  # the dynamic loader's search


_lib = _open_library()

_TAP_OUTCOMES = ["unknownAction", "noContainer", "unchanged", "written"]

# "FILE:LINE:COLUMN: problem", after a refusal's case when there is one.
_PLACE = re.compile(r"^(?:(?:invalidContent|invalidState|unsupportedVersion): )?"
                    r"(?P<file>.+?):(?P<line>\d+):(?P<column>\d+): ")


class Error(Exception):
    """A failed call of the library.

    status: the library's status (int); status_name: its name;
    message: the English message, for the log and the developer;
    description: the learner's Vietnamese text when the learning rules
    refused, else "" (show the learner this, never the message);
    file, line, column: the place of the fault when the message names one
    (a document read from a file), else None.
    """

    status = 0
    status_name = "error"

    def __init__(self, message, description="", status=None):
        super().__init__(message, description)
        if status is not None:
            self.status = status
        self.message = message
        self.description = description
        place = _PLACE.match(message)
        self.file = place["file"] if place else None
        self.line = int(place["line"]) if place else None
        self.column = int(place["column"]) if place else None

    def __str__(self):
        return f"{self.status_name}: {self.message}"

    def __reduce__(self):
        return (_rebuilt, (type(self), self.message, self.description, self.status))


def _rebuilt(cls, message, description, status):
    return cls(message, description, status)


class InvalidArgument(Error):
    """An argument the library refuses: an unknown rating, time zone or an
    empty one, a time that is not finite, text that is not UTF-8."""

    status = 1
    status_name = "invalid argument"


class Undecodable(Error):
    """A document that is not JSON or not of its shape (file, line, column)."""

    status = 2
    status_name = "undecodable"


class Refused(Error):
    """The learning rules refuse (invalidContent, invalidState,
    unsupportedVersion); description is the learner's text."""

    status = 3
    status_name = "refused"


class FileError(Error):
    """The file system: a file or lock that cannot be read or written."""

    status = 4
    status_name = "file error"


class LockTimeout(Error):
    """Another writer held the learner state's lock past the timeout;
    nothing was changed."""

    status = 5
    status_name = "lock timeout"


class InternalError(Error):
    """Anything else, running out of memory included."""

    status = 6
    status_name = "internal"


_BY_STATUS = {cls.status: cls for cls in
              (InvalidArgument, Undecodable, Refused, FileError, LockTimeout, InternalError)}


def _check(status):
    if status != 0:
        message = _ffi.string(_lib.lc_last_error()).decode("utf-8", "replace")
        description = _ffi.string(_lib.lc_last_description()).decode("utf-8", "replace")
        raise _BY_STATUS.get(status, Error)(message, description, status)


def _type_error(function, name, expected, value):
    return TypeError(f"{function}() argument '{name}' must be {expected}, "
                     f"not {type(value).__name__}")


def _text(function, name, value, optional=False, path=False):
    """`value` as the library's UTF-8 bytes (NULL for None where allowed)."""
    if value is None and optional:
        return _ffi.NULL
    if path and isinstance(value, os.PathLike):
        value = os.fspath(value)
    if isinstance(value, bytes) and path:
        encoded = value
    elif isinstance(value, str):
        try:
            encoded = value.encode("utf-8")
        except UnicodeEncodeError as error:
            raise ValueError(f"{function}() argument '{name}' is not valid Unicode: "
                             f"{error.reason} at {error.start}") from None
    else:
        expected = "str or os.PathLike" if path else "str"
        raise _type_error(function, name, expected + (" or None" if optional else ""), value)
    if b"\0" in encoded:
        raise ValueError(f"{function}() argument '{name}' contains a NUL character")
    return encoded


def _at(function, at):
    """`at` as Unix seconds; None is now."""
    if at is None:
        return _lib.lc_now()
    if isinstance(at, bool) or not isinstance(at, numbers.Real):
        raise _type_error(function, "at", "a number of Unix seconds or None", at)
    return float(at)


def _taken(out):
    """The JSON the library returned through `out`, decoded and freed."""
    try:
        return json.loads(_ffi.string(out[0]).decode("utf-8"))
    finally:
        _lib.lc_free(out[0])


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _ffi.string(_lib.lc_version()).decode("ascii")


def now():
    """The current time in Unix seconds, as the library reads it."""
    return _lib.lc_now()


class Engine:
    """The study engine over a content bundle file and a learner state file.

    Engine(content_file, state_file, time_zone=None, lock_timeout_ms=None)
    loads the content now (Undecodable with its file, line and column,
    Refused, FileError); the learner state is read at each call, a missing
    file being a new learner. time_zone sets the engine's days (None: the
    system's). lock_timeout_ms bounds how long a change waits for the
    state's lock (None: as long as it takes). Use it as a context manager,
    or call close(); an Engine may be shared between threads.
    """

    def __init__(self, content_file, state_file, time_zone=None, lock_timeout_ms=None):
        self._handle = None
        self._turn = threading.Lock()
        content = _text("Engine", "content_file", content_file, path=True)
        state = _text("Engine", "state_file", state_file, path=True)
        zone = _text("Engine", "time_zone", time_zone, optional=True)
        handle = _ffi.new("lc_engine**")
        _check(_lib.lc_engine_open(content, state, zone, handle))
        self._handle = _ffi.gc(handle[0], _lib.lc_engine_close)
        if lock_timeout_ms is not None:
            self.set_lock_timeout(lock_timeout_ms)

    def close(self):
        """Closes the engine; later calls raise ValueError. Closing twice is fine."""
        with self._turn:
            if self._handle is not None:
                _ffi.release(self._handle)
                self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _call(self, function, *args):
        with self._turn:
            if self._handle is None:
                raise ValueError("the engine is closed")
            _check(function(self._handle, *args))

    def _json_call(self, function, *args):
        out = _ffi.new("char**")
        self._call(function, *args, out)
        return _taken(out)

    def set_lock_timeout(self, milliseconds):
        """How long a change waits for the state's lock: None or below 0, as
        long as it takes; else at most this many milliseconds, then
        LockTimeout."""
        if milliseconds is None:
            milliseconds = -1
        elif isinstance(milliseconds, bool) or not isinstance(milliseconds, numbers.Integral):
            raise _type_error("set_lock_timeout", "milliseconds", "int or None", milliseconds)
        self._call(_lib.lc_engine_set_lock_timeout, max(-1, min(int(milliseconds), 2**31 - 1)))

    def state(self):
        """The stored learner state as a dict (the state file's document,
        its times in Unix seconds), read without the lock."""
        return self._json_call(_lib.lc_engine_state_json)

    def start_session(self, at=None):
        """Starts the day's session at `at` unless one is in progress, under
        the lock. Returns {"id", "wordIDs", "cursor"} (the session is
        finished when cursor == len(wordIDs)), or None when there is none."""
        return self._json_call(_lib.lc_engine_start_session, _at("start_session", at))

    def review(self, word_id, rating, session_id, at=None):
        """Records one rating ("again", "hard", "remembered") of a word in a
        session, under the lock. False when that review was already logged."""
        recorded = _ffi.new("int*")
        self._call(_lib.lc_engine_review, _text("review", "word_id", word_id),
                   _text("review", "rating", rating), _text("review", "session_id", session_id),
                   _at("review", at), recorded)
        return bool(recorded[0])

    def next_action(self, at=None):
        """What to study next: {"kind", "count", "completed", "total"}."""
        return self._json_call(_lib.lc_engine_next_action, _at("next_action", at))

    def daily_activity(self, at=None):
        """The activity of `at`'s day: {"reviews", "recordings"}."""
        return self._json_call(_lib.lc_engine_daily_activity, _at("daily_activity", at))

    def progress(self, at=None, days=None):
        """The progress report over the last `days` days (default 365); its
        days are calendar dates in the engine's zone."""
        if days is not None and (isinstance(days, bool) or not isinstance(days, int)):
            raise _type_error("progress", "days", "an int or None", days)
        return self._json_call(_lib.lc_engine_progress_json, _at("progress", at),
                               0 if days is None else days)

    def build_snapshot(self, at=None):
        """The widget's snapshot of the stored state as a dict, not published."""
        return self._json_call(_lib.lc_engine_build_snapshot, _at("build_snapshot", at))

    def publish_snapshot(self, container, at=None):
        """Builds the snapshot and publishes it into the widget's container
        directory; False when the stored one had the same content (kept)."""
        wrote = _ffi.new("int*")
        self._call(_lib.lc_engine_publish_snapshot,
                   _text("publish_snapshot", "container", container, path=True),
                   _at("publish_snapshot", at), wrote)
        return bool(wrote[0])


def widget_timeline(container, at=None, time_zone=None):
    """The widget's timeline entry from the shared container (None: no
    container) as a dict: {"date", "snapshot" (absent when none is usable),
    "interaction"}. The widget's reads never fail on a damaged file."""
    out = _ffi.new("char**")
    _check(_lib.lc_widget_timeline(
        _text("widget_timeline", "container", container, optional=True, path=True),
        _at("widget_timeline", at),
        _text("widget_timeline", "time_zone", time_zone, optional=True), out))
    return _taken(out)


def widget_tap(container, revision, card_id, action, at=None, time_zone=None):
    """A tap on the widget's button drawn for `revision` and `card_id`:
    action "reveal", "hide" or "next". Returns "unknownAction",
    "noContainer", "unchanged" or "written"."""
    outcome = _ffi.new("int*")
    _check(_lib.lc_widget_tap(
        _text("widget_tap", "container", container, optional=True, path=True),
        _text("widget_tap", "revision", revision), _text("widget_tap", "card_id", card_id),
        _text("widget_tap", "action", action), _at("widget_tap", at),
        _text("widget_tap", "time_zone", time_zone, optional=True), outcome))
    return _TAP_OUTCOMES[outcome[0]]
