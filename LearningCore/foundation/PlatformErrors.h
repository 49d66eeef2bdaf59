// Errors that stand for the platform's own: URL loading errors with their
// numeric codes, the cancellation of a task, and the generic file-write error
// (code 512 of the Cocoa error domain) that the widget's lock reports.
// Other file-system failures are std::system_error /
// std::filesystem::filesystem_error with their errno.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "LearningCore/foundation/Error.h"

namespace lc {

// what(): "URL error -1004 (cannotConnectToHost): DETAIL".
class URLError : public Error {
 public:
  enum Code : int {
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    badServerResponse = -1011,
  };

  URLError(Code code, std::string detail);

  [[nodiscard]] Code code() const { return code_; }

 private:
  Code code_;
};

// The cancellation error of the concurrency layer: a task or a waiting caller
// was cancelled before it finished. what(): "cancelled".
class CancellationError : public Error {
 public:
  CancellationError() : Error("cancelled") {}
};

// The platform's error domain for file errors that carry no POSIX code.
const std::error_category& cocoaErrorCategory();

inline constexpr int fileWriteUnknownCode = 512;

// The generic file-write error: a std::filesystem::filesystem_error in the
// Cocoa domain with code 512, naming the file that could not be written or
// locked; `cause`, when given, is the file system's own error, and its
// message (the errno's text) follows in what().
[[nodiscard]] std::filesystem::filesystem_error fileWriteUnknownError(
    const std::filesystem::path& path, std::error_code cause = {});

}  // namespace lc
