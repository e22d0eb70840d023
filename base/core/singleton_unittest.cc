/*
 * Tests Singleton with two counted types. In the first test several threads race into get() while
 * the first one is still constructing; in the second the at-exit manager destroys the instance and
 * a fresh one is then made. The counters are shared globals, reset before each test.
 */
#include "base/core/singleton.h"

#include <atomic>
#include <thread>
#include <vector>

#include "base/core/at_exit.h"
#include "base/core/platform_thread.h"
#include "gtest/gtest.h"

namespace base {
namespace {

constexpr int kRacers = 8;

std::atomic<int> g_arrived{0};
std::atomic<int> g_constructed{0};
std::atomic<int> g_destroyed{0};

// The first constructor holds on until every racer has arrived at `get`, so
// that the others ask while the instance is still being made.
struct Raced {
  Raced() {
    ++g_constructed;
    // Each racer increments g_arrived just before calling get(), so once the count is full all of
    // them are at or inside get(). The extra yields give the losers time to find the instance
    // still marked as being created.
    while (g_arrived < kRacers)
      PlatformThread::YieldThread();
    for (int i = 0; i < 100; ++i)
      PlatformThread::YieldThread();
  }
  ~Raced() { ++g_destroyed; }
};

struct Counted {
  Counted() : serial(++g_constructed) {}
  ~Counted() { ++g_destroyed; }
  const int serial;
};

class SingletonTest : public testing::Test {
 protected:
  void SetUp() override {
    g_arrived = 0;
    g_constructed = 0;
    g_destroyed = 0;
  }
};

TEST_F(SingletonTest, RacingThreadsShareOneInstance) {
  // The manager must exist before get() registers the callback that destroys the instance.
  AtExitManager exit_manager;
  std::vector<Raced*> seen(kRacers, nullptr);
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i) {
    racers.emplace_back([&seen, i] {
      ++g_arrived;
      seen[i] = Singleton<Raced>::get();
    });
  }
  for (std::thread& racer : racers)
    racer.join();

  EXPECT_EQ(g_constructed.load(), 1);
  ASSERT_NE(seen[0], nullptr);
  for (int i = 1; i < kRacers; ++i)
    EXPECT_EQ(seen[i], seen[0]) << "racer " << i;
  EXPECT_EQ(Singleton<Raced>::get(), seen[0]);

  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(g_destroyed.load(), 1);
}

TEST_F(SingletonTest, ExitDestroysInstanceAndNextGetMakesFreshOne) {
  AtExitManager exit_manager;
  EXPECT_EQ(Singleton<Counted>::get()->serial, 1);
  EXPECT_EQ(Singleton<Counted>::get()->serial, 1);
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(g_destroyed.load(), 1);

  // A serial of 2 shows that get() built a second object after the first was destroyed.
  EXPECT_EQ(Singleton<Counted>::get()->serial, 2);
  // The fresh instance registered itself again.
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(g_destroyed.load(), 2);
}

}  // namespace
}  // namespace base
