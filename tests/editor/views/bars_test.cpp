// The bars around an image view and the colour strip in the top one, driven with a synthetic
// mouse: the layout with and without rulers, commands posted to the view, the strip's alpha
// row and palette columns, its palettes and what it reports to the Info panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/editor_res.h"
#include "editor/views/color_strip.h"
#include "editor/views/editable_view.h"
#include "editor_fixture.h"
#include "imagedoc/io/pixmap_palettes.h"
#include "pixmap/core/palette.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_testing.h"

using namespace plat;

namespace {

// A palette of the given colours (0xRRGGBB), one pixel each.
CPixMapPalette* Palette(const char* name, std::vector<uint32_t> colours) {
  std::vector<uint8_t> record(4 + 4 * colours.size());
  record[2] = static_cast<uint8_t>(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    record[4 + 4 * i] = static_cast<uint8_t>(colours[i] >> 16);
    record[5 + 4 * i] = static_cast<uint8_t>(colours[i] >> 8);
    record[6 + 4 * i] = static_cast<uint8_t>(colours[i]);
  }
  return PaletteFromColorTable(name, record.data());
}

class BarsTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    palettes_.Add(Palette("Default", {0xff0000, 0x00ff00, 0x0000ff, 0xffffff}));
    palettes_.Add(Palette("Warm", {0xff8000, 0xffff00}));
    SetApplicationPalettes(&palettes_);
    PaletteIndexShared() = 1;
  }
  void TearDown() override {
    EditorTest::TearDown();
    SetApplicationPalettes(nullptr);
  }

  CImageDocView& View(std::unique_ptr<CPixMap> image) {
    CImageDocView& v = MakeView(300, 200);
    v.SetImage(std::move(image));
    strip_ = v.GetColorStrip();
    EXPECT_NE(strip_, nullptr);
    return v;
  }
  static Rect WindowIn(Wnd& w, Wnd& parent) {
    Rect r = w.GetWindowRect();
    parent.ScreenToClient(r);
    return r;
  }
  void Down(Point p) { h().Mouse(*strip_, WM_LBUTTONDOWN, p, MK_LBUTTON); }
  void Move(Point p) { h().Mouse(*strip_, WM_MOUSEMOVE, p, MK_LBUTTON); }
  void Up(Point p) { h().Mouse(*strip_, WM_LBUTTONUP, p, 0); }

  CPaletteArray palettes_;
  CColorWnd* strip_ = nullptr;
};

TEST_F(BarsTest, TheTopBarHoldsTheStripAndUnderItTheRulerOrNothing) {
  View(Pattern(40, 30));
  CDlgViewTop& top = *scroller_->TopBar();
  const int32_t w = top.GetClientRect().Width();
  EXPECT_EQ(top.GetClientRect().Height(), 36);
  EXPECT_EQ(WindowIn(*strip_, top), (Rect{0, 0, w, 18}));
  EXPECT_EQ(WindowIn(*top.Ruler(), top), (Rect{18, 18, w, 36}));
  EXPECT_EQ(scroller_->LeftBar()->GetClientRect().Width(), 18);

  scroller_->SendMessage(WM_COMMAND, ID_VIEW_RULERS);
  EXPECT_EQ(top.GetClientRect().Height(), 18);
  EXPECT_EQ(scroller_->LeftBar()->GetWindowRect().Width(), 0);
  EXPECT_FALSE(top.Ruler()->IsWindowVisible());
  EXPECT_EQ(WindowIn(*strip_, top), (Rect{0, 0, w, 18}));

  // The same size again lays nothing out; another does.
  const int32_t layouts = top.layouts;
  top.SendMessage(WM_SIZE, 0, MAKELPARAM(w, 18));
  EXPECT_EQ(top.layouts, layouts);
  top.SendMessage(WM_SIZE, 0, MAKELPARAM(w - 10, 18));
  EXPECT_EQ(top.layouts, layouts + 1);
  EXPECT_EQ(WindowIn(*strip_, top), (Rect{0, 0, w - 10, 18}));
}

