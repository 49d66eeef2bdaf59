// The built-in course as one document: vocabulary topics, words, reading
// sentences and speaking topics, in the document's order. A bundle obtained
// from load() has passed every check; load() has no side effects, so a
// refused document leaves the caller with whatever content it had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/content/ReadingSentence.h"
#include "LearningCore/content/SpeakingTopic.h"
#include "LearningCore/content/VocabularyTopic.h"
#include "LearningCore/content/Word.h"

namespace lc {

struct ContentBundle {
  std::int64_t schemaVersion = 1;
  std::vector<VocabularyTopic> vocabularyTopics;
  std::vector<Word> words;
  std::vector<ReadingSentence> sentences;
  std::vector<SpeakingTopic> topics;

  // Decodes and checks a bundle document. Throws json::DecodingError when
  // the bytes are not a bundle, LearningError::unsupportedVersion when
  // schemaVersion is not 1, LearningError::invalidContent when a check fails.
  [[nodiscard]] static ContentBundle load(std::string_view from);

  // Reads `file` and loads it as load() does, naming the file in every
  // failure: bytes that are not a bundle throw DocumentError, whose where()
  // is "FILE:LINE:COLUMN: problem" (the first fault of the JSON text, or the
  // place of the key at fault); a LearningError keeps its case and gains
  // "FILE: " before its detail; read errors are the file system's.
  [[nodiscard]] static ContentBundle loadFile(const std::filesystem::path& file);

  // The number of distinct headwords, trimmed and lower-cased: two senses of
  // one word count once.
  [[nodiscard]] std::size_t uniqueWordCount() const;

  // What an author probably did not mean, though every rule holds: a
  // headword that repeats with the same meaning (a copied word rather than a
  // second sense). One English line per finding.
  [[nodiscard]] std::vector<std::string> warnings() const;

  bool operator==(const ContentBundle&) const = default;
};

}  // namespace lc
