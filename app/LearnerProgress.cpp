// The progress screen's request: the library's progress report of the
// stored state, now, in the app's calendar.
#include <string>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/progress/ProgressReport.h"
#include "LearningCore/progress/detail/ProgressReportJson.h"
#include "LearningCore/study/StateRepository.h"
#include "app/LearnerApp.h"

namespace quivo::app {

std::string LearnerApp::progress(std::int64_t days) const {
  if (days < 1 || days > lc::ProgressOptions::maxDays) {
    throw Refusal(400, "Khoảng thời gian không hợp lệ.", "bad progress window");
  }
  lc::AppState state;
  try {
    state = lc::StateRepository(files_.state).load();
  } catch (const std::exception& error) {
    // The view tells the learner what is wrong with the state; the report
    // only says it cannot be made.
    throw Refusal(409, "Chưa xem được tiến độ vì không đọc được dữ liệu học.", error.what());
  }
  return lc::json::encode(lc::ProgressReport::make(state, lc::SystemClock::shared().now(),
                                                   calendar(), {.days = static_cast<int>(days)}));
}

}  // namespace quivo::app
