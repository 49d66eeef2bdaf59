/*
 * Maps each rating to a string literal, so the returned view never dangles.
 */
#include "LearningCore/scheduling/Rating.h"

namespace lc {

std::string_view label(Rating rating) {
  switch (rating) {
    case Rating::again: return "Chưa nhớ";
    case Rating::hard: return "Hơi khó";
    case Rating::remembered: return "Đã nhớ";
  }
  return {};
}

}  // namespace lc
