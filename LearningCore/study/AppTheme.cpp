/*
 * Maps a theme to fixed Vietnamese text through switches without a default; a value outside the
 * enum falls past them to an empty view.
 */
#include "LearningCore/study/AppTheme.h"

namespace lc {

std::string_view label(AppTheme theme) {
  switch (theme) {
    case AppTheme::light: return "Sáng";
    case AppTheme::dark: return "Tối";
  }
  return {};
}

std::string_view descriptionVi(AppTheme theme) {
  switch (theme) {
    case AppTheme::light: return "Sáng · Màu mint tươi, nền nhẹ và thoáng.";
    case AppTheme::dark: return "Tối · Nền xanh than, màu trầm dịu cho ban đêm.";
  }
  return {};
}

}  // namespace lc
