// The Info panel with the program's own main frame: the read-out of one record at a time, its
// hidden values, alpha against darkness, and no text written while nothing changes.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/color_info.h"
#include "app/image_frame.h"
#include "app/main_frame.h"
#include "app_fixture.h"
#include "editor/panels/tool_frame.h"
#include "editor/views/color_strip.h"
#include "editor/views/import_view.h"
#include "platform/core/paths.h"
#include "platform/core/profile_store.h"
#include "resources/kv_res.h"
#include "test_support.h"

using namespace plat;
using lumitest::TempDir;

namespace {

// Each test here calls Start first, because it launches the program and fills the main_, frame_
// and panel_ pointers that the Text and Shown helpers read. One test hands made-up records
// straight to the panel, one lets the panel's timer fetch a record from the active view, and one
// asks only which object under the pointer would supply it. The static CColorInfoPalette::source
// outlives a test, so the test that replaces it puts the old one back.
class ColorInfoTest : public AppTest {
protected:
  void Start() {
    main_ = StartWithLetters(dir_.path());
    ASSERT_NE(main_, nullptr);
    frame_ = main_->PanelFrame(1);
    ASSERT_NE(frame_, nullptr);
    panel_ = main_->InfoPanel();
    ASSERT_NE(panel_, nullptr);
  }
  std::string Text(uint32_t id) const { return panel_->GetDlgItemText(id); }
  bool Shown(uint32_t id) const { return panel_->GetDlgItem(id)->IsWindowVisible(); }

  TempDir dir_;
  CMainFrame* main_ = nullptr;
  CTTFrame* frame_ = nullptr;
  CColorInfoPalette* panel_ = nullptr;
};

// Position and size are the same in each record, so one set of literals checks the texts of every
// case; y is negative to cover the sign. Alpha is the top byte of the colour word: 0x80336699
// gives alpha 0x80, shown as 128, and red 0x33, shown as 51.
SColorMeterInfo Record(uint32_t colour, int32_t alpha, int32_t hasColor, int32_t hidden) {
  SColorMeterInfo r;
  r.color = SColorRGBA::FromWord(colour);
  r.hasAlpha = alpha;
  r.hasColor = hasColor;
  r.hiddenMask = hidden;
  r.shownX = 12;
  r.shownY = -7;
  r.width = 30;
  r.height = 40;
  return r;
}

}  // namespace

