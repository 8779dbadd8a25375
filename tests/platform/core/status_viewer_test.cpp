/*
 * These tests drive the progress reporter with a clock they set by hand and a fake display that
 * records what reaches it. The viewer is not handed the display: creating the fake is enough for
 * it to be found, so it must exist before the viewer. Positions are passed on at a limited rate,
 * and the display's answer travels back as the return value of Step, SetPosition and SetRange,
 * where true or 1 asks the caller to stop.
 */
#include <gtest/gtest.h>

#include "platform/core/status_viewer.h"
#include "platform/core/string_table.h"
#include "platform/core/tick_count.h"

using namespace plat;

namespace {

struct VirtualClock {
  uint32_t now = 1000;
  VirtualClock() {
    // The tick source holds a pointer to this object, so the clock must stay where it is until its
    // destructor takes the source out again.
    SetTickSourceForTest([this] { return now; });
  }
  ~VirtualClock() { SetTickSourceForTest({}); }
};

TEST(StatusViewer, RedrawsAtMostEveryHalfSecondAndAlwaysAtTheEnd) {
  VirtualClock clock;
  FakeStatusDisplay display;
  {
    StatusViewer status(0, 10, std::string("Scaling"));
    for (int i = 0; i < 10; ++i) {
      // The fifth step comes 530 ms after the first report (1010 to 1540) and is shown; the others
      // follow within 40 ms of a report and are held back, except the tenth, which ends the range.
      clock.now += (i == 4) ? 500 : 10;
      EXPECT_FALSE(status.Step());
    }
  }
  ASSERT_EQ(display.texts.size(), 1u);
  EXPECT_EQ(display.texts[0], "Scaling");
  EXPECT_EQ(display.last, 10);
  // the first report, the one half a second later, and the end of the range
  EXPECT_EQ(display.shown, (std::vector<int32_t>{1, 5, 10}));
  EXPECT_EQ(display.ends, 1);
}

TEST(StatusViewer, AReportWaitsUntilMoreThanHalfASecondPassed) {
  VirtualClock clock;
  FakeStatusDisplay display;
  StatusViewer status(0, 100, -1);
  // Milliseconds after the first report, and whether the position then goes out.
  struct Case {
    uint32_t at;
    bool reported;
  };
  const uint32_t start = clock.now;
  int32_t position = 0;
  // The wait counts from the last report, not from the start: 1000 is 499 ms after the one at 501
  // and stays silent, 1002 is 501 ms after it and goes out.
  for (const Case c : {Case{0, true}, Case{500, false}, Case{501, true}, Case{1000, false}, Case{1002, true}}) {
    clock.now = start + c.at;
    const size_t before = display.shown.size();
    status.SetPosition(++position);
    EXPECT_EQ(display.shown.size() > before, c.reported) << "at " << c.at << " ms";
  }
  // The end of the range always goes out.
  status.SetPosition(100);
  EXPECT_EQ(display.shown.back(), 100);
}

TEST(StatusViewer, SetRangeOpensALevelOnlyForATextAndReportsAfresh) {
  VirtualClock clock;
  FakeStatusDisplay display;
  static const StringResource table[] = {{9, "Second pass"}};
  SetStringTable(table);
  StatusViewer status(0, 10, std::string("First pass"));
  status.SetPosition(1);
  EXPECT_EQ(status.SetRange(5, 50), 0);
  EXPECT_EQ(display.texts, (std::vector<std::string>{"First pass"}));
  EXPECT_EQ(status.Position(), 5);
  // The clock has not moved since position 1 was reported, so 6 gets through just because the new
  // range restarted the wait.
  status.SetPosition(6);  // a new range reports at once
  EXPECT_EQ(display.shown, (std::vector<int32_t>{1, 6}));
  EXPECT_EQ(status.SetRange(0, 3, 9), 0);
  EXPECT_EQ(display.texts, (std::vector<std::string>{"First pass", "Second pass"}));
  EXPECT_EQ(display.ranges, (std::vector<std::pair<int32_t, int32_t>>{{5, 50}, {0, 3}}));
  display.StopAt(0);
  // The display now asks for a stop at position 0, where the new range begins, so SetRange itself
  // already returns the request.
  EXPECT_EQ(status.SetRange(0, 3), 1) << "the reply tells of a stop";
  SetStringTable({});
}

TEST(StatusViewer, StopRequestBeepsAndAnswersTrue) {
  VirtualClock clock;
  FakeStatusDisplay display;
  display.StopAt(3);
  StatusViewer status(0, 100, -1);
  bool stopped = false;
  int32_t steps = 0;
  while (!stopped && steps < 100) {
    // 600 ms per step exceeds the half second, so each position is reported and the stop at 3 is
    // noticed on the third step.
    clock.now += 600;
    stopped = status.Step();
    ++steps;
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(display.beeps, 1);
}

TEST(StatusViewer, DefaultTextFromTheStringTableOrBuiltIn) {
  FakeStatusDisplay display;
  SetStringTable({});
  { StatusViewer status(0, 1, -1); }
  static const StringResource table[] = {{50196, "Working..."}, {7, "Seven"}};
  SetStringTable(table);
  { StatusViewer status(0, 1, -1); }
  { StatusViewer status(0, 1, 7); }
  SetStringTable({});
  EXPECT_EQ(display.texts, (std::vector<std::string>{"Processing...", "Working...", "Seven"}));
}

TEST(StatusViewer, WithoutDisplayNeverStops) {
  // The fakes of earlier tests must have unregistered themselves, or this test would not run
  // without a display.
  ASSERT_EQ(GetStatusDisplay(), nullptr);
  StatusViewer status(0, 2, -1);
  EXPECT_FALSE(status.Step());
  EXPECT_FALSE(status.SetPosition(2));
  EXPECT_EQ(status.Position(), 2);
}

}  // namespace
