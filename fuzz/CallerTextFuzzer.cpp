// Documents built from arbitrary text, for every document kind the library
// writes that carries a caller's text (learner state, widget snapshot and
// interaction, phrase and song caches, catalog snapshot file). Whatever the
// text, a document either encodes to bytes that decode to the same value and
// encode to the same bytes again, or, exactly when some text is not valid
// UTF-8, its encoding is refused with json::EncodingError. Validity is judged
// by ICU, independently of the writer's own check. So nothing the library
// writes can fail to read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LearningCore/catalog/CatalogSnapshotFile.h"
#include "LearningCore/foundation/Text.h"
#include "LearningCore/phrases/PhraseCatalogRepository.h"
#include "LearningCore/phrases/detail/PhraseCatalogRepositoryJson.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LearningCore/songs/SongCatalogRepository.h"
#include "LearningCore/songs/detail/SongCatalogRepositoryJson.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace lc;

// Hands out texts from the input and remembers whether all were valid.
class Texts {
 public:
  explicit Texts(FuzzedDataProvider& input) : input_(input) {}
  std::string next() {
    std::string text = input_.ConsumeRandomLengthString(64);
    valid_ = valid_ && text::isValidUtf8(text);
    return text;
  }
  [[nodiscard]] bool valid() const { return valid_; }

 private:
  FuzzedDataProvider& input_;
  bool valid_ = true;
};

// Encodes with `encode`; checks refusal against `valid`, and a round trip
// through `decode` otherwise.
template <class T, class Encode, class Decode>
void check(const T& value, bool valid, Encode encode, Decode decode) {
  std::string once;
  try {
    once = encode(value);
  } catch (const json::EncodingError&) {
    fuzz::require(!valid);
    return;
  }
  fuzz::require(valid);
  const T again = decode(once);
  if constexpr (std::equality_comparable<T>) fuzz::require(again == value);
  fuzz::require(encode(again) == once);
}

template <class T>
void checkJson(const T& value, bool valid) {
  check(
      value, valid, [](const T& v) { return json::encode(v); },
      [](const std::string& bytes) { return json::decode<T>(bytes); });
}

AppState learnerState(Texts& texts, FuzzedDataProvider& input) {
  AppState state;
  state.settings.level = texts.next();
  state.bookmarks.insert(texts.next());
  state.phraseBookmarks.insert(texts.next());
  state.progress[texts.next()] = WordProgress{.dueAt = Instant{1}, .stage = 1, .streak = 0};
  const std::string session = texts.next();
  const std::string word = texts.next();
  state.reviews.push_back(ReviewEvent{.id = session + ":" + word,
                                      .wordID = word,
                                      .at = Instant{2},
                                      .rating = Rating::hard,
                                      .wasNew = input.ConsumeBool(),
                                      .wasDue = true});
  state.session = StudySession{.id = session, .wordIDs = {word, texts.next()}, .cursor = 1};
  state.attempts.push_back(SpeakingAttempt{.id = texts.next(),
                                           .exerciseID = texts.next(),
                                           .title = texts.next(),
                                           .mode = texts.next(),
                                           .reference = texts.next(),
                                           .status = texts.next(),
                                           .editedTranscript = texts.next(),
                                           .locale = texts.next()});
  return state;
}

QuickPracticeSnapshot widgetSnapshot(Texts& texts) {
  QuickPracticeSnapshot snapshot{.schemaVersion = 1, .revision = texts.next(), .dailyGoal = 5};
  snapshot.cards.push_back(WidgetStudyCard{.id = texts.next(),
                                           .wordID = texts.next(),
                                           .term = texts.next(),
                                           .meaningVi = texts.next(),
                                           .subtitle = texts.next(),
                                           .dueAt = Instant{3}});
  return snapshot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Texts texts(input);
  switch (input.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: {
      const AppState state = learnerState(texts, input);
      checkJson(state, texts.valid());
      break;
    }
    case 1: checkJson(widgetSnapshot(texts), texts.valid()); break;
    case 2: {
      QuickPracticeInteraction interaction{.revision = texts.next(), .cardID = texts.next()};
      interaction.revealed = input.ConsumeBool();
      checkJson(interaction, texts.valid());
      break;
    }
    case 3: {
      const CachedPhraseCatalog cache{.endpoint = texts.next(), .syncedAt = Instant{4}};
      checkJson(cache, texts.valid());
      break;
    }
    case 4: {
      const SongCatalogRepository::Cache cache{.endpoint = texts.next()};
      check(
          cache, texts.valid(), [](const auto& v) { return json::encode(v); },
          [](const std::string& bytes) {
            return json::decode<SongCatalogRepository::Cache>(bytes);
          });
      break;
    }
    case 5: {
      CatalogSnapshotFile file{.endpoint = texts.next(), .syncedAt = Instant{5}};
      file.etag = texts.next();
      file.fingerprint = texts.next();
      file.catalog = "{}";
      check(
          file, texts.valid(), [](const CatalogSnapshotFile& v) { return v.encode(); },
          [](const std::string& bytes) { return CatalogSnapshotFile::decode(bytes); });
      break;
    }
    default: {
      std::map<std::string, std::vector<std::string>> keyed;
      keyed[texts.next()] = {texts.next(), texts.next()};
      checkJson(keyed, texts.valid());
      break;
    }
  }
  return 0;
}
