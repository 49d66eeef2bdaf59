/*
 * Builds links from routes and parses links back, with both directions sharing one scheme and host
 * so they cannot drift apart. Parsing narrows in stages: URL syntax, then scheme and host, then
 * parts that must be absent, then the path and its query. The first mismatch ends it with nothing,
 * and a match ends in the header's factory functions.
 */
#include "LearningCore/quickpractice/QuickPracticeRoute.h"

#include "LearningCore/foundation/Text.h"
#include "LearningCore/foundation/Url.h"

namespace lc {
namespace {

constexpr std::string_view scheme = "quivo";
constexpr std::string_view host = "practice";

}  // namespace

std::string_view QuickPracticeRoute::name() const {
  switch (case_) {
    case Case::study: return "study";
    case Case::insights: return "insights";
    case Case::speaking: return "speaking";
    case Case::word: return "word";
  }
  return {};
}

std::string QuickPracticeRoute::url() const {
  switch (case_) {
    case Case::study: return buildUrl(scheme, host, "/study");
    case Case::insights: return buildUrl(scheme, host, "/insights");
    case Case::speaking: return buildUrl(scheme, host, "/speaking");
    case Case::word:
      return buildUrl(scheme, host, "/word", {QueryItem{.name = "id", .value = id_}});
  }
  return {};
}

std::optional<QuickPracticeRoute> QuickPracticeRoute::parse(std::string_view url) {
  const std::optional<UrlParts> parts = parseUrl(url);
  if (!parts) return std::nullopt;
  if (parts->scheme != scheme || parts->host != host) return std::nullopt;
  if (parts->user || parts->password || parts->port || parts->fragment) return std::nullopt;

  const std::string& path = parts->decodedPath;
  if (path == "/study" || path == "/insights" || path == "/speaking") {
    // Presence is tested, not content, so "/study?" is refused although its query is empty.
    if (parts->query) return std::nullopt;
    if (path == "/study") return study();
    if (path == "/insights") return insights();
    return speaking();
  }
  // The size check must come first: front() on an empty list is undefined.
  if (path != "/word" || parts->queryItems.size() != 1) return std::nullopt;
  const QueryItem& item = parts->queryItems.front();
  if (item.name != "id" || !item.value || item.value->empty()) return std::nullopt;
  // An escape that decodes to something other than UTF-8 text names no word.
  if (!text::isValidUtf8(*item.value)) return std::nullopt;
  // The limit counts graphemes, not bytes, so 200 accented letters pass even when they take 400
  // bytes.
  if (!text::graphemeCountAtMost(*item.value, maximumWordIdLength)) return std::nullopt;
  return word(*item.value);
}

}  // namespace lc
