// A one-shot timer on the wall clock, for the GLib main loop: it fires when
// the system's real-time clock reaches the instant it was armed for. Unlike a
// GLib timeout (monotonic, stopped while the machine sleeps), it fires once
// on waking when the machine slept across the instant, and it fires early,
// to let its owner look again, when the clock is set.
//
// One owner, one thread (the main loop's).
#pragma once

#include <glib.h>

#include <functional>

#include "LearningCore/foundation/UniqueFd.h"

namespace quivo::window {

class WallClockTimer {
 public:
  // `fired` runs on the main loop when the armed instant has come or the
  // clock was set; the timer is disarmed by then.
  explicit WallClockTimer(std::function<void()> fired);
  ~WallClockTimer();
  WallClockTimer(const WallClockTimer&) = delete;
  WallClockTimer& operator=(const WallClockTimer&) = delete;

  // Arms the timer for `unixSeconds` on the real-time clock (an instant
  // already past fires at once), replacing any earlier arming.
  void arm(double unixSeconds);
  void disarm();

 private:
  static gboolean dispatch(gint fd, GIOCondition condition, gpointer self);

  std::function<void()> fired_;
  lc::UniqueFd fd_;
  guint source_ = 0;
};

}  // namespace quivo::window
