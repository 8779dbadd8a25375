// The run of a font action: which glyphs it visits and counts, when it shows progress, and
// what a stop or a failure leaves behind.
#include <gtest/gtest.h>

#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/font_action.h"
#include "../model/font_fixture.h"
#include "platform/core/status_viewer.h"

namespace {

// A target that yields a fixed list of glyph indices.
class ListTarget : public CFontActionTarget {
public:
  ListTarget(CBmpFont* font, std::vector<int32_t> steps) : CFontActionTarget(font), steps_(std::move(steps)) {}
  SFontActionItem GetItem(int32_t cursor) override { return {steps_[static_cast<size_t>(cursor)], 0}; }
  // The cursor moves before the test, so a list of three steps yields cursors 0, 1 and 2, and the
  // move to 3 returns false. The second argument plays no part.
  bool Next(int32_t& cursor, int32_t) override { return ++cursor < static_cast<int32_t>(steps_.size()); }
  void EndRun() override { ++endRuns; }
  // Public so that a test which keeps the raw target pointer can check it after the run.
  int32_t endRuns = 0;

private:
  std::vector<int32_t> steps_;
};

// Records every glyph it transforms; changes those listed, throws at one index.
template <class Base>
class Recording : public Base {
public:
  explicit Recording(CBmpFont* font) : Base(1, font, -1) {}
  // The index is recorded before the throw, so a glyph that fails still appears in visited. The
  // members of Base need this-> because Base is a template parameter.
  bool TransformGlyph(bool) override {
    visited.push_back(this->currentIndex_);
    if (this->currentIndex_ == throwAt) throw 2005;
    return changeAll;
  }
  void End() override { ended = true; }
  std::vector<int32_t> visited;
  // No step list here holds -2, so nothing throws unless a test sets an index; -1 would not do,
  // since one list uses it.
  int32_t throwAt = -2;
  bool changeAll = false;
  bool ended = false;
};

struct ActionFixture : ::testing::Test {
  FontWorld world;
  CPixMap mono{plat::Rect{0, 0, 1, 1}, 1};
  CBmpFont font{&mono};
  ActionFixture() {
    for (int i = 0; i < 8; ++i) font.AddGlyph(MakeGlyph(nullptr, {"X"}, 0, 0, 2));
  }
};

TEST_F(ActionFixture, RepeatsCountsAndSkips) {
  // Tops the 8 glyphs up to 65537, which makes 65536 the last valid index and leaves 80000 outside
  // the font.
  font.AddEmptyGlyphs(65537 - font.GlyphCount());
  struct Case {
    std::vector<int32_t> steps;
    bool transform;  // a transform action visits a glyph once
    // The expected StepCount, which can differ from the number of visits: {3, 80000} counts 2 and
    // visits one glyph, while {-1, 1, -1} counts only the 1.
    int32_t count;
    std::vector<int32_t> visited;
  };
  const Case cases[] = {
      {{2, 2, 3}, true, 2, {2, 3}},
      {{2, 2, 3}, false, 3, {2, 2, 3}},
      {{-1, 1, -1}, false, 1, {1}},
      // Indices past the tracked range are taken every time (and counted once).
      {{65536, 65536}, true, 1, {65536, 65536}},
      // A glyph the font does not have is counted and skipped.
      {{3, 80000}, false, 2, {3}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> visited;
    int32_t counted;
    if (c.transform) {
      Recording<CFontTransformAction> a(&font);
      a.SetTarget(new ListTarget(&font, c.steps));
      a.Run();
      visited = a.visited;
      counted = a.StepCount();
    } else {
      Recording<CFontAction> a(&font);
      a.SetTarget(new ListTarget(&font, c.steps));
      a.Run();
      visited = a.visited;
      counted = a.StepCount();
    }
    EXPECT_EQ(counted, c.count);
    EXPECT_EQ(visited, c.visited);
  }
}

TEST_F(ActionFixture, ProgressFromSixStepsOn) {
  for (int32_t n : {5, 6}) {
    // Made anew for each n, so texts from one run can't be counted in the next.
    plat::FakeStatusDisplay display;
    Recording<CFontAction> a(&font);
    std::vector<int32_t> steps;
    for (int32_t i = 0; i < n; ++i) steps.push_back(i);
    a.SetTarget(new ListTarget(&font, steps));
    a.Run();
    EXPECT_EQ(display.texts.size(), n > 5 ? 1u : 0u) << n;
  }
}

TEST_F(ActionFixture, EmptyFontVisitsNothing) {
  CBmpFont empty;
  Recording<CFontAction> a(&empty);
  // Any glyph visited would report a change, so the null result below can't come from glyphs left
  // unchanged.
  a.changeAll = true;
  a.Run();
  EXPECT_EQ(a.StepCount(), 0);
  EXPECT_TRUE(a.visited.empty());
  EXPECT_EQ(a.GetResult(), nullptr);
}

TEST_F(ActionFixture, SecondRunSkipsGlyphsDoneInTheFirst) {
  Recording<CFontTransformAction> a(&font);
  a.SetTarget(new ListTarget(&font, {1, 2}));
  a.Run();
  // The action remembers finished glyphs across targets: 2 is in both lists but is visited once,
  // and only 3 is new.
  a.SetTarget(new ListTarget(&font, {2, 3}));
  a.Run();
  EXPECT_EQ(a.visited, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(ActionFixture, StopAfterAChangeStillMarksTheFont) {
  plat::FakeStatusDisplay display;
  // The stop comes once glyph 0 has already reported its change, so the font must be marked
  // although the other seven are never reached.
  display.StopAt(1);
  Recording<CFontAction> a(&font);
  a.changeAll = true;
  a.Run();
  EXPECT_EQ(a.visited, (std::vector<int32_t>{0}));
  EXPECT_TRUE(a.Stopped());
  EXPECT_EQ(font.modified, 1);
  EXPECT_EQ(display.beeps, 1);
}

TEST_F(ActionFixture, FailureStopsTheLoopAndKeepsItsCode) {
  Recording<CFontAction> a(&font);
  auto* target = new ListTarget(&font, {0, 1, 2, 3});
  a.SetTarget(target);
  a.changeAll = true;
  // Glyphs 0 and 1 report changes before index 2 throws, and 3 is never visited. Run catches the
  // thrown number and ErrorCode returns it.
  a.throwAt = 2;
  a.Run();
  EXPECT_EQ(a.visited, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(a.ErrorCode(), 2005);
  // Both closing calls, End on the action and EndRun on the target, still happen after a failure.
  EXPECT_TRUE(a.ended);
  EXPECT_EQ(target->endRuns, 1);
  // Glyphs before the failure stay changed.
  EXPECT_EQ(font.modified, 1);
}

TEST_F(ActionFixture, SampleGlyphIsTheFirstWithABitmap) {
  CBmpFont f;
  f.AddGlyph(MakeGlyph("a", {}, 0, 0, 2));
  f.AddGlyph(MakeGlyph("b", {"X"}, 0, 0, 2));
  CFontAction a(1, &f, -1);
  CGlyph* g = nullptr;
  a.GetSampleGlyph(&f, g);
  EXPECT_STREQ(g->GetName(), "b");
  CBmpFont blank;
  blank.AddGlyph(MakeGlyph("x", {}, 0, 0, 2));
  // With no bitmap in the font the last glyph is the sample, so y is expected and not x.
  blank.AddGlyph(MakeGlyph("y", {}, 0, 0, 2));
  CFontAction b(1, &blank, -1);
  b.GetSampleGlyph(&blank, g);
  EXPECT_STREQ(g->GetName(), "y");
}

}  // namespace
