// What the benchmarks share: a scratch directory that lives as long as the
// process, a simdjson parse of bytes already in memory, and the bare file
// system sequences that the library's durable writes are compared with.
#pragma once
#include <simdjson.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace bench {

// A fresh directory under the system's temporary directory, removed at exit.
std::filesystem::path scratchDirectory(std::string_view name);

// Parses `bytes` into simdjson's DOM with a parser kept between calls, so
// the baseline pays for parsing only. Returns the number of top-level keys
// (to keep the parse observable).
std::size_t simdjsonParse(const simdjson::padded_string& bytes);

// Writes `bytes` to a temporary beside `target`, fsyncs it, renames it over
// `target` and fsyncs the directory: the least a crash-safe replacement can
// do.
void bareDurableWrite(const std::filesystem::path& target, std::string_view bytes);

// The same under an exclusive flock on `lockFile`, opened and closed around
// it, as a tap does.
void bareLockedDurableWrite(const std::filesystem::path& lockFile,
                            const std::filesystem::path& target, std::string_view bytes);

}  // namespace bench
