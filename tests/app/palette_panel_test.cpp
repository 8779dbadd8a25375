// The Palette panel with the program's own main frame: the colour map for images of each depth,
// the swatches of an indexed image, picking a colour into the active view, the read-out the Info
// panel takes from it, a view without area, and the panel's place, size and state.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/color_info.h"
#include "app/image_frame.h"
#include "app/palette_panel.h"
#include "app_fixture.h"
#include "editor/panels/tool_frame.h"
#include "editor/views/color_strip.h"
#include "editor/views/import_view.h"
#include "imagedoc/io/pixmap_palettes.h"
#include "platform/core/app_settings.h"
#include "platform/core/paths.h"
#include "platform/core/profile_store.h"
#include "platform/ui/drag_frame.h"
#include "resources/kv_res.h"
#include "test_support.h"

using namespace plat;
namespace fs = std::filesystem;
using lumitest::TempDir;

namespace {

// Four entries: white paper, then red, green and blue.
PaletteRef FourColours() {
  PaletteRef p = NewPalette(4);
  SetPaletteEntryRGB(p.get(), 0, 255, 255, 255);
  SetPaletteEntryRGB(p.get(), 1, 200, 0, 0);
  SetPaletteEntryRGB(p.get(), 2, 0, 160, 0);
  SetPaletteEntryRGB(p.get(), 3, 0, 0, 220);
  return p;
}

PaletteRef Greys(int32_t n) {
  PaletteRef p = NewPalette(n);
  for (int32_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint8_t>(255 - i * 255 / std::max(1, n - 1));
    SetPaletteEntryRGB(p.get(), i, v, v, v);
  }
  return p;
}

class PalettePanelTest : public AppTest {
protected:
  void Start() {
    main_ = StartWithLetters(dir_.path());
    ASSERT_NE(main_, nullptr);
    frame_ = main_->PanelFrame(0);
    ASSERT_NE(frame_, nullptr);
    panel_ = main_->PalettePanel();
    ASSERT_NE(panel_, nullptr);
  }
  void ShowPanel() {
    if (!frame_->IsWindowVisible()) main_->SendMessage(WM_COMMAND, ID_VIEW_PALETTE_PANEL);
    h().Pump();
    ASSERT_TRUE(frame_->IsWindowVisible());
  }
  CImageDocView* ImageView() {
    auto* child = dynamic_cast<CImageDocFrame*>(main_->MDIGetActive());
    return child ? child->GetViewHolder() : nullptr;
  }
  // The active view takes the image; the palette view notices at the next idle turn.
  void UseImage(std::unique_ptr<CPixMap> image) {
    ImageView()->SetImage(std::move(image));
    h().Idle();
  }
  CCmdPaletteView& View() { return panel_->View(); }
  bool Shown(uint32_t id) { return panel_->GetDlgItem(id)->IsWindowVisible(); }
  bool Enabled(uint32_t id) { return panel_->GetDlgItem(id)->IsWindowEnabled(); }
  void ClickSwatchButton() {
    Wnd* b = panel_->GetDlgItem(IDC_PALETTE_SWATCH_BUTTON);
    const Rect r = b->GetClientRect();
    h().Click(*b, {r.Width() / 2, r.Height() / 2});
    h().Pump();
  }
  // A press and release at a client point of the palette view.
  void ClickView(Point p) {
    h().Mouse(View(), WM_LBUTTONDOWN, p, MK_LBUTTON);
    h().Mouse(View(), WM_LBUTTONUP, p, 0);
    h().Pump();
  }

  TempDir dir_;
  CMainFrame* main_ = nullptr;
  CTTFrame* frame_ = nullptr;
  CPalettePanel* panel_ = nullptr;
};

}  // namespace

