"""The learning engine from Python, through liblearningcore.so (cffi, ABI mode).

    import learningcore
    with learningcore.Engine("content-bundle.json", "state.json") as engine:
        session = engine.start_session()
        engine.review(session["wordIDs"][0], "remembered", session["id"])
        engine.publish_snapshot("container")

Times are seconds since 1970 (time.time()); None means now. Failures raise
learningcore.Error with the library's status, its English message and, when
the learning rules refused, the learner's Vietnamese description. Changes to
the learner state run under the state file's lock, shared with the quivo
tool and C++ hosts.
"""

import json
import os

import cffi

from learningcore import _location

__all__ = ["Engine", "Error", "LockTimeout", "version", "widget_timeline", "widget_tap"]

_ffi = cffi.FFI()
_ffi.cdef("""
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
""")


def _open_library():
    candidates = [os.environ.get("LEARNINGCORE_LIBRARY"), _location.installed_library()]
    for candidate in candidates:
        if candidate and os.path.exists(candidate):
            return _ffi.dlopen(candidate)
    return _ffi.dlopen("liblearningcore.so.1")  # the dynamic loader's search


_lib = _open_library()

_STATUS_NAMES = {
    1: "invalid argument",
    2: "undecodable",
    3: "refused",
    4: "file error",
    5: "lock timeout",
    6: "internal",
}
_TAP_OUTCOMES = ["unknownAction", "noContainer", "unchanged", "written"]


class Error(Exception):
    """A failed call: status (int), status_name, message (English),
    description (the learner's Vietnamese text, or "")."""

    def __init__(self, status, message, description):
        super().__init__(f"{_STATUS_NAMES.get(status, status)}: {message}")
        self.status = status
        self.status_name = _STATUS_NAMES.get(status, str(status))
        self.message = message
        self.description = description


class LockTimeout(Error):
    """Another writer held the learner state's lock past the timeout."""


def _check(status):
    if status != 0:
        message = _ffi.string(_lib.lc_last_error()).decode("utf-8", "replace")
        description = _ffi.string(_lib.lc_last_description()).decode("utf-8", "replace")
        raise (LockTimeout if status == 5 else Error)(status, message, description)


def _text(value):
    return None if value is None else value.encode("utf-8")


def _at(at):
    return _lib.lc_now() if at is None else float(at)


def _taken(out):
    """The JSON the library returned through `out`, decoded and freed."""
    try:
        return json.loads(_ffi.string(out[0]).decode("utf-8"))
    finally:
        _lib.lc_free(out[0])


def version():
    return _ffi.string(_lib.lc_version()).decode("ascii")


class Engine:
    """The study engine over a content bundle file and a learner state file."""

    def __init__(self, content_file, state_file, time_zone=None, lock_timeout_ms=None):
        handle = _ffi.new("lc_engine**")
        _check(_lib.lc_engine_open(_text(os.fspath(content_file)), _text(os.fspath(state_file)),
                                   _text(time_zone) or _ffi.NULL, handle))
        self._handle = _ffi.gc(handle[0], _lib.lc_engine_close)
        if lock_timeout_ms is not None:
            self.set_lock_timeout(lock_timeout_ms)

    def close(self):
        if self._handle is not None:
            _ffi.release(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _json_call(self, function, *args):
        out = _ffi.new("char**")
        _check(function(self._handle, *args, out))
        return _taken(out)

    def set_lock_timeout(self, milliseconds):
        """None or below 0: changes wait for the lock as long as it takes."""
        _check(_lib.lc_engine_set_lock_timeout(
            self._handle, -1 if milliseconds is None else int(milliseconds)))

    def state(self):
        return self._json_call(_lib.lc_engine_state_json)

    def start_session(self, at=None):
        return self._json_call(_lib.lc_engine_start_session, _at(at))

    def review(self, word_id, rating, session_id, at=None):
        recorded = _ffi.new("int*")
        _check(_lib.lc_engine_review(self._handle, _text(word_id), _text(rating),
                                     _text(session_id), _at(at), recorded))
        return bool(recorded[0])

    def next_action(self, at=None):
        return self._json_call(_lib.lc_engine_next_action, _at(at))

    def daily_activity(self, at=None):
        return self._json_call(_lib.lc_engine_daily_activity, _at(at))

    def progress(self, at=None, days=None):
        """The progress report over the last `days` days (default 365); its
        days are calendar dates in the engine's zone."""
        return self._json_call(_lib.lc_engine_progress_json, _at(at),
                               0 if days is None else int(days))

    def build_snapshot(self, at=None):
        return self._json_call(_lib.lc_engine_build_snapshot, _at(at))

    def publish_snapshot(self, container, at=None):
        wrote = _ffi.new("int*")
        _check(_lib.lc_engine_publish_snapshot(self._handle, _text(os.fspath(container)),
                                               _at(at), wrote))
        return bool(wrote[0])


def widget_timeline(container, at=None, time_zone=None):
    """The widget's timeline entry from the shared container, as a dict."""
    out = _ffi.new("char**")
    _check(_lib.lc_widget_timeline(_text(None if container is None else os.fspath(container))
                                   or _ffi.NULL, _at(at), _text(time_zone) or _ffi.NULL, out))
    return _taken(out)


def widget_tap(container, revision, card_id, action, at=None, time_zone=None):
    """A tap on the widget's button: "unknownAction", "noContainer",
    "unchanged" or "written"."""
    outcome = _ffi.new("int*")
    _check(_lib.lc_widget_tap(_text(None if container is None else os.fspath(container))
                              or _ffi.NULL, _text(revision), _text(card_id), _text(action),
                              _at(at), _text(time_zone) or _ffi.NULL, outcome))
    return _TAP_OUTCOMES[outcome[0]]
