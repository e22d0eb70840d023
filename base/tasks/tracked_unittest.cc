/*
 * Tests the text a Location writes for reports, and how a task reports its birth and death through
 * the TrackingHooks installed at the time. FakeTracking installs itself as those hooks while it
 * exists. It keys birth records by thread and place, and counts births, unbirths and deaths under
 * one mutex so the tests can read them back. The TrackedBirthTest cases build NoopTask objects,
 * move their birth with RecordBirthPlace and destroy them. They then check which record holds the
 * count and which thread the death was counted on.
 */
#include "base/tasks/tracked.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/core/at_exit.h"
#include "base/core/platform_thread.h"
#include "base/tasks/task.h"
#include "gtest/gtest.h"

namespace tracked_objects {
namespace {

using base::PlatformThread;
using base::PlatformThreadId;
using base::TimeDelta;

TEST(LocationTest, WriteAppendsPlaceAndEscapedFunctionName) {
  struct Case {
    const char* function_name;
    const char* file_name;
    int line;
    bool display_filename;
    bool display_function_name;
    const char* expected;
  };
  // A place without its file name is written as "line[N]", and each written part ends in a space.
  // For example, {"Run", "base/a.cc", 7, false, false} gives "line[7] ". The empty case still
  // writes the brackets and both trailing spaces.
  const Case kCases[] = {
      {"Run", "base/a.cc", 7, false, false, "line[7] "},
      {"Run", "base/a.cc", 7, true, false, "base/a.cc[7] "},
      {"Run", "base/a.cc", 1234, false, true, "line[1234] Run "},
      {"List<class Foo>::Notify", "base/list.h", 140, true, true,
       "base/list.h[140] List&lt;class Foo&gt;::Notify "},
      {"operator<<", "x.cc", -1, false, true, "line[-1] operator&lt;&lt; "},
      // Both names are escaped as the report pages escape text.
      {"Run<T>(const \"q\"&)", "dir/<b>&.cc", 3, true, true,
       "dir/&lt;b&gt;&amp;.cc[3] Run&lt;T&gt;(const &quot;q&quot;&amp;) "},
      {"", "", 0, true, true, "[0]  "},
  };
  for (const Case& c : kCases) {
    const Location location(c.function_name, c.file_name, c.line);
    // The output starts out non-empty so the check shows that Write appends and keeps the text
    // already there.
    std::string output = "before ";
    location.Write(c.display_filename, c.display_function_name, &output);
    EXPECT_EQ(output, std::string("before ") + c.expected)
        << c.function_name << " " << c.display_filename
        << c.display_function_name;
  }
}

TEST(LocationTest, CurrentLocationNamesThisFunctionFileAndLine) {
  // The macro must report the line where it is used, which is the next line.
  const int line = __LINE__ + 1;
  const Location here = CURRENT_LOCATION;
  EXPECT_EQ(here.line_number(), line);
  EXPECT_STREQ(here.file_name(), __FILE__);
  // The qualified name, so that reports tell one Run from another.
  const std::string function = here.function_name();
  EXPECT_NE(function.find("LocationTest_CurrentLocationNamesThisFunctionFile"
                          "AndLine_Test::TestBody"),
            std::string::npos)
      << function;
}

// Birth counters and deaths per thread, in the manner of the task-tracking
// data but with the bookkeeping in plain view. Installed while it exists.
class FakeTracking : public TrackingHooks {
 public:
  struct FakeBirths {
    Location place;
    PlatformThreadId thread;
    int births = 0;
  };
  struct Death {
    const FakeBirths* births;
    PlatformThreadId thread;
    TimeDelta lifetime;
  };

  // Remembers the hooks it displaced so that the destructor puts them back, which makes nested
  // instances restore in reverse order of creation.
  FakeTracking() : previous_(SetTrackingHooks(this)) {}
  ~FakeTracking() override { SetTrackingHooks(previous_); }

  void set_active(bool active) { active_ = active; }
  // Threads that have no tracking record.
  void WithoutRecord(PlatformThreadId thread) {
    std::lock_guard<std::mutex> hold(mutex_);
    threads_without_record_.insert(thread);
  }

