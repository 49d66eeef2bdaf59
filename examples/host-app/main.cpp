// A host app's day with the learner, through the installed package:
//
//   host-app CONTENT STATE CONTAINER
//
// loads the course, loads the learner state (a new one when STATE is
// missing), starts a session, rates its first two words, saves, publishes the
// widget's snapshot into CONTAINER and reads it back as the widget does.
// Running it again continues the session with the next two words, so the
// snapshot's content differs and it is written again; publishing the same
// snapshot twice keeps the stored revision (a card the learner revealed on
// the widget stays revealed).
#include <LearningCore/LearningCore.h>
#include <LumoraWidget/QuickPracticeSharedStore.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

namespace {

int run(const std::filesystem::path& contentFile, const std::filesystem::path& stateFile,
        const std::filesystem::path& container) {
  const lc::ContentBundle content = lc::ContentBundle::loadFile(contentFile);
  const lc::Calendar calendar = lc::Calendar::current();
  const lc::Instant now = lc::SystemClock::shared().now();

  // One writer at a time: load, change and save under the state file's lock.
  const lc::StateRepository repository(stateFile);
  const lc::StateUpdate update = repository.update([&](lc::AppState& state) {
    // Continues the session in progress, or starts today's.
    state.startSession(content.words, now, calendar);
    const lc::StudySession& session = *state.session;
    for (int answer = 0; answer < 2 && !session.completed(); ++answer) {
      // The learner's answer for the word at the cursor; the review moves it on.
      const std::string wordID = session.wordIDs[static_cast<std::size_t>(session.cursor)];
      const lc::Rating rating = answer == 0 ? lc::Rating::remembered : lc::Rating::hard;
      state.review(wordID, rating, session.id, now, calendar);
    }
    return true;  // saved: the session at least may be new
  });
  const lc::AppState& state = update.state;
  std::cout << "reviews: " << state.reviews.size()
            << ", words with progress: " << state.progress.size() << '\n';

  const lumora::QuickPracticeSharedStore store(container);
  const lc::QuickPracticeSnapshot snapshot =
      lc::buildQuickPracticeSnapshot(state, content.words, now);
  const lumora::PublishOutcome first = store.publishSnapshot(snapshot);
  const lumora::PublishOutcome again = store.publishSnapshot(snapshot);
  std::cout << "published " << first.snapshot.cards.size() << " cards"
            << (first.wrote ? "" : " (unchanged)")
            << "; again: " << (again.wrote ? "written" : "kept revision") << '\n';

  const auto read = store.readSnapshot();
  if (!read || read->revision != first.snapshot.revision) {
    std::cerr << "host-app: the widget does not read what was published\n";
    return 1;
  }
  std::cout << "the widget reads revision " << read->revision << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: host-app CONTENT STATE CONTAINER\n";
    return 2;
  }
  try {
    return run(argv[1], argv[2], argv[3]);
  } catch (const lc::Error& error) {
    // English for the log; the learner would be shown the description, or
    // the app's own words when there is none.
    std::cerr << "host-app: " << error.what() << '\n';
    if (!error.description().empty()) {
      std::cerr << "host-app: the learner reads: " << error.description() << '\n';
    }
  } catch (const std::exception& error) {
    std::cerr << "host-app: " << error.what() << '\n';
  }
  return 1;
}
