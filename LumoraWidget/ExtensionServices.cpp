/*
 * Keeps one process-wide set of services behind a mutex and hands it out as a shared pointer to
 * const, so installing a replacement leaves what a caller already holds unchanged.
 */
#include "LumoraWidget/ExtensionServices.h"

#include <mutex>

namespace lumora {
namespace {

std::mutex mutex;
// Guarded by mutex.
std::shared_ptr<const ExtensionServices>& installed() {
  static std::shared_ptr<const ExtensionServices> services =
      std::make_shared<const ExtensionServices>();
  return services;
}

}  // namespace

lc::Instant ExtensionServices::now() const {
  return clock ? clock->now() : lc::SystemClock::shared().now();
}

lc::Calendar ExtensionServices::currentCalendar() const {
  return calendar ? *calendar : lc::Calendar::current();
}

std::shared_ptr<const ExtensionServices> ExtensionServices::current() {
  std::scoped_lock lock(mutex);
  // The pointer is copied before the lock is released.
  return installed();
}

void ExtensionServices::install(ExtensionServices services) {
  // Built before locking, so readers do not wait for the allocation.
  auto replacement = std::make_shared<const ExtensionServices>(std::move(services));
  std::scoped_lock lock(mutex);
  installed() = std::move(replacement);
}

}  // namespace lumora
