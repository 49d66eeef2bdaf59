// Calls a host app makes, written from the README against the installed
// package:
//   host-calls review STATE WORD    one review of WORD through update()
//   host-calls try STATE MILLISECONDS
//                                   tryLock; prints "locked" or
//                                   "timed out after N ms"
//   host-calls content FILE         ContentBundle::loadFile; prints the
//                                   word count, or what() of its error
#include <LearningCore/LearningCore.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

namespace {

int review(const std::string& stateFile, const std::string& wordID) {
  const lc::Calendar calendar = lc::Calendar::current();
  const lc::Instant now = lc::SystemClock::shared().now();
  const lc::StateRepository repository(stateFile);
  const lc::StateUpdate update = repository.update([&](lc::AppState& state) {
    return state.review(wordID, lc::Rating::remembered, "writers", now, calendar);
  });
  std::cout << (update.saved ? "recorded" : "declined") << '\n';
  return update.saved ? 0 : 1;
}

int tryLock(const std::string& stateFile, long milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  const std::optional<lc::StateLock> lock =
      lc::StateRepository(stateFile).tryLock(std::chrono::milliseconds(milliseconds));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (lock) {
    std::cout << "locked\n";
  } else {
    std::cout << "timed out after " << waited.count() << " ms\n";
  }
  return 0;
}

int loadContent(const std::string& file) {
  try {
    std::cout << lc::ContentBundle::loadFile(file).words.size() << " words\n";
  } catch (const lc::Error& error) {
    // For a file that is not its document: "FILE:LINE:COLUMN: problem".
    std::cout << error.what() << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 4 && command == "review") return review(argv[2], argv[3]);
    if (argc == 4 && command == "try") return tryLock(argv[2], std::atol(argv[3]));
    if (argc == 3 && command == "content") return loadContent(argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "host-calls: " << error.what() << '\n';
    return 1;
  }
  std::cerr << "usage: host-calls review STATE WORD | try STATE MILLISECONDS | content FILE\n";
  return 2;
}
