// Sending, posting, pre-translation and timers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/test/harness.h"
#include "platform/ui/app.h"
#include "platform/ui/frame.h"

using namespace plat;

namespace {

// Exercises message delivery: sends that return an answer, posts that wait for a pump, key
// filters, timers and mouse capture. Recorder windows act as probes whose handlers and key filter
// append to plain vectors that the tests read afterwards. Worker threads only post; the handlers
// run on the thread that pumps, so the vectors need no lock. Timers move only when a test advances
// the harness clock, which makes their counts exact.
constexpr uint32_t WM_ASK = WM_USER + 7;
constexpr uint32_t WM_NOTE = WM_USER + 8;

// A window that answers a private message and records the ones it receives.
class Recorder : public Wnd {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  // Holds three kinds of entry: a WM_NOTE value as it came, a key seen by the filter with 0x10000
  // added, and a key seen by the handler with 0x20000 added. 'A' gives 0x10041, then 0x20041.
  // Notes from worker 1 also start at 0x10000, so one test should not mix the two.
  std::vector<uint32_t> seen;
  std::vector<uintptr_t> timers;
  std::vector<uint32_t> timerTicks;
  bool eatKeys = false;

  // Records the key before deciding, so an eaten key still leaves its filter entry. Returning true
  // ends the key's journey: later filters and the window's handler do not see it.
  bool PreTranslateMessage(Msg& m) override {
    if (m.message == WM_KEYDOWN) seen.push_back(0x10000 | static_cast<uint32_t>(m.wParam));
    return eatKeys && m.message == WM_KEYDOWN;
  }

private:
  LRESULT OnAsk(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w * 10 + static_cast<WPARAM>(l)); }
  LRESULT OnNote(WPARAM w, LPARAM) {
    seen.push_back(static_cast<uint32_t>(w));
    return 0;
  }
  // Stores the clock next to the id, so a test can check the interval between firings as well as
  // their number.
  void OnTimer(uintptr_t id) {
    timers.push_back(id);
    timerTicks.push_back(TickCountNow());
  }
  void OnKeyDown(uint32_t vk, uint32_t, uint32_t) { seen.push_back(0x20000 | vk); }
  void OnLButtonDown(uint32_t, Point p) { clicks.push_back(p); }

public:
  std::vector<Point> clicks;

private:
  static uint32_t TickCountNow();
};

}  // namespace

#include "platform/core/tick_count.h"

namespace {
uint32_t Recorder::TickCountNow() { return TickCount(); }

const MessageMap* Recorder::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&Recorder::OnAsk>(WM_ASK),
      MapMessage<&Recorder::OnNote>(WM_NOTE),
      MapMessage<&Recorder::OnTimer>(WM_TIMER),
      MapMessage<&Recorder::OnKeyDown>(WM_KEYDOWN),
      MapMessage<&Recorder::OnLButtonDown>(WM_LBUTTONDOWN),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

class Messages : public ::testing::Test {
protected:
  // Comes before the window, so it outlives it.
  test::Harness h;
  Recorder top;
  void SetUp() override {
    ASSERT_TRUE(top.CreateEx(0, "Top", WS_POPUP | WS_CAPTION | WS_VISIBLE, {100, 100, 400, 300}, nullptr));
  }
};

}  // namespace

TEST_F(Messages, PrivateMessageAnswersTheSender) {
  EXPECT_EQ(top.SendMessage(WM_ASK, 4, 2), 42);
  // A message nobody maps gets the default answer.
  EXPECT_EQ(top.SendMessage(WM_USER + 99, 1, 1), 0);
}

TEST_F(Messages, PostedMessageRunsOnlyAfterAPump) {
  ASSERT_TRUE(top.PostMessage(WM_NOTE, 1));
  ASSERT_TRUE(top.PostMessage(WM_NOTE, 2));
  EXPECT_TRUE(top.seen.empty());
  h.Pump();
  EXPECT_EQ(top.seen, (std::vector<uint32_t>{1, 2}));
}

TEST_F(Messages, PostedMessageToAWindowThatWentIsDropped) {
  Recorder child;
  ASSERT_TRUE(child.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, &top, 5));
  // Queued while the child is alive and still waiting when the child is destroyed. The second post
  // fails at once, since the window is already gone.
  child.PostMessage(WM_NOTE, 7);
  child.DestroyWindow();
  EXPECT_FALSE(child.PostMessage(WM_NOTE, 8));
  h.Pump();
  EXPECT_TRUE(child.seen.empty());
}

