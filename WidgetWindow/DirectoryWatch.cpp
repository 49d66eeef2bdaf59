/*
 * Turns inotify events on directories into one callback with a set of changed paths. Adding a file
 * registers its directory and name; the main loop then calls the reader, which keeps events for
 * registered names in pending_ and starts a short timer. When that timer ends, the collected set
 * is handed over and collecting starts afresh.
 */
#include "WidgetWindow/DirectoryWatch.h"

#include <glib-unix.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quivo::window {
namespace {

// Long enough for a writer's burst (temporary, fsync, rename), short beside
// the second a learner waits for the picture.
constexpr guint settleMilliseconds = 60;

}  // namespace

DirectoryWatch::DirectoryWatch(std::function<void(const std::set<std::filesystem::path>&)> changed)
    : changed_(std::move(changed)), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_.get() < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
  // Below drawing: a burst of file events never holds up a frame.
  source_ = g_unix_fd_add_full(G_PRIORITY_LOW, fd_.get(), G_IO_IN, &DirectoryWatch::readable, this,
                               nullptr);
}

// Both sources carry a bare `this`, and one polls fd_, so they go before the members are
// destroyed.
DirectoryWatch::~DirectoryWatch() {
  if (settle_ != 0) g_source_remove(settle_);
  if (source_ != 0) g_source_remove(source_);
}

void DirectoryWatch::add(const std::filesystem::path& file) {
  // The directory is watched, not the file, so a file replaced by a rename is still heard. A bare
  // "a.json" is watched in "." and reported as "./a.json".
  const std::filesystem::path directory = file.parent_path().empty() ? "." : file.parent_path();
  constexpr std::uint32_t mask =
      IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
  const int descriptor = ::inotify_add_watch(fd_.get(), directory.c_str(), mask);
  if (descriptor < 0) throw std::system_error(errno, std::generic_category(), directory.string());
  // inotify returns the same descriptor for a directory already watched, so its files share one
  // entry and are reported under the path first given.
  auto found = std::ranges::find(watched_, descriptor, &Watched::descriptor);
  if (found == watched_.end()) {
    watched_.push_back({.descriptor = descriptor, .directory = directory, .names = {}});
    found = std::prev(watched_.end());
  }
  found->names.insert(file.filename().string());
}

gboolean DirectoryWatch::readable(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<DirectoryWatch*>(data);
  alignas(inotify_event) std::array<char, 8192> buffer;
  for (;;) {
    // Reads until the queue is empty; the non-blocking descriptor then makes read fail instead of
    // hanging the main loop.
    const ssize_t size = ::read(fd, buffer.data(), buffer.size());
    if (size <= 0) break;
    for (std::size_t offset = 0;
         offset + sizeof(inotify_event) <= static_cast<std::size_t>(size);) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + offset, sizeof event);
      // The name is padded with NULs that event.len counts: the string stops at the first NUL,
      // while the offset below must skip the padding too.
      const std::string name =
          event.len > 0 ? std::string(buffer.data() + offset + sizeof event) : std::string();
      for (const Watched& watched : self->watched_) {
        if (watched.descriptor == event.wd && watched.names.contains(name)) {
          self->pending_.insert(watched.directory / name);
        }
      }
      offset += sizeof(inotify_event) + event.len;
    }
  }
  // Later events don't extend a running timer: changes at 0, 20 and 50 ms are reported together at
  // about 60, and one at 70 starts another wait.
  if (!self->pending_.empty() && self->settle_ == 0) {
    self->settle_ = g_timeout_add(settleMilliseconds, &DirectoryWatch::settled, self);
  }
  return G_SOURCE_CONTINUE;
}

gboolean DirectoryWatch::settled(gpointer data) {
  auto* self = static_cast<DirectoryWatch*>(data);
  // Cleared before the callback, since this source ends on return and its id must not be removed
  // again.
  self->settle_ = 0;
  const std::set<std::filesystem::path> changed = std::exchange(self->pending_, {});
  self->changed_(changed);
  return G_SOURCE_REMOVE;
}

}  // namespace quivo::window
