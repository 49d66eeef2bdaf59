/*
 * Posts notifications with blocking D-Bus calls and passes action clicks back to the owner's
 * callback. Each send connects if needed, then records the id the server returned. The signal
 * handler, run later by the main loop, uses those ids to tell this notifier's notifications from
 * other programs' and drops an id once its notification closes.
 */
#include "WidgetWindow/DesktopNotifier.h"

#include <algorithm>
#include <stdexcept>

namespace quivo::window {
namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";

// Takes ownership of `error`: the message is copied into the exception before the GError is freed.
// A null `error` gives "unknown".
std::runtime_error busError(GError* error, const char* what) {
  std::runtime_error failure(std::string(what) + ": " + (error ? error->message : "unknown"));
  g_clear_error(&error);
  return failure;
}

}  // namespace

DesktopNotifier::DesktopNotifier(std::function<void(const std::string&)> invoked)
    : invoked_(std::move(invoked)) {}

// The subscription holds a bare `this`, so it must end before the object does.
DesktopNotifier::~DesktopNotifier() {
  if (bus_ != nullptr) {
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
}

void DesktopNotifier::connect() {
  // After a failed attempt bus_ is still null, so the next send tries again.
  if (bus_ != nullptr) return;
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus_ == nullptr) throw busError(error, "no session bus");
  // Both signals name the notification's id; only ours are acted on.
  subscription_ = g_dbus_connection_signal_subscribe(bus_, service, service, nullptr, objectPath,
                                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                     &DesktopNotifier::signalled, this, nullptr);
}

std::uint32_t DesktopNotifier::send(const DesktopNotification& notification) {
  connect();
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Keys and labels alternate in one flat array: the pair {"study", "Học ngay"} becomes two
  // consecutive strings.
  for (const auto& [key, label] : notification.actions) {
    g_variant_builder_add(&actions, "s", key.c_str());
    g_variant_builder_add(&actions, "s", label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("quivo-widget"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  GError* error = nullptr;
  // Blocks the main loop for up to 5000 ms. g_variant_new consumes both builders, so neither is
  // cleared here.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, service, objectPath, service, "Notify",
      g_variant_new("(susssasa{sv}i)", "Quivo", 0u, "", notification.summary.c_str(),
                    notification.body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) throw busError(error, "cannot send the notification");
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  // Signals are handled only once control is back in the main loop, so the id is listed before its
  // first action can arrive.
  sent_.push_back(id);
  return id;
}

void DesktopNotifier::signalled(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  const std::string_view name = signal;
  // The type is checked first because g_variant_get requires a format that matches the value.
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* key = nullptr;
    // "&s" borrows the key from `parameters`; the callback's std::string argument copies it.
    g_variant_get(parameters, "(u&s)", &id, &key);
    if (std::ranges::find(self->sent_, id) != self->sent_.end()) self->invoked_(key);
  } else if (name == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    std::erase(self->sent_, id);
  }
}

}  // namespace quivo::window