TEST_F(PalettePanelTest, TheMapFollowsTheDepthOfTheActiveImage) {
  Start();
  ShowPanel();
  const Rect rect{0, 0, 40, 30};

  // 1-bit: no strip, "Default" forced, white on the left half and black on the right, and
  // neither palette choice nor swatches.
  AppSettings()->Wacom.Palette = 3;
  UseImage(std::make_unique<CPixMap>(rect, 1));
  const CPixMap* map = View().ColorMap();
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(View().AlphaStrip().IsEmpty());
  EXPECT_EQ(panel_->paletteIndex, 1);
  EXPECT_EQ(panel_->GetDlgItemText(IDC_PALETTE_NAME), "Default");
  const int32_t n = map->Width();
  EXPECT_EQ(map->GetBounds().bottom, View().GetClientRect().bottom - 1);
  EXPECT_EQ(map->GetPixel(0, 0), 0u);
  EXPECT_EQ(map->GetPixel((n - 1) / 2, map->Height() - 1), 0u);
  EXPECT_EQ(map->GetPixel((n + 1) / 2, 0), 1u);
  EXPECT_EQ(map->GetPixel(n - 1, map->Height() - 1), 1u);
  EXPECT_FALSE(Shown(IDC_PALETTE_BUTTON));
  EXPECT_FALSE(Shown(IDC_PALETTE_NAME));
  EXPECT_FALSE(Shown(IDC_PALETTE_SWATCH_BUTTON));
  AppSettings()->Wacom.Palette = 1;

  // 8-bit with "Default": the columns show the image's own entries, left to right.
  UseImage(std::make_unique<CPixMap>(rect, 8, FourColours()));
  map = View().ColorMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetDepth(), 8);
  EXPECT_EQ(View().AlphaStrip().Height(), 10);
  EXPECT_EQ(View().MapRect().bottom, View().AlphaStrip().top - 1) << "one row between map and strip";
  for (int32_t x = 0; x < map->Width(); ++x) {
    const uint32_t entry = static_cast<uint32_t>(x * 4 / map->Width());
    ASSERT_EQ(map->GetPixel(x, 0), entry) << x;
    ASSERT_EQ(map->GetPixel(x, map->Height() - 1), entry) << x;
  }
  EXPECT_TRUE(Shown(IDC_PALETTE_BUTTON));
  EXPECT_TRUE(Shown(IDC_PALETTE_SWATCH_BUTTON));

  // 16 and 32 bits: each column from black at the top through the palette's colour to almost
  // white at the bottom.
  for (int depth : {16, 32}) {
    UseImage(std::make_unique<CPixMap>(rect, depth));
    map = View().ColorMap();
    ASSERT_NE(map, nullptr) << depth;
    EXPECT_EQ(map->GetDepth(), depth);
    EXPECT_FALSE(Shown(IDC_PALETTE_SWATCH_BUTTON)) << depth;
    const CPixMap* strip = (*app().Palettes().ItemAt(1))->Image();
    const int32_t H = map->Height(), u = H / 3 + 5;
    for (int32_t x : {0, map->Width() / 3, map->Width() - 1}) {
      const SColorRGBA top = map->GetPixelColor(x, 0);
      EXPECT_EQ(top.red + top.green + top.blue, 0) << depth << " " << x;
      const SColorRGBA bottom = map->GetPixelColor(x, H - 1);
      EXPECT_GE(std::min({bottom.red, bottom.green, bottom.blue}), 225) << depth << " " << x;
      // Five bits a channel round the last row up to white.
      if (depth == 32) {
        EXPECT_LT(std::min({bottom.red, bottom.green, bottom.blue}), 255) << x;
      }
      const SColorRGBA c = strip->GetPixelColor(x * strip->Width() / map->Width(), 0);
      const SColorRGBA middle = map->GetPixelColor(x, u);
      const int step = depth == 16 ? 8 : 0;
      EXPECT_NEAR(middle.red, c.red, step) << depth << " " << x;
      EXPECT_NEAR(middle.green, c.green, step) << depth << " " << x;
      EXPECT_NEAR(middle.blue, c.blue, step) << depth << " " << x;
    }
  }
}

