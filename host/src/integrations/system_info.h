// What the integrations read of the system: the process list from /proc,
// the processor and memory figures of processes, the network counters, and
// the top-level windows of the X display. Each reader is a plain function or
// an interface with a fake beside it in the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct ProcessRecord {
  int pid = 0;
  std::string name;                     // see process_name_from
  std::optional<std::string> exe_path;  // see process_name_from
};

// Name and path of a process from what /proc shows of it: the `exe` link
// when readable (its file name is the name), else argv[0]'s file name, else
// `comm`. A Windows program run under Wine or Proton (argv[0] ending in
// ".exe") is named and placed by argv[0], with "\" read as "/".
void process_name_from(std::optional<std::string> exe_link, std::string_view argv0, std::string_view comm,
                       ProcessRecord& out);

// The ids of the processes /proc lists, in its order.
std::vector<int> proc_pids();

// A small /proc file whole; empty when it cannot be read.
std::string read_proc_file(const std::string& path);

// Every process of the system, in the order /proc lists them.
std::vector<ProcessRecord> list_processes();

// A top-level window of the desktop.
struct WindowRecord {
  int pid = 0;  // 0 when the window names no process
  bool viewable = false;
  std::string title;
};

// The managed windows in the window manager's order (_NET_CLIENT_LIST), or
// the root's children when no window manager runs; nothing without a display.
std::vector<WindowRecord> list_windows();

}  // namespace velmor
