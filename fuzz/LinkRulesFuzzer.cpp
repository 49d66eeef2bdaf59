// Any text as a song's media address and as a phrase's reel link: whatever
// the rules accept lies inside their grammar, checked here independently of
// how the rules are written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Url.h"
#include "LearningCore/phrases/Phrase.h"
#include "LearningCore/songs/SongCatalog.h"
#include "fuzz/FuzzSupport.h"

namespace {

using lc::fuzz::require;

// The bounds shut out the space (0x20) and DEL (0x7f) as well as control characters. The cast puts
// bytes 0x80 to 0xff above the upper bound whether or not char is signed. An empty text passes, so
// callers need a check of their own for that.
bool isPrintableAscii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return false;
  }
  return true;
}

// The last path component's extension, a trailing "/" skipped as addresses
// of the platform do ("/a/song.mp3/" names "song.mp3").
bool endsWithMediaExtension(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  // A path shorter than four bytes is taken whole: size() - 4 would wrap round, and substr would
  // throw for a start beyond the end.
  std::string lower(path.substr(path.size() >= 4 ? path.size() - 4 : 0));
  for (char& c : lower) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return lower == ".mp3" || lower == ".mp4";
}

void checkMediaAddress(std::string_view text) {
  // Decoded once and copied for each input, so one run's address never reaches the next. Nothing
  // but mediaURL varies between runs, hence the address alone decides the verdict.
  static const lc::SongCatalog base = lc::SongCatalog::decode(
      R"({"schemaVersion":1,"songs":[{"id":"s","title":"T","artist":"A","durationMs":1000,)"
      R"("lyrics":[{"id":"l1","startMs":0,"endMs":500,"textEn":"Hi","meaningVi":"Chào"}],)"
      R"("insights":[]}]})");
  lc::SongCatalog catalog = base;
  catalog.songs[0].mediaURL = std::string(text);
  bool accepted = true;
  try {
    catalog.validate();
  } catch (const lc::LearningError&) {
    accepted = false;
  }
  if (!accepted) return;
  require(text.starts_with("https://"));
  require(isPrintableAscii(text));
  const auto url = lc::parseUrl(text);
  require(url.has_value());
  require(url->scheme == "https" && url->host && !url->host->empty());
  require(!url->user && !url->password && !url->fragment);
  require(endsWithMediaExtension(url->decodedPath));
}

bool isReelGrammar(std::string_view text) {
  constexpr std::string_view prefix = "https://www.facebook.com/reel/";
  if (!text.starts_with(prefix) || !text.ends_with('/')) return false;
  const std::string_view digits = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  // The bare prefix gets this far, its last "/" serving both tests above. Its 30 bytes make the
  // length 30 - 30 - 1, which wraps round; substr from the very end still gives an empty text,
  // refused here. Accepted links are 36 to 61 bytes long.
  if (text.size() < prefix.size() + 1 || digits.size() < 5 || digits.size() > 30) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void checkReelLink(std::string_view text) {
  // Equality checks both directions, unlike the media check: a valid link refused fails just as an
  // invalid one accepted does.
  require(lc::isValidReelLink(text) == isReelGrammar(text));
  lc::Phrase phrase;
  phrase.facebookReelURL = std::string(text);
  const auto link = phrase.reelURL();
  require(link.has_value() == isReelGrammar(text));
  if (link) {
    require(*link == text);
    require(phrase.reelEmbedURL().has_value());
  } else {
    require(!phrase.reelEmbedURL().has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = lc::fuzz::bytesOf(data, size);
  checkMediaAddress(text);
  checkReelLink(text);
  return 0;
}
