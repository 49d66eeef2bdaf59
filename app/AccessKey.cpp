/*
 * Keeps a pair of random secrets in a JSON file beside the learner state, and finds values in a
 * cookie header. Loading first checks who owns and may write the folder and file, then returns the
 * stored pair if both secrets are well formed, or else writes and returns a new pair.
 */
#include "app/AccessKey.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <system_error>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/JsonReader.h"

namespace quivo::app {

namespace fs = std::filesystem;

fs::path accessKeyFile(const fs::path& stateFile) {
  // Only the extension changes: `state.json` gives `state.app-key` in the same folder.
  fs::path file = stateFile;
  file.replace_extension(".app-key");
  return file;
}

std::string randomSecret() {
  std::uint8_t bytes[32];
  std::size_t filled = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop
  // continues from `filled`.
  while (filled < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string secret;
  for (const std::uint8_t byte : bytes) {
    // High four bits first: byte 0x3f adds "3f", so 32 bytes make the 64 lower-case digits
    // isSecret demands.
    secret += digits[byte >> 4];
    secret += digits[byte & 15];
  }
  return secret;
}

namespace {

bool isSecret(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Refuses a place where another account could have put the key or read it:
// a folder others may write into (owned by another account, or writable by
// group or others, sticky or not), or a file not ours or not 0600.
void checkKeyPlace(const fs::path& file) {
  // A bare file name has an empty parent, which stat would reject.
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const uid_t self = ::geteuid();
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    throw std::system_error(errno, std::generic_category(), folder.string());
  }
  // Root may own the folder too, but a mode such as 1777 is refused.
  if ((info.st_uid != self && info.st_uid != 0) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    throw UntrustedKeyFile(true, folder.string() + ": owned by uid " + std::to_string(info.st_uid) +
                                     ", mode " + mode + ": other accounts can write in it");
  }
  // lstat doesn't follow a symbolic link, so a link is refused as not a regular file. A missing
  // file passes, since it can still be created.
  if (::lstat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    throw std::system_error(errno, std::generic_category(), file.string());
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != self || (info.st_mode & 07777) != 0600) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    throw UntrustedKeyFile(
        false, file.string() + ": " + (S_ISREG(info.st_mode) ? "" : "not a regular file, ") +
                   "owned by uid " + std::to_string(info.st_uid) + ", mode " + mode +
                   "; it must be this account's (uid " + std::to_string(self) + ") with mode 0600");
  }
}

}  // namespace

AccessKey loadOrCreateAccessKey(const fs::path& file, bool replace) {
  // Runs even when replacing, and outside the try below, so a refused place reaches the caller
  // instead of leading to a new key.
  checkKeyPlace(file);
  if (!replace) {
    // A file that is missing or not a key is replaced: the key guards the
    // app, it holds nothing of the learner's.
    try {
      AccessKey stored = lc::json::decode<AccessKey>(lc::readFile(file));
      if (isSecret(stored.key) && isSecret(stored.csrfToken)) return stored;
    } catch (const std::exception&) {
    }
  }
  const AccessKey fresh{.key = randomSecret(), .csrfToken = randomSecret()};
  lc::writeFileAtomically(file, lc::json::encode(fresh) + "\n");
  return fresh;
}

// The result points into `header` and lives no longer than its buffer. The first match wins; a
// missing name and an empty value both give an empty view. For "a=1; b=2" and "b", the second
// round trims " b=2" and returns "2".
std::string_view cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return pair.substr(equals + 1);
    }
    // Needed to end the loop: npos + 1 wraps to 0, which would remove nothing.
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return {};
}

// Browsers share cookies between ports of one host, so the port in the name keeps two instances
// apart.
std::string keyCookieName(unsigned short port) { return "quivo-key-" + std::to_string(port); }

}  // namespace quivo::app
