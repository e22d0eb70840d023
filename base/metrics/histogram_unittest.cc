/*
 * Tests the histogram classes: bucket bounds, where samples land, sums that stop at their limits,
 * text and page rendering, labels, flags and thread safety. Make builds either layout from one
 * case table and Bounds reads back the bucket_count + 1 bounds. Snapshot copies the counts, so two
 * snapshots taken around one Add show which bucket grew. Bucket i holds values in [bounds[i],
 * bounds[i + 1]); bucket 0 takes values below the minimum and the last bucket takes values from
 * the maximum up. CountsOf builds sample sets through serialization, so MergeSamples can be given
 * counts too large to reach by Add.
 */
#include "base/metrics/histogram.h"
#include "base/metrics/histogram_registry.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/pickle/pickle.h"
#include "gtest/gtest.h"
#include "test_support/check_recorder.h"

namespace base {
namespace {

using Sample = Histogram::Sample;

enum Layout { kExponential, kLinear };

// Both layouts take the same constructor arguments, so a case table chooses the layout with one
// field.
std::unique_ptr<Histogram> Make(Layout layout,
                                const char* name,
                                Sample minimum,
                                Sample maximum,
                                size_t bucket_count) {
  if (layout == kLinear) {
    return std::make_unique<LinearHistogram>(name, minimum, maximum,
                                             bucket_count);
  }
  return std::make_unique<Histogram>(name, minimum, maximum, bucket_count);
}

// A histogram with n buckets has n + 1 bounds; ranges(bucket_count()) is the top of the last
// bucket, and every expected table here gives it as kMaxSample.
std::vector<Sample> Bounds(const Histogram& histogram) {
  std::vector<Sample> bounds;
  for (size_t i = 0; i <= histogram.bucket_count(); ++i)
    bounds.push_back(histogram.ranges(i));
  return bounds;
}

Histogram::SampleCounts Snapshot(const Histogram& histogram) {
  Histogram::SampleCounts snapshot;
  histogram.CopySamples(&snapshot);
  return snapshot;
}

// The bucket whose count went up between two snapshots, or -1.
int BucketThatGrew(const Histogram::SampleCounts& before,
                   const Histogram::SampleCounts& after) {
  // Only counts are compared and the first bucket that differs is returned, so callers depend on a
  // single Add changing exactly one bucket.
  for (size_t i = 0; i < after.size(); ++i) {
    if (after.counts(i) != before.counts(i))
      return static_cast<int>(i);
  }
  return -1;
}

// The bucket that holds `value` by the definition of the bounds, found by
// walking them.
int BucketByScan(const std::vector<Sample>& bounds, Sample value) {
  // Intervals are half-open, so a value equal to a bound belongs to the bucket above it, and a
  // value at or past the last bound gives -1.
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    if (bounds[i] <= value && value < bounds[i + 1])
      return static_cast<int>(i);
  }
  return -1;
}

// A set of samples with the given sums and counts, made the way a transfer
// brings them in.
Histogram::SampleCounts CountsOf(int64_t sum,
                                 int64_t square_sum,
                                 const std::vector<int>& counts) {
  // Fields go in the order Deserialize reads them: sum, square sum, bucket count, then one count
  // per bucket.
  Pickle pickle;
  pickle.WriteInt64(sum);
  pickle.WriteInt64(square_sum);
  pickle.WriteSize(counts.size());
  for (int count : counts)
    pickle.WriteInt(count);
  Histogram::SampleCounts samples;
  void* iter = nullptr;
  EXPECT_TRUE(samples.Deserialize(&iter, pickle));
  return samples;
}

// The exclusive top of the last bucket; stored samples stay below it, as the clamp in the lookup
// test expects.
constexpr Sample kMaxSample = Histogram::kSampleType_MAX;

TEST(HistogramTest, BucketBoundsOfTheLayouts) {
  struct Case {
    Layout layout;
    Sample minimum;
    Sample maximum;
    size_t buckets;
    std::vector<Sample> bounds;
  };
  // Interior linear bounds are 1 + k * (100 - 1) / 8 rounded to nearest: k = 1 gives 13.375, so
  // 13, and k = 2 gives 25.75, so 26. Exponential bounds grow roughly geometrically but never by
  // less than one, so 1..10 over ten buckets steps 1 through 8 and then reaches 10. In the last
  // two rows a minimum below 1 becomes 1 and a maximum of kMaxSample becomes kMaxSample - 1.
  const Case kCases[] = {
      {kExponential,
       1,
       100,
       10,
       {0, 1, 2, 3, 5, 9, 16, 29, 54, 100, kMaxSample}},
      {kExponential,
       1,
       1000,
       10,
       {0, 1, 2, 5, 12, 29, 70, 170, 412, 1000, kMaxSample}},
      {kExponential, 1, 10, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, kMaxSample}},
      {kLinear,
       1,
       100,
       10,
       {0, 1, 13, 26, 38, 51, 63, 75, 88, 100, kMaxSample}},
      // Bounds that are one apart everywhere.
      {kLinear, 1, 4, 5, {0, 1, 2, 3, 4, kMaxSample}},
      {kExponential, 1, 4, 5, {0, 1, 2, 3, 4, kMaxSample}},
      // The widest possible range.
      {kExponential, 0, kMaxSample, 3, {0, 1, kMaxSample - 1, kMaxSample}},
      {kLinear,
       -7,
       kMaxSample,
       4,
       {0, 1, 1073741824, kMaxSample - 1, kMaxSample}},
  };
  for (const Case& c : kCases) {
    const auto histogram =
        Make(c.layout, "Bounds", c.minimum, c.maximum, c.buckets);
    EXPECT_EQ(Bounds(*histogram), c.bounds)
        << c.layout << " " << c.minimum << ".." << c.maximum << "/"
        << c.buckets;
  }

