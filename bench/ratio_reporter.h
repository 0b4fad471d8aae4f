// SPDX-License-Identifier: MIT
// A console reporter that, after the run, prints how each benchmark compares with the
// reference measured in the same run: "<name> / <reference> = <ratio>x (<figures>)", on real
// time per iteration or, for the pairs given as CPU pairs, on CPU time per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bravik_bench {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Pairs of (benchmark name, reference name), compared on real time per iteration, and
  // pairs compared on CPU time per iteration.
  explicit RatioReporter(Pairs pairs, Pairs cpuPairs = {})
      : pairs_(std::move(pairs)), cpuPairs_(std::move(cpuPairs)) {}

  // With --benchmark_repetitions the mean of the repetitions stands for the benchmark.
  // A benchmark run on n threads (Threads(n)) has its wall time divided by all n threads'
  // iterations; the real time kept here is that of one thread's iteration, as each thread saw
  // it. Its CPU time is already the threads' own CPU per iteration.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      failed_ = failed_ || run.error_occurred;
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
        figures_[run.run_name.str()] = {
            run.GetAdjustedRealTime() * static_cast<double>(run.threads), run.GetAdjustedCPUTime(),
            run.time_unit};
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    PrintRatios("ratio", pairs_, &Figures::realTime);
    PrintRatios("cpu ratio", cpuPairs_, &Figures::cpuTime);
  }

  // Whether a benchmark reported an error.
  bool failed() const { return failed_; }

 private:
  // Times in the benchmark's own unit.
  struct Figures {
    double realTime, cpuTime;
    benchmark::TimeUnit unit;
  };

  void PrintRatios(const char* label, const Pairs& pairs, double Figures::*time) const {
    for (const auto& [name, reference] : pairs) {
      auto measured = figures_.find(name);
      auto floor = figures_.find(reference);
      if (measured == figures_.end() || floor == figures_.end()) continue;
      const Figures& m = measured->second;
      const Figures& f = floor->second;
      const double ratio = (m.*time / benchmark::GetTimeUnitMultiplier(m.unit)) /
                           (f.*time / benchmark::GetTimeUnitMultiplier(f.unit));
      std::printf("%s: %s / %s = %.2fx (%.6g %s / %.6g %s)\n", label, name.c_str(),
                  reference.c_str(), ratio, m.*time, benchmark::GetTimeUnitString(m.unit), f.*time,
                  benchmark::GetTimeUnitString(f.unit));
    }
  }

  Pairs pairs_, cpuPairs_;
  std::map<std::string, Figures> figures_;
  bool failed_ = false;
};

// The body of a benchmark program's main: runs the benchmarks, then prints the ratios.
// Returns 1 when a benchmark reported an error, else 0.
inline int RunWithRatios(int argc, char** argv, Pairs pairs, Pairs cpuPairs = {}) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(pairs), std::move(cpuPairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}

}  // namespace bravik_bench
