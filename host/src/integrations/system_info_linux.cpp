/*
 * Takes snapshots of the running processes from /proc and of the top-level windows from the X
 * server. For each process id, the exe link, the command line and the comm file are read, and
 * process_name_from chooses among them. Processes and windows can vanish between being listed and
 * being queried, so a failed read leaves a field empty or drops the process instead of failing the
 * listing. The window listing swaps Xlib's process-wide error handler while it works, and so runs
 * under a lock.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "integrations/system_info.h"

namespace velmor {
namespace {

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool ends_with_exe(std::string_view s) {
  if (s.size() < 4) return false;
  std::string tail(s.substr(s.size() - 4));
  for (auto& c : tail) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return tail == ".exe";
}

std::optional<std::string> read_link(const std::string& path) {
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string out(buf, std::size_t(n));
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux adds this suffix to the link once the running program's file has been removed or
  // replaced. "/usr/bin/foo (deleted)" is cut from 22 characters to 12, so the name stays the same
  // after an update.
  if (out.size() > kDeleted.size() && out.compare(out.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    out.resize(out.size() - kDeleted.size());
  }
  return out;
}

}  // namespace

std::string read_proc_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // Files in /proc generally report a size of zero, so the stream is read to its end rather than
  // by size.
  out << in.rdbuf();
  return out.str();
}

std::vector<int> proc_pids() {
  std::vector<int> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Keeps only names that are numbers throughout: for "self", strtol stops at the first letter
    // and *end is not zero.
    if (!end || *end || pid <= 0) continue;
    out.push_back(int(pid));
  }
  ::closedir(dir);
  return out;
}

void process_name_from(std::optional<std::string> exe_link, std::string_view argv0, std::string_view comm,
                       ProcessRecord& out) {
  // Tested before the exe link, because under Wine that link names the loader and not the Windows
  // program. "Z:\Games\Foo.exe" gives the path "Z:/Games/Foo.exe" and the name "Foo.exe".
  if (ends_with_exe(argv0)) {
    std::string path(argv0);
    for (auto& c : path) {
      if (c == '\\') c = '/';
    }
    out.name = file_name(path);
    out.exe_path = path;
    return;
  }
  if (exe_link && !exe_link->empty()) {
    out.name = file_name(*exe_link);
    out.exe_path = std::move(exe_link);
    return;
  }
  // Without a link there is no reliable path, so one left in a reused record is cleared.
  out.exe_path.reset();
  out.name = argv0.empty() ? std::string(comm) : file_name(argv0);
}

std::vector<ProcessRecord> list_processes() {
  std::vector<ProcessRecord> out;
  for (const int pid : proc_pids()) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::string cmdline = read_proc_file(base + "/cmdline");
    // Arguments are separated by zero bytes. Kernel threads have an empty command line, and their
    // name then comes from comm.
    const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    std::string comm = read_proc_file(base + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    ProcessRecord record;
    record.pid = pid;
    process_name_from(read_link(base + "/exe"), argv0, comm, record);
    // A process that ended after proc_pids listed it leaves all three sources empty.
    if (record.name.empty()) continue;
    out.push_back(std::move(record));
  }
  return out;
}

namespace {

// Xlib's default handler ends the program on an error, and a window closed during the listing is
// enough to raise one. With this handler the call concerned merely fails.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

std::optional<std::vector<unsigned char>> property(Display* d, ::Window w, Atom name, Atom type, int& format,
                                                   unsigned long& count) {
  Atom actual = None;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so at most 4 MiB of a property is read.
  if (XGetWindowProperty(d, w, name, 0, 1 << 20, False, type, &actual, &format, &count, &after, &data) != Success ||
      actual == None || !data) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib hands out 32-bit items as long, whatever its size: with an 8-byte long, three window ids
  // take 24 bytes.
  const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
  std::vector<unsigned char> out(data, data + count * unit);
  XFree(data);
  return out;
}

}  // namespace

std::vector<WindowRecord> list_windows() {
  // The error handler is process-wide: one listing at a time.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::vector<WindowRecord> out;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return out;
  Display* d = XOpenDisplay(name);
  if (!d) return out;
  auto previous = XSetErrorHandler(ignore_x_errors);
  const ::Window root = DefaultRootWindow(d);
  const Atom client_list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  const Atom wm_pid = XInternAtom(d, "_NET_WM_PID", False);
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);

  std::vector<::Window> windows;
  int format = 0;
  unsigned long count = 0;
  if (auto list = property(d, root, client_list, XA_WINDOW, format, count); list && format == 32) {
    const long* ids = reinterpret_cast<const long*>(list->data());
    for (unsigned long i = 0; i < count; ++i) windows.push_back(::Window(ids[i]));
  } else {
    ::Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, root, &r, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n; ++i) windows.push_back(children[i]);
      if (children) XFree(children);
    }
  }
  for (::Window w : windows) {
    WindowRecord record;
    XWindowAttributes attributes;
    record.viewable = XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable;
    // A property can be present yet hold no items, so the count is checked before the first one is
    // read.
    if (auto pid = property(d, w, wm_pid, XA_CARDINAL, format, count); pid && format == 32 && count >= 1) {
      record.pid = int(reinterpret_cast<const long*>(pid->data())[0]);
    }
    if (auto title = property(d, w, net_name, utf8, format, count); title && format == 8) {
      record.title.assign(title->begin(), title->end());
    } else if (auto old = property(d, w, XA_WM_NAME, AnyPropertyType, format, count); old && format == 8) {
      record.title.assign(old->begin(), old->end());
    }
    out.push_back(std::move(record));
  }
  // The early returns all come before the handler is swapped, so the previous one is put back on
  // every path.
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return out;
}

}  // namespace velmor
