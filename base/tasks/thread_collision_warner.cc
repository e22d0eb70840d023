/*
 * Detects a second thread inside a section meant for one. Entering swaps the caller's id into an
 * empty owner slot, reports through the reporter when another id already holds it, and counts the
 * entry either way. The last Leave clears the owner.
 */
#include "base/tasks/thread_collision_warner.h"

#include <utility>

#include "base/core/logging.h"

namespace base {

void FatalCollisionReporter::warn() {
  NOTREACHED() << "Thread Collision";
}

ThreadCollisionChecker::ThreadCollisionChecker()
    : reporter_(std::make_unique<FatalCollisionReporter>()) {}

ThreadCollisionChecker::ThreadCollisionChecker(
    std::unique_ptr<CollisionReporter> reporter)
    : reporter_(reporter ? std::move(reporter)
                         : std::make_unique<FatalCollisionReporter>()) {}

ThreadCollisionChecker::~ThreadCollisionChecker() = default;

PlatformThreadId ThreadCollisionChecker::TakeOwnership(
    PlatformThreadId caller) {
  PlatformThreadId previous = 0;
  // On failure, compare_exchange_strong writes the current owner into previous, so the caller
  // learns who holds the section.
  owner_thread_id_.compare_exchange_strong(previous, caller);
  return previous;
}

void ThreadCollisionChecker::Enter() {
  if (TakeOwnership(PlatformThread::CurrentId()) != 0)
    reporter_->warn();
  counter_.fetch_add(1);
}

void ThreadCollisionChecker::EnterReentrant() {
  const PlatformThreadId caller = PlatformThread::CurrentId();
  const PlatformThreadId previous = TakeOwnership(caller);
  if (previous != 0 && previous != caller)
    reporter_->warn();
  counter_.fetch_add(1);
}

void ThreadCollisionChecker::Leave() {
  // fetch_sub returns the count before the decrement, so 1 means this was the last entry still
  // open.
  if (counter_.fetch_sub(1) == 1)
    owner_thread_id_.store(0);
}

}  // namespace base
