// Serving the largest embedded asset (lookup + inflate, as a page request
// does) against inflating the same Brotli bytes directly. Prints the ratio;
// the lookup should cost little next to the decompression (goal: within 1.3x).
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"

namespace velmor {
// Two benchmarks work on the same table entry, picked by largest_entry: one asks serve_asset for
// it by key, the other hands its compressed bytes straight to the Brotli decoder. A console
// reporter stores their times under the function names, and main reads them back after the run to
// print the quotient. The strings main looks up must therefore match the registered function
// names.
const EmbeddedAssets& embedded_assets();
}

namespace {

// The search runs once, on the first call, and the first of equally large entries wins. The table
// must hold at least one entry, since the result is dereferenced.
const velmor::AssetEntry& largest_entry() {
  static const velmor::AssetEntry* largest = [] {
    const velmor::AssetEntry* best = nullptr;
    for (const auto& e : velmor::embedded_assets().entries) {
      if (!best || e.size > best->size) best = &e;
    }
    return best;
  }();
  return *largest;
}

void BM_ServeLargestAsset(benchmark::State& state) {
  const auto& entry = largest_entry();
  const std::string key(entry.key);
  for (auto _ : state) {
    auto response = velmor::serve_asset(velmor::embedded_assets(), key);
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * entry.size);
  state.SetLabel(key);
}
BENCHMARK(BM_ServeLargestAsset);

void BM_DecodeLargestAssetDirectly(benchmark::State& state) {
  const auto& entry = largest_entry();
  auto in = velmor::embedded_assets().compressed(entry);
  for (auto _ : state) {
    // Created inside the loop, so allocating and zero-filling the output counts towards the direct
    // time. The extra byte keeps the vector non-empty even for an entry of size 0.
    std::vector<std::uint8_t> out(entry.size + 1);
    // Goes in as the buffer's capacity and comes out as the decoded length, so it is set again for
    // each call.
    std::size_t out_size = out.size();
    BrotliDecoderDecompress(in.size(), in.data(), &out_size, out.data());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * entry.size);
}
BENCHMARK(BM_DecodeLargestAssetDirectly);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // With repetitions, the mean stands for the benchmark.
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      // A later run overwrites an earlier one of the same name, so a mean reported after its
      // repetitions replaces them.
      if ((run.run_type == Run::RT_Iteration && run.iterations > 0) || mean) {
        per_iteration_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time_of(const std::string& name) const {
    auto it = per_iteration_.find(name);
    return it == per_iteration_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> per_iteration_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double serve = reporter.time_of("BM_ServeLargestAsset");
  const double direct = reporter.time_of("BM_DecodeLargestAssetDirectly");
  // A benchmark left out by a filter reads as 0, and then no ratio is printed. Both use the same
  // time unit, so 1300 against 1000 gives 1.300.
  if (serve > 0 && direct > 0) {
    const double ratio = serve / direct;
    std::printf("largest asset %s (%u bytes): serving / direct decoding = %.3f (goal <= 1.3)\n",
                std::string(largest_entry().key).c_str(), largest_entry().size, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