  // Bounds given as durations count whole milliseconds.
  const Histogram timed("Timed", TimeDelta::FromMicroseconds(1999),
                        TimeDelta::FromMilliseconds(100), 10);
  // 1999 microseconds is truncated to 1 ms, not rounded up to 2.
  EXPECT_EQ(timed.declared_min(), 1);
  EXPECT_EQ(timed.declared_max(), 100);
  const LinearHistogram linear_timed("LinearTimed", TimeDelta(),
                                     TimeDelta::FromMilliseconds(100), 10);
  // A zero minimum is raised to 1 here as well, so the bounds equal those of the integer linear
  // 1..100 row.
  EXPECT_EQ(
      Bounds(linear_timed),
      (std::vector<Sample>{0, 1, 13, 26, 38, 51, 63, 75, 88, 100, kMaxSample}));
}

// For each shape, every bound and the values either side of it are added
// one at a time, and the bucket that grows must be the one whose bounds
// hold the value.
TEST(HistogramTest, EveryBoundAndItsNeighboursLandInTheirBucket) {
  struct Case {
    Layout layout;
    Sample minimum;
    Sample maximum;
    size_t buckets;
  };
  const Case kCases[] = {
      {kExponential, 1, 100, 10},
      {kLinear, 1, 100, 10},
      {kExponential, 1, 1000, 50},
      {kLinear, 1, 1000, 50},
      {kLinear, 5, 17, 6},
      {kLinear, 1, 1099, 1100},
      {kLinear, 1, 4095, 4096},
      {kExponential, 1, 1000000, 50},
      // (maximum - minimum) * (buckets - 2) passes 32 bits.
      {kLinear, 1, kMaxSample - 1, 1000},
      {kLinear, 3, 2000000000, 7},
      {kExponential, 1, kMaxSample - 1, 50},
  };
  for (const Case& c : kCases) {
    const auto histogram =
        Make(c.layout, "Lookup", c.minimum, c.maximum, c.buckets);
    const std::vector<Sample> bounds = Bounds(*histogram);
    // The values tried are -1, 0, and b - 1, b and b + 1 for each interior bound b at indexes 1 to
    // bucket_count - 1.
    std::vector<Sample> values = {-1, 0};
    for (size_t i = 1; i < histogram->bucket_count(); ++i) {
      // The counter is 64-bit because b + 1 can equal kMaxSample, and an int counter would
      // overflow on its last step instead of ending the loop.
      for (int64_t v = int64_t{bounds[i]} - 1; v <= int64_t{bounds[i]} + 1; ++v)
        values.push_back(static_cast<Sample>(v));
    }
    for (const Sample value : values) {
      const Histogram::SampleCounts before = Snapshot(*histogram);
      histogram->Add(value);
      // Add stores negative values as 0 and anything from kMaxSample - 1 up as kMaxSample - 1, so
      // the expected bucket is looked up for the stored value: -1 goes to bucket 0.
      const Sample stored = std::clamp(value, 0, kMaxSample - 1);
      EXPECT_EQ(BucketThatGrew(before, Snapshot(*histogram)),
                BucketByScan(bounds, stored))
          << "value " << value << " in " << c.layout << " " << c.minimum << ".."
          << c.maximum << "/" << c.buckets;
    }
  }
}

