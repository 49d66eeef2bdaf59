/*
 * Counts reload requests per kind and passes them on to observers. A request first raises its
 * count under the mutex and then notifies, so an observer that asks for reloadCount sees that
 * request included.
 */
#include "WidgetHost/WidgetCenter.h"

namespace widgethost {

WidgetCenter& WidgetCenter::shared() {
  static WidgetCenter center;
  return center;
}

void WidgetCenter::reloadTimelines(std::string_view ofKind) {
  {
    // Released before notify, which locks the same non-recursive mutex again.
    std::scoped_lock lock(mutex_);
    auto found = counts_.find(ofKind);
    if (found == counts_.end()) found = counts_.emplace(std::string(ofKind), 0).first;
    ++found->second;
  }
  notify(std::string(ofKind));
}

void WidgetCenter::reloadAllTimelines() {
  {
    std::scoped_lock lock(mutex_);
    ++allCount_;
  }
  notify({});
}

std::uint64_t WidgetCenter::reloadCount(std::string_view kind) const {
  std::scoped_lock lock(mutex_);
  const auto found = counts_.find(kind);
  // Requests for all kinds are counted apart, so they also reach kinds that have no entry in
  // counts_.
  return allCount_ + (found == counts_.end() ? 0 : found->second);
}

std::uint64_t WidgetCenter::addObserver(Observer observer) {
  std::scoped_lock lock(mutex_);
  const std::uint64_t token = nextToken_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void WidgetCenter::removeObserver(std::uint64_t token) {
  std::scoped_lock lock(mutex_);
  observers_.erase(token);
}

void WidgetCenter::notify(const std::string& kind) {
  // Observers run outside the lock so that they may query the center.
  std::vector<Observer> observers;
  {
    std::scoped_lock lock(mutex_);
    for (const auto& [token, observer] : observers_) observers.push_back(observer);
  }
  for (const Observer& observer : observers) observer(kind);
}

}  // namespace widgethost
