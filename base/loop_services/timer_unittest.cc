/*
 * Tests timers against a real message loop on the test thread. Each case makes its own loop and
 * Owner, starts or stops timers, drains the loop, and checks how often each method ran and whether
 * the timers read as running. Owner's after_call hook lets a timer's own method restart or stop
 * it. A check recorder turns misuse into recorded messages, and one test refills a destroyed
 * owner's storage to show that an orphaned task writes nothing.
 */
#include "base/loop_services/timer.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "base/core/at_exit.h"
#include "base/loop/message_loop.h"
#include "gtest/gtest.h"
#include "test_support/check_recorder.h"

namespace base {
namespace {

class TimerTest : public testing::Test {
 protected:
  // Clocks and the per-thread loop slot are process-wide objects.
  AtExitManager exit_manager_;
};

// An owner with a timer of each kind whose methods count their calls and
// then do what the test asks of them.
class Owner {
 public:
  void A() {
    ++a_calls;
    if (after_call)
      after_call(this);
  }
  void B() {
    ++b_calls;
    if (after_call)
      after_call(this);
  }

  SingleShotTimer<Owner> once;
  PeriodicTimer<Owner> every;
  int a_calls = 0;
  int b_calls = 0;
  // Runs after each counted call, with the owner, so a test can stop or restart a timer from
  // inside the method that timer invoked; when empty, nothing more happens.
  std::function<void(Owner*)> after_call;
};

TEST_F(TimerTest, OnlyTheLatestStartOrResetFires) {
  struct Case {
    const char* name;
    std::function<void(Owner&)> steps;
    int a_calls;
    int b_calls;
  };
  const Case kCases[] = {
      {"stop then start",
       [](Owner& o) {
         o.once.Start(TimeDelta(), &o, &Owner::A);
         o.once.Stop();
         o.once.Start(TimeDelta(), &o, &Owner::B);
       },
       0, 1},
      {"reset orphans the first task",
       [](Owner& o) {
         o.once.Start(TimeDelta(), &o, &Owner::A);
         // Reset posts a clone of the pending task and orphans the first one, so A runs once, not
         // twice.
         o.once.Reset();
       },
       1, 0},
      {"stop twice",
       [](Owner& o) {
         o.once.Start(TimeDelta(), &o, &Owner::A);
         o.once.Stop();
         o.once.Stop();
       },
       0, 0},
      {"periodic stop then start",
       [](Owner& o) {
         o.every.Start(TimeDelta(), &o, &Owner::A);
         o.every.Stop();
         o.every.Start(TimeDelta(), &o, &Owner::B);
         // Set after the starts but before the drain, so B's first call stops the periodic timer;
         // without it, the zero-delay periods would keep the drain from ever ending.
         o.after_call = [](Owner* owner) { owner->every.Stop(); };
       },
       0, 1},
  };
  for (const Case& c : kCases) {
    MessageLoop loop;
    Owner owner;
    c.steps(owner);
    loop.RunUntilDrained();
    EXPECT_EQ(owner.a_calls, c.a_calls) << c.name;
    EXPECT_EQ(owner.b_calls, c.b_calls) << c.name;
    // Every case ends stopped: a one-shot timer clears its link before calling its method, and the
    // only periodic timer left with a live task is stopped by B.
    EXPECT_FALSE(owner.once.IsRunning()) << c.name;
    EXPECT_FALSE(owner.every.IsRunning()) << c.name;
  }
}

TEST_F(TimerTest, MethodMayRestartOrStopItsOwnTimer) {
  struct Case {
    const char* name;
    bool periodic;
    bool running_inside;  // What IsRunning reads inside the method.
  };
  const Case kCases[] = {
      // A one-shot timer reads as stopped in its method and starts itself
      // again; a periodic one has posted its next period and stops it.
      {"one-shot restarts itself", false, false},
      {"periodic stops itself", true, true},
  };
  for (const Case& c : kCases) {
    MessageLoop loop;
    Owner owner;
    std::vector<bool> running_inside;
    owner.after_call = [&](Owner* o) {
      // Both timers derive from BaseTimer_Helper, whose IsRunning is all the hook needs, so one
      // reference serves whichever timer the case drives.
      BaseTimer_Helper& timer = c.periodic
                                    ? static_cast<BaseTimer_Helper&>(o->every)
                                    : static_cast<BaseTimer_Helper&>(o->once);
      running_inside.push_back(timer.IsRunning());
      // In the periodic case, calls 1 and 2 leave the next period posted; call 3 stops the timer,
      // orphaning the period that Reset posted before the method ran.
      if (c.periodic && o->a_calls == 3)
        o->every.Stop();
      // In the one-shot case, calls 1 and 2 start the timer again, which Start allows because the
      // timer reads as stopped; call 3 does not, so a_calls ends at 3.
      if (!c.periodic && o->a_calls < 3)
        o->once.Start(TimeDelta(), o, &Owner::A);
    };
    if (c.periodic) {
      owner.every.Start(TimeDelta(), &owner, &Owner::A);
    } else {
      owner.once.Start(TimeDelta(), &owner, &Owner::A);
    }
    // With no delay every period is due at once, so one drain runs them
    // all; a timer that did not stop would never let it end.
    loop.RunUntilDrained();
    EXPECT_EQ(owner.a_calls, 3) << c.name;
    EXPECT_EQ(running_inside, std::vector<bool>(3, c.running_inside)) << c.name;
    EXPECT_FALSE(owner.once.IsRunning()) << c.name;
    EXPECT_FALSE(owner.every.IsRunning()) << c.name;
  }
}

TEST_F(TimerTest, QueuedTaskOfADestroyedOwnerTouchesNothing) {
  MessageLoop loop;
  // The owner lives in a buffer that is filled with a pattern once it is
  // destroyed: a task that wrote to its timer would change the pattern.
  alignas(Owner) unsigned char storage[sizeof(Owner)];
  Owner* const owner = new (storage) Owner;
  int calls = 0;
  owner->after_call = [&calls](Owner*) { ++calls; };
  owner->once.Start(TimeDelta(), owner, &Owner::A);
  owner->every.Start(TimeDelta(), owner, &Owner::A);
  // The timers' destructors orphan both pending tasks, so the tasks still queued in the loop keep
  // no pointer into the buffer.
  owner->~Owner();
  std::memset(storage, 0xA5, sizeof(storage));

  loop.RunUntilDrained();

  EXPECT_EQ(calls, 0);
  for (const unsigned char byte : storage)
    ASSERT_EQ(byte, 0xA5);
}

TEST_F(TimerTest, TimerIsStoppedWhenItsLoopDeletesTheTask) {
  Owner owner;
  {
    MessageLoop loop;
    // An hour's delay keeps this task queued until the loop is destroyed, which deletes it unrun;
    // the task's destructor then clears the timer's link, as it does for the undrained periodic
    // task.
    owner.once.Start(TimeDelta::FromMilliseconds(60 * 60 * 1000), &owner,
                     &Owner::A);
    owner.every.Start(TimeDelta(), &owner, &Owner::A);
    ASSERT_TRUE(owner.once.IsRunning());
  }
  EXPECT_FALSE(owner.once.IsRunning());
  EXPECT_FALSE(owner.every.IsRunning());
  EXPECT_EQ(owner.a_calls, 0);
}

TEST_F(TimerTest, DelaysBeyondWhatALoopWaitsAreHeldNotFatal) {
  constexpr int64_t kDayMs = int64_t{24} * 60 * 60 * 1000;
  struct Case {
    const char* name;
    TimeDelta delay;
    bool runs_at_once;
  };
  // Narrowed to int, 2^32 + 5 ms would wrap to 5 ms; held to the int maximum instead, it stays
  // unrun. Negative delays are held to 0 and run during the drain.
  const Case kCases[] = {
      {"30 days", TimeDelta::FromMilliseconds(30 * kDayMs), false},
      {"2^31 ms", TimeDelta::FromMilliseconds(int64_t{1} << 31), false},
      {"2^32 + 5 ms", TimeDelta::FromMilliseconds((int64_t{1} << 32) + 5),
       false},
      {"largest",
       TimeDelta::FromMicroseconds(std::numeric_limits<int64_t>::max()), false},
      {"negative", TimeDelta::FromMilliseconds(-5), true},
      {"most negative",
       TimeDelta::FromMicroseconds(std::numeric_limits<int64_t>::min()), true},
  };
  for (const Case& c : kCases) {
    test_support::ScopedCheckRecorder recorder;
    MessageLoop loop;
    Owner owner;
    owner.once.Start(c.delay, &owner, &Owner::A);
    loop.RunUntilDrained();
    EXPECT_EQ(owner.a_calls, c.runs_at_once ? 1 : 0) << c.name;
    EXPECT_EQ(owner.once.IsRunning(), !c.runs_at_once) << c.name;
    EXPECT_EQ(recorder.messages(), std::vector<std::string>()) << c.name;
  }
}

TEST_F(TimerTest, StartWithoutALoopIsAFailedCheckAndLeavesTheTimerStopped) {
  test_support::ScopedCheckRecorder recorder;
  Owner owner;
  // No loop exists in this test, so InitiateDelayedTask fails its check and deletes the task
  // before linking it.
  owner.once.Start(TimeDelta(), &owner, &Owner::A);
  EXPECT_FALSE(owner.once.IsRunning());
  EXPECT_EQ(recorder.messages(),
            std::vector<std::string>{"Check failed: loop. "});
}

TEST_F(TimerTest, MisuseIsAFailedCheckThatChangesNothing) {
  test_support::ScopedCheckRecorder recorder;
  MessageLoop loop;
  Owner owner;
  // Reset on a stopped timer fails its check and posts nothing.
  owner.once.Reset();
  EXPECT_FALSE(owner.once.IsRunning());
  owner.once.Start(TimeDelta(), &owner, &Owner::A);
  // Fails because A's task is still pending, so B never runs.
  owner.once.Start(TimeDelta(), &owner, &Owner::B);
  loop.RunUntilDrained();
  EXPECT_EQ(owner.a_calls, 1);
  EXPECT_EQ(owner.b_calls, 0);
  EXPECT_EQ(recorder.messages(),
            (std::vector<std::string>{"Check failed: IsRunning(). ",
                                      "Check failed: !IsRunning(). "}));
}

}  // namespace
}  // namespace base