TEST(HistogramTest, SamplesOfTheWorkedExamplesLandInTheirBucket) {
  struct Case {
    Layout layout;
    int value;
    int bucket;
  };
  // With 1..100 over ten buckets, exponential 54 is the lower bound of bucket 8 while 53 falls in
  // [29, 54), bucket 7. INT_MAX lands in the last bucket, 9. Linear 12 sits in [1, 13), 50 in [38,
  // 51) and 99 in [88, 100).
  const Case kCases[] = {
      {kExponential, 54, 8},      {kExponential, 53, 7}, {kExponential, -5, 0},
      {kExponential, INT_MAX, 9}, {kLinear, 0, 0},       {kLinear, 12, 1},
      {kLinear, 13, 2},           {kLinear, 38, 4},      {kLinear, 50, 4},
      {kLinear, 75, 7},           {kLinear, 99, 8},      {kLinear, 100, 9},
  };
  for (const Case& c : kCases) {
    const auto histogram = Make(c.layout, "Example", 1, 100, 10);
    histogram->Add(c.value);
    const Histogram::SampleCounts snapshot = Snapshot(*histogram);
    EXPECT_EQ(snapshot.counts(c.bucket), 1) << c.layout << " " << c.value;
    EXPECT_EQ(snapshot.TotalCount(), 1);
    // Both sums take the stored value, not the given one: -5 adds 0 to each.
    const int64_t stored =
        c.value < 0 ? 0 : (c.value == INT_MAX ? INT_MAX - 1 : c.value);
    EXPECT_EQ(snapshot.sum(), stored);
    EXPECT_EQ(snapshot.square_sum(), stored * stored);
  }
}

// Every shape within the limits gets strictly rising bounds with its
// minimum and maximum in place; a transfer may name any of them.
TEST(HistogramTest, EveryShapeHasStrictlyRisingBounds) {
  for (const Layout layout : {kExponential, kLinear}) {
    for (const Sample minimum : {1, 2, 7}) {
      for (Sample maximum = minimum; maximum <= 90; ++maximum) {
        // The maximum - minimum buckets of width one, plus the underflow bucket and the one from
        // the maximum up: 1..4 allows 4 - 1 + 2 = 5 buckets, the shape whose bounds are one apart
        // everywhere.
        const size_t most = static_cast<size_t>(maximum - minimum + 2);
        // Two buckets only where the minimum is the maximum.
        const bool one_bound = maximum == minimum && layout == kExponential;
        for (size_t buckets = one_bound ? 2 : 3; buckets <= most; ++buckets) {
          const auto histogram =
              Make(layout, "Shape", minimum, maximum, buckets);
          const std::vector<Sample> bounds = Bounds(*histogram);
          ASSERT_EQ(bounds.size(), buckets + 1);
          // bounds[0] and bounds[buckets] are the outer edges, so the declared range sits at
          // indexes 1 and buckets - 1.
          ASSERT_EQ(bounds[1], minimum);
          ASSERT_EQ(bounds[buckets - 1], maximum);
          for (size_t i = 0; i < buckets; ++i) {
            ASSERT_LT(bounds[i], bounds[i + 1])
                << layout << " " << minimum << ".." << maximum << "/" << buckets
                << " at " << i;
          }
        }
      }
    }
  }
}

