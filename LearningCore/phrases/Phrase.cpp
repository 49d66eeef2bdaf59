#include "LearningCore/phrases/Phrase.h"

#include "LearningCore/foundation/Regex.h"
#include "LearningCore/foundation/Url.h"

namespace lc {
namespace {

constexpr std::string_view facebookHost = "www.facebook.com";

const Regex& reelLinkPattern() {
  // \A and \z rather than ^ and $: "$" would also accept a final line break.
  // [0-9] rather than \d, which takes any Unicode decimal digit.
  static const Regex pattern(R"(\Ahttps://www\.facebook\.com/reel/[0-9]{5,30}/\z)");
  return pattern;
}

}  // namespace

bool isValidReelLink(std::string_view link) { return reelLinkPattern().matches(link); }

std::optional<std::string> Phrase::reelURL() const {
  if (!facebookReelURL || !isValidReelLink(*facebookReelURL)) return std::nullopt;
  if (!parseUrl(*facebookReelURL)) return std::nullopt;
  return *facebookReelURL;
}

std::optional<std::string> Phrase::reelEmbedURL() const {
  const std::optional<std::string> link = reelURL();
  if (!link) return std::nullopt;
  // Built by hand: the player expects the link as it is, with ":" and "/"
  // left unescaped, which a generic query encoder would escape.
  std::string url = "https://";
  url += facebookHost;
  url += "/plugins/video.php?href=";
  url += *link;
  url += "&show_text=false&autoplay=false";
  return url;
}

ReadingSentence Phrase::exampleSentence() const {
  return ReadingSentence{
      .id = id + "-example",
      .textEn = exampleEn,
      .translationVi = exampleVi,
      .relatedWordIds = {},
      .level = "Mẫu câu",
      .topicId = topicID,
  };
}

}  // namespace lc
