// Helpers for the tests that drive the quivo tool with hostile files: valid
// documents of every kind, and a record of a directory tree to prove that a
// refused command wrote nothing.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Files.h"

namespace lc::testing {

inline std::string sourceFile(const std::string& relative) {
  return readFile(std::filesystem::path(QUIVO_SOURCE_DIR) / relative);
}

// `text` with the first occurrence of `find` replaced; throws when absent, so
// a fixture that drifts fails loudly instead of testing nothing.
inline std::string replaced(std::string text, std::string_view find, std::string_view with) {
  const auto at = text.find(find);
  if (at == std::string::npos)
    throw std::logic_error("fixture text not found: " + std::string(find));
  return text.replace(at, find.size(), with);
}

inline const std::string accessToken = "SeCrEtToKeN_-0123456789abcdefghijklmnopqrst";
inline const std::string revokedToken = "0ldT0kenOldTokenOldTokenOldTokenOldToken-_9";

inline std::string vaultDocument(const std::string& server = "https://api.example.com") {
  return R"({"active":{"user":{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","provider":"apple",)"
         R"("displayName":"Lan"},"accessToken":")" +
         accessToken + R"(","expiresAt":1797323400,"serverURL":")" + server +
         R"("},"pendingRevocations":[{"token":")" + revokedToken +
         R"(","serverURL":"https://old.example.com","expiresAt":1}]})";
}

inline const std::string snapshotDocument =
    R"({"schemaVersion":1,"revision":"REV-1","updatedAt":200,"cards":[)"
    R"({"id":"word:apple","wordID":"apple","term":"apple","meaningVi":"quả táo",)"
    R"("subtitle":"/ˈæp.əl/","dueAt":100.5},)"
    R"({"id":"insight:s1","term":"phrase s1","meaningVi":"cụm s1","subtitle":"Insight · Song"}],)"
    R"("dueDates":[100.5],"dailyGoal":10,"recentNewReviews":[]})";

inline const std::string assessmentDocument =
    R"({"requestId":"R1","transcript":"hello","accuracy":91.5,"fluency":80,"provider":"azure",)"
    R"("rubricVersion":"v2","status":"ok","words":[{"word":"hello","accuracy":90,"errorType":"None"}]})";

// Every entry under a directory: its kind, mode, size, modification time and
// bytes. Two equal records mean nothing was created, removed or changed.
struct TreeEntry {
  unsigned mode = 0;
  long long size = 0;
  long long modifiedNs = 0;
  std::string bytes;
  bool operator==(const TreeEntry&) const = default;
};

inline std::map<std::string, TreeEntry> recordTree(const std::filesystem::path& root) {
  std::map<std::string, TreeEntry> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    TreeEntry record{.mode = info.st_mode,
                     .size = static_cast<long long>(info.st_size),
                     .modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL +
                                   info.st_mtim.tv_nsec};
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IRUSR)) {
      try {
        record.bytes = readFile(entry.path());
      } catch (const std::filesystem::filesystem_error&) {
      }
    }
    tree[std::filesystem::relative(entry.path(), root).string()] = std::move(record);
  }
  return tree;
}

}  // namespace lc::testing