TEST_F(PalettePanelTest, SwatchesShowTheImagePaletteAndPickIntoTheView) {
  Start();
  ShowPanel();
  UseImage(std::make_unique<CPixMap>(Rect{0, 0, 40, 30}, 8, Greys(256)));
  ClickSwatchButton();
  ASSERT_TRUE(View().ShowsSwatches());
  EXPECT_FALSE(Enabled(IDC_PALETTE_BUTTON)) << "no palette choice while the swatches show";
  EXPECT_FALSE(Enabled(IDC_PALETTE_NAME));
  View().LayoutSwatches();
  EXPECT_EQ(View().swatchCount, 256);
  EXPECT_EQ(View().swatchColumns, (View().GetClientRect().Width() - 8) / 12);
  // Neighbours share their border line; the later swatch takes it.
  EXPECT_EQ(View().SwatchRect(1), (Rect{16, 4, 29, 17}));
  EXPECT_EQ(View().SwatchHit({16, 10}), 1);
  EXPECT_EQ(View().SwatchHit({2, 2}), -1);

  const int32_t columns = View().swatchColumns;
  const Rect r = View().SwatchRect(columns + 2);
  ClickView({r.left + 5, r.top + 5});
  const uint8_t grey = static_cast<uint8_t>(255 - (columns + 2) * 255 / 255);
  EXPECT_EQ(ImageView()->GetDrawColor(), SColorRGBA(255, grey, grey, grey));
  EXPECT_EQ(View().pressedSwatch, -1);

  // The read-out under the pointer is the swatch's colour, without alpha or position.
  SColorMeterInfo info;
  h().Mouse(View(), WM_MOUSEMOVE, {View().SwatchRect(0).left + 5, View().SwatchRect(0).top + 5});
  ASSERT_EQ(View().FillColorMeter(info), 1);
  EXPECT_EQ(info.color, SColorRGBA(255, 255, 255, 255));
  EXPECT_EQ(info.hasAlpha, 0);
  EXPECT_EQ(info.hasColor, 1);
  EXPECT_EQ(info.hiddenMask, -1);

  // Back to the map: the palette choice returns.
  ClickSwatchButton();
  EXPECT_FALSE(View().ShowsSwatches());
  EXPECT_TRUE(Enabled(IDC_PALETTE_BUTTON));
}

TEST_F(PalettePanelTest, AClickOnTheMapOrStripSetsTheDrawingColour) {
  Start();
  ShowPanel();
  UseImage(std::make_unique<CPixMap>(Rect{0, 0, 40, 30}, 32));
  CImageDocView* view = ImageView();
  const CPixMap* map = View().ColorMap();
  ASSERT_NE(map, nullptr);
  const Rect mapRect = View().MapRect();
  const Point inMap{mapRect.Width() / 4, mapRect.Height() / 2};
  const SColorRGBA under = map->GetPixelColor(inMap.x, inMap.y);
  ClickView(inMap);
  EXPECT_EQ(view->GetDrawColor(), SColorRGBA(255, under.red, under.green, under.blue));

  // The strip sets only the alpha: ((x - left) x (0x1000000 / width)) >> 16.
  const Rect strip = View().AlphaStrip();
  const int32_t x = strip.left + strip.Width() / 2;
  const auto alpha = static_cast<uint8_t>((x - strip.left) * (0x1000000 / strip.Width()) >> 16);
  ClickView({x, strip.top + 3});
  EXPECT_EQ(view->GetDrawColor(), SColorRGBA(alpha, under.red, under.green, under.blue));
  EXPECT_GT(alpha, 100);
  EXPECT_LT(alpha, 155);

  // A colour set elsewhere reaches the panel at the next idle turn.
  view->SetDrawColor(SColorRGBA(255, 1, 2, 3), false);
  h().Idle();
  EXPECT_EQ(View().currentColor, SColorRGBA(255, 1, 2, 3));

  // A double click offers the colour on white and takes the answer opaque.
  h().AnswerColor(Rgb(10, 20, 30));
  h().Mouse(View(), WM_LBUTTONDBLCLK, inMap, MK_LBUTTON);
  h().Mouse(View(), WM_LBUTTONUP, inMap, 0);
  h().Pump();
  EXPECT_EQ(view->GetDrawColor(), SColorRGBA(255, 10, 20, 30));
  EXPECT_EQ(h().PendingAnswers(), 0u);
}

TEST_F(PalettePanelTest, TheInfoPanelReadsTheMapWithoutPositionOrSize) {
  Start();
  ShowPanel();
  main_->SendMessage(WM_COMMAND, ID_VIEW_INFO_PANEL);
  h().Pump();
  UseImage(std::make_unique<CPixMap>(Rect{0, 0, 40, 30}, 32));
  CColorInfoPalette* info = main_->InfoPanel();
  ASSERT_NE(info, nullptr);
  const Rect strip = View().AlphaStrip();
  h().Mouse(View(), WM_MOUSEMOVE, {strip.left, strip.top + 2});
  h().Advance(CColorInfoPalette::kPeriodMs);
  h().Pump();
  EXPECT_EQ(info->Shown().hiddenMask, -1);
  EXPECT_FALSE(info->GetDlgItem(IDC_INFO_X)->IsWindowVisible());
  EXPECT_FALSE(info->GetDlgItem(IDC_INFO_H)->IsWindowVisible());
  EXPECT_EQ(info->Shown().hasAlpha, 1);
  EXPECT_EQ(info->GetDlgItemText(IDC_INFO_ALPHA), "0");
  EXPECT_EQ(info->GetDlgItemText(IDC_INFO_RED), "") << "alpha 0 empties the colour";

  // Over the image view again, the view reports its position.
  CImageDocView* view = ImageView();
  h().Mouse(*view, WM_MOUSEMOVE, {5, 5});
  h().Advance(CColorInfoPalette::kPeriodMs);
  h().Pump();
  EXPECT_NE(info->Shown().hiddenMask, -1);
}