TEST(HistogramTest, ShapesOutsideTheLimitsAreReportedAndMadeSound) {
  struct Case {
    Layout layout;
    Sample minimum;
    Sample maximum;
    size_t buckets;
    const char* check;
    // The shape it is given instead.
    Sample sound_minimum;
    Sample sound_maximum;
    size_t sound_buckets;
  };
  const Case kCases[] = {
      {kLinear, 1, 100, 2,
       "Check failed: bucket_count_ >= 3. A linear histogram needs at least 3 "
       "buckets: Refused",
       1, 100, 3},
      {kLinear, 5, 5, 3,
       "Check failed: bucket_count_ <= maximal_bucket_count. ", 5, 6, 3},
      {kLinear, kMaxSample, kMaxSample, 3,
       "Check failed: declared_min_ <= declared_max_. ", kMaxSample - 2,
       kMaxSample - 1, 3},
      {kExponential, 1, 100, 2,
       "Check failed: 2 < bucket_count_ || declared_min_ == declared_max_. Two "
       "buckets hold only one bound: Refused",
       1, 100, 3},
      {kExponential, 1, 100, 1, "Check failed: 1 < bucket_count_. ", 1, 100, 3},
      {kExponential, 1, 100, 0, "Check failed: 1 < bucket_count_. ", 1, 100, 3},
      {kExponential, 8, 8, 0, "Check failed: 1 < bucket_count_. ", 8, 8, 2},
      {kExponential, 50, 10, 5,
       "Check failed: declared_min_ <= declared_max_. ", 50, 50, 2},
      {kExponential, 1, 10, 12,
       "Check failed: bucket_count_ <= maximal_bucket_count. ", 1, 10, 11},
      {kExponential, 1, 10, SIZE_MAX,
       "Check failed: bucket_count_ <= maximal_bucket_count. ", 1, 10, 11},
  };
  for (const Case& c : kCases) {
    // The recorder collects failed-check messages while it lives, so a refused shape is reported
    // instead of ending the test.
    test_support::ScopedCheckRecorder recorder;
    const auto histogram =
        Make(c.layout, "Refused", c.minimum, c.maximum, c.buckets);
    const std::vector<std::string> messages = recorder.messages();
    ASSERT_FALSE(messages.empty()) << c.check;
    EXPECT_EQ(messages[0], c.check);
    // For example, linear 5..5 becomes 5..6, exponential 50..10 becomes 50..50 with two buckets,
    // and twelve buckets for exponential 1..10 are cut to the 10 - 1 + 2 = 11 that the range
    // allows.
    EXPECT_EQ(histogram->declared_min(), c.sound_minimum) << c.check;
    EXPECT_EQ(histogram->declared_max(), c.sound_maximum) << c.check;
    EXPECT_EQ(histogram->bucket_count(), c.sound_buckets) << c.check;

    // From here on the histogram works like any other.
    const size_t reported = messages.size();
    for (const int value : {-1, 0, 1, 5, 50, 99, 100, INT_MAX})
      histogram->Add(value);
    std::string text;
    histogram->WriteText(true, "\n", &text);
    EXPECT_EQ(Snapshot(*histogram).TotalCount(), 8);
    EXPECT_EQ(recorder.messages().size(), reported) << c.check;
  }
}

