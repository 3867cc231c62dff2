/*
 * Replaces small files by way of a uniquely named temporary, reads them back, and clears leftover
 * temporaries. The writer and the cleanup share one naming scheme, so a change to the suffix in
 * one must be made in the other. Failed writes come back as error text, while failed reads give an
 * empty optional.
 */
#include "app/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "app/diagnostics.h"

namespace velmor {
namespace {

std::string errno_text(const std::string& what, int err) { return what + ": " + std::strerror(err); }

}  // namespace

std::optional<std::string> write_file_atomically(const std::filesystem::path& file, std::string_view content) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = file;
  // The process id separates concurrent processes and the counter separates calls within one;
  // O_EXCL below then refuses a name that already exists.
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno_text("cannot create " + tmp.string(), errno);
  auto fail = [&](const std::string& what) {
    // errno is saved first because close and unlink may overwrite it.
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return errno_text(what, err);
  };
  std::size_t done = 0;
  // write may accept only part of the data, so the loop resumes at the first unwritten byte.
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + tmp.string());
    }
    done += std::size_t(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (::fsync(fd) != 0) return fail("cannot flush " + tmp.string());
  // A failed close does not go through fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return errno_text("cannot write " + tmp.string(), err);
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return errno_text("cannot replace " + file.string(), err);
  }
  return std::nullopt;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer. Regular files
  // ignore it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  // The type is checked on the open descriptor, not the path, so the file examined is the one that
  // gets read.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // A folder is a plain mistake of the name; anything else (a FIFO, a
    // device, a socket) is worth a line in the log.
    if (!S_ISDIR(st.st_mode)) log_error("[Files] " + file.string() + " is not a regular file; it is treated as absent");
    return std::nullopt;
  }
  std::string out;
  char buf[8192];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, std::size_t(n));
  }
  ::close(fd);
  return out;
}

namespace {

// "<name>.tmp-<digits>-<digits>", as write_file_atomically names them.
bool is_temporary_of(std::string_view entry, std::string_view name) {
  if (!entry.starts_with(name)) return false;
  entry.remove_prefix(name.size());
  if (!entry.starts_with(".tmp-")) return false;
  entry.remove_prefix(5);
  const auto dash = entry.find('-');
  // For "a.json.tmp-12-0" and the name "a.json", "12-0" remains here and the dash is at 2, giving
  // "12" and "0". An empty part on either side is refused, and "1-2-3" fails later because "2-3"
  // is not all digits.
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == entry.size()) return false;
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(entry.substr(0, dash)) && digits(entry.substr(dash + 1));
}

}  // namespace

std::size_t remove_stale_temporaries(const std::filesystem::path& dir, std::initializer_list<std::string_view> names) {
  std::size_t removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (std::none_of(names.begin(), names.end(), [&](std::string_view name) { return is_temporary_of(entry, name); }))
      continue;
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a matching name is left alone.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(it->path().c_str()) == 0) {
      ++removed;
      log_info("[Files] Removed " + it->path().string() + ", left by an interrupted write");
    }
  }
  return removed;
}

}  // namespace velmor
