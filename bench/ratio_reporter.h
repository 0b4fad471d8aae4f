// SPDX-License-Identifier: MIT
// A console reporter that, after the run, prints how each benchmark compares with the
// reference measured in the same run: "<name> / <reference> = <ratio>x".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bravik_bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Pairs of (benchmark name, reference name), compared on real time per iteration.
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
      : pairs_(std::move(pairs)) {}

  // With --benchmark_repetitions the mean of the repetitions stands for the benchmark.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
        realTime_[run.run_name.str()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, reference] : pairs_) {
      auto measured = realTime_.find(name);
      auto floor = realTime_.find(reference);
      if (measured == realTime_.end() || floor == realTime_.end()) continue;
      std::printf("ratio: %s / %s = %.2fx\n", name.c_str(), reference.c_str(),
                  measured->second / floor->second);
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> realTime_;
};

// The body of a benchmark program's main: runs the benchmarks, then prints the ratios.
inline int RunWithRatios(int argc, char** argv,
                         std::vector<std::pair<std::string, std::string>> pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bravik_bench
