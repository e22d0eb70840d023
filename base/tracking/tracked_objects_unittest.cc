/*
 * Tests the tracking records through their public operations: DeathData arithmetic and text, the
 * status switch and what current() returns in each state, where the births and deaths of real
 * tasks are counted, how a record follows its thread's loops and names, and RunOnAllThreads. A
 * test that starts tracking leaves the reset to TearDown, so the next one begins at UNINITIALIZED
 * with an empty list. LoopThread supplies threads with running loops. RecordCallingThread, read
 * back through TakeCalls, logs which threads ran the function that RunOnAllThreads spreads.
 */
#include "base/tracking/tracked_objects.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/core/at_exit.h"
#include "base/core/platform_thread.h"
#include "base/loop/message_loop.h"
#include "base/tasks/waitable_event.h"
#include "base/time/time.h"
#include "gtest/gtest.h"
#include "test_support/check_recorder.h"
#include "test_support/test_tasks.h"

namespace tracked_objects {
namespace {

using base::MessageLoop;
using base::PlatformThread;
using base::PlatformThreadId;
using base::TimeDelta;
using base::WaitableEvent;
using test_support::NewTask;

class TrackedObjectsTest : public testing::Test {
 protected:
  // A test that started tracking leaves its records here. Freeing them lets the next test start
  // tracking again, which a second SetTrackingEnabled(true) would otherwise fail as a check.
  void TearDown() override {
    if (ThreadData::status() != ThreadData::UNINITIALIZED)
      ThreadData::ResetTrackingData();
  }

  // The clock and the per-thread loop slot are process-wide objects.
  base::AtExitManager exit_manager_;
};

// A thread that runs a named loop until stopped. Its record (when tracking
// is on) is made, with the loop, before the constructor returns.
class LoopThread {
 public:
  // The thread makes its loop before calling current(), so a record made here knows the loop at
  // once; that is why RunOnAllThreads reaches these threads. The constructor waits on started_ so
  // that id(), loop() and record() are set once it returns.
  explicit LoopThread(const std::string& name) {
    thread_ = std::thread([this, name] {
      MessageLoop loop;
      loop.set_loop_thread_name(name);
      record_ = ThreadData::current();
      id_ = PlatformThread::CurrentId();
      loop_ = &loop;
      started_.Signal();
      loop.Run();
    });
    started_.Wait();
  }
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;
  ~LoopThread() { Stop(); }

  // Runs what was posted before, then ends the thread.
  void Stop() {
    // A second Stop, such as the destructor's after an explicit one, returns here instead of
    // posting to a loop that is gone.
    if (!thread_.joinable())
      return;
    // Queued behind every task already posted, so those run, and their deaths are counted on this
    // thread, before the loop quits.
    loop_->QueueTask(CURRENT_LOCATION,
                     NewTask([] { MessageLoop::current()->Quit(); }));
    thread_.join();
  }

  PlatformThreadId id() const { return id_; }
  MessageLoop* loop() const { return loop_; }
  ThreadData* record() const { return record_; }

