#include "WidgetWindow/WidgetWindow.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/study/DailyReminder.h"
#include "LearningCore/study/StateRepository.h"
#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "LumoraWidget/QuivoWidget.h"
#include "WidgetHost/ViewJson.h"
#include "WidgetHost/WidgetHost.h"
#include "WidgetHost/render/DrawingTree.h"
#include "WidgetHost/render/WidgetPainter.h"
#include "WidgetWindow/DesktopNotifier.h"
#include "WidgetWindow/DirectoryWatch.h"
#include "WidgetWindow/WallClockTimer.h"
#include "cli/ExitCodes.h"

namespace quivo::window {
namespace {

namespace fs = std::filesystem;
using widgethost::ColorScheme;
using widgethost::ViewNode;
using widgethost::ViewType;

constexpr std::string_view kind = lumora::QuivoWidget::kind;
constexpr const char* studyLink = "quivo://practice/study";
constexpr const char* appMissingNote = "Chưa mở được ứng dụng Quivo cho liên kết này.";
constexpr const char* tapFailedNote = "Chưa lưu được thao tác. Hãy thử lại.";

// The system clock moved by a fixed offset.
class OffsetClock final : public lc::Clock {
 public:
  explicit OffsetClock(double offset) : offset_(offset) {}
  [[nodiscard]] lc::Instant now() const override {
    return lc::SystemClock::shared().now() + offset_;
  }
  // The real-time clock's reading (Unix seconds) when this clock shows `at`.
  [[nodiscard]] double realUnixSeconds(lc::Instant at) const { return at.unixSeconds() - offset_; }

 private:
  double offset_;
};

void accessibleText(const ViewNode& node, std::string& out) {
  if (node.type == ViewType::text && !node.text.empty()) {
    if (!out.empty()) out += ' ';
    out += node.text;
  }
  for (const ViewNode& child : node.children) accessibleText(child, out);
}

// What a screen reader says for a button or link: its accessibility label,
// else the texts it shows.
std::string accessibleName(const ViewNode& node) {
  if (!node.style.accessibilityLabel.empty()) return node.style.accessibilityLabel;
  std::string text;
  accessibleText(node, text);
  return text;
}

// Buttons and links, depth first, a node before its children: the order in
// which the painter reports where it drew them.
void collectControls(const ViewNode& node, std::vector<const ViewNode*>& out) {
  if (node.type == ViewType::button || node.type == ViewType::link) out.push_back(&node);
  for (const ViewNode& child : node.children) collectControls(child, out);
}

// The picture shows the controls; the buttons over them only take clicks
// and focus, and show where the focus is.
constexpr const char* controlCss =
    "button.widget-control { background: none; border: none; box-shadow: none;"
    " min-width: 0; min-height: 0; padding: 0; margin: 0; border-radius: 8px; }"
    "button.widget-control:focus-visible { outline: 2px solid currentColor;"
    " outline-offset: -2px; }"
    "label.widget-note { background: rgba(0,0,0,0.72); color: white; padding: 4px 8px;"
    " border-radius: 8px; font-size: 11px; }";

class WidgetWindow {
 public:
  explicit WidgetWindow(const WindowOptions& options)
      : options_(normalized(options)),
        clock_(std::make_shared<const OffsetClock>(options.clockOffset)),
        started_(std::chrono::steady_clock::now()),
        trace_(std::getenv("QUIVO_WINDOW_TRACE") != nullptr),
        reloadTimer_([this] { refreshTimeline(); }),
        reminderTimer_([this] { reminderTimeCame(); }),
        watch_([this](const std::set<fs::path>& changed) { filesChanged(changed); }),
        notifier_([this](const std::string& action) {
          if (action == "study" || action == "default") openLink(studyLink);
        }) {
    lumora::ExtensionServices::install({
        .containerDirectory = options_.container,
        .clock = clock_,
        .calendar = options.calendar,
    });
    host_.launch(&lumora::QuivoWidget::main);
    // A tap in this process asks the center; files changed by others are
    // heard through the watch.
    observer_ = widgethost::WidgetCenter::shared().addObserver([this](const std::string& asked) {
      if (asked.empty() || asked == kind) scheduleRefresh();
    });
    // The container may not exist yet (the first tap creates it); watching
    // needs the directory, which the widget's own store would create too.
    fs::create_directories(options_.container);
    watch_.add(options_.container / lumora::QuickPracticeSharedStore::snapshotFileName);
    watch_.add(options_.container / lumora::QuickPracticeSharedStore::interactionFileName);
    fs::create_directories(options_.stateFile.parent_path());
    watch_.add(options_.stateFile);
    if (!options.calendar) {
      // The system's zone: /etc/localtime replaced, or a new /etc/timezone.
      try {
        watch_.add("/etc/localtime");
        watch_.add("/etc/timezone");
      } catch (const std::system_error&) {
        // Without /etc the zone is read at every use all the same.
      }
    }
  }

