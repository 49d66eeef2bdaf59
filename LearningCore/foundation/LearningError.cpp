#include "LearningCore/foundation/LearningError.h"

#include <utility>

namespace lc {
namespace {

struct Text {
  const char* name;
  const char* description;
};

constexpr Text texts[] = {
    {"unsupportedVersion",
     "Dữ liệu dùng phiên bản mới hơn. Hãy cập nhật ứng dụng; dữ liệu cũ vẫn được giữ lại."},
    {"invalidContent", "Bộ từ không hợp lệ. Không có dữ liệu học nào bị thay đổi."},
    {"invalidState", "Không thể đọc dữ liệu học. Hãy giữ lại dữ liệu và thử mở lại ứng dụng."},
};

}  // namespace

LearningError::LearningError(Case which, std::string detail) : case_(which) {
  if (!detail.empty()) detail_ = std::make_shared<const std::string>(std::move(detail));
}

std::string_view LearningError::detail() const noexcept {
  return detail_ ? std::string_view(*detail_) : std::string_view();
}

std::string_view LearningError::name() const { return texts[static_cast<int>(case_)].name; }

std::string_view LearningError::description() const {
  return texts[static_cast<int>(case_)].description;
}

const char* LearningError::what() const noexcept {
  return texts[static_cast<int>(case_)].description;
}

}  // namespace lc
