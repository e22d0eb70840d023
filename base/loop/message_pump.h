#ifndef BASE_LOOP_MESSAGE_PUMP_H_
#define BASE_LOOP_MESSAGE_PUMP_H_

#include "base/tasks/ref_counted.h"

namespace base {

class Time;

// What a message loop runs on: the pump owns the waiting (for an event, for
// window messages, for finished I/O) and calls its work source back for
// tasks. The loop keeps its pump through a counted reference, and so may a
// thread that is posting to the loop, so that a wake-up requested just as
// the loop goes away never reaches a freed pump.
//
// Run, Quit and RequestDelayedWakeup are called on the pump's thread only;
// RequestWakeup may be called from any thread.
class MessagePump : public SharedCountedSafe<MessagePump> {
 public:
  // Where the pump finds work: the message loop. Each call does at most a
  // little work and returns true when it did some, so that the pump calls
  // again before it waits.
  class WorkSource {
   public:
    virtual ~WorkSource() = default;

    // Runs at most one ready task.
    virtual bool RunImmediateWork() = 0;
    // Runs at most one delayed task that has come due, and stores in
    // `*next_delayed_work_time` when the next one is due (the null time when
    // there is none).
    virtual bool RunDueDelayedWork(Time* next_delayed_work_time) = 0;
    // Runs work kept for idle moments; this is also where a loop that was
    // asked to quit tells the pump to stop.
    virtual bool RunIdleWork() = 0;
  };

  MessagePump() = default;
  virtual ~MessagePump() = default;

  // Calls `delegate` for work and waits when there is none, until Quit.
  // Runs may nest: a task may run the pump again.
  virtual void Run(WorkSource* delegate) = 0;
  // Ends the innermost active Run once the work at hand is done.
  virtual void Quit() = 0;
  // Makes a waiting Run look for work soon. Any thread.
  virtual void RequestWakeup() = 0;
  // Makes Run look for delayed work at `delayed_work_time`, replacing the
  // time given before.
  virtual void RequestDelayedWakeup(const Time& delayed_work_time) = 0;

 protected:
  // Where a pump's own source of work (window messages, finished I/O) is
  // taken within each pass of RunWorkLoop.
  enum class OwnWork {
    kNone,         // The pump has none: tasks only.
    kBeforeTasks,  // First, then the ready tasks.
    kAfterTasks,   // After the ready tasks, before the delayed ones.
  };

 public:
  // The steps that set one pump's run loop apart from another's. Called on
  // the pump's thread by RunWorkLoop. Public so that a pump can take them
  // as a private base (a protected member may not be named there).
  class LoopSteps {
   public:
    // Whether the run was asked to end; asked after every step.
    virtual bool QuitRequested() const = 0;
    // Takes the pump's own work, at the place its OwnWork says; true when
    // there was some.
    virtual bool DoOwnWork() { return false; }
    // Called once the due delayed tasks ran; `did_work` tells whether the
    // pass has done any work so far.
    virtual void AfterDelayedWork(bool /*did_work*/) {}
    // Sleeps until there may be work (or the next delayed task is due).
    virtual void WaitForWork() = 0;

   protected:
    ~LoopSteps() = default;
  };

 protected:
  // The run loop of every pump, until `steps` says quit: each pass takes
  // the pump's own work and the ready tasks (in the order `own_work` says),
  // then the delayed tasks that are due; only when none of that did any
  // work, the idle work; and only when that did none either, the wait. The
  // time of the next delayed task is kept in `*next_delayed_time`.
  static void RunWorkLoop(WorkSource* delegate,
                          OwnWork own_work,
                          Time* next_delayed_time,
                          LoopSteps* steps);
};

}  // namespace base

#endif  // BASE_LOOP_MESSAGE_PUMP_H_