TEST_F(PalettePanelTest, AViewWithoutAreaHasNoMapAndPicksNothing) {
  Start();
  ShowPanel();
  UseImage(std::make_unique<CPixMap>(Rect{0, 0, 40, 30}, 32));
  CImageDocView* view = ImageView();
  view->SetDrawColor(SColorRGBA(255, 9, 8, 7), false);
  for (const Size size : {Size{2, 60}, Size{60, 3}, Size{1, 1}}) {
    panel_->Layout(size.cx, size.cy);
    EXPECT_EQ(View().ColorMap(), nullptr) << size.cx << "x" << size.cy;
    EXPECT_TRUE(View().MapRect().IsEmpty());
    EXPECT_TRUE(View().AlphaStrip().Width() == 0 || View().GetClientRect().Height() > 0);
    SColorMeterInfo meter;
    EXPECT_EQ(View().FillColorMeter(meter), 0);
    EXPECT_EQ(meter.hiddenMask, -1);
    // Paints without dividing by zero, and a click there changes nothing.
    View().Invalidate();
    h().Pump();
    h().Render(*frame_);
    ClickView({0, 0});
    EXPECT_EQ(view->GetDrawColor(), SColorRGBA(255, 9, 8, 7));
  }
  // Given its area back, the map returns.
  const Rect client = panel_->GetClientRect();
  panel_->Layout(client.Width(), client.Height());
  EXPECT_NE(View().ColorMap(), nullptr);
}

TEST_F(PalettePanelTest, APaletteChoiceLastsUntilTheNextActivationAndSurvivesAResize) {
  Start();
  ShowPanel();
  UseImage(std::make_unique<CPixMap>(Rect{0, 0, 40, 30}, 32));
  panel_->SendMessage(WM_COMMAND, kFirstPaletteCommand + 2);  // "Grayscale"
  EXPECT_EQ(panel_->paletteIndex, 3);
  EXPECT_EQ(panel_->GetDlgItemText(IDC_PALETTE_NAME), "Grayscale");
  EXPECT_TRUE(panel_->PaletteButton().GetPopupMenu().FindItem(kFirstPaletteCommand + 2)->flags & MFS_CHECKED);
  EXPECT_FALSE(panel_->PaletteButton().GetPopupMenu().FindItem(kFirstPaletteCommand)->flags & MFS_CHECKED);
  auto isGrey = [](const CPixMap& map) {
    const SColorRGBA c = map.GetPixelColor(map.Width() / 2, map.Height() / 2);
    return c.red == c.green && c.green == c.blue;
  };
  ASSERT_NE(View().ColorMap(), nullptr);
  EXPECT_TRUE(isGrey(*View().ColorMap()));

  // A larger frame: the map is built again at the new size from the same palette.
  const int32_t before = View().ColorMap()->Width();
  const Rect f = frame_->GetWindowRect();
  frame_->SetWindowPos(nullptr, 0, 0, f.Width() + 40, f.Height() + 30, SWP_NOMOVE | SWP_NOZORDER);
  h().Pump();
  ASSERT_NE(View().ColorMap(), nullptr);
  EXPECT_EQ(View().ColorMap()->Width(), before + 40);
  EXPECT_EQ(View().ColorMap()->Width(), View().GetClientRect().Width());
  EXPECT_TRUE(isGrey(*View().ColorMap()));

  // Activating an image window returns to the settings' palette.
  main_->SendMessage(WM_PW_FRAME_ACTIVATED, 0, reinterpret_cast<LPARAM>(main_->MDIGetActive()));
  EXPECT_EQ(panel_->paletteIndex, AppSettings()->Wacom.Palette);
  EXPECT_EQ(panel_->GetDlgItemText(IDC_PALETTE_NAME), "Default");
}