  ~WidgetWindow() {
    widgethost::WidgetCenter::shared().removeObserver(observer_);
    if (refreshSource_ != 0) g_source_remove(refreshSource_);
    if (portalBus_ != nullptr) {
      if (portalSubscription_ != 0) {
        g_dbus_connection_signal_unsubscribe(portalBus_, portalSubscription_);
      }
      g_object_unref(portalBus_);
    }
    if (css_ != nullptr) g_object_unref(css_);
  }

  void build(GtkApplication* application) {
    const widgethost::PointSize size = widgethost::displaySize(options_.family);
    window_ = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window_), "Quivo");
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);

    overlay_ = gtk_overlay_new();
    area_ = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area_), static_cast<int>(size.width));
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area_), static_cast<int>(size.height));
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area_), &WidgetWindow::draw, this, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(area_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   lumora::QuivoWidget::displayName.data(), -1);
    gtk_overlay_set_child(GTK_OVERLAY(overlay_), area_);
    controls_ = gtk_fixed_new();
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), controls_);
    note_ = gtk_label_new("");
    gtk_label_set_wrap(GTK_LABEL(note_), TRUE);
    gtk_widget_add_css_class(note_, "widget-note");
    gtk_widget_set_halign(note_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(note_, GTK_ALIGN_END);
    gtk_widget_set_margin_bottom(note_, 8);
    gtk_widget_set_visible(note_, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), note_);
    gtk_window_set_child(GTK_WINDOW(window_), overlay_);

    // A tap outside the buttons and links opens the widget's own link; the
    // buttons claim their clicks, so this hears only the rest.
    GtkGesture* click = gtk_gesture_click_new();
    g_signal_connect(click, "released", G_CALLBACK(&WidgetWindow::released), this);
    gtk_widget_add_controller(overlay_, GTK_EVENT_CONTROLLER(click));

    css_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css_, controlCss, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    followSystemScheme();

    // The placeholder first, drawn before any file is read.
    entry_ = host_.placeholder(kind, context());
    entryIsPlaceholder_ = true;
    rebuild();
    since_ = clock_->now();
    scheduleReminder();
    gtk_window_present(GTK_WINDOW(window_));
  }

 private:
  // Absolute paths without a trailing separator, as the watch reports them.
  static WindowOptions normalized(WindowOptions options) {
    options.container = fs::absolute(options.container / "x").lexically_normal().parent_path();
    options.stateFile = fs::absolute(options.stateFile).lexically_normal();
    return options;
  }

  [[nodiscard]] widgethost::TimelineProviderContext context() const {
    return {.family = options_.family,
            .isPreview = false,
            .displaySize = widgethost::displaySize(options_.family)};
  }

  [[nodiscard]] lc::Calendar calendar() const {
    return lumora::ExtensionServices::current()->currentCalendar();
  }

  [[nodiscard]] ColorScheme scheme() const {
    switch (options_.scheme) {
      case SchemeChoice::light: return ColorScheme::light;
      case SchemeChoice::dark: return ColorScheme::dark;
      case SchemeChoice::system: break;
    }
    return systemDark_ ? ColorScheme::dark : ColorScheme::light;
  }

  // The desktop's light or dark preference: the settings portal's
  // colour scheme when a portal runs (and its changes), else the toolkit's.
  void followSystemScheme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (options_.scheme == SchemeChoice::system) {
      gboolean preferDark = FALSE;
      gchar* theme = nullptr;
      g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name",
                   &theme, nullptr);
      const std::string themeName = theme ? theme : "";
      g_free(theme);
      systemDark_ = preferDark || themeName.ends_with("-dark") || themeName.ends_with(":dark");
      readPortalScheme();
    }
    applyChromeScheme();
  }

  void readPortalScheme() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return;
    portalBus_ = bus;
    constexpr const char* portal = "org.freedesktop.portal.Desktop";
    // Only a portal that runs already: starting one is not our business.
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", portal), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        1000, nullptr, nullptr);
    gboolean running = FALSE;
    if (owned != nullptr) {
      g_variant_get(owned, "(b)", &running);
      g_variant_unref(owned);
    }
    if (!running) return;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, portal, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read",
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply != nullptr) {
      takePortalScheme(reply);
      g_variant_unref(reply);
    }
    portalSubscription_ = g_dbus_connection_signal_subscribe(
        bus, portal, "org.freedesktop.portal.Settings", "SettingChanged",
        "/org/freedesktop/portal/desktop", "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE,
        &WidgetWindow::portalChanged, this, nullptr);
  }

  // A value of 1 means "prefer dark"; it may come wrapped in variants.
  void takePortalScheme(GVariant* value) {
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_container(inner) && g_variant_n_children(inner) > 0 &&
           !g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
      GVariant* child = g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)
                            ? g_variant_get_variant(inner)
                            : g_variant_get_child_value(inner, g_variant_n_children(inner) - 1);
      g_variant_unref(inner);
      inner = child;
    }
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
      systemDark_ = g_variant_get_uint32(inner) == 1;
    }
    g_variant_unref(inner);
  }

  static void portalChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<WidgetWindow*>(data);
    const gchar* nameSpace = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &nameSpace, &key, &value);
    if (std::string_view(key) == "color-scheme") {
      self->takePortalScheme(value);
      self->applyChromeScheme();
      self->rebuild();
    }
    g_variant_unref(value);
  }

  // The window's own frame follows the widget's scheme.
  void applyChromeScheme() {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 scheme() == ColorScheme::dark, nullptr);
  }

  void scheduleRefresh() {
    if (refreshSource_ != 0) return;
    refreshSource_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<WidgetWindow*>(data);
          self->refreshSource_ = 0;
          self->refreshTimeline();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // A new timeline: its one entry is shown, and the next is asked for at
  // its reload instant (no earlier timer: an idle window does nothing).
  void refreshTimeline() {
    if (refreshSource_ != 0) {
      g_source_remove(refreshSource_);
      refreshSource_ = 0;
    }
    const widgethost::Timeline<widgethost::AnyEntry> timeline = host_.timeline(kind, context());
    entry_ = timeline.entries.front();
    entryIsPlaceholder_ = false;
    reloadTimer_.arm(clock_->realUnixSeconds(lc::Instant{timeline.policy.after}));
    gtk_widget_set_visible(note_, FALSE);
    rebuild();
  }

  void rebuild() {
    view_ = host_.view(kind, *entry_, {.widgetFamily = options_.family, .colorScheme = scheme()});
    tree_ = widgethost::render::readDrawingTree(widgethost::viewJson(*view_));
    // Where the painter puts the controls, from a paint that keeps nothing.
    std::vector<widgethost::render::PlacedControl> placed;
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    widgethost::render::paintWidget(cr, *tree_, &placed);
    cairo_destroy(cr);
    cairo_surface_destroy(recording);

    nodes_.clear();
    collectControls(*view_, nodes_);
    while (GtkWidget* child = gtk_widget_get_first_child(controls_)) {
      gtk_fixed_remove(GTK_FIXED(controls_), child);
    }
    placed_.clear();
    // Only when every control was drawn can their areas be told apart.
    if (nodes_.size() == placed.size()) {
      placed_ = placed;
      for (std::size_t i = 0; i < nodes_.size(); ++i) addControl(i);
    }
    if (trace_) traceControls();
    painted_ = false;
    gtk_widget_queue_draw(area_);
  }

  void addControl(std::size_t index) {
    const ViewNode& node = *nodes_[index];
    const widgethost::render::PlacedControl& place = placed_[index];
    const bool link = node.type == ViewType::link;
    GtkWidget* button = GTK_WIDGET(
        g_object_new(GTK_TYPE_BUTTON, "accessible-role",
                     link ? GTK_ACCESSIBLE_ROLE_LINK : GTK_ACCESSIBLE_ROLE_BUTTON, nullptr));
    gtk_widget_add_css_class(button, "widget-control");
    const std::string name = accessibleName(node);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   name.c_str(), -1);
    gtk_widget_set_tooltip_text(button, name.c_str());
    if (!node.style.accessibilityIdentifier.empty()) {
      gtk_widget_set_name(button, node.style.accessibilityIdentifier.c_str());
    }
    gtk_widget_set_size_request(button, static_cast<int>(std::lround(place.width)),
                                static_cast<int>(std::lround(place.height)));
    gtk_widget_set_sensitive(button, !(node.disabled || (!link && !node.intent)));
    g_object_set_data(G_OBJECT(button), "control-index", GSIZE_TO_POINTER(index));
    g_signal_connect(button, "clicked", G_CALLBACK(&WidgetWindow::clicked), this);
    gtk_fixed_put(GTK_FIXED(controls_), button, place.x, place.y);
  }

  static void clicked(GtkButton* button, gpointer data) {
    auto* self = static_cast<WidgetWindow*>(data);
    const auto index = static_cast<std::size_t>(
        GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "control-index")));
    if (index >= self->nodes_.size()) return;
    self->tapped_ = std::chrono::steady_clock::now();
    const ViewNode& node = *self->nodes_[index];
    if (node.type == ViewType::link) {
      self->openLink(node.url);
      return;
    }
    // The tap runs once the click is over: the reload that follows replaces
    // the buttons, this one included. It keeps the button as it was drawn.
    struct Tap {
      WidgetWindow* window;
      ViewNode node;
    };
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
          const Tap& tap = *static_cast<Tap*>(data);
          tap.window->runIntent(tap.node);
          return G_SOURCE_REMOVE;
        },
        new Tap{self, node}, [](gpointer data) { delete static_cast<Tap*>(data); });
  }

  void runIntent(const ViewNode& node) {
    if (trace_ && node.intent) {
      std::string intent;
      for (const widgethost::IntentParameter* parameter : node.intent->parameters()) {
        if (!intent.empty()) intent += ' ';
        intent += parameter->name() + "=" + std::string(parameter->text());
      }
      trace("tapped", intent);
    }
    try {
      // The intent carries the revision and card the button was drawn with:
      // a picture gone stale changes nothing, and the reload shows the truth.
      if (host_.tap(node, kind)) refreshTimeline();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "quivo widget window: the tap failed: %s\n", error.what());
      showNote(tapFailedNote);
    }
  }

  static void released(GtkGestureClick*, int, double x, double y, gpointer data) {
    auto* self = static_cast<WidgetWindow*>(data);
    for (const auto& place : self->placed_) {
      if (x >= place.x && x < place.x + place.width && y >= place.y && y < place.y + place.height) {
        return;
      }
    }
    if (self->view_ && !self->view_->url.empty()) {
      self->tapped_ = std::chrono::steady_clock::now();
      self->openLink(self->view_->url);
    }
  }

  // Hands a quivo:// link to the desktop, which opens the installed app at
  // that screen; without an app for it the window says so.
  void openLink(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::fprintf(stderr, "quivo widget window: cannot open %s: %s\n", url.c_str(),
                   error ? error->message : "no handler");
      g_clear_error(&error);
      showNote(appMissingNote);
    }
    trace("opened", url);
  }

  void showNote(const char* text) {
    trace("note", text);
    gtk_label_set_text(GTK_LABEL(note_), text);
    gtk_widget_set_visible(note_, TRUE);
  }

  static void draw(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
    auto* self = static_cast<WidgetWindow*>(data);
    if (!self->tree_) return;
    // The context's device scale is the window's: text and shapes are drawn
    // at the screen's resolution, not scaled from a picture.
    widgethost::render::paintWidget(cr, *self->tree_);
    if (!self->painted_) {
      self->painted_ = true;
      self->tracePainted();
      if (self->entryIsPlaceholder_ && !self->timelineAsked_) {
        self->timelineAsked_ = true;
        self->scheduleRefresh();
      }
    }
  }

  void filesChanged(const std::set<fs::path>& changed) {
    bool container = false;
    bool state = false;
    bool zone = false;
    for (const fs::path& path : changed) {
      if (path.parent_path() == options_.container) container = true;
      if (path == options_.stateFile) state = true;
      if (path.parent_path() == "/etc") zone = true;
    }
    // Whoever changed the snapshot or the interaction, the widget is drawn
    // from the files as they are now.
    if (container || zone) scheduleRefresh();
    if (state || zone) scheduleReminder();
  }

  // The learner state as saved, or a new learner's when it cannot be read
  // (reminders are then off).
  [[nodiscard]] lc::AppState loadState() const {
    try {
      return lc::StateRepository(options_.stateFile).load();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "quivo widget window: cannot read %s: %s\n", options_.stateFile.c_str(),
                   error.what());
      return {};
    }
  }

  // Arms the reminder timer for the next reminder instant; a changed
  // reminder time counts from now on.
  void scheduleReminder() {
    const lc::AppState state = loadState();
    const lc::Instant now = clock_->now();
    const lc::StudySettings& settings = state.settings;
    if (!reminderSettings_ || reminderSettings_->reminderEnabled != settings.reminderEnabled ||
        reminderSettings_->reminderHour != settings.reminderHour ||
        reminderSettings_->reminderMinute != settings.reminderMinute) {
      if (reminderSettings_) since_ = now;
      reminderSettings_ = settings;
    }
    const lc::Calendar zone = calendar();
    if (const auto next = lc::nextReminder(settings, now, zone)) {
      reminderTimer_.arm(clock_->realUnixSeconds(*next));
    } else {
      reminderTimer_.disarm();
    }
  }

  void reminderTimeCame() {
    const lc::AppState state = loadState();
    const lc::Instant now = clock_->now();
    const lc::Calendar zone = calendar();
    if (lc::isReminderDue(state.settings, since_, lastReminder_, now, zone)) {
      // Once a day, said or not: a goal met at the minute stays quiet all day.
      lastReminder_ = now;
      if (const auto note = lc::reminderNote(state, now, zone)) {
        try {
          notifier_.send(
              {.summary = note->title(), .body = note->body(), .actions = {{"study", "Học ngay"}}});
          trace("reminded", note->body());
        } catch (const std::exception& error) {
          std::fprintf(stderr, "quivo widget window: %s\n", error.what());
        }
      }
    }
    scheduleReminder();
  }

  // With QUIVO_WINDOW_TRACE set, one JSON line on standard error per event,
  // for tests and measurements.
  void trace(std::string_view event, std::string_view detail) const {
    if (!trace_) return;
    std::string line;
    lc::json::Writer writer(line);
    writer.beginObject();
    writer.key("event");
    writer.value(event);
    writer.key("detail");
    writer.value(detail);
    writer.key("ms");
    writer.value(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_)
            .count());
    writer.endObject();
    std::fprintf(stderr, "%s\n", line.c_str());
  }

  // Where the buttons and links are, in points from the widget's corner.
  void traceControls() const {
    std::string list;
    lc::json::Writer writer(list);
    writer.beginArray();
    for (std::size_t i = 0; i < placed_.size(); ++i) {
      writer.beginObject();
      writer.key("name");
      writer.value(accessibleName(*nodes_[i]));
      writer.key("x");
      writer.value(placed_[i].x);
      writer.key("y");
      writer.value(placed_[i].y);
      writer.key("width");
      writer.value(placed_[i].width);
      writer.key("height");
      writer.value(placed_[i].height);
      writer.endObject();
    }
    writer.endArray();
    trace("controls", list);
  }

  void tracePainted() const {
    if (!trace_) return;
    std::string texts;
    accessibleText(*view_, texts);
    trace(entryIsPlaceholder_ ? "painted-placeholder" : "painted", texts);
    if (tapped_) {
      trace("tap-to-paint", std::to_string(std::chrono::duration<double, std::milli>(
                                               std::chrono::steady_clock::now() - *tapped_)
                                               .count()));
    }
  }

  WindowOptions options_;
  std::shared_ptr<const OffsetClock> clock_;
  std::chrono::steady_clock::time_point started_;
  bool trace_;
  widgethost::WidgetHost host_;
  std::uint64_t observer_ = 0;
  WallClockTimer reloadTimer_;
  WallClockTimer reminderTimer_;
  DirectoryWatch watch_;
  DesktopNotifier notifier_;

  GtkWidget* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkWidget* controls_ = nullptr;
  GtkWidget* note_ = nullptr;
  GtkCssProvider* css_ = nullptr;
  GDBusConnection* portalBus_ = nullptr;
  guint portalSubscription_ = 0;
  bool systemDark_ = false;

  std::optional<widgethost::AnyEntry> entry_;
  bool entryIsPlaceholder_ = true;
  bool timelineAsked_ = false;
  bool painted_ = false;
  std::optional<ViewNode> view_;
  std::optional<widgethost::render::DrawingTree> tree_;
  std::vector<const ViewNode*> nodes_;
  std::vector<widgethost::render::PlacedControl> placed_;
  std::optional<std::chrono::steady_clock::time_point> tapped_;
  guint refreshSource_ = 0;

  std::optional<lc::StudySettings> reminderSettings_;
  lc::Instant since_;
  std::optional<lc::Instant> lastReminder_;
};

gboolean quit(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

void runWidgetWindow(const WindowOptions& options) {
  if (!gtk_init_check()) {
    throw CommandFailure(fileSystem,
                         "cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  GtkApplication* application =
      gtk_application_new("com.local.lumora.QuivoWidget", G_APPLICATION_NON_UNIQUE);
  auto window = std::make_unique<WidgetWindow>(options);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* app, gpointer data) {
                     static_cast<WidgetWindow*>(data)->build(app);
                   }),
                   window.get());
  const guint term = g_unix_signal_add(SIGTERM, &quit, application);
  const guint interrupt = g_unix_signal_add(SIGINT, &quit, application);
  g_application_run(G_APPLICATION(application), 0, nullptr);
  g_source_remove(term);
  g_source_remove(interrupt);
  window.reset();
  g_object_unref(application);
}

}  // namespace quivo::window
