#ifndef BENCH_BENCH_REPORT_H_
#define BENCH_BENCH_REPORT_H_

#include <string>
#include <vector>

// Side-by-side figures for the benchmark programs: each program names the
// pairs it measures (ours beside a peer that does the same work another
// way), and after the ordinary output one line per pair is printed,
// tab-separated, for tools/run_benchmarks.sh to gather into one table:
//
//   row  LABEL  UNIT  OURS  PEER-LABEL  PEER  RATIO  GOAL
//
// RATIO is our time divided by the peer's, both from the same run (below 1:
// ours is faster). GOAL is "ratio<=X", "value<=X" (in UNIT), "excess<=X"
// (ours less the peer's, in UNIT) or "-". A pair whose benchmark did not
// run prints nothing. Times are real times: under Wine the CPU clock is too
// coarse. Memory is compared the same way, its ratio being ours divided by
// the peer's.

namespace bench {

// How a time is shown.
enum class Figure {
  kGigabytesPerSecond,  // `amount` bytes per iteration.
  kNanosecondsEach,     // `amount` items per iteration.
  kThousandsPerSecond,  // `amount` items per iteration, in thousands per s.
  kMilliseconds,        // One iteration.
  kKiB,  // Memory: the counter holds KiB itself; `amount` is not used.
};

struct Comparison {
  std::string label;  // What is measured.
  // Our benchmark's full name ("Name/64/real_time"), or a benchmark's name,
  // "#" and the name of a counter that holds seconds per iteration (KiB
  // for kKiB).
  std::string ours;
  std::string peer_label;  // What it is set beside; empty when nothing.
  std::string peer;        // The same for the peer, or empty.
  Figure figure = Figure::kNanosecondsEach;
  double amount = 1;
  std::string goal = "-";
};

// Seconds on the performance counter, for steps timed by hand.
double SecondsNow();

// The median of `values`; 0 when there are none.
double Median(std::vector<double> values);

// Runs the benchmarks registered in this program as Google Benchmark's own
// main would, then prints the rows for `comparisons`. Returns the exit code.
int RunAndCompare(int argc,
                  char** argv,
                  const std::vector<Comparison>& comparisons);

}  // namespace bench

#endif  // BENCH_BENCH_REPORT_H_
