#include "base/tasks/waitable_event.h"

#include <pthread.h>
#include <time.h>

#include <cmath>

#include "base/core/logging.h"
#include "base/time/time.h"

// Waitable events where Windows is not: a mutex, a condition variable and
// the signalled state, behind the handle. Waiting on several events at once
// (WaitMany) is Windows's alone; the native builds wait on one.

namespace base {
namespace {

struct Event {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t condition;
  bool manual_reset = false;
  bool signaled = false;
};

Event* EventOf(void* handle) {
  return static_cast<Event*>(handle);
}

// Waits until the event is signalled or `deadline` (null: never) passes;
// an auto-reset event is reset by the wait that sees it signalled.
bool WaitUntil(Event* event, const timespec* deadline) {
  pthread_mutex_lock(&event->mutex);
  int result = 0;
  while (!event->signaled && result == 0) {
    result = deadline ? pthread_cond_timedwait(&event->condition, &event->mutex,
                                               deadline)
                      : pthread_cond_wait(&event->condition, &event->mutex);
  }
  const bool signaled = event->signaled;
  if (signaled && !event->manual_reset)
    event->signaled = false;
  pthread_mutex_unlock(&event->mutex);
  return signaled;
}

}  // namespace

WaitableEvent::WaitableEvent(bool manual_reset, bool initially_signaled)
    : handle_(new Event) {
  Event* const event = EventOf(handle_);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&event->condition, &attributes);
  pthread_condattr_destroy(&attributes);
  event->manual_reset = manual_reset;
  event->signaled = initially_signaled;
}

WaitableEvent::WaitableEvent(void* handle) : handle_(handle) {
  CHECK(handle) << "Tried to create WaitableEvent from NULL handle";
}

WaitableEvent::~WaitableEvent() {
  Event* const event = EventOf(handle_);
  if (!event)
    return;
  pthread_cond_destroy(&event->condition);
  pthread_mutex_destroy(&event->mutex);
  delete event;
}

void* WaitableEvent::Release() {
  void* const handle = handle_;
  handle_ = nullptr;
  return handle;
}

void WaitableEvent::Reset() {
  Event* const event = EventOf(handle_);
  pthread_mutex_lock(&event->mutex);
  event->signaled = false;
  pthread_mutex_unlock(&event->mutex);
}

void WaitableEvent::Signal() {
  Event* const event = EventOf(handle_);
  pthread_mutex_lock(&event->mutex);
  event->signaled = true;
  if (event->manual_reset)
    pthread_cond_broadcast(&event->condition);
  else
    pthread_cond_signal(&event->condition);
  pthread_mutex_unlock(&event->mutex);
}

bool WaitableEvent::IsSet() {
  return WaitFor(TimeDelta());
}

bool WaitableEvent::Wait() {
  return WaitUntil(EventOf(handle_), nullptr);
}

bool WaitableEvent::WaitFor(const TimeDelta& max_time) {
  CHECK(max_time >= TimeDelta::FromMicroseconds(0));
  timespec deadline = {};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // Rounded up to whole milliseconds, as on Windows, and held to a day.
  constexpr double kLongestMs = 24.0 * 60 * 60 * 1000;
  const double ms = std::fmin(
      std::ceil(std::fmax(max_time.InMillisecondsF(), 0.0)), kLongestMs);
  const long long total_ns =
      deadline.tv_nsec + static_cast<long long>(ms) * 1000000;
  deadline.tv_sec += static_cast<time_t>(total_ns / 1000000000);
  deadline.tv_nsec = static_cast<long>(total_ns % 1000000000);
  return WaitUntil(EventOf(handle_), &deadline);
}

}  // namespace base
