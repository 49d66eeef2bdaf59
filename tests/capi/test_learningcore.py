"""The Python package over liblearningcore.so: the study engine under the
state's lock, errors with their status and texts, and the widget's side."""

import fcntl
import json
import os
import tempfile
import unittest

import learningcore

SOURCE = os.environ.get("QUIVO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CONTENT = os.path.join(SOURCE, "data", "content-bundle.json")
AT = 1765000000.0  # 2025-12-06, seconds since 1970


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
        with self.assertRaises(learningcore.Error) as caught:
            learningcore.Engine(CONTENT, self.state, time_zone="Mars/Olympus")
        self.assertEqual(caught.exception.status, 1)

        engine = learningcore.Engine(CONTENT, self.state)
        with self.assertRaises(learningcore.Error) as caught:
            engine.review("w", "easy", "S", at=AT)
        self.assertEqual(caught.exception.status, 1)
        self.assertIn("easy", caught.exception.message)

        os.makedirs(os.path.dirname(self.state), exist_ok=True)
        stored = engine.state()
        stored["settings"]["dailyGoal"] = 7
        with open(self.state, "w", encoding="utf-8") as file:
            json.dump(stored, file)
        with self.assertRaises(learningcore.Error) as caught:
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


if __name__ == "__main__":
    unittest.main()
