// Running-game detection's two costs: the one-time parse of a catalogue of
// the real one's size (about 2.2 MB; goal under 150 ms) and one scan of 500
// processes against it (goal under 10 ms). The catalogue is generated in the
// real layout: 10,444 apps, about 10,100 executable names and 11,100 pairs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "integrations/games.h"

namespace {

// Builds a catalogue as JSON text and a list of 500 invented processes, then times parsing the one
// and scanning the other against the parsed result. Both sides derive their names from the same
// numbers, so ten processes are meant to match, and the scan benchmark checks that count. A
// reporter keeps the times by function name for main to print beside their goals. Nothing is
// random: each run gets the same input.
std::string hex32(unsigned seed) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 19, because the low bits of a generator that wraps at a power of two repeat
    // after very few steps.
    out += digits[(seed >> 16) & 15];
  }
  return out;
}

// Built on the first call and kept. One loop fills the app list and the executable list side by
// side, and they are joined at the end.
const std::string& catalogue() {
  static const std::string text = [] {
    std::string apps = "{\"apps\":{", exe = "\"exe\":{\"win32\":{";
    for (unsigned i = 0; i < 10444; ++i) {
      const std::string id = std::to_string(356875221078245376ull + i * 7919ull);
      if (i) apps += ",";
      apps += "\"" + id + "\":{\"n\":\"Game " + std::to_string(i) + "\",\"i\":\"" + hex32(i) +
              "\",\"c\":" + (i % 4 == 0 ? std::string("null") : "\"" + hex32(i + 99999) + "\"") + ",\"s\":\"" +
              std::to_string(200000 + i) + "\"}";
      // The last 344 of the 10,444 apps get no executable.
      if (i < 10100) {
        if (i) exe += ",";
        const std::string name = "game_binary_" + std::to_string(i) + ".exe";
        exe += "\"" + name + "\":[[\"generated game " + std::to_string(i) + "/bin/" + name + "\",\"" + id + "\"]";
        // Every tenth executable gets a second pair with the bare file name as its path: 10,100 +
        // 1,010 = 11,110 pairs.
        if (i % 10 == 0) exe += ",[\"" + name + "\",\"" + id + "\"]";
        exe += "]";
      }
    }
    return apps + "}," + exe + "},\"darwin\":{},\"linux\":{}}}";
  }();
  return text;
}

std::vector<velmor::ProcessEntry> processes() {
  std::vector<velmor::ProcessEntry> out;
  for (int i = 0; i < 500; ++i) {
    // True for i = 0, 50, ... 450, which gives ten games numbered 0, 650, ... 5850. All are below
    // 10,100, so each has an executable in the catalogue, and its path ends in the one listed
    // there.
    if (i % 50 == 0) {
      const std::string name = "game_binary_" + std::to_string(i * 13) + ".exe";
      out.push_back(
          {name, "/home/user/.steam/steamapps/common/generated game " + std::to_string(i * 13) + "/bin/" + name});
    } else if (i % 3 == 0) {
      out.push_back({"kworker/" + std::to_string(i), std::nullopt});
    } else {
      out.push_back({"process-" + std::to_string(i), "/usr/lib/some/where/process-" + std::to_string(i)});
    }
  }
  return out;
}

void BM_ParseCatalogue(benchmark::State& state) {
  const std::string& text = catalogue();
  for (auto _ : state) {
    auto db = velmor::parse_games_db(text);
    if (!db) state.SkipWithError("the generated catalogue did not read");
    benchmark::DoNotOptimize(db);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
// The goals in main are in milliseconds and the reporter stores times in the registered unit, so
// both benchmarks must keep this one.
BENCHMARK(BM_ParseCatalogue)->Unit(benchmark::kMillisecond);

void BM_ScanProcesses(benchmark::State& state) {
  // Static because the library may call this function several times to settle the iteration count;
  // the parse happens once, outside the timed loop.
  static const velmor::GamesDb db = *velmor::parse_games_db(catalogue());
  const auto list = processes();
  for (auto _ : state) {
    auto games = velmor::scan_running_games(list, db);
    if (games.size() != 10) state.SkipWithError("the scan found the wrong games");
    benchmark::DoNotOptimize(games);
  }
}
BENCHMARK(BM_ScanProcesses)->Unit(benchmark::kMillisecond);

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if ((run.run_type == Run::RT_Iteration && run.iterations > 0) || mean) {
        ms_[run.run_name.function_name] = run.GetAdjustedRealTime();  // in the benchmark's unit (ms)
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double ms(const std::string& name) const {
    auto it = ms_.find(name);
    // Negative marks a benchmark that did not run; report skips it, where 0 would count as a goal
    // met.
    return it == ms_.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, double> ms_;
};

void report(const char* what, double ms, double goal) {
  if (ms < 0) return;
  std::printf("[bench] %s: %.2f ms (goal under %.0f ms, %s)\n", what, ms, goal, ms < goal ? "met" : "not met");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Asking for the size also builds the text, before any benchmark starts.
  std::printf("generated catalogue: %zu bytes\n", catalogue().size());
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  report("games catalogue parse (2.2 MB)", reporter.ms("BM_ParseCatalogue"), 150);
  report("running-game scan of 500 processes", reporter.ms("BM_ScanProcesses"), 10);
  benchmark::Shutdown();
  return 0;
}
