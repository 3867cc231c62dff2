/*
 * Measures the processor, memory and network use behind the resource figures and writes them as
 * JSON. A reader takes raw counters from /proc, and the sampler turns the differences between two
 * calls into rates, so both keep state from the call before. The first sample takes a baseline and
 * then reads again at once. Calls to the sampler run one at a time under its mutex, and an
 * exception inside one makes later calls fail too.
 */
#include "integrations/stats.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <sstream>
#include <unordered_map>

#include "integrations/system_info.h"

namespace velmor {
namespace {

// Remembers the time and each process's tick total from the last processes() call, so a cpu figure
// covers the span between two calls. The first call has nothing to compare with and works out no
// cpu figure.
class ProcStatsReader final : public StatsReader {
 public:
  int own_pid() override { return int(::getpid()); }
  std::uint64_t logical_processors() override {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? std::uint64_t(n) : 0;
  }

  std::vector<ProcessUsage> processes() override {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = previous_ ? std::chrono::duration<double>(now - *previous_).count() : 0;
    previous_ = now;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    std::unordered_map<int, std::uint64_t> seen;
    std::vector<ProcessUsage> out;
    for (const int pid : proc_pids()) {
      const std::string base = "/proc/" + std::to_string(pid);
      const std::string stat = read_proc_file(base + "/stat");
      // The command name may hold spaces and parentheses: fields follow the last ')'.
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(stat.substr(close + 2));
      std::string state;
      long ppid = 0;
      std::uint64_t skip = 0, utime = 0, stime = 0;
      fields >> state >> ppid;
      // These nine fields lie between the parent id and the user and system times, so the count
      // must match the kernel's layout.
      for (int i = 0; i < 9; ++i) fields >> skip;  // pgrp … cmajflt
      fields >> utime >> stime;
      // A process may end between the listing and the read; a short or empty text leaves the
      // stream failed and the process is left out.
      if (!fields) continue;
      ProcessUsage usage;
      usage.pid = pid;
      if (ppid > 0) usage.parent = int(ppid);
      std::istringstream statm(read_proc_file(base + "/statm"));
      std::uint64_t size = 0, resident = 0;
      statm >> size >> resident;
      // The second field of statm counts resident pages. If the file can't be read it stays 0.
      usage.memory = resident * page;
      const std::uint64_t total = utime + stime;
      auto it = ticks_.find(pid);
      // A new process has no earlier total, and a reused process id may show a smaller one, which
      // would wrap in the subtraction. Otherwise 50 ticks at 100 per second over 2 seconds give 25
      // percent of one processor.
      if (it != ticks_.end() && elapsed > 0 && total >= it->second) {
        usage.cpu = float(double(total - it->second) / ticks / elapsed * 100.0);
      }
      seen[pid] = total;
      out.push_back(usage);
    }
    ticks_ = std::move(seen);  // ended processes are dropped
    return out;
  }