TEST_F(BarsTest, TheWindowWithRulersBarsAndStripAsShown) {
  CImageDocView& v = View(Pattern(160, 120));
  v.SetDrawColor(SColorRGBA::FromWord(0x90c04010u), true);
  top_->Invalidate();
  h().Pump();
  const std::unique_ptr<Surface> shot = h().Render(*top_);
  ASSERT_NE(shot, nullptr);
  EXPECT_FALSE(test::WriteArtifact(*shot, "image_view_bars").empty());
}

TEST_F(BarsTest, ADoubleClickedZoomButtonPostsItsCommandTwiceAfterTheHandlerReturned) {
  View(Pattern(40, 30));
  CDlgViewBottom& bottom = *scroller_->BottomBar();
  Wnd* button = bottom.GetDlgItem(IDC_VIEW_ZOOM_IN);
  ASSERT_NE(button, nullptr);
  scroller_->SetZoom(1, nullptr);
  const int32_t before = scroller_->zoom;
  bottom.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW_ZOOM_IN, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  bottom.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW_ZOOM_IN, BN_DOUBLECLICKED),
                     reinterpret_cast<LPARAM>(button));
  EXPECT_EQ(scroller_->zoom, before);  // posted, not yet handled
  h().Pump();
  EXPECT_EQ(scroller_->zoom, before + 2);
  // The menu button's own command does nothing; the zoom menu's items reach the scroller.
  bottom.SendMessage(WM_COMMAND, IDC_VIEW_ZOOM_MENU, 0);
  h().Pump();
  EXPECT_EQ(scroller_->zoom, before + 2);
}

TEST_F(BarsTest, StripRowsAndPalettesFollowTheImage) {
  CImageDocView& v = View(Pattern(40, 30, 1));
  EXPECT_EQ(strip_->colorImage, 0);  // 1 bit: no alpha row
  ASSERT_NE(strip_->palette, nullptr);
  EXPECT_STREQ(strip_->palette->Name(), "Custom");
  // The top row picks a palette colour, not an alpha.
  const Rect s = strip_->StripRect();
  SColorRGBA c = SColorRGBA::FromWord(0x80123456u);
  ASSERT_TRUE(strip_->ColorAt({s.right - 1, 1}, strip_->InAlphaRow({s.right - 1, 1}), c));
  EXPECT_EQ(c.Word(), 0x80000000u);  // black, the last of white and black

  // An 8-bit image with index 1 shows its own table as "Custom".
  const SColorRGBA colours[] = {SColorRGBA::FromWord(0xff112233u), SColorRGBA::FromWord(0xff445566u)};
  auto indexed = std::make_unique<CPixMap>(Rect{0, 0, 40, 30}, 8, MakePalette(colours, 2, 8));
  v.SetImage(std::move(indexed));
  EXPECT_EQ(strip_->colorImage, 1);
  EXPECT_STREQ(strip_->palette->Name(), "Custom");
  ASSERT_TRUE(strip_->picture);
  EXPECT_EQ(strip_->picture->GetPixelColor(0, 7).Word(), 0xff112233u);
  EXPECT_EQ(strip_->picture->GetPixelColor(1, 7).Word(), 0xff445566u);
  // No colour dialog for it on a double click.
  h().Mouse(*strip_, WM_LBUTTONDBLCLK, {s.left + 3, 12}, MK_LBUTTON);
  Up({s.left + 3, 12});
  for (const test::Asked& a : h().AskedSoFar()) EXPECT_NE(a.kind, test::Answer::Kind::color);

  // The palette menu's second entry: the shared index, and the strip shows that palette.
  h().AnswerMenu(ID_PALETTE_FIRST + 2);
  h().Mouse(*strip_, WM_RBUTTONDOWN, {s.left + 3, 12}, MK_RBUTTON);
  h().Pump();
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_EQ(PaletteIndexShared(), 2);
  EXPECT_STREQ(strip_->palette->Name(), "Warm");

  // With an empty list the palette stays.
  CPixMapPalette* kept = strip_->palette;
  CPaletteArray empty;
  SetApplicationPalettes(&empty);
  v.SetImage(Pattern(20, 20));
  EXPECT_EQ(strip_->palette, kept);
  SetApplicationPalettes(&palettes_);
}

