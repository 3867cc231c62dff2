// Small files of the host written whole: a temporary file beside the target,
// flushed to disk, then renamed over it, so that a crash leaves either the
// old or the new content and never half of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

// Answers the error text on failure; the temporary file is then removed.
std::optional<std::string> write_file_atomically(const std::filesystem::path& file, std::string_view content);

// The whole content of a regular file, or nothing when it cannot be read
// (missing, a directory, no permission).
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

}  // namespace velmor
