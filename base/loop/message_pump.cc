/*
 * Runs the one work loop that all pumps share; each pump supplies its differences through the
 * LoopSteps callbacks.
 */
#include "base/loop/message_pump.h"

namespace base {

// static
void MessagePump::RunWorkLoop(WorkSource* delegate,
                              OwnWork own_work,
                              Time* next_delayed_time,
                              LoopSteps* steps) {
  for (;;) {
    bool did_work = false;
    if (own_work == OwnWork::kBeforeTasks) {
      did_work = steps->DoOwnWork();
      if (steps->QuitRequested())
        break;
    }

    did_work |= delegate->RunImmediateWork();
    if (steps->QuitRequested())
      break;

    if (own_work == OwnWork::kAfterTasks) {
      did_work |= steps->DoOwnWork();
      if (steps->QuitRequested())
        break;
    }

    did_work |= delegate->RunDueDelayedWork(next_delayed_time);
    steps->AfterDelayedWork(did_work);
    if (steps->QuitRequested())
      break;
    if (did_work)
      continue;

    // Reached only when did_work is false, so plain assignment is enough; idle work runs only in a
    // pass that found nothing else.
    did_work = delegate->RunIdleWork();
    if (steps->QuitRequested())
      break;
    if (did_work)
      continue;

    // On waking, a fresh pass begins with the pump's own work.
    steps->WaitForWork();
  }
}

}  // namespace base
