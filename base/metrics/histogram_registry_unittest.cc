/*
 * Checks the process-wide histogram registry and the packing and unpacking of histograms across
 * processes, each test constructing its own HistogramRegistry so that recording starts and ends
 * with the test. Helpers read the registry back through AllHistograms, and RegistryState packs
 * every listed histogram, so any change of name, shape, flags or samples shows as a changed
 * string. Fields and Transfer write a transfer item by item, which lets a test send values no
 * histogram would produce, such as a count of counts unlike the counts that follow. The tests
 * cover listing, queries and pages, duplicate names, exact transfer bytes, refusal of malformed or
 * mutated transfers, logging, and two threads racing to mirror one new name.
 */
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/core/logging.h"
#include "base/metrics/histogram.h"
#include "base/metrics/histogram_registry.h"
#include "base/pickle/pickle.h"
#include "gtest/gtest.h"
#include "test_support/byte_mutator.h"
#include "test_support/check_recorder.h"
#include "test_support/log_capture.h"
#include "test_support/test_files.h"

namespace base {
namespace {

// Copies the histogram's current samples into a fresh set, so later samples added to the histogram
// do not change it.
Histogram::SampleCounts Snapshot(const Histogram& histogram) {
  Histogram::SampleCounts snapshot;
  histogram.CopySamples(&snapshot);
  return snapshot;
}

std::string PackOf(const Histogram& histogram) {
  return Histogram::PackHistogram(histogram, Snapshot(histogram));
}

std::vector<std::string> RegisteredNames() {
  HistogramRegistry::Histograms all;
  HistogramRegistry::AllHistograms(&all);
  std::vector<std::string> names;
  for (const Histogram* histogram : all)
    names.push_back(histogram->histogram_name());
  return names;
}

// Everything the registry lists: names, shapes, flags and samples.
std::string RegistryState() {
  HistogramRegistry::Histograms all;
  HistogramRegistry::AllHistograms(&all);
  std::string state;
  for (const Histogram* histogram : all)
    state += PackOf(*histogram) + "\n";
  return state;
}

// Matches the name exactly, unlike FindHistogram, which takes the first name that contains the
// query.
Histogram* Registered(const std::string& name) {
  HistogramRegistry::Histograms all;
  HistogramRegistry::AllHistograms(&all);
  for (Histogram* histogram : all) {
    if (histogram->histogram_name() == name)
      return histogram;
  }
  return nullptr;
}

// The items of a transfer, written as given, so that a test can send what
// no histogram would.
struct Fields {
  std::string name = "xy";
  int minimum = 1;
  int maximum = 100;
  uint32_t bucket_count = 10;
  int type = Histogram::HISTOGRAM_LOG_SPACED;
  int flags = Histogram::kMarkedHistogramFlag;
  // The samples 1, 1, 5 and 60 give a sum of 67 and a square sum of 1 + 1 + 25 + 3600 = 3627.
  int64_t sum = 67;
  int64_t square_sum = 3627;
  // Written apart from counts, so a test can announce more or fewer counts than it sends.
  uint32_t counts_size = 10;
  std::vector<int> counts = {0, 2, 0, 0, 1, 0, 0, 0, 1, 0};
};

// Writes the items in the order PackHistogram and SampleCounts::Serialize use, but takes
// counts_size as given instead of from counts.size().
std::string Transfer(const Fields& fields) {
  Pickle pickle;
  pickle.WriteString(fields.name);
  pickle.WriteInt(fields.minimum);
  pickle.WriteInt(fields.maximum);
  pickle.WriteSize(fields.bucket_count);
  pickle.WriteInt(fields.type);
  pickle.WriteInt(fields.flags);
  pickle.WriteInt64(fields.sum);
  pickle.WriteInt64(fields.square_sum);
  pickle.WriteSize(fields.counts_size);
  for (const int count : fields.counts)
    pickle.WriteInt(count);
  return std::string(pickle.data(), pickle.size());
}

// Lays the 32-bit words into bytes in host byte order, so a transfer can be compared with a
// written-out table.
std::string Words(const std::vector<uint32_t>& words) {
  std::string bytes(words.size() * 4, '\0');
  memcpy(&bytes[0], words.data(), bytes.size());
  return bytes;
}

TEST(HistogramRegistryTest, NothingIsListedOrMirroredWithoutARecorder) {
  Histogram early("Early", 1, 100, 10);
  Histogram source("Sent", 1, 100, 10);
  source.Add(3);
  const std::string transfer = PackOf(source);

  // Without a recorder, Register answers false and both pages leave their output untouched, so
  // "kept" must survive both calls.
  EXPECT_FALSE(HistogramRegistry::IsRecording());
  EXPECT_FALSE(HistogramRegistry::Register(&early));
  EXPECT_EQ(HistogramRegistry::FindHistogram(""), nullptr);
  EXPECT_TRUE(RegisteredNames().empty());
  std::string page = "kept";
  HistogramRegistry::WriteHtmlPage("", &page);
  HistogramRegistry::WriteTextPage("", &page);
  EXPECT_EQ(page, "kept");
  // No mirror is made that nobody could ever find.
  EXPECT_FALSE(Histogram::UnpackHistogram(transfer));

  // Constructing the recorder creates the map; histograms built earlier are not in it yet.
  HistogramRegistry registry;
  EXPECT_TRUE(HistogramRegistry::IsRecording());
  EXPECT_TRUE(RegisteredNames().empty());
  // A histogram built before the recorder joins at its next sample.
  early.Add(1);
  EXPECT_EQ(RegisteredNames(), std::vector<std::string>{"Early"});
  Histogram later("Later", 1, 100, 10);
  EXPECT_EQ(RegisteredNames(), (std::vector<std::string>{"Early", "Later"}));
}

TEST(HistogramRegistryTest, QueriesAndPagesListNamesContainingTheQuery) {
  HistogramRegistry registry;
  Histogram bc("bc", 1, 100, 10);
  Histogram b("b", 1, 100, 10);
  Histogram other("xyz", 1, 100, 10);
  LinearHistogram ab("ab", 1, 100, 10);
  ab.Add(20);
  b.Add(3);

  EXPECT_EQ(RegisteredNames(),
            (std::vector<std::string>{"ab", "b", "bc", "xyz"}));
  // "ab" comes first in name order and contains "b", so it wins over "b" itself; the empty query
  // matches every name, so "ab" wins again.
  EXPECT_EQ(HistogramRegistry::FindHistogram("b"), &ab);
  EXPECT_EQ(HistogramRegistry::FindHistogram("c"), &bc);
  EXPECT_EQ(HistogramRegistry::FindHistogram(""), &ab);
  EXPECT_EQ(HistogramRegistry::FindHistogram("q"), nullptr);

  auto text_of = [](const Histogram& histogram) {
    std::string text;
    histogram.WriteText(true, "\n", &text);
    return text + "\n";
  };
  auto html_of = [](const Histogram& histogram) {
    std::string html;
    histogram.WriteHtmlPage(&html);
    return html + "<br><hr><br>";
  };

  // The text page appends after what the output already holds. The query "q" matches nothing and
  // yields only the header line.
  std::string text = "kept|";
  HistogramRegistry::WriteTextPage("b", &text);
  EXPECT_EQ(text, "kept|Collections of histograms for b\n" + text_of(ab) +
                      text_of(b) + text_of(bc));
  std::string all;
  HistogramRegistry::WriteTextPage("", &all);
  EXPECT_EQ(all, "Collections of all histograms\n" + text_of(ab) + text_of(b) +
                     text_of(bc) + text_of(other));
  std::string none;
  HistogramRegistry::WriteTextPage("q", &none);
  EXPECT_EQ(none, "Collections of histograms for q\n");

  std::string html;
  HistogramRegistry::WriteHtmlPage("b", &html);
  EXPECT_EQ(html,
            "<html><head><title>About Histograms - b</title></head><body>" +
                html_of(ab) + html_of(b) + html_of(bc) + "</body></html>");
  std::string all_html;
  HistogramRegistry::WriteHtmlPage("", &all_html);
  EXPECT_EQ(all_html,
            "<html><head><title>About Histograms</title></head><body>" +
                html_of(ab) + html_of(b) + html_of(bc) + html_of(other) +
                "</body></html>");
}

TEST(HistogramRegistryTest, HtmlPageEscapesQueryAndNamesTextPageDoesNot) {
  HistogramRegistry registry;
  const char kName[] = "x<script>alert(\"&\")</script>";
  Histogram hostile(kName, 1, 100, 10);
  hostile.Add(5);

  std::string html;
  HistogramRegistry::WriteHtmlPage("<script>", &html);
  // rfind from position 0 tests for a prefix, because only a match that starts at offset 0 can be
  // found.
  EXPECT_EQ(html.rfind("<html><head><title>About Histograms - "
                       "&lt;script&gt;</title></head><body><PRE>Histogram: "
                       "x&lt;script&gt;alert(&quot;&amp;&quot;)&lt;/"
                       "script&gt; recorded 1 samples",
                       0),
            0u)
      << html;
  // No unescaped tag survives anywhere in the HTML page, the title included.
  EXPECT_EQ(html.find("<script"), std::string::npos);

  std::string text;
  HistogramRegistry::WriteTextPage("<script>", &text);
  EXPECT_EQ(text.rfind("Collections of histograms for <script>\nHistogram: " +
                           std::string(kName) + " recorded 1 samples",
                       0),
            0u)
      << text;
}

TEST(HistogramRegistryTest, DuplicateNameIsReportedAndTheNewerOneListed) {
  // The recorder collects failed checks as messages instead of ending the process, so the code
  // after each failed check still runs.
  test_support::ScopedCheckRecorder checks;
  HistogramRegistry registry;
  auto first = std::make_unique<Histogram>("Twin", 1, 100, 10);
  EXPECT_TRUE(checks.messages().empty());
  {
    // A second recorder is refused, and its end leaves the first recording.
    HistogramRegistry refused;
  }
  // The refused recorder's started_ stays false, so its destructor returns early and leaves the
  // first recorder's map and lock in place.
  EXPECT_EQ(checks.messages(),
            std::vector<std::string>{"Check failed: !histograms_. "});
  EXPECT_EQ(HistogramRegistry::FindHistogram("Twin"), first.get());
  // Register's check fails and is recorded, and the assignment that follows replaces the entry
  // with the newer histogram.
  auto second = std::make_unique<LinearHistogram>("Twin", 1, 100, 10);
  EXPECT_EQ(checks.messages().back(),
            "Check failed: histograms_->end() == histograms_->find(name). "
            "Twin is alreadyregistered as a histogram.  Check for "
            "duplicate use of the name, or a race where a static "
            "initializer could be run by several threads.");
  EXPECT_EQ(HistogramRegistry::FindHistogram("Twin"), second.get());
  // Both keep counting.
  first->Add(1);
  second->Add(1);
  EXPECT_EQ(Snapshot(*first).TotalCount(), 1);
  EXPECT_EQ(Snapshot(*second).TotalCount(), 1);
  // Withdraw erases by name, so destroying the newer histogram removes the only "Twin" entry, and
  // the older one can no longer be found.
  second.reset();
  EXPECT_EQ(HistogramRegistry::FindHistogram("Twin"), nullptr);
  // The older histogram's withdrawal finds no entry of its name, so that check fails.
  first.reset();
  EXPECT_EQ(checks.messages().back(),
            "Check failed: histograms_->end() != histograms_->find(name). ");
}

TEST(HistogramRegistryTest, TransferHasExactBytesAndMergesIntoOneMirror) {
  // Made before the recorder: like a histogram of another process, it is
  // not this process's "xy".
  Histogram source("xy", 1, 100, 10);
  source.SetFlags(Histogram::kMarkedHistogramFlag);
  for (const int value : {1, 1, 5, 60})
    source.Add(value);

  LinearHistogram linear("Linear", 1, 100, 10);
  linear.Add(13);

  const std::string transfer = PackOf(source);
  // The table is compared word by word; 23 four-byte words give the 92 bytes checked next.
  EXPECT_EQ(transfer, Words({88, 2,    'x' | 'y' << 8,
                             1,  100,  10,
                             0,  1,    67,
                             0,  3627, 0,
                             10, 0,    2,
                             0,  0,    1,
                             0,  0,    0,
                             1,  0}));
  EXPECT_EQ(transfer.size(), 92u);
  // The Fields defaults reproduce these bytes exactly, and the malformed-transfer cases rely on
  // that.
  EXPECT_EQ(transfer, Transfer(Fields()));

  HistogramRegistry registry;
  // With no "xy" registered, the first unpack creates a mirror; the second finds that mirror with
  // the same shape and the mirror flag, and merges into it.
  EXPECT_TRUE(Histogram::UnpackHistogram(transfer));
  Histogram* const mirror = Registered("xy");
  ASSERT_NE(mirror, nullptr);
  EXPECT_NE(mirror, &source);
  EXPECT_TRUE(Histogram::UnpackHistogram(transfer));
  EXPECT_EQ(RegisteredNames(), std::vector<std::string>{"xy"});
  EXPECT_EQ(Registered("xy"), mirror);

  // The mirror keeps the sender's flags and adds kRendererHistogramFlag.
  EXPECT_EQ(mirror->flags(), Histogram::kMarkedHistogramFlag |
                                 Histogram::kRendererHistogramFlag);
  EXPECT_EQ(mirror->histogram_type(), Histogram::HISTOGRAM_LOG_SPACED);
  ASSERT_EQ(mirror->bucket_count(), source.bucket_count());
  const Histogram::SampleCounts sent = Snapshot(source);
  const Histogram::SampleCounts mirrored = Snapshot(*mirror);
  for (size_t i = 0; i <= source.bucket_count(); ++i)
    EXPECT_EQ(mirror->ranges(i), source.ranges(i));
  for (size_t i = 0; i < source.bucket_count(); ++i)
    EXPECT_EQ(mirrored.counts(i), 2 * sent.counts(i)) << i;
  EXPECT_EQ(mirrored.sum(), 134);
  EXPECT_EQ(mirrored.square_sum(), 7254);

  // A linear histogram travels as one, labels aside.
  Histogram::UnpackHistogramList({PackOf(linear), PackOf(linear)});
  // The even-spaced type makes a LinearHistogram mirror, so its bucket bounds match the sender's,
  // and the bucket holding 13 has one sample from each of the two transfers.
  Histogram* const linear_mirror = Registered("Linear");
  ASSERT_NE(linear_mirror, nullptr);
  EXPECT_NE(linear_mirror, &linear);
  EXPECT_EQ(linear_mirror->histogram_type(), Histogram::HISTOGRAM_EVEN_SPACED);
  EXPECT_EQ(linear_mirror->ranges(2), 13);
  EXPECT_EQ(Snapshot(*linear_mirror).counts(2), 2);
}

// Every one of these answers false and leaves every histogram as it was.
TEST(HistogramRegistryTest, MalformedTransfersChangeNothing) {
  // "ab" becomes a flagged mirror of the default shape, the target of the shape-mismatch cases
  // below; "own" is a histogram of this process.
  HistogramRegistry registry;
  Fields ab;
  ab.name = "ab";
  ASSERT_TRUE(Histogram::UnpackHistogram(Transfer(ab)));
  Histogram own("own", 1, 100, 10);
  own.Add(1);

  struct Case {
    const char* what;
    std::function<void(Fields*)> change;
  };
  // Each case changes one thing. "counts_size times 4 wraps" exceeds INT_MAX / sizeof(Count), so
  // Deserialize refuses it before any byte count is computed, and "counts_size past the bytes"
  // fails at ReadBytes.
  const Case kCases[] = {
      {"counts_size 0", [](Fields* f) { f->counts_size = 0; }},
      {"counts_size past the bytes", [](Fields* f) { f->counts_size = 11; }},
      {"counts_size huge", [](Fields* f) { f->counts_size = 0x7fffffff; }},
      {"counts_size times 4 wraps",
       [](Fields* f) { f->counts_size = 0x40000001; }},
      {"counts_size below bucket_count",
       [](Fields* f) {
         // Nine counts decode cleanly, but ShapeFault refuses them because bucket_count stays 10.
         f->counts_size = 9;
         f->counts.pop_back();
       }},
      {"type 2", [](Fields* f) { f->type = 2; }},
      {"type -1", [](Fields* f) { f->type = -1; }},
      {"min above max",
       [](Fields* f) {
         f->minimum = 50;
         f->maximum = 10;
       }},
      {"two buckets, linear",
       [](Fields* f) {
         f->type = Histogram::HISTOGRAM_EVEN_SPACED;
         // An even-spaced layout always needs three buckets, since one_bound is false for that
         // type.
         f->bucket_count = f->counts_size = 2;
         f->counts = {1, 1};
       }},
      {"two buckets for two bounds",
       [](Fields* f) {
         // Log-spaced with minimum 1 and maximum 100 has two distinct bounds, so it also needs
         // three buckets.
         f->bucket_count = f->counts_size = 2;
         f->counts = {1, 1};
       }},
      {"one bucket",
       [](Fields* f) {
         f->bucket_count = f->counts_size = 1;
         f->counts = {4};
       }},
      {"more buckets than values",
       [](Fields* f) {
         // Minimum 1 and maximum 7 allow at most 7 - 1 + 2 = 8 buckets, so 9 is refused.
         f->maximum = 7;
         f->bucket_count = f->counts_size = 9;
         f->counts.resize(9);
       }},
      {"negative count", [](Fields* f) { f->counts[4] = -1; }},
      {"negative sum", [](Fields* f) { f->sum = -67; }},
      {"negative square sum", [](Fields* f) { f->square_sum = INT64_MIN; }},
      {"sums without samples",
       [](Fields* f) { f->counts = std::vector<int>(10, 0); }},
      {"empty name", [](Fields* f) { f->name.clear(); }},
      {"NUL in the name", [](Fields* f) { f->name = std::string("a\0b", 3); }},
      {"another shape for a mirror",
       [](Fields* f) {
         // The "ab" mirror has maximum 100, so SameShape fails and nothing is merged.
         f->name = "ab";
         f->maximum = 200;
       }},
      {"another type for a mirror",
       [](Fields* f) {
         f->name = "ab";
         f->type = Histogram::HISTOGRAM_EVEN_SPACED;
       }},
      {"another shape for an own histogram",
       [](Fields* f) {
         f->name = "own";
         f->maximum = 1000;
       }},
  };
  std::vector<std::string> transfers;
  std::vector<std::string> what;
  for (const Case& c : kCases) {
    Fields fields;
    c.change(&fields);
    transfers.push_back(Transfer(fields));
    what.push_back(c.what);
  }
  // Cut at every byte: as delivered, and with the size in the header made
  // to match so that the reader gets as far as the cut.
  const std::string whole = Transfer(Fields());
  for (size_t length = 0; length < whole.size(); ++length) {
    std::string cut = whole.substr(0, length);
    transfers.push_back(cut);
    what.push_back("cut at " + std::to_string(length));
    // The first four bytes hold the payload size. Rewriting it to length - 4 lets the reader get
    // past the header, so decoding fails at the item the cut falls in.
    if (length >= 4) {
      const uint32_t payload = static_cast<uint32_t>(length - 4);
      memcpy(&cut[0], &payload, sizeof(payload));
      transfers.push_back(cut);
      what.push_back("cut at " + std::to_string(length) + ", header fixed");
    }
  }

  const std::string before = RegistryState();
  // Each refusal must also leave every listed histogram byte for byte as it was, checked after
  // every single transfer.
  for (size_t i = 0; i < transfers.size(); ++i) {
    EXPECT_FALSE(Histogram::UnpackHistogram(transfers[i])) << what[i];
    EXPECT_EQ(RegistryState(), before) << what[i];
  }

  // Names are matched exactly: "b" is not "ab", and gets its own mirror.
  Fields b;
  b.name = "b";
  // The sender already sets the mirror bit, so OR-ing it in again leaves the flags exactly as
  // sent.
  b.flags = Histogram::kRendererHistogramFlag | 0x4;
  EXPECT_TRUE(Histogram::UnpackHistogram(Transfer(b)));
  EXPECT_EQ(RegisteredNames(), (std::vector<std::string>{"ab", "b", "own"}));
  // The default counts 2 + 1 + 1 give four samples, and "ab" still holds only its first transfer.
  EXPECT_EQ(Snapshot(*Registered("ab")).TotalCount(), 4);
  EXPECT_EQ(Snapshot(*Registered("b")).TotalCount(), 4);
  EXPECT_EQ(Registered("b")->flags(), Histogram::kRendererHistogramFlag | 0x4);
}

// Reads what the transfer logs.
class TransferLogTest : public testing::Test {
 protected:
  std::vector<std::string> Messages() const { return log_.Messages(); }

