// A topic and a phrase of the phrase catalog, with the values derived from a
// phrase: its reel link, the embeddable player link and its example as a
// reading sentence. Plain values; derived values are computed on each call
// and never fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "LearningCore/content/ReadingSentence.h"

namespace lc {

struct PhraseTopic {
  std::string id;  // unique within the catalog
  std::string titleVi;
  std::string subtitleVi;

  bool operator==(const PhraseTopic&) const = default;
};

struct Phrase {
  std::string id;  // unique, begins with "phrase-"
  std::string textEn;
  std::string meaningVi;
  std::string usageVi;  // when to use it
  std::string exampleEn;
  std::string exampleVi;
  std::string topicID;  // id of its PhraseTopic
  std::string sourceLesson;
  std::optional<std::string> facebookReelURL = std::nullopt;

  // The reel link when facebookReelURL is a valid reel link
  // (isValidReelLink), else nothing. Since a valid link admits no characters
  // that parsing would rewrite, the text is the link's absolute form.
  [[nodiscard]] std::optional<std::string> reelURL() const;

  // Facebook's embeddable video player for the reel:
  // "https://www.facebook.com/plugins/video.php?href=LINK&show_text=false&autoplay=false"
  // with the link unescaped; nothing without a valid reel link.
  [[nodiscard]] std::optional<std::string> reelEmbedURL() const;

  // The example as a reading sentence: id "<id>-example", level "Mẫu câu",
  // topicId = topicID, no related words.
  [[nodiscard]] ReadingSentence exampleSentence() const;

  bool operator==(const Phrase&) const = default;
};

// True when `link` is, as a whole, "https://www.facebook.com/reel/" followed by
// 5 to 30 ASCII digits and one final "/": no other scheme or host, no query,
// no surrounding white space. Case-sensitive.
[[nodiscard]] bool isValidReelLink(std::string_view link);

// Why `link` is not a valid reel link, in English ("host must be
// www.facebook.com"); empty when it is one.
[[nodiscard]] std::string reelLinkProblem(std::string_view link);

}  // namespace lc