// Squares near the largest sample pass the int64 range after three
// samples; the sums stop at the limit and stay there, and the histogram
// still renders.
TEST(HistogramTest, SumsAndCountsStopAtTheirLimits) {
  ThreadSafeHistogram large("Large", 1, 1000, 10);
  // (INT_MAX - 1) squared is about 4.6e18, so two squares fit below INT64_MAX, about 9.2e18, and
  // the third saturates the square sum.
  for (int i = 0; i < 3; ++i)
    large.Add(INT_MAX - 1);
  EXPECT_EQ(Snapshot(large).square_sum(), INT64_MAX);
  EXPECT_EQ(Snapshot(large).sum(), 3 * int64_t{INT_MAX - 1});
  large.Remove(INT_MAX - 1);
  EXPECT_EQ(Snapshot(large).square_sum(), INT64_MAX) << "stays at the limit";

  Histogram billions("Billions", 1, 1000, 10);
  // Each square is 1e18, so ten of them make 1e19 and saturate, while the sum of 1e10 still fits.
  for (int i = 0; i < 10; ++i)
    billions.Add(1000000000);
  EXPECT_EQ(Snapshot(billions).square_sum(), INT64_MAX);
  EXPECT_EQ(Snapshot(billions).sum(), 10000000000);

  // Merged sets add up to more than either limit.
  Histogram merged("Merged", 1, 100, 3);
  // Each set holds INT_MAX - 1 samples in bucket 1 and one in bucket 2, with both sums just under
  // INT64_MAX.
  const Histogram::SampleCounts huge =
      CountsOf(INT64_MAX - 1, INT64_MAX - 1, {0, INT_MAX - 1, 1});
  merged.MergeSamples(huge);
  merged.MergeSamples(huge);
  const Histogram::SampleCounts snapshot = Snapshot(merged);
  EXPECT_EQ(snapshot.sum(), INT64_MAX);
  EXPECT_EQ(snapshot.square_sum(), INT64_MAX);
  // Two merges would put 2 * (INT_MAX - 1) in bucket 1; the count stops at INT_MAX, and so does
  // TotalCount.
  EXPECT_EQ(snapshot.counts(1), INT_MAX);
  EXPECT_EQ(snapshot.counts(2), 2);
  EXPECT_EQ(snapshot.TotalCount(), INT_MAX);

  for (const Histogram* histogram :
       std::vector<const Histogram*>{&large, &billions, &merged}) {
    std::string text;
    histogram->WriteText(true, "\n", &text);
    EXPECT_NE(text.find("recorded"), std::string::npos);
  }
  std::string text;
  merged.WriteText(false, "\n", &text);
  // The header adds the bucket counts without that cap: INT_MAX + 2 is 2147483649.
  EXPECT_EQ(text.rfind("Histogram: Merged recorded 2147483649 samples, ", 0),
            0u)
      << text;
}

// Samples 1, 1, 5 and 60 sum to 67, so the mean 16.75 prints as 16.8; the mean square 906.75 minus
// 16.75 squared is 626.19, whose root 25.02 prints as 25.0.
const char kGoldenHeader[] =
    "Histogram: Golden recorded 4 samples, average = 16.8, standard "
    "deviation = 25.0";

std::unique_ptr<Histogram> GoldenHistogram() {
  auto histogram = std::make_unique<Histogram>("Golden", 1, 100, 10);
  for (const int value : {1, 1, 5, 60})
    histogram->Add(value);
  return histogram;
}

TEST(HistogramTest, TextWithAndWithoutBars) {
  const auto histogram = GoldenHistogram();
  const std::string blanks(72, ' ');
  const std::string dashes(72, '-');

  // WriteText appends to the string, so the prefix must survive.
  std::string graph = "kept|";
  histogram->WriteText(true, "\n", &graph);
  // The fullest bucket gets the full 72-dash bar. Runs of empty buckets between samples collapse
  // to one line headed by their first bound, 2 for [2, 5) and 9 for [9, 54). The braces hold the
  // share of samples in earlier buckets, so 54 shows 75.0% after three of four.
  EXPECT_EQ(graph, "kept|" + std::string(kGoldenHeader) + "\n" + "  0 O" +
                       blanks + " (0 = 0.0%)\n" + "  1 " + dashes +
                       "O (2 = 50.0%) {0.0%}\n" + "  2 ... \n" + "  5 " +
                       std::string(9, '-') + "O" + std::string(63, ' ') +
                       " (1 = 25.0%) {50.0%}\n" + "  9 ... \n" + " 54 " +
                       std::string(7, '-') + "O" + std::string(65, ' ') +
                       " (1 = 25.0%) {75.0%}\n" + "100 O" + blanks +
                       " (0 = 0.0%) {100.0%}\n");

  std::string plain;
  // Without bars only the counts remain, and the given line ending ends every line.
  histogram->WriteText(false, "\r\n", &plain);
  EXPECT_EQ(plain, std::string(kGoldenHeader) + "\r\n" +
                       "  0  (0 = 0.0%)\r\n"
                       "  1  (2 = 50.0%) {0.0%}\r\n"
                       "  2 ... \r\n"
                       "  5  (1 = 25.0%) {50.0%}\r\n"
                       "  9 ... \r\n"
                       " 54  (1 = 25.0%) {75.0%}\r\n"
                       "100  (0 = 0.0%) {100.0%}\r\n");

  std::string html;
  // The page has the same columns and bars as the text, with <br> line breaks inside a PRE block.
  histogram->WriteHtmlPage(&html);
  EXPECT_EQ(html, "<PRE>" + std::string(kGoldenHeader) + "<br>" + "  0 O" +
                      blanks + " (0 = 0.0%)<br>" + "  1 " + dashes +
                      "O (2 = 50.0%) {0.0%}<br>" + "  2 ... <br>" + "  5 " +
                      std::string(9, '-') + "O" + std::string(63, ' ') +
                      " (1 = 25.0%) {50.0%}<br>" + "  9 ... <br>" + " 54 " +
                      std::string(7, '-') + "O" + std::string(65, ' ') +
                      " (1 = 25.0%) {75.0%}<br>" + "100 O" + blanks +
                      " (0 = 0.0%) {100.0%}<br></PRE>");
}

