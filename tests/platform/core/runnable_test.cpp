#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/runnable.h"

namespace {

// Appends to a member of its own until told to stop: its thread touches the derived part.
class Counter : public CRunnable {
public:
  ~Counter() override {
    stop = true;
    Join();
  }
  void ThreadProc() override {
    ran = true;
    while (!stop) {
      seen.push_back(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::atomic<bool> stop{false};
  std::atomic<bool> ran{false};
  std::vector<int> seen;
};

class Once : public CRunnable {
public:
  explicit Once(int& out, int value) : out_(out), value_(value) {}
  ~Once() override { Join(); }
  void ThreadProc() override { out_ = value_; }

private:
  int& out_;
  int value_;
};

}  // namespace

TEST(Runnable, JoinWithoutAThreadReturnsAtOnce) {
  int v = 0;
  Once r(v, 1);
  EXPECT_FALSE(r.HasThread());
  EXPECT_EQ(r.Join(), 0);
  EXPECT_EQ(v, 0);
}

TEST(Runnable, EachRunsItsOwnWorkAndStartIsRefusedWhileAThreadIsHeld) {
  int a = 0, b = 0;
  Once first(a, 1), second(b, 2);
  EXPECT_EQ(first.Start(), 0);
  EXPECT_EQ(first.Start(), -1);  // never overwrites a thread that may still run
  EXPECT_EQ(second.Start(), 0);
  first.Join();
  second.Join();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(first.Start(), 0);  // joined: may start again
  first.Join();
}

TEST(Runnable, DestroyingARunningOneWaitsForItsThread) {
  auto c = std::make_unique<Counter>();
  ASSERT_EQ(c->Start(), 0);
  while (!c->ran) std::this_thread::yield();
  c.reset();  // the thread ends before the vector it writes goes (AddressSanitizer would tell)
  SUCCEED();
}

TEST(Runnable, ThreadsComeFromTheInstalledCreator) {
  int made = 0;
  plat::ThreadCreator old = plat::SetThreadCreator([&](void (*entry)(CRunnable*), CRunnable* r) {
    ++made;
    return std::thread(entry, r);
  });
  int v = 0;
  {
    Once r(v, 7);
    r.Start();
  }
  plat::SetThreadCreator(old);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(v, 7);
}