TEST_F(ColorInfoTest, TheReadOutFollowsTheRecord) {
  Start();
  main_->SendMessage(WM_COMMAND, ID_VIEW_INFO_PANEL);
  h().Pump();
  ASSERT_TRUE(frame_->IsWindowVisible());
  struct Case {
    const char* what;
    SColorMeterInfo record;
    // Null skips the text check, for the record whose colour fields are hidden.
    const char* red;
    const char* alphaOrDarkness;  // alpha when the record has one, else darkness
    bool colourShown;
    // These follow hiddenMask: 5 is binary 0101 and hides x and w while y and h stay, and -1 has
    // every bit set and hides all four.
    bool xShown, yShown, wShown, hShown;
  } cases[] = {
      {"white", Record(0xFFFFFFFF, 0, 1, 0), "255", "0%", true, true, true, true, true},
      {"black", Record(0xFF000000, 0, 1, 0), "0", "100%", true, true, true, true, true},
      {"transparent", Record(0x00336699, 1, 1, 0), "", "0", true, true, true, true, true},
      {"half alpha", Record(0x80336699, 1, 1, 5), "51", "128", true, false, true, false, true},
      {"1-bit", Record(0xFF000000, 0, 0, -1), nullptr, "100%", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    panel_->Show(c.record);
    EXPECT_EQ(Shown(IDC_INFO_RED), c.colourShown) << c.what;
    EXPECT_EQ(Shown(IDC_INFO_COLOR_ICON), c.colourShown) << c.what;
    if (c.red) {
      EXPECT_EQ(Text(IDC_INFO_RED), c.red) << c.what;
    }
    if (c.record.hasAlpha) {
      EXPECT_EQ(Text(IDC_INFO_ALPHA), c.alphaOrDarkness) << c.what;
      EXPECT_TRUE(Shown(IDC_INFO_ALPHA)) << c.what;
      EXPECT_FALSE(Shown(IDC_INFO_DARKNESS)) << c.what;
    } else {
      EXPECT_EQ(Text(IDC_INFO_DARKNESS), c.alphaOrDarkness) << c.what;
      EXPECT_TRUE(Shown(IDC_INFO_DARKNESS)) << c.what;
      EXPECT_FALSE(Shown(IDC_INFO_ALPHA_MARK)) << c.what;
    }
    EXPECT_EQ(Shown(IDC_INFO_X), c.xShown) << c.what;
    EXPECT_EQ(Shown(IDC_INFO_Y), c.yShown) << c.what;
    EXPECT_EQ(Shown(IDC_INFO_W), c.wShown) << c.what;
    EXPECT_EQ(Shown(IDC_INFO_H), c.hShown) << c.what;
    EXPECT_TRUE(Shown(IDC_INFO_X_MARK)) << "markers stay: " << c.what;
    // The texts hold even where the mask hides the field: it governs visibility and leaves the
    // text in place.
    EXPECT_EQ(Text(IDC_INFO_X), "12");
    EXPECT_EQ(Text(IDC_INFO_Y), "-7");
    EXPECT_EQ(Text(IDC_INFO_W), "30");
    EXPECT_EQ(Text(IDC_INFO_H), "40");
  }
  // The same record again, or a number shown as it already is: nothing is written, and
  // without a source the timer reads nothing.
  const CColorInfoPalette::Source source = CColorInfoPalette::source;
  CColorInfoPalette::source = []() -> const CColorMeterMixIn* { return nullptr; };
  const int32_t writes = panel_->TextWrites();
  panel_->Show(cases[0].record);
  panel_->Show(cases[0].record);
  const int32_t afterOne = panel_->TextWrites();
  // The panel last showed the 1-bit record, so going back to white has to rewrite at least the
  // darkness, from 100% to 0%.
  EXPECT_GT(afterOne, writes);
  for (int i = 0; i < 5; ++i) {
    h().Advance(CColorInfoPalette::kPeriodMs);
    h().Pump();
  }
  SColorMeterInfo moved = cases[0].record;
  moved.imageX = 99;  // compared, but not shown
  // This record differs from the last one as a whole, yet none of its displayed numbers does, so
  // the count must stay level.
  panel_->Show(moved);
  EXPECT_EQ(panel_->TextWrites(), afterOne);
  CColorInfoPalette::source = source;
}

TEST_F(ColorInfoTest, TheTimerReadsTheActiveViewAndThePanelKeepsItsPlace) {
  Start();
  EXPECT_FALSE(frame_->IsWindowVisible()) << "state 0 at first start";
  main_->SendMessage(WM_COMMAND, ID_VIEW_INFO_PANEL);
  h().Pump();
  // Made before the image window, the timer enables it; the view under no pointer hides
  // the position.
  h().Advance(CColorInfoPalette::kPeriodMs);
  h().Pump();
  EXPECT_TRUE(panel_->IsWindowEnabled());
  EXPECT_EQ(panel_->Shown().hiddenMask, -1);
  EXPECT_FALSE(Shown(IDC_INFO_X));
  main_->SendMessage(WM_CLOSE);
  h().Pump();
  // 1 is the shown state; a missing entry reads as -1 and fails too.
  EXPECT_EQ(AppProfile()->GetInt("General", "ColorInfoPanelState").value_or(-1), 1);
  EXPECT_TRUE(AppProfile()->GetInt("General", "ColorInfoPanelPosX").has_value());
  // A saved state left behind would break the next test that expects a first start with the panel
  // hidden.
  std::filesystem::remove(ProfilePath());
}

TEST_F(ColorInfoTest, OverTheColourStripThePanelReadsTheStrip) {
  Start();
  CZoomView* view = ActiveImageView();
  ASSERT_NE(view, nullptr);
  CColorWnd* strip = view->GetColorStrip();
  ASSERT_NE(strip, nullptr);
  Point inside{strip->GetClientRect().Width() - 3, 12};
  strip->ClientToScreen(inside);
  SetCursorPosForInput(inside);
  // The cast converts to the mix-in base, whose address may differ from that of the whole window
  // object, so both sides compare the same subobject.
  EXPECT_EQ(&CColorInfoPalette::SourceUnderPointer(*view), static_cast<const CColorMeterMixIn*>(strip));
  Point away{10, 10};
  view->ClientToScreen(away);
  SetCursorPosForInput(away);
  EXPECT_EQ(&CColorInfoPalette::SourceUnderPointer(*view), static_cast<const CColorMeterMixIn*>(view));
}
