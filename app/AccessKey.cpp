#include "app/AccessKey.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <system_error>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/JsonReader.h"

namespace quivo::app {

namespace fs = std::filesystem;

fs::path accessKeyFile(const fs::path& stateFile) {
  fs::path file = stateFile;
  file.replace_extension(".app-key");
  return file;
}

std::string randomSecret() {
  std::uint8_t bytes[32];
  std::size_t filled = 0;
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

}  // namespace

AccessKey loadOrCreateAccessKey(const fs::path& file, bool replace) {
  if (!replace) {
    // A file that is missing or not a key is replaced: the key guards the
    // app, it holds nothing of the learner's.
    try {
      AccessKey stored = lc::json::decode<AccessKey>(lc::readFile(file));
      if (isSecret(stored.key) && isSecret(stored.csrfToken)) {
        std::error_code ignored;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, ignored);
        return stored;
      }
    } catch (const std::exception&) {
    }
  }
  const AccessKey fresh{.key = randomSecret(), .csrfToken = randomSecret()};
  lc::writeFileAtomically(file, lc::json::encode(fresh) + "\n");
  return fresh;
}

std::string_view cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return pair.substr(equals + 1);
    }
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return {};
}

std::string keyCookieName(unsigned short port) { return "quivo-key-" + std::to_string(port); }

}  // namespace quivo::app
