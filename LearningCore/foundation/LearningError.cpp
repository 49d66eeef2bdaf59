/*
 * Builds the text of a refusal once, at construction, and reads the parts back out of it. The case
 * indexes a table of names and learner texts. message() joins name and detail, and detail() cuts
 * the name off again, so the two must agree on the layout.
 */
#include "LearningCore/foundation/LearningError.h"

#include <cstring>

namespace lc {
namespace {

struct Text {
  const char* name;
  const char* description;
};

// Indexed by the enumerator's number: the rows must keep the order of LearningError::Case, and a
// new case needs a row.
constexpr Text texts[] = {
    {"unsupportedVersion",
     "Dữ liệu dùng phiên bản mới hơn. Hãy cập nhật ứng dụng; dữ liệu cũ vẫn được giữ lại."},
    {"invalidContent", "Bộ từ không hợp lệ. Không có dữ liệu học nào bị thay đổi."},
    {"invalidState", "Không thể đọc dữ liệu học. Hãy giữ lại dữ liệu và thử mở lại ứng dụng."},
};

const Text& textOf(LearningError::Case which) { return texts[static_cast<int>(which)]; }

// "NAME" or "NAME: DETAIL": the message holds the detail, so that copying the
// error never throws.
std::string message(LearningError::Case which, std::string_view detail) {
  std::string out = textOf(which).name;
  if (!detail.empty()) {
    out += ": ";
    out += detail;
  }
  return out;
}

}  // namespace

LearningError::LearningError(Case which) : Error(textOf(which).name), case_(which) {}

LearningError::LearningError(Case which, std::string detail)
    : Error(message(which, detail)), case_(which) {}

std::string_view LearningError::detail() const noexcept {
  const std::string_view all = what();
  // The 2 is the ": " from message(). For invalidContent the detail starts at 14 + 2 = 16.
  const std::size_t lead = std::strlen(textOf(case_).name) + 2;
  return all.size() > lead ? all.substr(lead) : std::string_view();
}

std::string_view LearningError::name() const { return textOf(case_).name; }

std::string_view LearningError::description() const noexcept { return textOf(case_).description; }

}  // namespace lc