TEST(HistogramTest, FlagsHexBoundsLabelsAndEmptyHistograms) {
  struct Case {
    const char* name;
    Layout layout;
    Sample maximum;
    size_t buckets;
    int flags;
    std::vector<int> samples;
    std::string text;
  };
  // An empty histogram prints its header without average or deviation, and one line for the empty
  // run from 0. Samples 255 and 300 both land in the last bucket of linear 1..255, labelled 0xff,
  // giving mean 277.5 and deviation 22.5. With flags 0x8001 the header shows flags = 0x1 and the
  // bounds print in hexadecimal. In Marked, sample 0 lands in the underflow bucket and the empty
  // buckets after it collapse to one line.
  const Case kCases[] = {
      {"Empty",
       kExponential,
       100,
       10,
       0,
       {},
       "Histogram: Empty recorded 0 samples\n0 ... \n"},
      // Only the hexadecimal bit: no flag display at all.
      {"Hex",
       kLinear,
       255,
       256,
       Histogram::kHexBoundsFlag,
       {255, 300},
       "Histogram: Hex recorded 2 samples, average = 277.5, standard "
       "deviation = 22.5\n"
       "    0 ... \n"
       " 0xff  (2 = 100.0%) {0.0%}\n"},
      {"ExitCodes.MidNibbles",
       kLinear,
       255,
       256,
       0x8001,
       {3},
       "Histogram: ExitCodes.MidNibbles recorded 1 samples, average = 3.0, "
       "standard deviation = 0.0 (flags = 0x1)\n"
       "   0 ... \n"
       " 0x3  (1 = 100.0%) {0.0%}\n"
       " 0x4 ... \n"},
      {"Marked",
       kExponential,
       100,
       10,
       0x11,
       {0},
       "Histogram: Marked recorded 1 samples, average = 0.0, standard "
       "deviation = 0.0 (flags = 0x11)\n"
       " 0  (1 = 100.0%)\n"
       " 1 ... \n"},
  };
  for (const Case& c : kCases) {
    const auto histogram = Make(c.layout, c.name, 1, c.maximum, c.buckets);
    histogram->SetFlags(c.flags);
    // The flags read back exactly as set, hexadecimal bit included, even where the header leaves
    // it out.
    EXPECT_EQ(histogram->flags(), c.flags);
    for (const int value : c.samples)
      histogram->Add(value);
    std::string text;
    histogram->WriteText(false, "\n", &text);
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(HistogramTest, LabelsReplaceBoundsAndHideTheirEmptyBuckets) {
  LinearHistogram events("MsgLoop:Labels", 1, 1099, 1100);
  // Two labels name bucket 1 and the later one is shown; the {-1, nullptr} entry ends the list.
  const LinearHistogram::BucketLabel kLabels[] = {
      {1, "replaced"}, {1, "Task <Run>"}, {2, "Timer"}, {-1, nullptr}};
  events.SetBucketLabels(kLabels);
  events.SetFlags(Histogram::kHexBoundsFlag);

  std::string empty;
  // Without samples the labels change nothing, and the output matches any other empty histogram.
  events.WriteText(false, "\n", &empty);
  EXPECT_EQ(empty,
            "Histogram: MsgLoop:Labels recorded 0 samples\n"
            "0 ... \n");

  events.Add(1);
  events.Add(1);
  std::string text;
  events.WriteText(false, "\n", &text);
  // The bound column widens to fit the longest label shown. Bucket 2, labelled Timer, is empty, so
  // its label is hidden and the following empty run is headed by the hexadecimal bound 0x3.
  EXPECT_EQ(text,
            "Histogram: MsgLoop:Labels recorded 2 samples, average = 1.0, "
            "standard deviation = 0.0\n"
            "          0  (0 = 0.0%)\n"
            " Task <Run>  (2 = 100.0%) {0.0%}\n"
            "        0x3 ... \n");

  // The page escapes the label and keeps the columns of the text.
  std::string html;
  events.WriteHtmlPage(&html);
  EXPECT_NE(html.find("<br> Task &lt;Run&gt; -"), std::string::npos) << html;
  EXPECT_NE(html.find("<br>          0 O"), std::string::npos) << html;
}

TEST(HistogramTest, RemoveTakesBackWhatAddRecorded) {
  ThreadSafeHistogram histogram("Removed", 1, 100, 10);
  histogram.Add(7);
  const Histogram::SampleCounts before = Snapshot(histogram);
  // The values cover underflow, zero, a bound, the maximum and the clamp at the top. Remove must
  // undo the clamped value that Add stored, so the counts and both sums return exactly to their
  // state after Add(7).
  for (const int value : {-5, 0, 54, 100, INT_MAX}) {
    histogram.Add(value);
    histogram.Remove(value);
    const Histogram::SampleCounts after = Snapshot(histogram);
    EXPECT_EQ(after.sum(), before.sum()) << value;
    EXPECT_EQ(after.square_sum(), before.square_sum()) << value;
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after.counts(i), before.counts(i)) << value << " bucket " << i;
  }
}

// Eight threads add to one histogram at once; nothing is lost. Each round's
// histogram exists before the registry does, so the first samples of all
// threads race to register it.
TEST(HistogramTest, ThreadSafeHistogramLosesNoSamples) {
  constexpr int kRounds = 8;
  constexpr int kThreads = 8;
  constexpr int kSamplesPerThread = 500;
  int64_t sum = 0;
  int64_t square_sum = 0;
  // The expected totals are built in 64 bits from the same values the threads add: thread t adds t
  // * 1000 + i for i below 500, all within 1..1000000.
  for (int t = 0; t < kThreads; ++t) {
    for (int64_t i = 0; i < kSamplesPerThread; ++i) {
      sum += t * 1000 + i;
      square_sum += (t * 1000 + i) * (t * 1000 + i);
    }
  }

  for (int round = 0; round < kRounds; ++round) {
    ThreadSafeHistogram histogram("Shared", 1, 1000000, 50);
    HistogramRegistry registry;
    // All threads start their first samples at the same moment.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&histogram, &ready, t] {
        ready.fetch_add(1);
        // Each thread spins until all eight have started, so their first Add calls overlap.
        while (ready.load() < kThreads)
          std::this_thread::yield();
        for (int i = 0; i < kSamplesPerThread; ++i)
          histogram.Add(t * 1000 + i);
      });
    }
    for (std::thread& thread : threads)
      thread.join();

    const Histogram::SampleCounts snapshot = Snapshot(histogram);
    EXPECT_EQ(snapshot.TotalCount(), kThreads * kSamplesPerThread);
    EXPECT_EQ(snapshot.sum(), sum);
    EXPECT_EQ(snapshot.square_sum(), square_sum);
    // The histogram was made before the registry, yet it is found in it once the threads' Adds
    // have run.
    EXPECT_EQ(HistogramRegistry::FindHistogram("Shared"), &histogram);
  }
}

}  // namespace
}  // namespace base
