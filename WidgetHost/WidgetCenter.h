// The host's reload switchboard. A widget (or its app) asks for the
// timelines of one kind to be rebuilt; the host observes the requests and
// asks the provider again before drawing. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace widgethost {

class WidgetCenter {
 public:
  using Observer = std::function<void(const std::string& kind)>;

  // The process-wide center that widget code talks to.
  static WidgetCenter& shared();

  void reloadTimelines(std::string_view ofKind);
  void reloadAllTimelines();

  // How many reloads of `kind` were requested so far (reloadAllTimelines
  // counts for every kind).
  [[nodiscard]] std::uint64_t reloadCount(std::string_view kind) const;

  // Calls `observer` after every request, with the kind ("" for all). The
  // returned token removes it again.
  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

 private:
  void notify(const std::string& kind);

  mutable std::mutex mutex_;
  // Guarded by mutex_.
  std::map<std::string, std::uint64_t, std::less<>> counts_;
  std::uint64_t allCount_ = 0;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextToken_ = 1;
};

}  // namespace widgethost
