// Sends desktop notifications through the session bus's
// org.freedesktop.Notifications service and hears which of their actions the
// learner chose. The bus is reached when the first notification is sent, so
// a process that never notifies never connects.
//
// One owner, one thread (the main loop's).
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quivo::window {

struct DesktopNotification {
  std::string summary;
  std::string body;
  // Action keys with their labels, in the order shown.
  std::vector<std::pair<std::string, std::string>> actions;
};

class DesktopNotifier {
 public:
  // `invoked` gets the key of an action the learner chose on a notification
  // this notifier sent ("default" for the notification itself).
  explicit DesktopNotifier(std::function<void(const std::string& action)> invoked);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Sends `notification`; returns the server's id. Throws std::runtime_error
  // with the bus's words when there is no session bus or no service.
  std::uint32_t send(const DesktopNotification& notification);

 private:
  void connect();
  static void signalled(GDBusConnection* connection, const gchar* sender, const gchar* path,
                        const gchar* interface, const gchar* signal, GVariant* parameters,
                        gpointer self);

  std::function<void(const std::string&)> invoked_;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::vector<std::uint32_t> sent_;  // ids not closed yet
};

}  // namespace quivo::window