TEST_F(PalettePanelTest, ThePanelShowsWithAnImageWindowAndKeepsItsPlaceSizeAndState) {
  const Rect work = GetWorkArea();
  auto restart = [&] {
    app().ExitInstance();
    harness_.reset();
    harness_ = std::make_unique<test::Harness>(
        [](int argc, char** argv) -> std::unique_ptr<App> { return std::make_unique<CPixwright>(argc, argv); });
    Start();
  };
  Start();
  EXPECT_FALSE(frame_->IsWindowVisible()) << "state 0 at first start";
  ShowPanel();
  EXPECT_EQ(main_->panelState[0], 1);
  frame_->SetWindowPos(nullptr, work.left + 55, work.top + 66, 200, 180, SWP_NOZORDER);
  const Rect placed = frame_->GetWindowRect();
  main_->SendMessage(WM_CLOSE);
  h().Pump();
  restart();
  EXPECT_TRUE(frame_->IsWindowVisible());
  EXPECT_EQ(frame_->GetWindowRect().left, placed.left);
  EXPECT_EQ(frame_->GetWindowRect().top, placed.top);
  EXPECT_EQ(frame_->GetWindowRect().Width(), placed.Width());
  EXPECT_EQ(frame_->GetWindowRect().Height(), placed.Height());
  EXPECT_NE(View().ColorMap(), nullptr);

  // Without an image window the panel hides, and its command is off.
  ImageView()->GetDocument()->SetModified(false);
  main_->MDIGetActive()->SendMessage(WM_CLOSE);
  h().Pump();
  EXPECT_FALSE(frame_->IsWindowVisible());
  EXPECT_EQ(main_->panelState[0], 1) << "shown again with the next image window";
  fs::remove(ProfilePath());
}

TEST_F(PalettePanelTest, DraggedOffTheStripAPanelsOutlineFollowsTheMouseAndThePanelComesWhereItIsLetGo) {
  Start();
  CColorWnd* strip = ImageView()->GetColorStrip();
  ASSERT_NE(strip, nullptr);
  const Rect swatch = strip->SwatchRect(), colours = strip->StripRect();
  // The swatch tears off the Info panel, the palette columns the Palette panel.
  const struct {
    Point press;
    int32_t slot;
  } cases[] = {{{(swatch.left + swatch.right) / 2, 12}, 1}, {{colours.left + 5, 12}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    CTTFrame* panel = main_->PanelFrame(c.slot);
    ASSERT_FALSE(panel->IsWindowVisible());
    const Rect size = panel->GetWindowRect();
    h().Mouse(*strip, WM_LBUTTONDOWN, c.press, MK_LBUTTON);
    EXPECT_TRUE(strip->PanelDragFrame() == nullptr || !strip->PanelDragFrame()->IsShown());
    Point screen{0, 0};
    for (const Point to : {Point{c.press.x + 30, 60}, Point{c.press.x + 50, 90}}) {
      h().Mouse(*strip, WM_MOUSEMOVE, to, MK_LBUTTON);
      screen = to;
      strip->ClientToScreen(screen);
      ASSERT_NE(strip->PanelDragFrame(), nullptr);
      EXPECT_TRUE(strip->PanelDragFrame()->IsShown());
      EXPECT_EQ(strip->PanelDragFrame()->ScreenRect(),
                (Rect{screen.x, screen.y, screen.x + size.Width(), screen.y + size.Height()}));
    }
    h().Mouse(*strip, WM_LBUTTONUP, {c.press.x + 50, 90}, 0);
    h().Pump();
    EXPECT_FALSE(strip->PanelDragFrame()->IsShown());
    EXPECT_TRUE(panel->IsWindowVisible());
    EXPECT_EQ(panel->GetWindowRect().left, screen.x);
    EXPECT_EQ(panel->GetWindowRect().top, screen.y);
    EXPECT_EQ(main_->panelState[c.slot], 1);
  }
  // A shown panel is not torn off again: no outline follows.
  h().Mouse(*strip, WM_LBUTTONDOWN, cases[1].press, MK_LBUTTON);
  h().Mouse(*strip, WM_MOUSEMOVE, {cases[1].press.x, 90}, MK_LBUTTON);
  EXPECT_FALSE(strip->PanelDragFrame()->IsShown());
  h().Mouse(*strip, WM_LBUTTONUP, {cases[1].press.x, 90}, 0);
  fs::remove(ProfilePath());
}
