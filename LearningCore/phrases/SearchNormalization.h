// The text form in which phrase search compares a query with a phrase: case
// and diacritics folded with Vietnamese rules, "đ"/"Đ" as "d", and the right
// single quotation mark as an ASCII apostrophe, so that "Đi", "đi" and "di"
// meet, and so do "don’t" and "don't". Queries and searched texts must both
// pass through it before a substring test.
#pragma once

#include <string>
#include <string_view>

namespace lc {

struct Phrase;

// The search form of `text`.
[[nodiscard]] std::string searchNormalized(std::string_view text);

// The search form of a phrase: textEn, meaningVi, usageVi, exampleEn,
// exampleVi and the title of its topic, joined by single spaces, normalised.
// `topicTitle` is empty when no topic carries the phrase's topicID.
[[nodiscard]] std::string phraseSearchText(const Phrase& phrase, std::string_view topicTitle);

}  // namespace lc
