// What a widget declares to the host: its kind, its timeline provider, the
// view it builds from each entry, its gallery texts and its families. The
// host holds widgets of any entry type through WidgetConfiguration.
//
// An entry type names its date and JSON form through two functions found by
// argument-dependent lookup:
//   double timelineDate(const Entry&);        // seconds since 2001-01-01T00:00:00Z
//   std::string timelineJson(const Entry&);   // the entry as one JSON object
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "WidgetHost/Timeline.h"
#include "WidgetHost/ViewNode.h"
#include "WidgetHost/WidgetFamily.h"

namespace widgethost {

template <class Entry>
concept TimelineEntry = std::copy_constructible<Entry> && requires(const Entry& entry) {
  { timelineDate(entry) } -> std::convertible_to<double>;
  { timelineJson(entry) } -> std::convertible_to<std::string>;
};

template <class Entry>
struct StaticConfiguration {
  std::string kind;
  std::shared_ptr<const TimelineProvider<Entry>> provider;
  std::function<ViewNode(const Entry&, const EnvironmentValues&)> content;
  std::string configurationDisplayName;
  std::string description;
  std::vector<WidgetFamily> supportedFamilies;
};

// An entry of any widget, shared and immutable.
class AnyEntry {
 public:
  // Not for AnyEntry itself: checking TimelineEntry<AnyEntry> would ask
  // whether AnyEntry is copyable while its copy constructor is being chosen
  // (clang stops that recursion with an error).
  template <class Entry>
  requires(!std::same_as<Entry, AnyEntry>) && TimelineEntry<Entry> explicit AnyEntry(Entry entry)
      : model_(std::make_shared<const Model<Entry>>(std::move(entry))) {}

  [[nodiscard]] double date() const { return model_->date(); }
  [[nodiscard]] std::string json() const { return model_->json(); }
  // The entry itself when it is an Entry, else nullptr.
  template <class Entry>
  [[nodiscard]] const Entry* as() const {
    const auto* model = dynamic_cast<const Model<Entry>*>(model_.get());
    return model ? &model->entry : nullptr;
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    [[nodiscard]] virtual double date() const = 0;
    [[nodiscard]] virtual std::string json() const = 0;
  };
  template <class Entry>
  struct Model final : Concept {
    explicit Model(Entry value) : entry(std::move(value)) {}
    [[nodiscard]] double date() const override { return timelineDate(entry); }
    [[nodiscard]] std::string json() const override { return timelineJson(entry); }
    Entry entry;
  };
  std::shared_ptr<const Concept> model_;
};

class WidgetConfiguration {
 public:
  template <TimelineEntry Entry>
  WidgetConfiguration(StaticConfiguration<Entry> configuration)  // NOLINT: implicit by design
      : kind_(std::move(configuration.kind)),
        displayName_(std::move(configuration.configurationDisplayName)),
        description_(std::move(configuration.description)),
        families_(std::move(configuration.supportedFamilies)) {
    auto provider = std::move(configuration.provider);
    auto content = std::move(configuration.content);
    placeholder_ = [provider](const TimelineProviderContext& context) {
      return AnyEntry(provider->placeholder(context));
    };
    snapshot_ = [provider](const TimelineProviderContext& context,
                           const std::function<void(AnyEntry)>& completion) {
      provider->getSnapshot(context, [&](Entry entry) { completion(AnyEntry(std::move(entry))); });
    };
    timeline_ = [provider](const TimelineProviderContext& context,
                           const std::function<void(Timeline<AnyEntry>)>& completion) {
      provider->getTimeline(context, [&](Timeline<Entry> timeline) {
        Timeline<AnyEntry> erased{{}, timeline.policy};
        erased.entries.reserve(timeline.entries.size());
        for (Entry& entry : timeline.entries) erased.entries.emplace_back(std::move(entry));
        completion(std::move(erased));
      });
    };
    view_ = [content](const AnyEntry& entry, const EnvironmentValues& environment) {
      const Entry* typed = entry.as<Entry>();
      if (typed == nullptr) throw std::invalid_argument("entry of another widget");
      return content(*typed, environment);
    };
  }

  [[nodiscard]] const std::string& kind() const { return kind_; }
  [[nodiscard]] const std::string& configurationDisplayName() const { return displayName_; }
  [[nodiscard]] const std::string& description() const { return description_; }
  [[nodiscard]] const std::vector<WidgetFamily>& supportedFamilies() const { return families_; }

  [[nodiscard]] AnyEntry placeholder(const TimelineProviderContext& context) const {
    return placeholder_(context);
  }
  void getSnapshot(const TimelineProviderContext& context,
                   const std::function<void(AnyEntry)>& completion) const {
    snapshot_(context, completion);
  }
  void getTimeline(const TimelineProviderContext& context,
                   const std::function<void(Timeline<AnyEntry>)>& completion) const {
    timeline_(context, completion);
  }
  [[nodiscard]] ViewNode view(const AnyEntry& entry, const EnvironmentValues& environment) const {
    return view_(entry, environment);
  }

 private:
  std::string kind_;
  std::string displayName_;
  std::string description_;
  std::vector<WidgetFamily> families_;
  std::function<AnyEntry(const TimelineProviderContext&)> placeholder_;
  std::function<void(const TimelineProviderContext&, const std::function<void(AnyEntry)>&)>
      snapshot_;
  std::function<void(const TimelineProviderContext&,
                     const std::function<void(Timeline<AnyEntry>)>&)>
      timeline_;
  std::function<ViewNode(const AnyEntry&, const EnvironmentValues&)> view_;
};

}  // namespace widgethost
