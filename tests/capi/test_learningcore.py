"""The Python package over liblearningcore.so: the study engine under the
state's lock, errors with their status and texts, the widget's side, the
edges a Python caller meets (NUL, types, pickling, the time base, threads)
and the C interface's statuses."""

import fcntl
import json
import math
import os
import pickle
import tempfile
import threading
import unittest

import learningcore
from learningcore import _ffi, _lib

SOURCE = os.environ.get("QUIVO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CONTENT = os.path.join(SOURCE, "data", "content-bundle.json")
AT = 1765000000.0  # 2025-12-06, seconds since 1970
REFERENCE_DATE = 978307200.0  # 2001-01-01, where the files count from


class EngineTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.state = os.path.join(self.directory.name, "learner", "state.json")
        self.container = os.path.join(self.directory.name, "container")

    def tearDown(self):
        self.directory.cleanup()

    def test_a_session_reviewed_and_saved_under_the_lock(self):
        with learningcore.Engine(CONTENT, self.state, time_zone="Asia/Ho_Chi_Minh") as engine:
            self.assertEqual(engine.state()["reviews"], [])
            session = engine.start_session(at=AT)
            self.assertGreater(len(session["wordIDs"]), 0)
            self.assertEqual(session["cursor"], 0)
            word = session["wordIDs"][0]
            self.assertTrue(engine.review(word, "remembered", session["id"], at=AT + 60))
            self.assertFalse(engine.review(word, "remembered", session["id"], at=AT + 61),
                             "the same review twice")
            stored = engine.state()
            self.assertEqual([review["wordID"] for review in stored["reviews"]], [word])
            self.assertEqual(stored["session"]["cursor"], 1)
            self.assertEqual(engine.daily_activity(at=AT + 120)["reviews"], 1)
            self.assertEqual(engine.next_action(at=AT + 120)["kind"], "resume")
        with open(self.state, encoding="utf-8") as file:
            self.assertEqual(json.load(file)["reviews"][0]["wordID"], word)
        self.assertTrue(os.path.exists(self.state + ".lock"))

    def test_the_progress_report_counts_in_the_engines_calendar(self):
        # AT is 12:46 in Hanoi; the review at AT + 43200 is 00:46 the next day.
        with learningcore.Engine(CONTENT, self.state, time_zone="Asia/Ho_Chi_Minh") as engine:
            session = engine.start_session(at=AT)
            first, second = session["wordIDs"][:2]
            engine.review(first, "remembered", session["id"], at=AT + 60)
            engine.review(second, "again", session["id"], at=AT + 43200)
            report = engine.progress(at=AT + 43260, days=7)
            self.assertEqual(report["today"], "2025-12-07")
            self.assertEqual(len(report["days"]), 7)
            self.assertEqual([(d["date"], d["remembered"], d["again"], d["newWords"])
                              for d in report["days"][-2:]],
                             [("2025-12-06", 1, 0, 1), ("2025-12-07", 0, 1, 1)])
            self.assertEqual(report["streaks"]["reviewDays"], {"current": 2, "longest": 2})
            self.assertEqual(len(engine.progress(at=AT)["days"]), 365)
            for days in (-1, 3661):
                with self.assertRaises(learningcore.Error) as caught:
                    engine.progress(at=AT, days=days)
                self.assertEqual(caught.exception.status, 1)

    def test_a_held_lock_times_the_change_out_and_loses_nothing(self):
        engine = learningcore.Engine(CONTENT, self.state, lock_timeout_ms=100)
        session = engine.start_session(at=AT)
        with open(self.state + ".lock", "a") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            with self.assertRaises(learningcore.LockTimeout) as caught:
                engine.review(session["wordIDs"][0], "hard", session["id"], at=AT)
            self.assertEqual(caught.exception.status, 5)
            self.assertIn(".lock", caught.exception.message)
        self.assertTrue(engine.review(session["wordIDs"][0], "hard", session["id"], at=AT))
        engine.close()

    def test_errors_carry_status_message_and_the_learners_text(self):
        broken = os.path.join(self.directory.name, "broken.json")
        with open(broken, "w", encoding="utf-8") as file:
            file.write('{"schemaVersion": 1,\n  "words": [}')
        cases = [
            ((broken, self.state), 2, broken + ":2:"),
            ((os.path.join(self.directory.name, "missing.json"), self.state), 4, "missing.json"),
        ]
        for arguments, status, message in cases:
            with self.subTest(status=status):
                with self.assertRaises(learningcore.Error) as caught:
                    learningcore.Engine(*arguments)
                self.assertEqual(caught.exception.status, status)
                self.assertIn(message, caught.exception.message)
        with self.assertRaises(learningcore.InvalidArgument) as caught:
            learningcore.Engine(CONTENT, self.state, time_zone="Mars/Olympus")
        self.assertEqual(caught.exception.status, 1)

        engine = learningcore.Engine(CONTENT, self.state)
        with self.assertRaises(learningcore.InvalidArgument) as caught:
            engine.review("w", "easy", "S", at=AT)
        self.assertEqual(caught.exception.status, 1)
        self.assertIn("easy", caught.exception.message)

        os.makedirs(os.path.dirname(self.state), exist_ok=True)
        stored = engine.state()
        stored["settings"]["dailyGoal"] = 7
        with open(self.state, "w", encoding="utf-8") as file:
            json.dump(stored, file)
        with self.assertRaises(learningcore.Refused) as caught:
            engine.state()
        self.assertEqual(caught.exception.status, 3)
        self.assertIn("invalidState", caught.exception.message)
        self.assertIn("dailyGoal", caught.exception.message)
        # The file and the place of the value at fault, in English.
        self.assertIn(self.state + ":1:", caught.exception.message)
        self.assertEqual(
            caught.exception.description,
            "Không thể đọc dữ liệu học. Hãy giữ lại dữ liệu và thử mở lại ứng dụng.")
        self.assertNotEqual(caught.exception.description, caught.exception.message)

    def test_text_that_is_not_utf8_is_an_invalid_argument_and_changes_nothing(self):
        # Through the binding itself: the package only ever passes UTF-8.
        lib, ffi = learningcore._lib, learningcore._ffi
        engine = learningcore.Engine(CONTENT, self.state, time_zone="UTC")
        session = engine.start_session(at=AT)
        word, sid = session["wordIDs"][0].encode(), session["id"].encode()
        with open(self.state, "rb") as file:
            before = file.read()
        recorded = ffi.new("int*")
        cases = [
            ("word id", b"w\xff", sid),
            ("word id, a lone continuation byte", b"\x80" + word, sid),
            ("session id, an overlong slash", word, b"S\xc0\xaf"),
            ("session id, a surrogate", word, sid + b"\xed\xa0\x80"),
        ]
        for what, word_id, session_id in cases:
            with self.subTest(what):
                status = lib.lc_engine_review(engine._handle, word_id, b"hard", session_id, AT,
                                              recorded)
                self.assertEqual(status, 1, ffi.string(lib.lc_last_error()))
                self.assertIn(b"UTF-8", ffi.string(lib.lc_last_error()))
                with open(self.state, "rb") as file:
                    self.assertEqual(file.read(), before)
        # The same call with text is recorded.
        self.assertEqual(lib.lc_engine_review(engine._handle, word, b"hard", sid, AT, recorded), 0)
        self.assertEqual(recorded[0], 1)
        engine.close()

    def test_publish_then_the_widget_shows_and_taps(self):
        engine = learningcore.Engine(CONTENT, self.state, time_zone="UTC")
        engine.start_session(at=AT)
        built = engine.build_snapshot(at=AT)
        self.assertGreater(len(built["cards"]), 0)
        self.assertTrue(engine.publish_snapshot(self.container, at=AT))
        self.assertFalse(engine.publish_snapshot(self.container, at=AT), "same content kept")

        entry = learningcore.widget_timeline(self.container, at=AT, time_zone="UTC")
        revision = entry["snapshot"]["revision"]
        self.assertEqual(len(entry["snapshot"]["cards"]), len(built["cards"]))
        tap = lambda action, card_id: learningcore.widget_tap(
            self.container, revision, card_id, action, at=AT, time_zone="UTC")
        # Only the card the widget shows takes the tap.
        ids = [card["id"] for card in entry["snapshot"]["cards"]]
        shown = [card_id for card_id in ids if tap("reveal", card_id) == "written"]
        self.assertEqual(len(shown), 1)
        card = shown[0]
        self.assertEqual(learningcore.widget_tap(self.container, "older", card, "hide", at=AT),
                         "unchanged")
        self.assertEqual(tap("flip", card), "unknownAction")
        self.assertEqual(learningcore.widget_tap(None, revision, card, "hide", at=AT),
                         "noContainer")
        after = learningcore.widget_timeline(self.container, at=AT, time_zone="UTC")
        self.assertEqual(after["interaction"]["cardID"], card)
        self.assertTrue(after["interaction"]["revealed"])
        self.assertNotIn("snapshot", learningcore.widget_timeline(None, at=AT))

    def test_version(self):
        self.assertRegex(learningcore.version(), r"^\d+\.\d+\.\d+$")


class PythonEdgesTest(unittest.TestCase):
    """What a Python caller meets at the edges, failing as Python fails."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.state = os.path.join(self.directory.name, "state.json")
        self.container = os.path.join(self.directory.name, "container")
        self.engine = learningcore.Engine(CONTENT, self.state, time_zone="UTC")
        self.session = self.engine.start_session(at=AT)
        self.word = self.session["wordIDs"][0]

    def tearDown(self):
        self.engine.close()
        self.directory.cleanup()

    def test_a_nul_in_any_string_raises_value_error_and_changes_nothing(self):
        engine, word, session = self.engine, self.word, self.session["id"]
        cases = {
            "content_file": lambda: learningcore.Engine(CONTENT + "\0.bak", self.state),
            "state_file": lambda: learningcore.Engine(CONTENT, self.state + "\0.old"),
            "time_zone": lambda: learningcore.Engine(CONTENT, self.state, time_zone="UTC\0x"),
            "word_id": lambda: engine.review(word + "\0evil", "hard", session, at=AT),
            "rating": lambda: engine.review(word, "hard\0", session, at=AT),
            "session_id": lambda: engine.review(word, "hard", session + "\0", at=AT),
            "container": lambda: engine.publish_snapshot(self.container + "\0x", at=AT),
            "widget_timeline container": lambda: learningcore.widget_timeline("c\0d", at=AT),
            "widget_tap card_id": lambda: learningcore.widget_tap(
                self.container, "R", "word:a\0", "reveal", at=AT),
            "widget_tap action": lambda: learningcore.widget_tap(
                self.container, "R", "word:a", "reveal\0", at=AT),
        }
        for name, call in cases.items():
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, "NUL") as caught:
                    call()
                self.assertIn(name.split()[-1], str(caught.exception))
        self.assertEqual(engine.state()["reviews"], [])
        self.assertFalse(os.path.exists(self.container))
        # Text Python cannot encode as UTF-8 (a lone surrogate) is a ValueError too.
        with self.assertRaises(ValueError):
            engine.review("\udc80", "hard", session, at=AT)

    def test_wrong_types_raise_type_error_naming_the_parameter(self):
        engine, word, session = self.engine, self.word, self.session["id"]
        cases = [
            ("content_file", lambda: learningcore.Engine(42, self.state)),
            ("time_zone", lambda: learningcore.Engine(CONTENT, self.state, time_zone=7)),
            ("word_id", lambda: engine.review(None, "hard", session, at=AT)),
            ("rating", lambda: engine.review(word, 3, session, at=AT)),
            ("session_id", lambda: engine.review(word, "hard", b"S", at=AT)),
            ("at", lambda: engine.start_session(at="2025-12-06")),
            ("at", lambda: engine.next_action(at=True)),
            ("milliseconds", lambda: engine.set_lock_timeout(1.5)),
            ("container", lambda: engine.publish_snapshot(3, at=AT)),
            ("revision", lambda: learningcore.widget_tap(self.container, 1, "c", "next")),
            ("time_zone", lambda: learningcore.widget_timeline(None, at=AT, time_zone=0)),
        ]
        for name, call in cases:
            with self.subTest(name):
                with self.assertRaises(TypeError) as caught:
                    call()
                self.assertIn(f"'{name}'", str(caught.exception))
        # Paths may be os.PathLike, and numbers any real.
        import pathlib
        learningcore.Engine(pathlib.Path(CONTENT), pathlib.Path(self.state)).close()
        self.assertIn("kind", engine.next_action(at=int(AT)))

    def test_errors_pickle_whole_and_keep_their_class(self):
        broken = os.path.join(self.directory.name, "broken.json")
        with open(broken, "w", encoding="utf-8") as file:
            file.write('{"schemaVersion": 1,\n  "words": [}')
        failures = {}
        for name, call in {
            "undecodable": lambda: learningcore.Engine(broken, self.state),
            "invalid": lambda: self.engine.review(self.word, "easy", "S", at=AT),
            "missing": lambda: learningcore.Engine(broken + ".missing", self.state),
        }.items():
            with self.assertRaises(learningcore.Error) as caught:
                call()
            failures[name] = caught.exception
        self.assertIsInstance(failures["undecodable"], learningcore.Undecodable)
        self.assertEqual((failures["undecodable"].file, failures["undecodable"].line),
                         (broken, 2))
        self.assertIsInstance(failures["undecodable"].column, int)
        self.assertIsInstance(failures["invalid"], learningcore.InvalidArgument)
        self.assertIsNone(failures["invalid"].file)
        self.assertIsInstance(failures["missing"], learningcore.FileError)
        refused = learningcore.Refused("invalidState: s.json:1:7: settings.dailyGoal: 7",
                                       "Không thể đọc dữ liệu học.")
        failures["refused"] = refused
        self.assertEqual((refused.file, refused.line, refused.column), ("s.json", 1, 7))
        for name, error in failures.items():
            with self.subTest(name):
                back = pickle.loads(pickle.dumps(error))
                self.assertIs(type(back), type(error))
                for attribute in ("status", "status_name", "message", "description", "file",
                                  "line", "column"):
                    self.assertEqual(getattr(back, attribute), getattr(error, attribute))
                self.assertEqual(str(back), str(error))

    def test_times_in_and_out_are_unix_seconds(self):
        engine, word = self.engine, self.word
        self.assertTrue(engine.review(word, "remembered", self.session["id"], at=AT + 60))
        stored = engine.state()
        self.assertEqual(stored["reviews"][0]["at"], AT + 60)
        self.assertGreater(stored["progress"][word]["dueAt"], AT + 60)
        snapshot = engine.build_snapshot(at=AT + 120)
        self.assertEqual(snapshot["updatedAt"], AT + 120)
        self.assertEqual(snapshot["recentNewReviews"][0]["at"], AT + 60)
        self.assertTrue(all(due > AT for due in snapshot["dueDates"]))
        engine.publish_snapshot(self.container, at=AT + 120)
        entry = learningcore.widget_timeline(self.container, at=AT + 180, time_zone="UTC")
        self.assertEqual(entry["date"], AT + 180)
        self.assertEqual(entry["snapshot"]["updatedAt"], AT + 120)
        # The file keeps the library's own base; only the interface converts.
        with open(self.state, encoding="utf-8") as file:
            self.assertEqual(json.load(file)["reviews"][0]["at"], AT + 60 - REFERENCE_DATE)
        # Now is now in both: lc_now() and time.time() agree.
        import time
        self.assertLess(abs(learningcore.now() - time.time()), 60)

    def test_an_empty_time_zone_is_refused_as_in_c(self):
        for call in (lambda: learningcore.Engine(CONTENT, self.state, time_zone=""),
                     lambda: learningcore.widget_timeline(None, at=AT, time_zone=""),
                     lambda: learningcore.widget_tap(None, "R", "c", "next", at=AT,
                                                     time_zone="")):
            with self.assertRaises(learningcore.InvalidArgument) as caught:
                call()
            self.assertIn("time zone", caught.exception.message)

    def test_threads_share_an_engine(self):
        words = self.session["wordIDs"][:6]
        results, errors = [], []

        def rate(word):
            try:
                results.append(self.engine.review(word, "hard", self.session["id"], at=AT))
            except Exception as error:  # noqa: BLE001 - reported below
                errors.append(error)

        threads = [threading.Thread(target=rate, args=(word,)) for word in words]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(errors, [])
        self.assertEqual(results, [True] * len(words))
        self.assertEqual(sorted(r["wordID"] for r in self.engine.state()["reviews"]),
                         sorted(words))
        self.engine.close()
        with self.assertRaisesRegex(ValueError, "closed"):
            self.engine.state()

    def test_every_public_name_has_a_docstring(self):
        names = [getattr(learningcore, name) for name in learningcore.__all__]
        names += [member for name, member in vars(learningcore.Engine).items()
                  if callable(member) and not name.startswith("_")]
        self.assertTrue(learningcore.__doc__)
        for member in names:
            with self.subTest(getattr(member, "__name__", member)):
                self.assertTrue(member.__doc__ and member.__doc__.strip())


class CStatusTest(unittest.TestCase):
    """The statuses of the C interface, called as a C host calls them."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.state = os.path.join(self.directory.name, "state.json").encode()
        self.engine_out = _ffi.new("lc_engine**")
        self.assertEqual(_lib.lc_engine_open(CONTENT.encode(), self.state, b"UTC",
                                             self.engine_out), 0)
        self.engine = self.engine_out[0]

    def tearDown(self):
        _lib.lc_engine_close(self.engine)
        self.directory.cleanup()

    def last_error(self):
        return _ffi.string(_lib.lc_last_error()).decode("utf-8")  # always valid UTF-8

    def test_statuses(self):
        NULL, out, flag = _ffi.NULL, _ffi.new("char**"), _ffi.new("int*")
        engine_out = _ffi.new("lc_engine**")
        content, state = CONTENT.encode(), self.state
        broken = os.path.join(self.directory.name, "broken.json")
        with open(broken, "w", encoding="utf-8") as file:
            file.write('{"schemaVersion": 1,\n  "words": [}')
        empty = os.path.join(self.directory.name, "empty.json")
        with open(empty, "w", encoding="utf-8") as file:
            file.write('{"schemaVersion":1,"vocabularyTopics":[{"id":"t","labelVi":"T"}],'
                       '"words":[],"sentences":[],"topics":[]}')
        session = _ffi.new("char**")
        self.assertEqual(_lib.lc_engine_start_session(self.engine, AT, session), 0)
        session_id = json.loads(_ffi.string(session[0]))["id"].encode()
        _lib.lc_free(session[0])
        e = self.engine
        cases = [
            ("open: null content", lambda: _lib.lc_engine_open(NULL, state, NULL, engine_out),
             1, "null content file"),
            ("open: content not UTF-8",
             lambda: _lib.lc_engine_open(b"\xff.json", state, NULL, engine_out), 1, "UTF-8"),
            ("open: empty zone", lambda: _lib.lc_engine_open(content, state, b"", engine_out),
             1, "time zone"),
            ("open: unknown zone",
             lambda: _lib.lc_engine_open(content, state, b"Mars/Olympus", engine_out),
             1, "Mars/Olympus"),
            ("open: not JSON",
             lambda: _lib.lc_engine_open(broken.encode(), state, NULL, engine_out),
             2, broken + ":2:"),
            ("open: refused",
             lambda: _lib.lc_engine_open(empty.encode(), state, NULL, engine_out),
             3, "invalidContent"),
            ("open: missing",
             lambda: _lib.lc_engine_open(b"/nonexistent/c.json", state, NULL, engine_out),
             4, "/nonexistent/c.json"),
            ("state: null engine", lambda: _lib.lc_engine_state_json(NULL, out), 1, "null"),
            ("state: null out", lambda: _lib.lc_engine_state_json(e, NULL), 1, "null"),
            ("start: NaN", lambda: _lib.lc_engine_start_session(e, math.nan, out), 1, "finite"),
            ("next: infinity", lambda: _lib.lc_engine_next_action(e, math.inf, out), 1, "finite"),
            ("next: null out", lambda: _lib.lc_engine_next_action(e, AT, NULL), 1, "null"),
            ("review: unknown rating",
             lambda: _lib.lc_engine_review(e, b"w", b"easy", session_id, AT, flag), 1, "easy"),
            ("review: word not UTF-8",
             lambda: _lib.lc_engine_review(e, b"w\xc3", b"hard", session_id, AT, flag),
             1, "word id is not valid UTF-8"),
            ("review: null word",
             lambda: _lib.lc_engine_review(e, NULL, b"hard", session_id, AT, flag), 1, "null"),
            ("review: NaN", lambda: _lib.lc_engine_review(e, b"w", b"hard", session_id,
                                                           math.nan, flag), 1, "finite"),
            ("timeline: empty zone", lambda: _lib.lc_widget_timeline(NULL, AT, b"", out),
             1, "time zone"),
            ("timeline: NaN", lambda: _lib.lc_widget_timeline(NULL, math.nan, NULL, out),
             1, "finite"),
            ("timeline: null out", lambda: _lib.lc_widget_timeline(NULL, AT, NULL, NULL),
             1, "null"),
            ("tap: null action",
             lambda: _lib.lc_widget_tap(NULL, b"R", b"c", NULL, AT, NULL, flag), 1, "action"),
            ("tap: null outcome",
             lambda: _lib.lc_widget_tap(NULL, b"R", b"c", b"next", AT, NULL, NULL), 1, "null"),
        ]
        for name, call, status, message in cases:
            with self.subTest(name):
                self.assertEqual(call(), status)
                self.assertIn(message, self.last_error())
        self.assertEqual(_ffi.string(_lib.lc_last_description()), b"")
        self.assertEqual(_lib.lc_engine_open(empty.encode(), state, NULL, engine_out), 3)
        self.assertTrue(_ffi.string(_lib.lc_last_description()).decode("utf-8").startswith(
            "Bộ từ không hợp lệ."))
        self.assertEqual(engine_out[0], NULL, "nothing is returned on failure")
        # An unknown action is no failure: LC_OK and LC_TAP_UNKNOWN_ACTION.
        flag[0] = 9
        self.assertEqual(_lib.lc_widget_tap(NULL, b"R", b"c", b"flip", AT, NULL, flag), 0)
        self.assertEqual(flag[0], 0)
        self.assertEqual(_lib.lc_engine_state_json(e, out), 0)
        self.assertEqual(json.loads(_ffi.string(out[0]))["reviews"], [],
                         "no refused call changed the state")
        _lib.lc_free(out[0])

    def test_the_last_error_is_the_calling_threads_and_outlives_successes(self):
        self.assertEqual(_lib.lc_engine_start_session(self.engine, math.nan, _ffi.new("char**")), 1)
        mine = self.last_error()
        other = []

        def fail_elsewhere():
            _lib.lc_engine_open(b"/nonexistent/other.json", self.state, _ffi.NULL,
                                _ffi.new("lc_engine**"))
            other.append(self.last_error())

        thread = threading.Thread(target=fail_elsewhere)
        thread.start()
        thread.join()
        self.assertIn("other.json", other[0])
        out = _ffi.new("char**")
        self.assertEqual(_lib.lc_engine_daily_activity(self.engine, AT, out), 0)
        _lib.lc_free(out[0])
        self.assertEqual(self.last_error(), mine)


if __name__ == "__main__":
    unittest.main()
