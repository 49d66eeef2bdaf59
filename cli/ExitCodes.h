// The tool's exit codes and the one map from an error to its code, shared by
// quivo's main and by the serve module (which reports its start-up failures
// through the same words and codes).
#pragma once

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/PlatformErrors.h"

namespace quivo {

enum ExitCode : int {
  success = 0,
  refused = 1,
  usage = 2,
  undecodable = 3,
  fileSystem = 4,
  network = 5,
};

// A malformed or missing option: exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure a command has already put in words, with its exit code and, when
// there is more to say, a detail (a file and position).
class CommandFailure : public std::runtime_error {
 public:
  CommandFailure(int exitCode, const std::string& message, std::string detail = {})
      : std::runtime_error(message), exitCode_(exitCode), detail_(std::move(detail)) {}
  [[nodiscard]] int exitCode() const { return exitCode_; }
  [[nodiscard]] const std::string& detail() const { return detail_; }

 private:
  int exitCode_;
  std::string detail_;
};

// What the tool says about a failure: its exit code, one line, and an
// optional second line of detail.
struct ErrorReport {
  int code = refused;
  std::string message;
  std::string detail;
};

// The report of the exception in flight; call only inside a catch block.
inline ErrorReport reportCurrentError() {
  try {
    throw;
  } catch (const CommandFailure& error) {
    return {error.exitCode(), error.what(), error.detail()};
  } catch (const UsageError& error) {
    return {usage, error.what(), {}};
  } catch (const lc::LearningError& error) {
    return {refused, std::string(error.name()) + ": " + std::string(error.description()),
            std::string(error.detail())};
  } catch (const lc::DocumentError& error) {
    return {undecodable, error.message(), error.where()};
  } catch (const lc::json::DecodingError& error) {
    return {undecodable, error.what(), {}};
  } catch (const lc::json::EncodingError& error) {
    return {undecodable, error.what(), {}};
  } catch (const std::filesystem::filesystem_error& error) {
    return {fileSystem, error.path1().string() + ": " + error.code().message(), {}};
  } catch (const std::system_error& error) {
    return {fileSystem, error.what(), {}};
  } catch (const lc::URLError& error) {
    return {network, error.what(), {}};
  } catch (const lc::CancellationError& error) {
    return {network, error.what(), {}};
  } catch (const std::exception& error) {
    return {refused, std::string("unexpected error: ") + error.what(), {}};
  }
}

}  // namespace quivo
