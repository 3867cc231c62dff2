// Small files of the host written whole: a temporary file beside the target,
// flushed to disk, then renamed over it, so that a crash leaves either the
// old or the new content and never half of it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

// Answers the error text on failure; the temporary file is then removed.
std::optional<std::string> write_file_atomically(const std::filesystem::path& file, std::string_view content);

// The whole content of a regular file, or nothing when it cannot be read
// (missing, no permission) or is no regular file (a directory; a FIFO or a
// device, which is logged and never waited on).
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// Removes the temporary files that interrupted writes of `names` left in
// `dir` ("<name>.tmp-<pid>-<n>", regular files only); nothing else is
// touched. Answers how many went. For the start of the program, once it is
// the only instance writing there.
std::size_t remove_stale_temporaries(const std::filesystem::path& dir, std::initializer_list<std::string_view> names);

}  // namespace velmor
