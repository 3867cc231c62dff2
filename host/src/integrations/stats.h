// Resource statistics of the application: processor and memory of its own
// process and direct children, and the machine's network throughput since
// the previous sample. One process-wide sampler remembers that sample.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmor {

struct ResourceStats {
  float cpu_percent = 0;
  std::uint64_t app_memory_mb = 0;
  double net_rx_kbps = 0;
  double net_tx_kbps = 0;
};

struct ProcessUsage {
  int pid = 0;
  std::optional<int> parent;
  std::uint64_t memory = 0;  // bytes
  float cpu = 0;             // percent of one logical processor since the refresh before
};

struct InterfaceCounters {
  std::string name;
  std::uint64_t rx = 0;
  std::uint64_t tx = 0;
};

// The system as the sampler reads it.
class StatsReader {
 public:
  virtual ~StatsReader() = default;
  virtual int own_pid() = 0;
  virtual std::uint64_t logical_processors() = 0;
  // Refreshes and answers every process.
  virtual std::vector<ProcessUsage> processes() = 0;
  // Current byte counters of every interface.
  virtual std::vector<InterfaceCounters> interfaces() = 0;
};

// Linux: /proc/<pid>/stat and statm, /proc/net/dev.
std::unique_ptr<StatsReader> make_proc_stats_reader();

class StatsSampler {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit StatsSampler(std::unique_ptr<StatsReader> reader, Clock clock = nullptr);

  // A sample, or "poisoned lock: another task failed inside" once a sample
  // failed part-way.
  std::variant<ResourceStats, std::string> sample();

 private:
  struct Interface {
    std::string name;
    std::uint64_t before_rx = 0, before_tx = 0, latest_rx = 0, latest_tx = 0;
  };
  ResourceStats measure();

  std::mutex mutex_;
  bool poisoned_ = false;
  bool started_ = false;
  std::unique_ptr<StatsReader> reader_;
  Clock clock_;
  std::vector<Interface> interfaces_;
  std::optional<std::chrono::steady_clock::time_point> previous_;
  std::uint64_t processors_ = 1;
};

std::variant<ResourceStats, std::string> sample_system_stats();

std::string write_resource_stats(const ResourceStats& stats);

}  // namespace velmor
