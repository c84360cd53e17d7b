// A main for the benchmark programs that prints, after the usual table, each
// of our benchmarks' time over its peer's: the median of the repetitions when
// --benchmark_repetitions is given (as it should be on a busy machine), else
// the single run. Benchmarks timed by the wall clock (UseRealTime, those that
// wait on other threads) compare real time; the others compare CPU time,
// which a busy machine disturbs less.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Ours and the peer's benchmark names up to a common ending (arguments,
// "/real_time"): every run of ours whose name starts with `ours` is set beside
// the peer's run with the same ending.
struct RatioPair {
  const char *ours, *peer;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.error_occurred)
        continue;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median)
        continue;
      std::string name = run.run_name.str();
      // A median replaces the single runs of its repetitions.
      if (median || !m_median.count(name)) {
        bool wall = !run.run_name.time_type.empty();
        double t = wall ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        m_seconds[name] = t / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (median)
          m_median[name] = true;
      }
    }
  }

  void PrintRatios(const std::vector<RatioPair> &pairs) const {
    printf("\nTime over the peer's (%s):\n", m_median.empty() ? "single runs" : "medians");
    for (const RatioPair &pair : pairs) {
      std::string ours = pair.ours;
      for (const auto &[name, seconds] : m_seconds) {
        if (name.compare(0, ours.size(), ours))
          continue;
        std::string peer = pair.peer + name.substr(ours.size());
        auto found = m_seconds.find(peer);
        if (found != m_seconds.end() && found->second > 0)
          printf("  %-44s / %-36s %6.2fx\n", name.c_str(), peer.c_str(), seconds / found->second);
      }
    }
  }

private:
  std::map<std::string, double> m_seconds;
  std::map<std::string, bool> m_median;
};

inline int RatioMain(int argc, char **argv, const std::vector<RatioPair> &pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
