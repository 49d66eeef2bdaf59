#include "LearningCore/account/AccountSession.h"

#include <ostream>

namespace lc {
namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 8-4-4-4-12 hexadecimal digits in either case, joined by hyphens.
bool isUuidText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !isHexDigit(text[i])) return false;
  }
  return true;
}

bool isBase64UrlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Checked by hand rather than with an anchored regular expression, whose "$"
// would also match before a final line break.
bool isWellFormedToken(std::string_view token) {
  constexpr std::size_t tokenLength = 43;  // 32 bytes in unpadded URL-safe Base64
  if (token.size() != tokenLength) return false;
  for (const char c : token) {
    if (!isBase64UrlCharacter(c)) return false;
  }
  return true;
}

void writeOptional(std::ostream& out, const std::optional<std::string>& text) {
  if (text) {
    out << '"' << *text << '"';
  } else {
    out << "nil";
  }
}

}  // namespace

bool AccountSession::isUsable(Instant at, std::string_view server) const {
  if (serverURL != server) return false;
  // A NaN expiry fails this comparison too, so it is never usable.
  if (!(at.unixSeconds() < expiresAt)) return false;
  if (!isUuidText(user.id)) return false;
  return isWellFormedToken(accessToken);
}

std::ostream& operator<<(std::ostream& out, const AccountSession& session) {
  out << "AccountSession{user: {id: \"" << session.user.id
      << "\", provider: " << rawValue(session.user.provider) << ", email: ";
  writeOptional(out, session.user.email);
  out << ", displayName: ";
  writeOptional(out, session.user.displayName);
  out << "}, accessToken: <redacted>, expiresAt: " << session.expiresAt << ", serverURL: \""
      << session.serverURL << "\", appleUserID: ";
  writeOptional(out, session.appleUserID);
  return out << '}';
}

}  // namespace lc