  // The births counted at `line` on `thread`'s record.
  int BirthsAt(PlatformThreadId thread, int line) {
    std::lock_guard<std::mutex> hold(mutex_);
    int births = 0;
    // One thread can hold several records at a line when the file or function pointers differ, so
    // every match is summed.
    for (const auto& [key, record] : records_) {
      if (record->thread == thread && record->place.line_number() == line)
        births += record->births;
    }
    return births;
  }
  std::vector<Death> deaths() {
    std::lock_guard<std::mutex> hold(mutex_);
    return deaths_;
  }
  // Calls other than IsActive.
  int bookkeeping_calls() const { return bookkeeping_calls_.load(); }

  // Not counted in bookkeeping_calls_, so a test can show that an inactive tracker gets no call
  // but this one.
  bool IsActive() override { return active_.load(); }

  ThreadData* CurrentThreadData() override {
    ++bookkeeping_calls_;
    const PlatformThreadId thread = PlatformThread::CurrentId();
    std::lock_guard<std::mutex> hold(mutex_);
    // A null answer is how a thread without a record is shown to the task code, as
    // ThreadWithoutRecordLeavesTheBirthWhereItWas exercises.
    if (threads_without_record_.count(thread))
      return nullptr;
    // The thread id stands for the record; it is never 0.
    return reinterpret_cast<ThreadData*>(static_cast<uintptr_t>(thread));
  }

  Births* BirthRecordFor(ThreadData* thread_data,
                         const Location& place) override {
    ++bookkeeping_calls_;
    const auto thread =
        static_cast<PlatformThreadId>(reinterpret_cast<uintptr_t>(thread_data));
    std::lock_guard<std::mutex> hold(mutex_);
    // The key holds the file and function pointers, not their text, so equal strings at different
    // addresses get separate records. A record is made on first use and never erased, so the
    // pointers handed out stay valid for Death entries.
    std::unique_ptr<FakeBirths>& record = records_[{
        thread, place.line_number(), place.file_name(), place.function_name()}];
    if (!record)
      record.reset(new FakeBirths{place, thread});
    return reinterpret_cast<Births*>(record.get());
  }

  void CountBirth(Births* births) override {
    ++bookkeeping_calls_;
    std::lock_guard<std::mutex> hold(mutex_);
    // Together with UncountBirth, this means a birth moved between records reads 0 at the old
    // record and 1 at the new one.
    ++reinterpret_cast<FakeBirths*>(births)->births;
  }

  void UncountBirth(Births* births) override {
    ++bookkeeping_calls_;
    std::lock_guard<std::mutex> hold(mutex_);
    --reinterpret_cast<FakeBirths*>(births)->births;
  }

  const Location& BirthPlace(const Births& births) override {
    ++bookkeeping_calls_;
    // No lock is taken, because place is set when the record is made and never changed.
    return reinterpret_cast<const FakeBirths&>(births).place;
  }

  void CountDeath(ThreadData* thread_data,
                  const Births& births,
                  const TimeDelta& lifetime) override {
    ++bookkeeping_calls_;
    std::lock_guard<std::mutex> hold(mutex_);
    // The record pointer stays valid because records_ never erases, and the ThreadData pointer is
    // turned back into the thread id it was made from.
    deaths_.push_back({reinterpret_cast<const FakeBirths*>(&births),
                       static_cast<PlatformThreadId>(
                           reinterpret_cast<uintptr_t>(thread_data)),
                       lifetime});
  }

