// The offline assessor's rubric: from the recogniser's passes to the scores,
// word verdicts and feedback of an lc::AssessmentResult. Plain functions of
// their inputs; README.md ("Pronunciation assessment") states each formula.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/speaking/AssessmentResult.h"
#include "Speech/Recogniser.h"

namespace quivo::speech {

// One word of a reference text: as shown ("Breakfast"), and its key in the
// recogniser's dictionary ("breakfast").
struct ReferenceWord {
  std::string shown;
  std::string key;
  bool known = true;  // the recogniser's dictionary has the key
};

// The words of `text`: split at spaces and hyphens, punctuation trimmed,
// keys in lower case with typographic apostrophes made plain. Words that are
// punctuation only are dropped.
[[nodiscard]] std::vector<ReferenceWord> splitReference(std::string_view text);

// The accuracy (0...100) of a word whose sounds score `scorePerFrame`
// against the best sounds of each frame (AlignedWord::scorePerFrame).
[[nodiscard]] double soundAccuracy(double scorePerFrame);

// Fluency (0...100) from the timing of the words said: speaking rate and the
// share of long pauses between words.
[[nodiscard]] double fluencyOf(const std::vector<AlignedWord>& spoken);

// The result of a scripted attempt: `reference` (every word's `known` set),
// the reference forced onto the recording (`forced`, over the known words in
// order) and the free recognition (`heard`).
[[nodiscard]] lc::AssessmentResult scoreScripted(const std::vector<ReferenceWord>& reference,
                                                 const Pass& forced, const Pass& heard);

// The result of an unscripted attempt from the free recognition alone.
[[nodiscard]] lc::AssessmentResult scoreUnscripted(const Pass& heard);

}  // namespace quivo::speech
