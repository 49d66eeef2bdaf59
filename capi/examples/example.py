"""A host app's day in Python, through the learningcore package:

    python3 example.py CONTENT STATE CONTAINER

starts (or continues) today's session, rates the word at its cursor,
publishes the widget's snapshot into CONTAINER and reads the widget's entry
back."""

import sys

import learningcore


def main(content, state, container):
    try:
        with learningcore.Engine(content, state, lock_timeout_ms=2000) as engine:
            session = engine.start_session()
            if not session or session["cursor"] >= len(session["wordIDs"]):
                print("no word to study today")
                return 0
            word = session["wordIDs"][session["cursor"]]
            recorded = engine.review(word, "remembered", session["id"])
            activity = engine.daily_activity()
            wrote = engine.publish_snapshot(container)
        entry = learningcore.widget_timeline(container)
    except learningcore.LockTimeout:
        print("another writer is busy; try again", file=sys.stderr)
        return 1
    except learningcore.Error as error:
        print(f"example: {error}", file=sys.stderr)
        return 1
    print(f"learningcore {learningcore.version()}")
    print(f"reviewed {word}: {'recorded' if recorded else 'already logged'}")
    print(f"activity {activity['reviews']} reviews")
    print(f"snapshot {'written' if wrote else 'unchanged'}")
    print(f"widget entry: {'with snapshot' if entry.get('snapshot') else 'empty'}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print("usage: example.py CONTENT STATE CONTAINER", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
