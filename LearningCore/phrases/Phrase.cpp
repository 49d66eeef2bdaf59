/*
 * Decides whether a link is an acceptable reel link and derives other values from a phrase. One
 * regular expression is the sole judge of validity; parsing the link into parts serves to explain
 * a refusal. The player link is built only from a link that passed, so phrases with a missing or
 * invalid link yield nothing.
 */
#include "LearningCore/phrases/Phrase.h"

#include "LearningCore/foundation/Regex.h"
#include "LearningCore/foundation/Text.h"
#include "LearningCore/foundation/Url.h"

namespace lc {
namespace {

constexpr std::string_view facebookHost = "www.facebook.com";

// The static local is compiled on the first call and shared by later ones; its initialisation is
// thread-safe.
const Regex& reelLinkPattern() {
  // \A and \z rather than ^ and $: "$" would also accept a final line break.
  // [0-9] rather than \d, which takes any Unicode decimal digit.
  static const Regex pattern(R"(\Ahttps://www\.facebook\.com/reel/[0-9]{5,30}/\z)");
  return pattern;
}

}  // namespace

bool isValidReelLink(std::string_view link) { return reelLinkPattern().matches(link); }

std::string reelLinkProblem(std::string_view link) {
  if (isValidReelLink(link)) return {};
  const std::string expected = "; expected https://www.facebook.com/reel/DIGITS/";
  // Tested before parsing, because a space makes the parse fail and would give the vaguer "not an
  // absolute link".
  if (link != text::trimmed(link)) return "white space around the link" + expected;
  const std::optional<UrlParts> url = parseUrl(link);
  if (!url || !url->scheme) return "not an absolute link" + expected;
  if (*url->scheme != "https") return "scheme must be https, not " + *url->scheme;
  if (!url->host || *url->host != facebookHost) {
    return "host must be www.facebook.com" + (url->host ? ", not " + *url->host : std::string());
  }
  if (url->user || url->password || url->port) return "no user, password or port is allowed";
  if (url->query) return "no query (\"?...\") is allowed";
  if (url->fragment) return "no fragment (\"#...\") is allowed";
  std::string_view path = url->path;
  if (!path.starts_with("/reel/")) return "path must start with /reel/" + expected;
  // Drops the 6 characters of "/reel/", so "/reel/12345/" leaves "12345/" and then "12345". A bare
  // "/reel/" leaves nothing and is refused by the next check, which also makes removing the last
  // character valid.
  path.remove_prefix(6);
  if (!path.ends_with('/')) return "path must end with \"/\" after the reel number";
  path.remove_suffix(1);
  const bool digits = !path.empty() && path.find_first_not_of("0123456789") == path.npos;
  if (!digits || path.size() < 5 || path.size() > 30) {
    return "the reel number must be 5 to 30 digits" + expected;
  }
  return "not a reel link" + expected;
}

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
  // A valid reel link holds no "&" or "#", so even unescaped it cannot end the href value early.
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