 private:
  WaitableEvent started_{false, false};
  MessageLoop* loop_ = nullptr;
  ThreadData* record_ = nullptr;
  PlatformThreadId id_ = 0;
  std::thread thread_;
};

// The threads that ran RecordCallingThread, for RunOnAllThreads.
std::mutex g_calls_mutex;
// Guarded by g_calls_mutex, since RunOnAllThreads runs RecordCallingThread on several threads at
// once.
std::vector<PlatformThreadId> g_calls;

void RecordCallingThread() {
  std::lock_guard<std::mutex> hold(g_calls_mutex);
  g_calls.push_back(PlatformThread::CurrentId());
}

// Empties the log and sorts it, so tests compare sets of threads whatever order the copies ran in.
// A call whose result is dropped just clears earlier entries.
std::vector<PlatformThreadId> TakeCalls() {
  std::lock_guard<std::mutex> hold(g_calls_mutex);
  std::vector<PlatformThreadId> calls;
  calls.swap(g_calls);
  std::sort(calls.begin(), calls.end());
  return calls;
}

// The records in the list, newest first.
std::vector<ThreadData*> ListedRecords() {
  std::vector<ThreadData*> records;
  for (ThreadData* record = ThreadData::first(); record;
       record = record->next()) {
    records.push_back(record);
  }
  return records;
}

TEST(DeathDataTest, SumsLivesAndWritesTheMeanInWholeMilliseconds) {
  struct Case {
    std::vector<int64_t> lifetimes_us;
    int count;
    int64_t total_us;
    int64_t squared_ms;
    int mean_ms;
    double deviation;
    const char* text;
  };
  // Worked case {1500, 2500}: the total of 4000us is 4ms, and the mean is 4 / 2 = 2. The squares
  // are 1*1 + 2*2 = 5, and 5/2 - 2*2 is below zero, so the expected deviation is 0. For {1000,
  // 3000, 5000}: the squares are 1 + 9 + 25 = 35 and the mean is 3, giving sqrt(35/3 - 9).
  const Case kCases[] = {
      {{}, 0, 0, 0, 0, 0.0, ""},
      // Milliseconds are truncated, for the mean and for the squares.
      {{999}, 1, 999, 0, 0, 0.0, "(1)Life in 0ms "},
      // The mean of whole milliseconds may exceed the spread: no deviation.
      {{1500, 2500}, 2, 4000, 5, 2, 0.0, "(2)Lives 2ms/life "},
      {{1000, 3000, 5000},
       3,
       9000,
       35,
       3,
       std::sqrt(35.0 / 3 - 9),
       "(3)Lives 3ms/life "},
      {{7000}, 1, 7000, 49, 7, 0.0, "(1)Life in 7ms "},
  };
  for (const Case& c : kCases) {
    DeathData deaths;
    DeathData summed;
    for (const int64_t us : c.lifetimes_us) {
      deaths.AddLife(TimeDelta::FromMicroseconds(us));
      DeathData one;
      one.AddLife(TimeDelta::FromMicroseconds(us));
      summed.AddDeaths(one);
    }
    const std::string label = testing::PrintToString(c.lifetimes_us);
    // Both ways of building the same deaths, one AddLife each or AddDeaths of single deaths, must
    // give the same fields and the same text.
    for (const DeathData* data : {&deaths, &summed}) {
      EXPECT_EQ(data->count(), c.count) << label;
      EXPECT_EQ(data->total_life().InMicroseconds(), c.total_us) << label;
      EXPECT_EQ(data->squared_life(), c.squared_ms) << label;
      EXPECT_EQ(data->MeanLifeMs(), c.mean_ms) << label;
      EXPECT_NEAR(data->StandardDeviation(), c.deviation, 1e-9) << label;
      std::string text = "before ";
      data->Write(&text);
      EXPECT_EQ(text, std::string("before ") + c.text) << label;
    }
    deaths.Clear();
    EXPECT_EQ(deaths.count(), 0);
    EXPECT_EQ(deaths.total_life(), TimeDelta());
    EXPECT_EQ(deaths.squared_life(), 0);
  }

  // Objects still alive: a count without lifetimes.
  std::string alive;
  // A count of 5 with zero total life: the mean is 0, and a count above one takes the plural form.
  DeathData(5).Write(&alive);
  EXPECT_EQ(alive, "(5)Lives 0ms/life ");
}

TEST_F(TrackedObjectsTest, CurrentFollowsTheTrackingStatus) {
  {
    test_support::ScopedCheckRecorder recorder;
    // Before any start, stopping fails a check; the recorder collects the message so the test goes
    // on.
    ThreadData::StopTrackingOnAllThreads();
    EXPECT_EQ(recorder.messages(),
              std::vector<std::string>{
                  "Check failed: status_ == ACTIVE || status_ == SHUTDOWN. "});
  }

  // Never started: no record, and tasks count nothing.
  {
    // A task born and run while tracking was never started must make no record and no list.
    MessageLoop loop;
    loop.QueueTask(CURRENT_LOCATION, NewTask([] {}));
    loop.RunUntilDrained();
  }
  EXPECT_EQ(ThreadData::status(), ThreadData::UNINITIALIZED);
  EXPECT_EQ(ThreadData::current(), nullptr);
  EXPECT_EQ(ThreadData::first(), nullptr);

  EXPECT_TRUE(ThreadData::SetTrackingEnabled(true));
  EXPECT_EQ(ThreadData::status(), ThreadData::ACTIVE);
  // The first current() while ACTIVE makes and lists the record; the second call returns the same
  // one.
  ThreadData* const main_record = ThreadData::current();
  ASSERT_NE(main_record, nullptr);
  EXPECT_EQ(ThreadData::current(), main_record);
  EXPECT_EQ(ListedRecords(), std::vector<ThreadData*>{main_record});
  {
    test_support::ScopedCheckRecorder recorder;
    // A second start fails a check and leaves the status ACTIVE.
    ThreadData::SetTrackingEnabled(true);
    EXPECT_EQ(
        recorder.messages(),
        std::vector<std::string>{"Check failed: status_ == UNINITIALIZED. "});
    EXPECT_EQ(ThreadData::status(), ThreadData::ACTIVE);
  }

  // A loop thread takes part in the stop; it must come back.
  LoopThread worker("worker");
  // Returns only after the worker's loop has run its copy of the shutdown, which the running loop
  // of LoopThread does.
  ThreadData::StopTrackingOnAllThreads();
  EXPECT_EQ(ThreadData::status(), ThreadData::SHUTDOWN);
  EXPECT_FALSE(ThreadData::IsActive());
  EXPECT_EQ(ThreadData::current(), main_record);
  ThreadData* late_record = main_record;
  // A thread without a record asks after the stop and gets none: SHUTDOWN makes no new records.
  std::thread([&] { late_record = ThreadData::current(); }).join();
  EXPECT_EQ(late_record, nullptr);
  // Newest first: the worker's record was made after the main one.
  EXPECT_EQ(ListedRecords(),
            (std::vector<ThreadData*>{worker.record(), main_record}));

  // A record made before the stop still counts what reaches it.
  const Location here("Here", "here.cc", 1);
  // BirthRecordFor and CountDeath are called directly on the main record, as for a task born and
  // dying on this thread.
  Births* const births = main_record->BirthRecordFor(here);
  births->CountBirth();
  main_record->CountDeath(*births, TimeDelta::FromMilliseconds(3));
  ThreadData::DeathTable deaths;
  main_record->CopyDeathRecords(&deaths);
  ASSERT_EQ(deaths.count(births), 1u);
  EXPECT_EQ(deaths[births].count(), 1);
  EXPECT_EQ(births->birth_count(), 1);
  // Stopped before the reset, which needs the calling thread to be the only one left.
  worker.Stop();

  ThreadData::ResetTrackingData();
  EXPECT_EQ(ThreadData::status(), ThreadData::UNINITIALIZED);
  EXPECT_EQ(ThreadData::current(), nullptr);
  EXPECT_EQ(ThreadData::first(), nullptr);

  // Started again: a fresh list, and tasks report to it.
  EXPECT_TRUE(ThreadData::SetTrackingEnabled(true));
  // The list is empty right after the restart. The records from before were freed, and the main
  // thread gets a record again only at its next current().
  EXPECT_EQ(ThreadData::first(), nullptr);
  ThreadData* const restarted = ThreadData::current();
  ASSERT_NE(restarted, nullptr);
  EXPECT_EQ(ListedRecords(), std::vector<ThreadData*>{restarted});
  ThreadData::BirthTable births_after;
  restarted->CopyBirthRecords(&births_after);
  EXPECT_TRUE(births_after.empty());
  {
    // The task is born at `here` on the fresh record, so its birth shows there while the old
    // counter is gone.
    MessageLoop loop;
    loop.QueueTask(here, NewTask([] {}));
    loop.RunUntilDrained();
  }
  restarted->CopyBirthRecords(&births_after);
  ASSERT_EQ(births_after.count(here), 1u);
  EXPECT_EQ(births_after[here]->birth_count(), 1);
}

TEST_F(TrackedObjectsTest, BirthsCountWherePostedAndDeathsWhereTheTaskDies) {
  // Same text, other literals: another place.
  static const char kFile[] = "poster.cc";
  static const char kFunction[] = "Post";
  static const char kFileCopy[] = "poster.cc";
  const Location kLater(kFunction, kFile, 30);
  const Location kEarlier(kFunction, kFile, 20);
  // Same function, file text and line as kEarlier, but kFileCopy is another array, so
  // LocationOrder makes it a separate key with its own Births.
  const Location kEarlierCopy(kFunction, kFileCopy, 20);
  const Location kElsewhere("Elsewhere", "other.cc", 10);

  ThreadData::SetTrackingEnabled(true);
  ThreadData* const main_record = ThreadData::current();
  LoopThread worker("worker");
  for (int i = 0; i < 3; ++i)
    worker.loop()->QueueTask(kLater, NewTask([] {}));
  worker.loop()->QueueTask(kEarlier, NewTask([] {}));
  worker.loop()->QueueTask(kEarlierCopy, NewTask([] {}));
  ThreadData* poster_record = nullptr;
  // Births are counted on the posting thread's record. This short-lived thread gets a record of
  // its own for kElsewhere, which stays listed after the thread ends.
  std::thread([&] {
    poster_record = ThreadData::current();
    for (int i = 0; i < 2; ++i)
      worker.loop()->QueueTask(kElsewhere, NewTask([] {}));
  }).join();
  // Stop runs every queued task on the worker before joining, so all deaths are counted before the
  // maps are copied.
  worker.Stop();

  ThreadData::BirthTable main_births;
  main_record->CopyBirthRecords(&main_births);
  // By line; the placeholder of tasks not yet posted comes first.
  std::vector<std::pair<int, int>> lines_and_births;
  for (const auto& [place, births] : main_births) {
    lines_and_births.push_back({place.line_number(), births->birth_count()});
    EXPECT_EQ(births->birth_thread(), main_record);
  }
  // Entries beyond the four checked are allowed, such as the birth place of the quit task that
  // Stop posts.
  ASSERT_GE(lines_and_births.size(), 4u);
  EXPECT_EQ(lines_and_births[0], std::make_pair(-1, 0));
  EXPECT_EQ(lines_and_births[1], std::make_pair(20, 1));
  EXPECT_EQ(lines_and_births[2], std::make_pair(20, 1));
  EXPECT_EQ(lines_and_births[3], std::make_pair(30, 3));
  // Distinct counters, since the keys differ by the address of the file name although their text
  // is equal.
  ASSERT_NE(main_births[kEarlier], main_births[kEarlierCopy]);

  ThreadData::BirthTable poster_births;
  poster_record->CopyBirthRecords(&poster_births);
  ASSERT_EQ(poster_births.count(kElsewhere), 1u);
  EXPECT_EQ(poster_births[kElsewhere]->birth_count(), 2);

  // Every task died on the worker.
  ThreadData::DeathTable worker_deaths;
  // Death maps are keyed by the Births of whichever thread posted, so the worker's single map
  // holds counters of both the main thread and the poster thread.
  worker.record()->CopyDeathRecords(&worker_deaths);
  struct Expected {
    const Births* births;
    int count;
  };
  const Expected kExpected[] = {
      {main_births[kLater], 3},
      {main_births[kEarlier], 1},
      {main_births[kEarlierCopy], 1},
      {poster_births[kElsewhere], 2},
  };
  for (const Expected& e : kExpected) {
    ASSERT_EQ(worker_deaths.count(e.births), 1u)
        << e.births->location().line_number();
    EXPECT_EQ(worker_deaths[e.births].count(), e.count);
    EXPECT_GE(worker_deaths[e.births].total_life(), TimeDelta());
  }
  // No task died on the thread that posted it, so the main record's death map stays empty.
  ThreadData::DeathTable main_deaths;
  main_record->CopyDeathRecords(&main_deaths);
  EXPECT_TRUE(main_deaths.empty());
}

TEST_F(TrackedObjectsTest, RecordFollowsTheThreadsLoopsAndKeepsTheLastName) {
  ThreadData::SetTrackingEnabled(true);
  const Location here("Here", "here.cc", 1);
  struct Seen {
    MessageLoop* loop;
    std::string name;
  };
  std::vector<Seen> seen;
  std::vector<MessageLoop*> loops;
  ThreadData* record = nullptr;
  // The record is made before any loop exists, so it starts without one and must take up each loop
  // at a birth.
  std::thread([&] {
    record = ThreadData::current();
    const auto look = [&] {
      seen.push_back({record->message_loop(), record->ThreadName()});
    };
    look();
    for (const char* name : {"first-loop", "second-loop"}) {
      {
        MessageLoop loop;
        loops.push_back(&loop);
        loop.set_loop_thread_name(name);
        look();  // Not taken up before a birth or death.
        // This birth takes up the loop: the next look sees the loop and its name.
        loop.QueueTask(here, NewTask([] {}));
        look();
        // Destroyed with a task queued, whose death is counted while the
        // dying loop still is the thread's loop.
        loop.QueueTask(here, NewTask([] {}));
      }
      // Both queued tasks died unrun with the loop. The record has forgotten the loop but keeps
      // its name, which still shows before the next loop's first birth.
      look();
    }
  }).join();

  // One look before the loops, then three per loop: after construction, after the first birth and
  // after destruction.
  ASSERT_EQ(seen.size(), 7u);
  const Seen kExpected[] = {
      {nullptr, "ThreadWithoutMessageLoop"},
      {nullptr, "ThreadWithoutMessageLoop"},
      {loops[0], "first-loop"},
      {nullptr, "first-loop"},
      {nullptr, "first-loop"},
      {loops[1], "second-loop"},
      {nullptr, "second-loop"},
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].loop, kExpected[i].loop) << i;
    EXPECT_EQ(seen[i].name, kExpected[i].name) << i;
  }
  ThreadData::DeathTable deaths;
  record->CopyDeathRecords(&deaths);
  // All four tasks were born at `here` on this same record, so one counter holds all the deaths:
  // two per loop, counted as each loop was destroyed.
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_EQ(deaths.begin()->second.count(), 4);

