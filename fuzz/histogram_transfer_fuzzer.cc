// Unpacks a histogram transfer from another process into the registry,
// twice (a new mirror, then a merge into it), beside one histogram of this
// process's own, and renders both report pages of what arrived.

#include <cstdint>
#include <string>

#include "base/metrics/histogram.h"
#include "base/metrics/histogram_registry.h"
#include "fuzz/fuzz_support.h"

namespace {

using base::Histogram;
using base::HistogramRegistry;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string transfer(reinterpret_cast<const char*>(data), size);
  HistogramRegistry registry;
  // A name a transfer may also bring: its samples are this process's own.
  Histogram own("Own", 1, 100, 10);
  own.Add(5);

  const bool unpacked = Histogram::UnpackHistogram(transfer);
  fuzz::Require(Histogram::UnpackHistogram(transfer) == unpacked,
                "the same bytes are understood the same way twice");

  std::string page;
  HistogramRegistry::WriteTextPage("", &page);
  HistogramRegistry::WriteHtmlPage("", &page);

  // Mirrors belong to nobody and live until the process ends; here each
  // input's are freed with its registry, so that inputs stay apart.
  HistogramRegistry::Histograms all;
  HistogramRegistry::AllHistograms(&all);
  for (Histogram* histogram : all) {
    if (histogram != &own)
      delete histogram;
  }
  return 0;
}
