// The app-intent stand-in: an action with a title and titled text
// parameters, run by the host when the learner taps a button that carries
// it. perform may block; it ends with the empty result or throws.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace widgethost {

// A text parameter: the name it is stored under in a button, the title the
// system shows for it, and its value (unset until someone sets it).
class IntentParameter {
 public:
  IntentParameter(std::string name, std::string title)
      : name_(std::move(name)), title_(std::move(title)) {}

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const std::string& title() const { return title_; }
  [[nodiscard]] const std::optional<std::string>& value() const { return value_; }
  // The value, or the empty text when unset.
  [[nodiscard]] std::string_view text() const { return value_ ? *value_ : std::string_view(); }
  void set(std::string value) { value_ = std::move(value); }

 private:
  std::string name_;
  std::string title_;
  std::optional<std::string> value_;
};

// The empty result: no value, no dialog.
struct IntentResult {
  [[nodiscard]] static IntentResult result() { return {}; }
};

class AppIntent {
 public:
  virtual ~AppIntent() = default;
  [[nodiscard]] virtual std::string_view title() const = 0;
  // The parameters in declaration order.
  [[nodiscard]] virtual std::vector<const IntentParameter*> parameters() const = 0;
  // Failures are thrown and reach the host unchanged.
  virtual IntentResult perform() = 0;
};

}  // namespace widgethost