  test_support::ScopedLogCapture log_;
};

TEST_F(TransferLogTest, RefusalsAndDroppedSamplesAreLogged) {
  HistogramRegistry registry;
  Histogram own("own", 1, 100, 10);
  own.Add(50);

  Fields unknown;
  unknown.type = 2;
  const std::string whole = Transfer(Fields());
  // Four bytes short, with the header fixed: the name "xy" is read before the counts fail, so the
  // name appears in the log.
  std::string cut_in_counts = whole.substr(0, whole.size() - 4);
  const uint32_t payload = static_cast<uint32_t>(cut_in_counts.size() - 4);
  memcpy(&cut_in_counts[0], &payload, sizeof(payload));
  Fields linear_pair;
  linear_pair.type = Histogram::HISTOGRAM_EVEN_SPACED;
  // With bucket_count 2 and counts_size 10, "too few buckets" is checked before the
  // count-of-counts rule, so that fault is the one logged.
  linear_pair.bucket_count = 2;
  Fields own_samples;
  own_samples.name = "own";

  EXPECT_FALSE(Histogram::UnpackHistogram(Transfer(unknown)));
  EXPECT_FALSE(Histogram::UnpackHistogram(cut_in_counts));
  // Six bytes with the header left alone: decoding fails before the name is read, so the message
  // ends with an empty name.
  EXPECT_FALSE(Histogram::UnpackHistogram(whole.substr(0, 6)));
  EXPECT_FALSE(Histogram::UnpackHistogram(Transfer(linear_pair)));
  // "own" has the same shape but lacks kRendererHistogramFlag, so the transfer is accepted and
  // logged but its samples are dropped, and own keeps its single sample.
  EXPECT_TRUE(Histogram::UnpackHistogram(Transfer(own_samples)));
  EXPECT_EQ(Snapshot(own).TotalCount(), 1) << "samples of its own histogram";

  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "Error Deserializing Histogram Unknown histogram_type: 2",
                "Picke error decoding Histogram: xy",
                "Picke error decoding Histogram: ",
                "Histogram transfer refused, too few buckets: xy",
                "Single thread mode, histogram observed and not copied: own",
            }));
}

