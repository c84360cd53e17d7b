/*
 * Checks that the lock counts its owner's entries and shuts out other threads.
 */
#include "base/os/critsect.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(CritSect, RecursiveForTheOwnerAndExclusiveForOthers) {
  CCritSect lock;
  lock.Enter();
  lock.Enter();  // the owner may enter again
  std::atomic<bool> entered{false};
  std::thread other([&] {
    lock.Enter();
    entered = true;
    lock.Leave();
  });
  // Gives the other thread time to reach Enter, where it must still be waiting after one Leave.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  lock.Leave();
  EXPECT_FALSE(entered) << "one Leave of two must keep the lock";
  lock.Leave();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(CritSect, SerialisesUpdates) {
  CCritSect lock;
  uint32_t counter = 0;
  std::thread threads[4];
  for (auto &t : threads)
    t = std::thread([&] {
      for (int i = 0; i < 20000; ++i) {
        lock.Enter();
        // Reading and writing apart lets an unguarded update be lost, leaving less than 4 * 20000
        // = 80000.
        uint32_t v = counter;
        counter = v + 1;
        lock.Leave();
      }
    });
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(counter, 80000u);
}
