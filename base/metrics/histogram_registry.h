#ifndef BASE_METRICS_HISTOGRAM_REGISTRY_H_
#define BASE_METRICS_HISTOGRAM_REGISTRY_H_

#include <map>
#include <string>
#include <vector>

#include "base/core/lock_impl.h"
#include "base/metrics/histogram.h"

namespace base {

// The process-wide registry of histograms, by name, and the report pages
// that render them.
//
// Its state is static: constructing one object starts recording for the
// whole process, destroying it stops recording (the histograms live on and
// keep counting). One recorder at a time, made and destroyed while no other
// thread uses histograms (start-up and shutdown of the main thread). The
// registry holds plain pointers and never frees a histogram. Every other
// operation may run on any thread; the map is guarded by `lock_`.
class HistogramRegistry {
 public:
  using Histograms = std::vector<Histogram*>;

  HistogramRegistry();
  HistogramRegistry(const HistogramRegistry&) = delete;
  HistogramRegistry& operator=(const HistogramRegistry&) = delete;
  ~HistogramRegistry();

  static bool IsRecording();

  // Enters `histogram` under its name; false when no recorder exists.
  // Another histogram of the same name fails a check and is replaced.
  static bool Register(Histogram* histogram);
  // Removes the entry of the histogram's name.
  static void Withdraw(Histogram* histogram);

  // Appends every registered histogram, in name order.
  static void AllHistograms(Histograms* output);
  // The first histogram, in name order, whose name contains `query`; null
  // when there is none or no recorder.
  static Histogram* FindHistogram(const std::string& query);

  // Append the "About Histograms" HTML page and the plain-text page of the
  // histograms whose names contain `query` (all for an empty query).
  // Nothing is appended while no recorder exists. The HTML page escapes the
  // query and the names; the text page shows them as they are.
  static void WriteHtmlPage(const std::string& query, std::string* output);
  static void WriteTextPage(const std::string& query, std::string* output);

 private:
  friend class Histogram;  // Finds or creates mirrors under the lock.

  using RegistryMap = std::map<std::string, Histogram*>;

  // Appends, in name order, the histograms whose names contain `query`.
  static void MatchingHistograms(const std::string& query,
                                 Histograms* snapshot);

  static RegistryMap* histograms_;  // Null while no recorder exists.
  static Lock* lock_;               // Guards *histograms_.

  // False for a second recorder, refused while the first records; its
  // destruction then leaves the first one's state alone.
  bool started_ = false;
};

}  // namespace base

#endif  // BASE_METRICS_HISTOGRAM_REGISTRY_H_
