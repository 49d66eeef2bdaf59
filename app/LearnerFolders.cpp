#include "app/LearnerFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace quivo::app {

namespace fs = std::filesystem;

void makePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  if (errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "cannot create " + folder.string());
  }
  // Made by an earlier version with the default mode, other accounts could
  // list its names: it is closed now.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    throw std::system_error(errno, std::generic_category(), folder.string());
  }
  if (!S_ISDIR(info.st_mode)) {
    throw std::system_error(ENOTDIR, std::generic_category(), folder.string());
  }
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot protect " + folder.string());
  }
}

bool hasRoomFor(const fs::path& folder, std::uintmax_t bytes, FolderBound bound) {
  if (bytes > bound.bytes) return false;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return true;  // no folder yet: nothing in it
  std::size_t files = 0;
  std::uintmax_t used = bytes;
  for (const fs::directory_entry& entry : entries) {
    if (!entry.is_regular_file(error)) continue;
    const std::uintmax_t size = entry.file_size(error);
    if (error) continue;
    // Stops at the first file over a bound: the scan is as long as the bound.
    if (++files >= bound.files || (used += size) > bound.bytes) return false;
  }
  return true;
}

}  // namespace quivo::app