  // The thread has ended: its record still names it, and work for all
  // threads leaves it out.
  EXPECT_EQ(record->ThreadName(), "second-loop");
  EXPECT_EQ(record->message_loop(), nullptr);
  // Clears whatever earlier calls logged.
  TakeCalls();
  // The ended thread's record knows no loop, so no copy is posted to it.
  ThreadData::RunOnAllThreads(&RecordCallingThread);
  EXPECT_EQ(TakeCalls(),
            std::vector<PlatformThreadId>{PlatformThread::CurrentId()});
}

TEST_F(TrackedObjectsTest, RunOnAllThreadsRunsOnceOnEveryLoopAndHere) {
  TakeCalls();
  // Never started: only here.
  ThreadData::RunOnAllThreads(&RecordCallingThread);
  EXPECT_EQ(TakeCalls(),
            std::vector<PlatformThreadId>{PlatformThread::CurrentId()});

  ThreadData::SetTrackingEnabled(true);
  // A record without a loop is left out.
  std::thread([] { ThreadData::current(); }).join();
  // The joined thread's record stays listed but has no loop, so again only the caller runs the
  // function.
  ThreadData::RunOnAllThreads(&RecordCallingThread);
  EXPECT_EQ(TakeCalls(),
            std::vector<PlatformThreadId>{PlatformThread::CurrentId()});

  LoopThread first("first");
  LoopThread second("second");
  LoopThread third("third");
  // Each LoopThread record knows its running loop, so each gets one copy, plus the caller's own:
  // four calls, compared as sorted sets.
  ThreadData::RunOnAllThreads(&RecordCallingThread);
  std::vector<PlatformThreadId> expected = {
      PlatformThread::CurrentId(), first.id(), second.id(), third.id()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TakeCalls(), expected);
}