// Thousands of damaged transfers, made with a fixed seed so that a failure
// repeats. Each may be refused or mirrored; none may crash the receiver or
// fail a check (outside a recorder that fails the test), and the reports of
// whatever was mirrored must still render.
TEST(HistogramRegistryTest, MutatedTransfersNeverBreakTheReceiver) {
  HistogramRegistry registry;
  Histogram exponential("Fuzz.Exp", 1, 1000, 12);
  LinearHistogram linear("Fuzz.Lin", 1, 50, 8);
  for (int value = 0; value < 1200; value += 7) {
    exponential.Add(value);
    linear.Add(value % 60);
  }
  const std::string originals[] = {PackOf(exponential), PackOf(linear),
                                   Transfer(Fields())};
  test_support::ByteMutator mutator(
      20240611, {0, 1, 2, 3, -1, INT_MIN, INT_MAX, 0x40000000, 0x10, 0x7ffffffe,
                 1000, 12});

  // Logging is raised to fatal only for the flood of refusals, and the previous level is restored
  // afterwards.
  const int previous_level = MinimumLogLevel();
  SetMinimumLogLevel(LOG_FATAL);
  int accepted = 0;
  for (int round = 0; round < 6000; ++round) {
    // Each round damages a fresh copy of one original, chosen by the seeded mutator.
    std::string bytes = originals[mutator.Below(std::size(originals))];
    mutator.Mutate(&bytes, 3);
    if (Histogram::UnpackHistogram(bytes))
      ++accepted;
  }
  SetMinimumLogLevel(previous_level);
  // Some damage leaves a transfer that is still sound (a changed count).
  EXPECT_GT(accepted, 0);

  // Rendering both pages walks every mirror made from a damaged transfer, and each must still
  // produce a report.
  std::string page;
  HistogramRegistry::WriteTextPage("", &page);
  HistogramRegistry::WriteHtmlPage("", &page);
  EXPECT_FALSE(page.empty());
}

