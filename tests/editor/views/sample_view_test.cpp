// The sample text window with a counting viewer: when it rebuilds, what the viewer is given and
// what is painted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/views/sample_view.h"
#include "editor_fixture.h"
#include "ui/draw_dc.h"

using namespace plat;

namespace {

// The record lives in the fixture rather than in a viewer, so the counts carry on when the view's
// factory makes a new CountingViewer.
struct Calls {
  int32_t built = 0, drawn = 0;
  std::u16string text;
  int32_t length = 0, size = 0;
  int16_t font = 0;
  std::vector<int32_t> values;
  Rect area;
  // Handed out by IsBusy, so a test can make the viewer busy or free between two paints.
  bool busy = false;
};

class CountingViewer : public CSampleTextViewer {
public:
  explicit CountingViewer(Calls& calls) : calls_(calls) {}
  void Initialise(const std::u16string& text, int32_t length, int16_t fontIndex, int32_t size) override {
    ++calls_.built;
    calls_.text = text;
    calls_.length = length;
    calls_.font = fontIndex;
    calls_.size = size;
  }
  void Draw(CDrawDC& dc, const Rect& area, const std::vector<int32_t>& values) override {
    ++calls_.drawn;
    calls_.area = area;
    calls_.values = values;
    // Paints 10 pixels past the area on every side on purpose: for the area 4, 4, 96, 36 that
    // covers the whole 100 x 40 window, so blue at (2, 2) would mean that the view did not clip.
    dc.FillSolidRect(Rect{area.left - 10, area.top - 10, area.right + 10, area.bottom + 10}, Rgb(0, 0, 255));
  }
  bool IsBusy() const override { return calls_.busy; }

private:
  // A reference to the fixture's record, which has to outlive the viewer.
  Calls& calls_;
};

}  // namespace

class SampleViewTest : public EditorTest {
protected:
  CKVSampleView& Make() {
    MakeView(200, 100);
    view_ = std::make_unique<CKVSampleView>([this] { return std::make_unique<CountingViewer>(calls_); });
    // The window is 100 x 40, which gives the corner (99, 39) and the viewer area 4, 4, 96, 36
    // that the tests expect.
    EXPECT_TRUE(view_->Create("", WS_CHILD | WS_VISIBLE, Rect{10, 10, 110, 50}, top_.get(), 77));
    h().Pump();
    return *view_;
  }
  void TearDown() override {
    // The child window goes before its object, and both go before the base class tears down the
    // rest.
    if (view_ && view_->IsWindow()) view_->DestroyWindow();
    view_.reset();
    EditorTest::TearDown();
  }

  // Declared before view_, so it is destroyed after the view and whatever viewer still refers to
  // it.
  Calls calls_;
  std::unique_ptr<CKVSampleView> view_;
};

TEST_F(SampleViewTest, ABurstOfChangesRebuildsOnceAndTheSameSampleNotAgain) {
  CKVSampleView& v = Make();
  const int32_t values[] = {3, 4};
  // An accepted sample answers its size, an unchanged one 0.
  EXPECT_EQ(v.SetSample(2, "Abc", values, 2, 24), 24);
  EXPECT_EQ(v.SetSample(2, "Abcd", values, 2, 24), 24);
  EXPECT_EQ(v.SetSample(2, "Abcde", values, 2, 30), 30);
  EXPECT_EQ(calls_.built, 0) << "the rebuild waits for the posted message";
  h().Pump();
  EXPECT_EQ(calls_.built, 1);
  EXPECT_EQ(calls_.text, u"Abcde");
  EXPECT_EQ(calls_.length, 5);
  EXPECT_EQ(calls_.font, 2);
  EXPECT_EQ(calls_.size, 30);
  // The same sample again: nothing to do.
  EXPECT_EQ(v.SetSample(2, "Abcde", values, 2, 30), 0);
  h().Pump();
  EXPECT_EQ(calls_.built, 1);
  // Any one value different: rebuilt.
  const int32_t other[] = {3, 5};
  // Two changes before one pump, first a value (4 to 5) and then the count (2 to 1), so built
  // rises by one and not by two.
  EXPECT_EQ(v.SetSample(2, "Abcde", other, 2, 30), 30);
  EXPECT_EQ(v.SetSample(2, "Abcde", other, 1, 30), 30);
  h().Pump();
  EXPECT_EQ(calls_.built, 2);
}

TEST_F(SampleViewTest, TextIsCutDecodedAndValuesCopied) {
  CKVSampleView& v = Make();
  // Eight bytes in Windows-1252, where 0x80 is the euro sign, 0xE9 is e acute and 0x9C the oe
  // ligature. With the 2000 letters added the text has 2008 bytes, well over the 1024 that are
  // kept.
  std::string text = "\x80 caf\xe9 \x9c";
  text += std::string(2000, 'x');
  std::vector<int32_t> values = {7, 8, 9};
  v.SetSample(0, text, values.data(), 3, 12);
  // The caller's array is overwritten before the posted rebuild runs; the viewer must still get 7,
  // 8, 9.
  values.assign({0, 0, 0});
  h().Pump();
  ASSERT_EQ(calls_.built, 1);
  EXPECT_EQ(v.Text().size(), 1024u);
  EXPECT_EQ(calls_.length, 1024);
  EXPECT_EQ(calls_.text.substr(0, 8), u"\u20ac caf\u00e9 \u0153");
  // The values reach the viewer in Draw, not in Initialise, so a paint is needed before they can
  // be checked.
  h().Render(v);
  EXPECT_EQ(calls_.values, (std::vector<int32_t>{7, 8, 9}));
  // The viewer draws inside the frame, 4 pixels in, clipped there.
  EXPECT_EQ(calls_.area, (Rect{4, 4, 96, 36}));
  auto shot = h().Render(v);
  EXPECT_EQ(shot->At(0, 0) & 0xFFFFFF, 0x000000u) << "the frame";
  EXPECT_EQ(shot->At(2, 2) & 0xFFFFFF, 0xFFFFFFu) << "clipped away";
  EXPECT_EQ(shot->At(50, 20) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(SampleViewTest, NoFontShowsAnEmptyFrameAndABusyViewerIsLeftAlone) {
  CKVSampleView& v = Make();
  v.SetSample(-1, "Abc", nullptr, 0, 12);
  h().Pump();
  auto shot = h().Render(v);
  EXPECT_EQ(calls_.built, 0);
  EXPECT_EQ(v.Viewer(), nullptr);
  EXPECT_EQ(calls_.drawn, 0);
  EXPECT_EQ(shot->At(0, 0) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(shot->At(99, 39) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(shot->At(50, 20) & 0xFFFFFF, 0xFFFFFFu);

  v.SetSample(1, "Abc", nullptr, 0, 12);
  h().Pump();
  ASSERT_EQ(calls_.built, 1);
  calls_.busy = true;
  // The count so far is kept because the earlier pump may already have painted.
  const int32_t drawn = calls_.drawn;
  v.SetSample(1, "Xyz", nullptr, 0, 12);
  h().Pump();
  h().Render(v);
  EXPECT_EQ(calls_.built, 1) << "not rebuilt while busy";
  EXPECT_EQ(calls_.drawn, drawn) << "not asked to draw while busy";
  calls_.busy = false;
  // No new SetSample here: the paint itself must notice that the sample "Xyz" is still waiting.
  v.Invalidate();
  h().Render(v);
  EXPECT_EQ(calls_.built, 2) << "the next paint catches up";
  EXPECT_EQ(calls_.text, u"Xyz");
}
