// Watches files by name in a few directories with inotify, for the GLib main
// loop: a file written in place, renamed into place, created, removed or
// changed in mode counts. Nothing polls; an idle process sleeps in poll(2).
//
// One owner, one thread (the main loop's).
#pragma once

#include <glib.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "LearningCore/foundation/UniqueFd.h"

namespace quivo::window {

class DirectoryWatch {
 public:
  // `changed` gets the watched paths that changed, once a burst of events
  // has settled (a writer's temporary file and its rename come together).
  explicit DirectoryWatch(std::function<void(const std::set<std::filesystem::path>&)> changed);
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Watches `file` (its directory must exist). Throws std::system_error
  // naming the directory when it cannot be watched.
  void add(const std::filesystem::path& file);

 private:
  static gboolean readable(gint fd, GIOCondition condition, gpointer self);
  static gboolean settled(gpointer self);

  struct Watched {
    int descriptor = -1;
    std::filesystem::path directory;
    std::set<std::string> names;
  };

  std::function<void(const std::set<std::filesystem::path>&)> changed_;
  lc::UniqueFd fd_;
  guint source_ = 0;
  guint settle_ = 0;
  std::vector<Watched> watched_;
  std::set<std::filesystem::path> pending_;
};

}  // namespace quivo::window