TEST_F(Messages, WorkerThreadsPostWhileTheUiThreadPumps) {
  // Each of four workers posts its numbered messages to the window, and the last ones also to a
  // window the UI thread destroys meanwhile; every message to the live window arrives once, in
  // each worker's order, and none reaches the dead one.
  Recorder doomed;
  ASSERT_TRUE(doomed.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, &top, 5));
  // Read while the window is alive, so the workers can address it by number and need not touch an
  // object that the UI thread is destroying.
  const uint64_t doomedSerial = doomed.Serial();
  // The low 16 bits of a note carry its sequence number, so kEach must not exceed 65536. Message 5
  // of worker 2 is 0x20005.
  constexpr uint32_t kThreads = 4, kEach = 3000;
  std::atomic<uint32_t> started = 0;
  std::vector<std::thread> workers;
  for (uint32_t t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      ++started;
      for (uint32_t i = 0; i < kEach; ++i) {
        EXPECT_TRUE(top.PostMessage(WM_NOTE, (t << 16) | i));
        // Covers numbers 2900 to 2999. The result is ignored, because whether the window still
        // exists depends on timing.
        if (i >= kEach - 100) Wnd::PostTo(doomedSerial, WM_NOTE, i);
      }
    });
  }
  while (started < kThreads) std::this_thread::yield();
  for (int round = 0; round < 50; ++round) {
    h.Pump();
    if (round == 10) doomed.DestroyWindow();
  }
  for (auto& w : workers) w.join();
  // After the joins nothing more is posted, so this pump delivers whatever is left and the total
  // must be 4 * 3000 = 12000.
  h.Pump();
  ASSERT_EQ(top.seen.size(), size_t{kThreads} * kEach);
  // Holds the next number expected from each worker. A lost, repeated or swapped message breaks
  // the match, while the workers may interleave freely.
  std::vector<uint32_t> next(kThreads, 0);
  for (uint32_t v : top.seen) {
    const uint32_t t = v >> 16;
    // Must come before next is indexed with t.
    ASSERT_LT(t, kThreads);
    ASSERT_EQ(v & 0xFFFF, next[t]) << "worker " << t;
    ++next[t];
  }
  EXPECT_FALSE(doomed.PostMessage(WM_NOTE, 1));
  for (uint32_t v : doomed.seen) EXPECT_GE(v, kEach - 100);  // only what came before the end
}

TEST_F(Messages, TimersWithOneIdOnTwoWindowsFireApart) {
  Recorder other;
  ASSERT_TRUE(other.CreateEx(0, "Other", WS_POPUP | WS_VISIBLE, {500, 100, 600, 200}, nullptr));
  top.SetTimer(180, 100);
  other.SetTimer(180, 30);
  // By 99 the 30 ms timer has fired at 30, 60 and 90, and the 100 ms timer not yet.
  h.Advance(99);
  EXPECT_TRUE(top.timers.empty());
  EXPECT_EQ(other.timers.size(), 3u);
  h.Advance(1);
  EXPECT_EQ(top.timers, (std::vector<uintptr_t>{180}));
  // Killing one leaves the other running.
  other.KillTimer(180);
  // The clock goes from 100 to 300, so the first window fires at 200 and 300 and reaches three.
  h.Advance(200);
  EXPECT_EQ(top.timers.size(), 3u);
  EXPECT_EQ(other.timers.size(), 3u);
  // The clock the program reads is the one the timers run on.
  ASSERT_EQ(top.timerTicks.size(), 3u);
  EXPECT_EQ(top.timerTicks[1] - top.timerTicks[0], 100u);
  // Setting an id again restarts it.
  h.Advance(50);
  top.SetTimer(180, 100);
  // The id was set again at 350, so it is due at 450. The clock now stands at 449, past the old
  // due time of 400, without a firing.
  h.Advance(99);
  EXPECT_EQ(top.timers.size(), 3u);
  h.Advance(1);
  EXPECT_EQ(top.timers.size(), 4u);
}

TEST_F(Messages, KeysPassThePreTranslationChainBeforeTheWindow) {
  Recorder child;
  ASSERT_TRUE(child.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {0, 0, 50, 50}, &top, 5));
  child.SetFocus();
  h.Key('A');
  // The child's filter, then its parent's, then the child's handler.
  EXPECT_EQ(child.seen, (std::vector<uint32_t>{0x10000 | 'A', 0x20000 | 'A'}));
  EXPECT_EQ(top.seen, (std::vector<uint32_t>{0x10000 | 'A'}));
  top.eatKeys = true;
  h.Key('B');
  // The parent's filter eats the key after the child's own filter has logged it. Had the handler
  // run, the last entry would be 0x20042.
  EXPECT_EQ(child.seen.back(), 0x10000u | 'B');
  // Bit 0x8000 means the key is down.
  EXPECT_EQ(GetKeyState('B') & 0x8000, 0);
}

TEST_F(Messages, TheCaptureWindowGetsTheMouseWhereverItIs) {
  Recorder a, b;
  ASSERT_TRUE(a.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {0, 0, 100, 100}, &top, 1));
  ASSERT_TRUE(b.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {150, 0, 250, 100}, &top, 2));
  a.SetCapture();
  // The point is in the second child's coordinates. That child starts at x = 150 and the capturing
  // one at 0, so 10 arrives as 160.
  h.Mouse(b, WM_LBUTTONDOWN, {10, 20}, MK_LBUTTON);
  EXPECT_EQ(a.clicks, (std::vector<Point>{{160, 20}}));  // in the capture window's coordinates
  EXPECT_TRUE(b.clicks.empty());
  EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0x8000);
  h.Mouse(b, WM_LBUTTONUP, {10, 20});
  Wnd::ReleaseCapture();
  EXPECT_EQ(Wnd::GetCapture(), nullptr);
  h.Mouse(b, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
  EXPECT_EQ(b.clicks, (std::vector<Point>{{5, 5}}));
  // Given in the parent's client coordinates, where x = 200 falls within the second child's 150 to
  // 250.
  Point screen{200, 50};
  top.ClientToScreen(screen);
  EXPECT_EQ(Wnd::WindowFromPoint(screen), &b);
}