  std::vector<InterfaceCounters> interfaces() override {
    std::vector<InterfaceCounters> out;
    std::istringstream in(read_proc_file("/proc/net/dev"));
    std::string line;
    while (std::getline(in, line)) {
      const auto colon = line.find(':');
      // The two heading lines of the table hold no colon and are skipped here.
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      name.erase(0, name.find_first_not_of(' '));
      std::istringstream values(line.substr(colon + 1));
      InterfaceCounters c;
      c.name = name;
      std::uint64_t skip = 0;
      values >> c.rx;
      // Received bytes come first, then seven other receive columns, then sent bytes.
      for (int i = 0; i < 7; ++i) values >> skip;
      values >> c.tx;
      if (values) out.push_back(std::move(c));
    }
    return out;
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> previous_;
  std::unordered_map<int, std::uint64_t> ticks_;
};

// Gives the shortest text that reads back as the same double, with ".0" added to whole numbers: 5
// becomes "5.0". Infinity and NaN become null, as JSON has no number for them.
std::string shortest(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string text(buf, res.ptr);
  if (text.find_first_of(".e") == std::string::npos && text.find_first_of("ni") == std::string::npos) text += ".0";
  if (text == "inf" || text == "-inf" || text == "nan" || text == "-nan") return "null";
  return text;
}

}  // namespace

std::unique_ptr<StatsReader> make_proc_stats_reader() { return std::make_unique<ProcStatsReader>(); }

StatsSampler::StatsSampler(std::unique_ptr<StatsReader> reader, Clock clock)
    : reader_(std::move(reader)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

std::variant<ResourceStats, std::string> StatsSampler::sample() {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::string("poisoned lock: another task failed inside");
  try {
    return measure();
  } catch (const std::exception& e) {
    // The flag is never cleared here: this call answers the exception's own text, later ones the
    // fixed message.
    poisoned_ = true;
    return std::string(e.what());
  } catch (...) {
    poisoned_ = true;
    return std::string("poisoned lock: another task failed inside");
  }
}

ResourceStats StatsSampler::measure() {
  if (!started_) {
    // The result is dropped; the call only gives the reader its first tick totals, so the read
    // below can work out cpu use.
    reader_->processes();
    // The list of interfaces is fixed here. One that appears later isn't counted, and one that
    // vanishes keeps its last counters and so adds 0.
    for (auto& c : reader_->interfaces()) interfaces_.push_back(Interface{c.name, c.rx, c.tx, c.rx, c.tx});
    processors_ = reader_->logical_processors();
    if (processors_ == 0) processors_ = 1;
    previous_.reset();
    started_ = true;
  }
  const auto processes = reader_->processes();
  {
    const auto counters = reader_->interfaces();
    for (auto& i : interfaces_) {
      i.before_rx = i.latest_rx;
      i.before_tx = i.latest_tx;
      for (const auto& c : counters) {
        if (c.name == i.name) {
          i.latest_rx = c.rx;
          i.latest_tx = c.tx;
          break;
        }
      }
    }
  }
  const auto now = clock_();
  // The first sample has no earlier time, so its traffic since the baseline is taken as one
  // second's worth.
  double elapsed = 1.0;
  if (previous_) {
    elapsed = now < *previous_ ? 0.0 : std::chrono::duration<double>(now - *previous_).count();
    // The floor prevents a division by zero when two samples fall together or the clock steps
    // back.
    if (elapsed < 0.001) elapsed = 0.001;
  }
  previous_ = now;

  std::uint64_t rx = 0, tx = 0;
  for (const auto& i : interfaces_) {
    // A counter that was reset adds 0 instead of wrapping to a huge difference.
    rx += i.latest_rx > i.before_rx ? i.latest_rx - i.before_rx : 0;
    tx += i.latest_tx > i.before_tx ? i.latest_tx - i.before_tx : 0;
  }
  ResourceStats stats;
  // The factor is 1/1024: 2048 bytes over 2 seconds give 1.0.
  stats.net_rx_kbps = double(rx) / elapsed * 0.0009765625;
  stats.net_tx_kbps = double(tx) / elapsed * 0.0009765625;

  const int own = reader_->own_pid();
  std::uint64_t memory = 0;
  float cpu = 0;
  for (const auto& p : processes) {
    if (p.pid == own) {
      memory += p.memory;
      cpu += p.cpu;
    }
  }
  for (const auto& p : processes) {
    // Only direct children are added to the program's own figures, not their descendants.
    if (p.parent && *p.parent == own && p.pid != own) {
      memory += p.memory;
      cpu += p.cpu;
    }
  }
  // Bytes become whole mebibytes, rounded down: 3145727 gives 2.
  stats.app_memory_mb = memory >> 20;
  // The summed figure is relative to one processor, so 150 percent on four becomes 37.5.
  stats.cpu_percent = cpu / float(processors_);
  return stats;
}

std::variant<ResourceStats, std::string> sample_system_stats() {
  // One sampler serves all callers of this function, so the rates cover the time since the last
  // call by any of them.
  static StatsSampler sampler(make_proc_stats_reader());
  return sampler.sample();
}

std::string write_resource_stats(const ResourceStats& s) {
  char cpu[64];
  // Formatted as a float: 12.3f gives 12.3, where widening to double first would give
  // 12.300000190734863.
  auto res = std::to_chars(cpu, cpu + sizeof cpu, s.cpu_percent);
  std::string cpu_text(cpu, res.ptr);
  if (cpu_text.find_first_of(".e") == std::string::npos) cpu_text += ".0";
  return "{\"cpu_percent\":" + cpu_text + ",\"app_memory_mb\":" + std::to_string(s.app_memory_mb) +
         ",\"net_rx_kbps\":" + shortest(s.net_rx_kbps) + ",\"net_tx_kbps\":" + shortest(s.net_tx_kbps) + "}";
}

}  // namespace velmor
