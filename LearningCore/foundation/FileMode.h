// Atomic replacement of a file that other users must read, such as a
// catalog a web server serves. (Files.h writes files private to their owner.)
#pragma once

#include <filesystem>
#include <string_view>

namespace lc {

// writeFileAtomically (Files.h) with the file's permissions set to
// `permissions`, not masked by the umask, before it replaces `path`: readers
// never see the file with other permissions.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::filesystem::perms permissions);

}  // namespace lc
