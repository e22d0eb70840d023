#ifndef TEST_SUPPORT_FROZEN_CLOCK_H_
#define TEST_SUPPORT_FROZEN_CLOCK_H_

#include <atomic>
#include <cstdint>

#include "base/time/time.h"

namespace test_support {

// Holds the millisecond clock, and the wall clock that runs on it, still
// from the moment it is made until Advance moves it: every delayed task
// posted meanwhile with the same delay gets the same run time. Header only:
// for test programs that link the clocks. One at a time, made and destroyed
// by the test's thread; any thread may read the clock.
class ScopedFrozenClock {
 public:
  ScopedFrozenClock() {
    previous_ = base::TimeTicks::ReplaceTickSource(&FrozenTick);
    // Start from the real reading, so the clock sees no wrap of its tick,
    // and run the wall clock on the frozen tick from here.
    tick_.store(previous_());
    base::Time::NowResynced();
  }
  ScopedFrozenClock(const ScopedFrozenClock&) = delete;
  ScopedFrozenClock& operator=(const ScopedFrozenClock&) = delete;
  ~ScopedFrozenClock() { base::TimeTicks::ReplaceTickSource(previous_); }

  void Advance(uint32_t ms) { tick_.fetch_add(ms); }

 private:
  static uint32_t FrozenTick() { return tick_.load(); }

  static inline std::atomic<uint32_t> tick_{0};
  base::TimeTicks::TickFunctionType previous_;
};

}  // namespace test_support

#endif  // TEST_SUPPORT_FROZEN_CLOCK_H_