TEST_F(BarsTest, TheAlphaRowSetsAlphaAndKeepsTheColour) {
  CImageDocView& v = View(Pattern(40, 30));
  v.SetDrawColor(SColorRGBA::FromWord(0x40c08020u), true);
  EXPECT_EQ(strip_->GetColor().Word(), 0x40c08020u);
  const Rect s = strip_->StripRect();
  Down({s.right - 1, 2});
  Up({s.right - 1, 2});
  h().Pump();
  const SColorRGBA c = v.GetDrawColor();
  EXPECT_GE(c.alpha, 250);
  EXPECT_EQ(c.Word() & 0xffffff, 0xc08020u);
  // The left end is transparent; past the ends the alpha stays at them.
  Down({s.left, 1});
  Move({s.left - 50, 1});
  Up({s.left - 50, 1});
  h().Pump();
  EXPECT_EQ(v.GetDrawColor().alpha, 0);
  EXPECT_EQ(strip_->TipText({s.left, 2}), "R: 192    G: 128    B: 32    A: 0");
}

TEST_F(BarsTest, TheStripsTipStaysUpWhileTheMouseRestsAndGoesAtAPress) {
  View(Pattern(40, 30));
  const Point p{strip_->StripRect().left + 3, 12};
  h().Mouse(*strip_, WM_MOUSEMOVE, p, 0);
  ASSERT_NE(strip_->tips, nullptr);
  EXPECT_EQ(strip_->tips->GetDelayTime(TTDT_AUTOPOP), 100000);
  const std::string tip = uitest::ShowHoverTip(*strip_, p);
  EXPECT_EQ(tip.rfind("R: ", 0), 0u) << tip;
  EXPECT_EQ(uitest::ShownTip(), tip);
  Down(p);
  EXPECT_EQ(uitest::ShownTip(), "");
  Up(p);
}

TEST_F(BarsTest, ADragAcrossTheStripPicksEveryNewPosition) {
  CImageDocView& v = View(Pattern(40, 30));
  v.SetDrawColor(SColorRGBA::FromWord(0xff000000u), true);
  const Rect s = strip_->StripRect();
  const int32_t y = 12;
  Down({s.left, y});
  h().Pump();
  EXPECT_EQ(v.GetDrawColor().Word(), 0xffff0000u);
  const uint32_t expected[] = {0xff00ff00u, 0xff0000ffu, 0xffffffffu};
  for (int32_t k = 1; k <= 3; ++k) {
    Move({s.left + k * s.Width() / 4 + s.Width() / 8, y});  // the middle of colour k
    h().Pump();
    EXPECT_EQ(v.GetDrawColor().Word(), expected[k - 1]) << k;
  }
  Up({s.right - 1, y});
  // The Info panel reads the colour under the pointer from the strip.
  SColorMeterInfo info;
  EXPECT_EQ(strip_->FillColorMeter(info), 1);
  EXPECT_EQ(info.color.Word(), 0xffffffffu);
  EXPECT_EQ(info.hasColor, 1);
}

TEST_F(BarsTest, AStripWithoutWidthPicksAndDrawsNothing) {
  CImageDocView& v = View(Pattern(40, 30));
  strip_->MoveWindow(Rect{0, 0, 18, 18});
  v.SetDrawColor(SColorRGBA::FromWord(0xff102030u), true);
  SColorRGBA c = v.GetDrawColor();
  EXPECT_FALSE(strip_->ColorAt({17, 2}, true, c));
  EXPECT_FALSE(strip_->PickColorAt({17, 12}, false));
  strip_->Invalidate();
  EXPECT_NE(h().Render(*strip_), nullptr);
  EXPECT_EQ(v.GetDrawColor().Word(), 0xff102030u);
}

TEST_F(BarsTest, ADoubleClickOnADeepImageOpensTheColourDialog) {
  CImageDocView& v = View(Pattern(40, 30));
  h().AnswerColor(ColorRef{0x00336699});
  const Rect swatch = strip_->SwatchRect();
  const Point p{(swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2};
  h().Mouse(*strip_, WM_LBUTTONDBLCLK, p, MK_LBUTTON);
  Up(p);
  h().Pump();
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_EQ(v.GetDrawColor().Word(), 0xff996633u);
}

}  // namespace
