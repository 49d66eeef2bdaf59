/*
 * Composes the messages of errors that mirror the platform's. A URLError's text is put together
 * whole in its constructor from number, name and optional detail. The file-write error instead
 * pairs a category of its own with code 512 and leaves the final what() to
 * std::filesystem::filesystem_error.
 */
#include "LearningCore/foundation/PlatformErrors.h"

namespace lc {
namespace {

const char* codeName(URLError::Code code) {
  switch (code) {
    case URLError::cancelled: return "cancelled";
    case URLError::badURL: return "badURL";
    case URLError::timedOut: return "timedOut";
    case URLError::unsupportedURL: return "unsupportedURL";
    case URLError::cannotFindHost: return "cannotFindHost";
    case URLError::cannotConnectToHost: return "cannotConnectToHost";
    case URLError::networkConnectionLost: return "networkConnectionLost";
    case URLError::badServerResponse: return "badServerResponse";
  }
  // Reached only by a number cast to Code that matches no enumerator.
  return "unknown";
}

class CocoaErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "NSCocoaErrorDomain"; }
  std::string message(int code) const override {
    if (code == fileWriteUnknownCode) return "The file could not be saved (Cocoa error 512)";
    return "Cocoa error " + std::to_string(code);
  }
};

}  // namespace

URLError::URLError(Code code, std::string detail)
    : Error("URL error " + std::to_string(static_cast<int>(code)) + " (" + codeName(code) + ")" +
            (detail.empty() ? std::string() : ": " + detail)),
      code_(code) {}

const std::error_category& cocoaErrorCategory() {
  // Error categories compare by address, so codes from separate calls are equal only because they
  // share this one instance.
  static const CocoaErrorCategory category;
  return category;
}

std::filesystem::filesystem_error fileWriteUnknownError(const std::filesystem::path& path,
                                                        std::error_code cause) {
  std::string detail = "cannot write or lock";
  // A zero code means no cause was given. On Linux, errno 13 in the generic category adds "
  // (generic error 13: Permission denied)".
  if (cause) {
    detail += " (" + std::string(cause.category().name()) + " error " +
              std::to_string(cause.value()) + ": " + cause.message() + ")";
  }
  return std::filesystem::filesystem_error(
      detail, path, std::error_code(fileWriteUnknownCode, cocoaErrorCategory()));
}

}  // namespace lc
