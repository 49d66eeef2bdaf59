// One study card as the widget shows it: a vocabulary word ("word:" + word
// id) or a saved song insight ("insight:" + saved insight id). A plain value;
// two cards are equal when all six fields are.
#pragma once

#include <optional>
#include <string>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/quickpractice/QuickPracticeRoute.h"

namespace lc {

struct WidgetStudyCard {
  std::string id;                                    // unique within a snapshot
  std::optional<std::string> wordID = std::nullopt;  // absent for insight cards
  std::string term;                                  // English, on the card face
  std::string meaningVi;                             // shown once revealed
  std::string subtitle;                              // ipaUS, or "Insight · " + song title
  std::optional<Instant> dueAt = std::nullopt;       // absent: never reviewed

  // The deep link that opens this card in the host app: the word's page
  // when the card is a word, the insights list otherwise.
  [[nodiscard]] QuickPracticeRoute route() const {
    return wordID ? QuickPracticeRoute::word(*wordID) : QuickPracticeRoute::insights();
  }

  bool operator==(const WidgetStudyCard&) const = default;
};

}  // namespace lc
