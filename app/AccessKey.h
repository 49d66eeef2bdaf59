// The app's key, as notebook servers keep one: a secret that the printed
// address carries once (?key=KEY), that the browser then holds in an
// HttpOnly, SameSite=Strict cookie, and without which the server answers
// nothing. Beside it, the token that every change must carry (X-Quivo-Token),
// so that a page that holds the cookie still needs to have read the app to
// change anything. Both live in a 0600 file beside the learner state, so a
// page opened before a restart keeps working after it. A key file someone
// else could have planted or read is never used.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include "LearningCore/foundation/Json.h"

namespace quivo::app {

struct AccessKey {
  std::string key;        // 64 hex digits
  std::string csrfToken;  // 64 hex digits, another draw
  bool operator==(const AccessKey&) const = default;
};

// The key file of a learner state: "learner-state.json" keeps its key in
// "learner-state.app-key" in the same folder.
[[nodiscard]] std::filesystem::path accessKeyFile(const std::filesystem::path& stateFile);

// The key file or its folder cannot be trusted: the folder is writable by
// other accounts (`folder`), or the file is not a regular file owned by this
// process's account with mode 0600. what() is the English detail.
class UntrustedKeyFile : public std::runtime_error {
 public:
  UntrustedKeyFile(bool folder, const std::string& detail)
      : std::runtime_error(detail), folder_(folder) {}
  [[nodiscard]] bool folder() const { return folder_; }

 private:
  bool folder_;
};

// The key in `file`, or a fresh one written there (atomically, mode 0600)
// when the file is missing, unreadable as a key, or `replace` is set.
// Throws UntrustedKeyFile first (nothing read or written), and
// std::system_error when it cannot be written.
[[nodiscard]] AccessKey loadOrCreateAccessKey(const std::filesystem::path& file, bool replace);

// A fresh random secret: 32 bytes from the kernel, as hex.
[[nodiscard]] std::string randomSecret();

// The value of cookie `name` in a Cookie header, or empty.
[[nodiscard]] std::string_view cookieValue(std::string_view header, std::string_view name);

// The name of the cookie that carries the key. The port is part of it, so
// two servers on one machine (cookies ignore ports) keep theirs apart.
[[nodiscard]] std::string keyCookieName(unsigned short port);

}  // namespace quivo::app

namespace lc {

template <>
inline constexpr auto json::fieldsOf<quivo::app::AccessKey> = std::tuple{
    json::key("key", &quivo::app::AccessKey::key),
    json::key("csrfToken", &quivo::app::AccessKey::csrfToken),
};

}  // namespace lc