// Two threads bring the same new names at the same moment; each name gets
// one mirror that holds the samples of both.
TEST(HistogramRegistryTest, ThreadsUnpackingOneNewNameMakeOneMirror) {
  HistogramRegistry registry;
  constexpr int kNames = 300;
  std::vector<std::string> transfers;
  for (int i = 0; i < kNames; ++i) {
    Fields fields;
    fields.name = "Race." + std::to_string(1000 + i);
    transfers.push_back(Transfer(fields));
  }
  std::atomic<int> ready{0};
  // Each thread announces itself and spins until both have, so that their unpacks of the same
  // names overlap.
  auto unpack_all = [&] {
    ready.fetch_add(1);
    while (ready.load() < 2)
      std::this_thread::yield();
    for (const std::string& transfer : transfers)
      EXPECT_TRUE(Histogram::UnpackHistogram(transfer));
  };
  std::thread other(unpack_all);
  unpack_all();
  other.join();

  // Finding and creating under one hold of the lock leaves exactly one entry per name.
  EXPECT_EQ(RegisteredNames().size(), static_cast<size_t>(kNames));
  for (int i = 0; i < kNames; ++i) {
    const Histogram* mirror = Registered("Race." + std::to_string(1000 + i));
    ASSERT_NE(mirror, nullptr);
    const Histogram::SampleCounts snapshot = Snapshot(*mirror);
    // Each mirror holds both threads' transfers: 2 × 4 samples and a sum of 2 × 67 = 134.
    EXPECT_EQ(snapshot.TotalCount(), 8);
    EXPECT_EQ(snapshot.sum(), 134);
  }
}

}  // namespace
}  // namespace base
