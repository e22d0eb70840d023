/*
 * Runs the registered benchmarks through a reporter that prints the usual console output and also
 * records, per benchmark name, its real time per iteration in seconds and each counter's raw value
 * under "name#counter". Rows are printed only after all runs end, since each comparison reads
 * nothing but what the reporter recorded. It also gives a performance-counter clock and a median
 * for timing by hand.
 */
#include "bench/bench_report.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <map>

#include "benchmark/benchmark.h"

namespace bench {
namespace {

// Prints as usual and keeps each benchmark's real time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Failed or empty runs are never recorded, so Seconds gives -1 for them and their row is
      // skipped.
      if (run.error_occurred || run.iterations == 0)
        continue;
      // The adjusted time is in the run's own unit; dividing by its multiplier gives seconds, e.g.
      // 250 in milliseconds gives 250 / 1e3 = 0.25 s.
      seconds_[run.benchmark_name()] =
          run.GetAdjustedRealTime() /
          benchmark::GetTimeUnitMultiplier(run.time_unit);
      // Counter values are stored as they are, unconverted, which is why kKiB rows read KiB
      // directly.
      for (const auto& [counter, value] : run.counters)
        seconds_[run.benchmark_name() + "#" + counter] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration, or a negative value when `name` did not run;
  // the median of the repetitions when the run was repeated.
  double Seconds(const std::string& name) const {
    auto found = seconds_.find(name + "_median");
    if (found == seconds_.end())
      found = seconds_.find(name);
    return found == seconds_.end() ? -1 : found->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

const char* UnitOf(Figure figure) {
  switch (figure) {
    case Figure::kGigabytesPerSecond:
      return "GB/s";
    case Figure::kNanosecondsEach:
      return "ns";
    case Figure::kThousandsPerSecond:
      return "k/s";
    case Figure::kMilliseconds:
      return "ms";
    case Figure::kKiB:
      return "KiB";
  }
  return "?";
}

// `measured`: seconds per iteration, or KiB for memory.
double ValueOf(Figure figure, double amount, double measured) {
  switch (figure) {
    case Figure::kGigabytesPerSecond:
      // E.g. 1024 bytes per iteration at 2e-7 s gives 1024 / 2e-7 / 1e9 = 5.12 GB/s.
      return amount / measured / 1e9;
    case Figure::kNanosecondsEach:
      return measured * 1e9 / amount;
    case Figure::kThousandsPerSecond:
      return amount / measured / 1e3;
    case Figure::kMilliseconds:
      return measured * 1e3;
    case Figure::kKiB:
      return measured;
  }
  return 0;
}

void PrintRow(const RecordingReporter& reporter, const Comparison& row) {
  const double ours = reporter.Seconds(row.ours);
  // A missing or zero value for ours prints no row; a missing peer prints dashes instead.
  if (ours <= 0)
    return;
  const double peer = row.peer.empty() ? -1 : reporter.Seconds(row.peer);
  std::cout << "row\t" << row.label << '\t' << UnitOf(row.figure) << '\t'
            << ValueOf(row.figure, row.amount, ours);
  if (peer > 0) {
    std::cout << '\t' << row.peer_label << '\t'
              << ValueOf(row.figure, row.amount, peer) << '\t' << ours / peer;
  } else {
    std::cout << "\t-\t-\t-";
  }
  std::cout << '\t' << row.goal << '\n';
}

}  // namespace

double SecondsNow() {
  LARGE_INTEGER counter;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  // E.g. {3, 1, 2, 4} sorts to 1 2 3 4; middle is 2, giving (2 + 3) / 2 = 2.5.
  return values.size() % 2 ? values[middle]
                           : (values[middle - 1] + values[middle]) / 2;
}

int RunAndCompare(int argc,
                  char** argv,
                  const std::vector<Comparison>& comparisons) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows, so any argument left over ends the program with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Comparison& row : comparisons)
    PrintRow(reporter, row);
  std::cout.flush();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