 private:
  TrackingHooks* const previous_;
  // Starts true so that a new tracker records from the start; only set_active(false) turns it off.
  std::atomic<bool> active_{true};
  std::atomic<int> bookkeeping_calls_{0};
  std::mutex mutex_;
  std::set<PlatformThreadId> threads_without_record_;
  std::map<std::tuple<PlatformThreadId, int, const char*, const char*>,
           std::unique_ptr<FakeBirths>>
      records_;
  std::vector<Death> deaths_;
};

class NoopTask : public base::Task {
 public:
  void Run() override {}
};

const Location kPostedHere("Post", "poster.cc", 10);
const Location kPostedThere("PostAgain", "poster.cc", 20);

class TrackedBirthTest : public testing::Test {
 protected:
  // The clock behind birth times is a process-wide object.
  base::AtExitManager exit_manager_;
};

// Covers both cases, with no hooks installed and with hooks that answer inactive; construction,
// posting and destruction must make no bookkeeping call in either.
TEST_F(TrackedBirthTest, TrackingOffRecordsNothing) {
  {
    // No hooks installed at all.
    NoopTask task;
    task.RecordBirthPlace(kPostedHere);
    EXPECT_TRUE(task.HasNoBirthPlace());
  }
  FakeTracking tracking;
  tracking.set_active(false);
  {
    NoopTask task;
    EXPECT_TRUE(task.HasNoBirthPlace());
    task.RecordBirthPlace(kPostedHere);
    EXPECT_TRUE(task.HasNoBirthPlace());
  }
  EXPECT_EQ(tracking.bookkeeping_calls(), 0);
}

// A new task counts one birth at line -1 on the thread that built it. Each RecordBirthPlace moves
// that single birth, so after two posts only kPostedThere holds it, and destruction counts one
// death against that record.
TEST_F(TrackedBirthTest, TaskPostedTwiceCountsOneBirthAtTheLastPlace) {
  FakeTracking tracking;
  const PlatformThreadId self = PlatformThread::CurrentId();
  auto task = std::make_unique<NoopTask>();
  EXPECT_EQ(tracking.BirthsAt(self, -1), 1);
  EXPECT_TRUE(task->HasNoBirthPlace());

  task->RecordBirthPlace(kPostedHere);
  EXPECT_FALSE(task->HasNoBirthPlace());
  task->RecordBirthPlace(kPostedThere);
  EXPECT_EQ(tracking.BirthsAt(self, -1), 0);
  EXPECT_EQ(tracking.BirthsAt(self, kPostedHere.line_number()), 0);
  EXPECT_EQ(tracking.BirthsAt(self, kPostedThere.line_number()), 1);

  task.reset();
  const std::vector<FakeTracking::Death> deaths = tracking.deaths();
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_EQ(deaths[0].births->place.line_number(), kPostedThere.line_number());
  EXPECT_EQ(deaths[0].thread, self);
  EXPECT_GE(deaths[0].lifetime, TimeDelta());
}

TEST_F(TrackedBirthTest, BirthMovesToThePosterAndDeathIsCountedWhereItDies) {
  FakeTracking tracking;
  const PlatformThreadId maker = PlatformThread::CurrentId();
  auto task = std::make_unique<NoopTask>();
  // Written inside the thread and read after join, which orders the write before the read.
  PlatformThreadId poster = 0;
  std::thread([&] {
    poster = PlatformThread::CurrentId();
    task->RecordBirthPlace(kPostedHere);
  }).join();
  // The birth left the maker's record for the poster's record, and the death below is counted on
  // the destroying thread while naming the poster's record.
  EXPECT_EQ(tracking.BirthsAt(maker, -1), 0);
  EXPECT_EQ(tracking.BirthsAt(poster, kPostedHere.line_number()), 1);

  PlatformThreadId runner = 0;
  std::thread([&] {
    runner = PlatformThread::CurrentId();
    task.reset();
  }).join();
  const std::vector<FakeTracking::Death> deaths = tracking.deaths();
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_EQ(deaths[0].thread, runner);
  EXPECT_EQ(deaths[0].births->thread, poster);
}

// When the posting thread has no record, the placeholder birth stays on the maker's record and the
// task still has no birth place.
TEST_F(TrackedBirthTest, ThreadWithoutRecordLeavesTheBirthWhereItWas) {
  FakeTracking tracking;
  const PlatformThreadId maker = PlatformThread::CurrentId();
  auto task = std::make_unique<NoopTask>();
  std::thread([&] {
    tracking.WithoutRecord(PlatformThread::CurrentId());
    task->RecordBirthPlace(kPostedHere);
    // Nor is a death counted on such a thread.
    NoopTask unrecorded;
  }).join();
  EXPECT_EQ(tracking.BirthsAt(maker, -1), 1);
  EXPECT_TRUE(task->HasNoBirthPlace());

  // Posting again forgets the placeholder birth once, not twice.
  task->RecordBirthPlace(kPostedHere);
  EXPECT_EQ(tracking.BirthsAt(maker, -1), 0);
  EXPECT_EQ(tracking.BirthsAt(maker, kPostedHere.line_number()), 1);
  task.reset();
  // The unrecorded task on the other thread left no death, so this single death is the task's.
  EXPECT_EQ(tracking.deaths().size(), 1u);
}

}  // namespace
}  // namespace tracked_objects
