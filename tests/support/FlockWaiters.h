// Whether a process is blocked waiting for a flock, as /proc/locks shows it:
// lets a test see that a command really waits on a lock it holds.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace lc::testing {

// Whether some process waits, blocked, for a flock on the file with inode
// `inode`: /proc/locks lists each waiter as "N: -> FLOCK ... DEV:INODE ...".
inline bool someoneWaitsForFlock(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string device = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(device) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace lc::testing
