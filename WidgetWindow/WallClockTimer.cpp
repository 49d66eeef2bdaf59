#include "WidgetWindow/WallClockTimer.h"

#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace quivo::window {

WallClockTimer::WallClockTimer(std::function<void()> fired)
    : fired_(std::move(fired)), fd_(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
  if (fd_.get() < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  source_ = g_unix_fd_add(fd_.get(), G_IO_IN, &WallClockTimer::dispatch, this);
}

WallClockTimer::~WallClockTimer() {
  if (source_ != 0) g_source_remove(source_);
}

void WallClockTimer::arm(double unixSeconds) {
  // Absolute on CLOCK_REALTIME: a sleep across the instant ends in one
  // expiry on waking; cancel-on-set wakes us when the clock is set, so the
  // owner can reckon its instants again.
  const double whole = std::floor(unixSeconds);
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(whole);
  spec.it_value.tv_nsec = static_cast<long>((unixSeconds - whole) * 1e9);
  if (spec.it_value.tv_sec <= 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
  if (::timerfd_settime(fd_.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) !=
      0) {
    throw std::system_error(errno, std::generic_category(), "timerfd_settime");
  }
}

void WallClockTimer::disarm() {
  const itimerspec none{};
  ::timerfd_settime(fd_.get(), 0, &none, nullptr);
}

gboolean WallClockTimer::dispatch(gint fd, GIOCondition, gpointer self) {
  std::uint64_t expirations = 0;
  // ECANCELED: the clock was set; EAGAIN: already disarmed or rearmed.
  if (::read(fd, &expirations, sizeof expirations) < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
  auto* timer = static_cast<WallClockTimer*>(self);
  timer->disarm();
  timer->fired_();
  return G_SOURCE_CONTINUE;
}

}  // namespace quivo::window
