#include "LearningCore/phrases/SearchNormalization.h"

#include "LearningCore/foundation/Text.h"
#include "LearningCore/phrases/Phrase.h"

namespace lc {
namespace {

constexpr std::string_view searchLocale = "vi_VN";

// UTF-8 forms of the characters the fold leaves alone but search treats as
// others: U+0111 đ, U+0110 Đ (the fold lowers it, yet it is mapped as well in
// case a locale rule ever keeps it) and U+2019 ’.
constexpr std::string_view smallDStroke = "\xC4\x91";
constexpr std::string_view capitalDStroke = "\xC4\x90";
constexpr std::string_view rightSingleQuote = "\xE2\x80\x99";

// One pass that rewrites the three sequences in place; the result is never
// longer than the input.
void replaceSearchEquivalents(std::string& text) {
  std::size_t out = 0;
  const std::string_view in = text;
  for (std::size_t i = 0; i < in.size();) {
    const std::string_view rest = in.substr(i);
    if (rest.starts_with(smallDStroke) || rest.starts_with(capitalDStroke)) {
      text[out++] = 'd';
      i += 2;
    } else if (rest.starts_with(rightSingleQuote)) {
      text[out++] = '\'';
      i += 3;
    } else {
      text[out++] = in[i++];
    }
  }
  text.resize(out);
}

}  // namespace

std::string searchNormalized(std::string_view text) {
  std::string result = text::folded(text, searchLocale);
  replaceSearchEquivalents(result);
  return result;
}

std::string phraseSearchText(const Phrase& phrase, std::string_view topicTitle) {
  std::string joined;
  joined.reserve(phrase.textEn.size() + phrase.meaningVi.size() + phrase.usageVi.size() +
                 phrase.exampleEn.size() + phrase.exampleVi.size() + topicTitle.size() + 5);
  for (const std::string_view part :
       {std::string_view(phrase.textEn), std::string_view(phrase.meaningVi),
        std::string_view(phrase.usageVi), std::string_view(phrase.exampleEn),
        std::string_view(phrase.exampleVi), topicTitle}) {
    joined += part;
    joined += ' ';
  }
  joined.pop_back();
  return searchNormalized(joined);
}

}  // namespace lc