// Set while a thread runs RunOnAllThreads: its own copy of the function
// runs after every other copy was posted.
WaitableEvent* g_posted = nullptr;

// Runs only on the runner, since the owner's copy never runs. The signal tells the owner that its
// copy is already queued.
void RecordAndSignalPosted() {
  RecordCallingThread();
  g_posted->Signal();
}

TEST_F(TrackedObjectsTest, RunOnAllThreadsReturnsWhenALoopDiesWithItsTask) {
  ThreadData::SetTrackingEnabled(true);
  WaitableEvent posted(true, false);
  g_posted = &posted;
  WaitableEvent looking(false, false);
  // The owner makes its record while its loop exists, so RunOnAllThreads posts a copy to that
  // loop, which is never run.
  std::thread owner([&] {
    MessageLoop loop;
    ThreadData::current();
    looking.Signal();
    // The loop never runs: it is destroyed with the posted copy queued.
    posted.Wait();
  });
  // The runner must not list threads before the owner's record exists and knows the loop.
  looking.Wait();

  TakeCalls();
  WaitableEvent returned(true, false);
  PlatformThreadId caller = 0;
  // RunOnAllThreads runs the caller's copy after posting the others, so the signal from
  // RecordAndSignalPosted comes only once the owner's copy is queued.
  std::thread runner([&] {
    caller = PlatformThread::CurrentId();
    ThreadData::RunOnAllThreads(&RecordAndSignalPosted);
    returned.Signal();
  });
  // When the owner returns, its loop is destroyed with the copy still queued. The deleted copy
  // counts down, which should let the runner return.
  owner.join();
  // A bounded wait: a runner that never returns fails the test instead of hanging it.
  const bool came_back = returned.WaitFor(TimeDelta::FromMilliseconds(20000));
  EXPECT_TRUE(came_back);
  if (!came_back) {
    runner.detach();  // Waits for ever; the process ends it.
    return;
  }
  runner.join();
  g_posted = nullptr;
  // Only the runner's own copy ran; the owner's copy was deleted unrun.
  EXPECT_EQ(TakeCalls(), std::vector<PlatformThreadId>{caller});
}

}  // namespace
}  // namespace tracked_objects
