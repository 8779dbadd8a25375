// The parameter dialogs' preview window on the zoom window: zoom steps and their texts,
// fitting, centring, tiled painting (magnified and reduced), comparing with Ctrl; the slider and
// the eyedropper beside a colour control.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/core/key_state.h"
#include "platform/test/harness.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/color_button.h"
#include "ui/dialogs/pixmap_view.h"
#include "ui/dialogs/service_button.h"
#include "ui/dialogs/ui_dialogs_resources.h"
#include "ui/dialogs/zip_slider.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {

class Preview : public ::testing::Test {
protected:
  std::unique_ptr<test::Harness> h;
  Wnd top;
  void SetUp() override {
    InstallUiDialogsResources();
    h = std::make_unique<test::Harness>();
    SetKeyStateSource([](uint32_t vk) { return GetKeyState(vk); });
    ResetKeyStates();
    CreateGdiResources();
    ASSERT_TRUE(top.CreateEx(0, "Top", WS_POPUP | WS_VISIBLE, {0, 0, 700, 700}, nullptr));
  }
  void TearDown() override {
    if (top.IsWindow()) top.DestroyWindow();
    DeleteGdiResources();
    ResetKeyStates();
    SetKeyStateSource({});
    h.reset();
    RemoveResources(&UiDialogsResources());
  }
  // A preview whose client area is w x h (the frame takes one pixel each side).
  std::unique_ptr<CPixMapView> MakeView(int32_t w, int32_t hgt) {
    auto v = std::make_unique<CPixMapView>();
    EXPECT_TRUE(v->CreatePreview({0, 0, w, hgt}, &top, 1368));
    return v;
  }
  static std::unique_ptr<CPixMap> Image(int32_t w, int32_t hgt, uint32_t argb = 0xFFFFFFFFu) {
    auto pm = std::make_unique<CPixMap>(Rect{0, 0, w, hgt}, 32);
    for (int32_t y = 0; y < hgt; ++y)
      for (int32_t x = 0; x < w; ++x) pm->SetPixel(x, y, argb);
    return pm;
  }
  static uint32_t Rgb(uint32_t word) { return word & 0xFFFFFF; }
};

}  // namespace

TEST_F(Preview, ZoomStepsTextsAndParsing) {
  auto v = MakeView(200, 200);
  struct Step {
    int32_t from, delta, to;
  } steps[] = {{1, -1, -2}, {-2, 1, 1}, {16, 1, 16}, {-10, -1, -10}, {2, -1, 1}, {-3, 1, -2}, {4, 0, 4}};
  for (const Step& s : steps) {
    v->zoom = 0;
    v->SetZoom(s.from);
    v->StepZoom(s.delta);
    EXPECT_EQ(v->GetZoom(), s.to) << s.from << " by " << s.delta;
  }
  struct Text {
    int32_t zoom;
    const char* text;
  } texts[] = {{1, "100%"}, {2, "2x"}, {4, "4x"}, {-2, "50%"}, {-3, "33%"}};
  for (const Text& t : texts) EXPECT_EQ(CPixMapView::FormatZoom(t.zoom), t.text);
  struct Parse {
    const char* text;
    int32_t before, after;
  } parses[] = {{"200", 1, 2}, {"3x", 1, 3}, {"50", 1, -2}, {"30", 1, -3}, {"150", 4, 1},
                {"0", 4, 4},   {"10", 1, -10}, {"9", 4, 4},  {"5000", 1, 16}, {"99x", 1, 16}, {"abc", 2, 2}};
  for (const Parse& p : parses) {
    v->SetZoom(p.before);
    v->ParseZoom(p.text);
    EXPECT_EQ(v->GetZoom(), p.after) << p.text;
  }
}

TEST_F(Preview, FittingALargeImageStartsAtHalfSizeAndASmallOneIsCentredAndFixed) {
  auto v = MakeView(102, 102);
  auto big = Image(1000, 1000);
  v->SetPixMaps(big.get(), nullptr);
  EXPECT_EQ(v->GetZoom(), -2);
  EXPECT_EQ(v->FormatZoom(), "50%");

  auto w = MakeView(202, 202);
  auto small = Image(40, 20);
  w->SetPixMaps(small.get(), nullptr);
  EXPECT_EQ(w->GetZoom(), 5);  // 200 / 40 across, 200 / 20 down
  // 200 x 100 in a 200 x 200 area: centred vertically by a negative offset.
  EXPECT_EQ(w->Offset().x, 0);
  EXPECT_EQ(w->Offset().y, -50);
  // A drag moves nothing, the cursor is the arrow.
  const Point before = w->Offset();
  h->Mouse(*w, WM_LBUTTONDOWN, {50, 50});
  h->Mouse(*w, WM_MOUSEMOVE, {10, 10}, MK_LBUTTON);
  h->Mouse(*w, WM_LBUTTONUP, {10, 10});
  EXPECT_EQ(w->Offset(), before);
}

TEST_F(Preview, ChangingTheZoomKeepsThePointAtTheCentre) {
  auto v = MakeView(202, 202);
  auto img = Image(1000, 1000);
  v->SetPixMaps(img.get(), nullptr);
  v->SetZoom(1);
  v->CentreOn(300, 700, nullptr, false);
  Rect seen;
  v->GetVisibleImageRect(seen);
  EXPECT_EQ((seen.left + seen.right) / 2, 300);
  EXPECT_EQ((seen.top + seen.bottom) / 2, 700);
  for (int32_t z : {2, 4, -2, 1}) {
    v->SetZoom(z);
    v->GetVisibleImageRect(seen);
    EXPECT_NEAR((seen.left + seen.right) / 2, 300, 1) << z;
    EXPECT_NEAR((seen.top + seen.bottom) / 2, 700, 1) << z;
  }
}

TEST_F(Preview, ReducingAveragesBlocksAndMagnifyingRepeatsPixels) {
  // Columns alternate pure red and white, so every 3 x 3 block at ratio 1:3 averages to the
  // same mix whatever its phase; magnified at 3:1 each pixel is a 3 x 3 square.
  auto v = MakeView(62, 62);
  auto img = Image(180, 180);
  for (int32_t y = 0; y < 180; ++y)
    for (int32_t x = 0; x < 180; x += 2) img->SetPixel(x, y, 0xFFFF0000u);
  v->SetPixMaps(img.get(), nullptr);
  v->SetZoom(-3);
  auto shot = h->Render(*v);
  // Two red and one white, or one red and two white, by the block's phase.
  const uint32_t c = Rgb(shot->At(30, 30));
  EXPECT_EQ(c >> 16, 255u);
  EXPECT_TRUE((c & 0xFFFF) == 0x5555 || (c & 0xFFFF) == 0xAAAA) << std::hex << c;

  v->SetZoom(3);
  v->CentreOn(90, 90, nullptr, true);
  shot = h->Render(*v);
  int32_t runs = 0;
  for (int32_t x = 2; x < 60; ++x) runs += Rgb(shot->At(x, 30)) != Rgb(shot->At(x - 1, 30));
  // 59 pixels in runs of 3: about 19 changes of colour.
  EXPECT_GE(runs, 18);
  EXPECT_LE(runs, 20);
  for (int32_t x = 1; x < 61; ++x) EXPECT_EQ(Rgb(shot->At(x, 10)), Rgb(shot->At(x, 50))) << x;
}

TEST_F(Preview, AWindowOfManyTilesShowsNoSeam) {
  // 690 x 690 is more than 262144 pixels: several tiles. A gradient at 1:1 must come out whole.
  auto v = MakeView(692, 692);
  CPixMap img(Rect{0, 0, 690, 690}, 32);
  for (int32_t y = 0; y < 690; ++y)
    for (int32_t x = 0; x < 690; ++x) img.SetPixel(x, y, 0xFF000000u | uint32_t(x & 255) << 8 | uint32_t(y & 255));
  v->SetPixMaps(&img, nullptr);
  v->SetZoom(1);
  EXPECT_LT(int64_t(v->screenTileWidth) * v->screenTileHeight, 690 * 690);
  auto shot = h->Render(*v);
  int32_t wrong = 0;
  for (int32_t y = 0; y < 690; ++y)
    for (int32_t x = 0; x < 690; ++x) wrong += Rgb(shot->At(x + 1, y + 1)) != (uint32_t(x & 255) << 8 | uint32_t(y & 255));
  EXPECT_EQ(wrong, 0);
}

TEST_F(Preview, CtrlHeldShowsTheSourceUnlessTheGeometriesDiffer) {
  auto v = MakeView(102, 102);
  auto src = Image(50, 50, 0xFF0000FFu);
  auto res = Image(50, 50, 0xFF00FF00u);
  v->SetPixMaps(src.get(), res.get());
  EXPECT_EQ(v->ShownPixMap(), src.get()) << "the first pixmaps start on the source";
  EXPECT_EQ(Rgb(h->Render(*v)->At(50, 50)), 0x0000FFu);
  h->Advance(110);
  EXPECT_EQ(v->ShownPixMap(), res.get()) << "the compare timer turns to the result";
  EXPECT_EQ(Rgb(h->Render(*v)->At(50, 50)), 0x00FF00u);
  v->SetPixMaps(src.get(), res.get());
  EXPECT_EQ(v->ShownPixMap(), res.get()) << "later pixmaps keep what is shown";
  SetKeyState(VK_CONTROL, true);
  h->Advance(50);
  EXPECT_EQ(v->ShownPixMap(), res.get());  // not yet: the timer polls every 100 ms
  h->Advance(60);
  EXPECT_EQ(v->ShownPixMap(), src.get());
  EXPECT_EQ(Rgb(h->Render(*v)->At(50, 50)), 0x0000FFu);
  SetKeyState(VK_CONTROL, false);
  h->Advance(110);
  EXPECT_EQ(v->ShownPixMap(), res.get());

  // A press shows the source; the release goes back and tells the owner (1036).
  h->Mouse(*v, WM_LBUTTONDOWN, {20, 20});
  EXPECT_EQ(v->ShownPixMap(), src.get());
  h->Mouse(*v, WM_LBUTTONUP, {20, 20});
  EXPECT_EQ(v->mouseDown, 0);

  auto w = MakeView(102, 102);
  auto larger = Image(100, 100, 0xFF00FF00u);
  w->SetResultGeometry(true);
  w->SetPixMaps(src.get(), larger.get());
  EXPECT_DOUBLE_EQ(w->scaleX, 2.0);
  SetKeyState(VK_CONTROL, true);
  h->Advance(250);
  EXPECT_EQ(w->ShownPixMap(), larger.get());
  SetKeyState(VK_CONTROL, false);
}

TEST_F(Preview, WithoutAPixmapThePreviewIsWhite) {
  auto v = MakeView(42, 42);
  auto shot = h->Render(*v);
  EXPECT_EQ(Rgb(shot->At(20, 20)), 0xFFFFFFu);
  EXPECT_EQ(Rgb(shot->At(1, 40)), 0xFFFFFFu);
}

TEST_F(Preview, TheSliderFollowsTheMouseAndTellsItsParent) {
  // The parent keeps the slider's posted notifications.
  class Parent : public Wnd {
  public:
    LRESULT WindowProc(uint32_t msg, WPARAM w, LPARAM l) override {
      if (msg == WM_HSCROLL) {
        scrolls.push_back({w, l});
        return 0;
      }
      return Wnd::WindowProc(msg, w, l);
    }
    std::vector<std::pair<WPARAM, LPARAM>> scrolls;
  } parent;
  ASSERT_TRUE(parent.Create("", WS_CHILD | WS_VISIBLE, {0, 0, 300, 100}, &top, 1199));
  CZipSliderCtl slider;
  ASSERT_TRUE(slider.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {10, 10, 210, 40}, &parent, 1200));
  slider.SetRange(0, 100);
  slider.SetBitmaps(0, 0, 0, kSliderDialogFlags);
  slider.SetTipFlags(0x10);
  const Rect c = slider.GetClientRect();
  ASSERT_EQ(c.Width(), 200);
  // From position 50 (thumb from 92 to 107), a press at x.
  struct Case {
    int32_t x, pos;
    bool onThumb;
  } cases[] = {{c.left + 13, 0, false}, {c.right - 13, 100, false}, {c.left - 40, 0, false},
               {c.right + 60, 100, false}, {c.left + 56, 25, false}, {100, 50, true}, {93, 46, true}};
  for (const Case& k : cases) {
    slider.SetPos(50, true);
    parent.scrolls.clear();
    h->Mouse(slider, WM_LBUTTONDOWN, {k.x, 5}, MK_LBUTTON);
    h->Pump();
    EXPECT_EQ(slider.GetPos(), k.pos) << k.x;
    ASSERT_EQ(parent.scrolls.size(), 1u) << k.x;
    EXPECT_EQ(parent.scrolls[0].first, 4u) << k.x;
    EXPECT_EQ(parent.scrolls[0].second, reinterpret_cast<LPARAM>(&slider));
    EXPECT_EQ(slider.TipShown(), k.onThumb) << k.x;
    EXPECT_EQ(Wnd::GetCapture() == &slider, k.onThumb) << "only a thumb press captures";
    h->Mouse(slider, WM_LBUTTONUP, {k.x, 5});
    h->Pump();
    EXPECT_FALSE(slider.TipShown()) << k.x;
    EXPECT_EQ(parent.scrolls.size(), 1u) << "the release tells nothing";
  }
}

TEST_F(Preview, TheEyedropperSamplesAndACancelledPickRestores) {
  CColorButton colour, sample;
  ASSERT_TRUE(colour.Create("", WS_CHILD | WS_VISIBLE, {10, 10, 60, 30}, &top, 1300));
  ASSERT_TRUE(sample.Create("", WS_CHILD | WS_VISIBLE, {10, 100, 110, 200}, &top, 1302));
  colour.SetColor(0x123456);
  sample.SetColor(0xAA5500);
  h->Render(sample);  // painted, so that there is something to pick up
  CColorPickerButton picker;
  ASSERT_TRUE(picker.Create("", WS_CHILD | WS_VISIBLE, {70, 10, 90, 30}, &top, 1301));
  picker.SetTarget(&colour);
  const Point overSample{60 - 70, 150 - 10};  // picker client coordinates
  // Armed by a click, the next press, move and release pick what lies under the pointer.
  h->Click(picker, {5, 5});
  EXPECT_TRUE(picker.IsArmed());
  h->Mouse(picker, WM_LBUTTONDOWN, overSample);
  h->Mouse(picker, WM_MOUSEMOVE, overSample, MK_LBUTTON);
  EXPECT_EQ(colour.GetColor(), 0xAA5500u);
  h->Mouse(picker, WM_LBUTTONUP, overSample);
  EXPECT_EQ(colour.GetColor(), 0xAA5500u);
  EXPECT_FALSE(picker.IsDragging());

  colour.SetColor(0x123456);
  h->Click(picker, {5, 5});
  h->Mouse(picker, WM_LBUTTONDOWN, overSample);
  h->Mouse(picker, WM_MOUSEMOVE, overSample, MK_LBUTTON);
  EXPECT_EQ(colour.GetColor(), 0xAA5500u);
  picker.CancelMode();
  EXPECT_EQ(colour.GetColor(), 0x123456u);
}

TEST_F(Preview, GlyphModeFitsANewFontsGlyphKeepsTheUsersZoomAndEndsWithPixmaps) {
  auto v = MakeView(200, 200);
  // A 10 x 20 glyph cell, the origin at (2, 15), the advance ending at 8.
  const auto glyph = [](uint32_t colour) {
    SPreviewGlyph g;
    g.picture = Image(10, 20, colour);
    g.origin = {2, 15};
    g.advanceEnd = 8;
    g.box = Rect{1, 0, 9, 20};
    return g;
  };
  int fontA = 0, fontB = 0;
  v->SetGlyphs(&fontA, glyph(0xFF000000u), glyph(0xFFFF0000u));
  ASSERT_TRUE(v->InGlyphMode());
  EXPECT_EQ(v->GetZoom(), 10) << "the box fitted: 200 / 20";
  EXPECT_EQ(v->ShownPixMap(), v->glyphs[1].picture.get()) << "the result";
  v->SetShowSource(true);
  EXPECT_EQ(v->ShownPixMap(), v->glyphs[0].picture.get());
  v->SetShowSource(false);
  // The user's zoom stays for the same font, a new font is fitted again.
  v->SetZoom(4);
  v->SetGlyphs(&fontA, glyph(0xFF000000u), glyph(0xFF00FF00u));
  EXPECT_EQ(v->GetZoom(), 4);
  v->SetGlyphs(&fontB, glyph(0xFF000000u), glyph(0xFF00FF00u));
  EXPECT_EQ(v->GetZoom(), 10);
  // The metric lines cross the green glyph: a baseline row, origin and advance columns.
  v->Invalidate();
  const std::unique_ptr<Surface> shot = h->Render(*v);
  ASSERT_NE(shot, nullptr);
  const auto green = [&](int32_t x, int32_t y) { return Rgb(shot->At(x, y)) == 0x00FF00u; };
  int32_t crossedRows = 0, crossedColumns = 0;
  for (int32_t y = 2; y + 2 < shot->Height(); ++y) {
    int32_t across = 0, plain = 0;
    for (int32_t x = 0; x < shot->Width(); ++x) {
      if (green(x, y - 1) && green(x, y + 1)) ++across, plain += green(x, y);
    }
    if (across > 20 && plain == 0) ++crossedRows;
  }
  for (int32_t x = 2; x + 2 < shot->Width(); ++x) {
    int32_t across = 0, plain = 0;
    for (int32_t y = 0; y < shot->Height(); ++y)
      if (green(x - 1, y) && green(x + 1, y)) ++across, plain += green(x, y);
    if (across > 20 && plain == 0) ++crossedColumns;
  }
  EXPECT_EQ(crossedRows, 1);
  EXPECT_EQ(crossedColumns, 2);
  // Pixmaps end glyph mode and free the glyphs.
  const auto image = Image(30, 30);
  v->SetPixMaps(image.get(), nullptr);
  EXPECT_FALSE(v->InGlyphMode());
  EXPECT_EQ(v->glyphs[0].picture, nullptr);
  EXPECT_EQ(v->ShownPixMap(), image.get());
}

TEST_F(Preview, TheFirstFitFramesTheGlyphBoxAndTheCursorFollowsTheKeys) {
  // A 40 x 200 pixmap in 300 x 300: whole, it fits at 1:1 about (20, 100); by a glyph box of
  // 100 pixels on baseline 150 (settings 50 and -10: rows 100 to 160) at 5:1 about (20, 130).
  ScopedAppSettings scoped;
  AppSettings()->Editor.FitAscender = 50;
  AppSettings()->Editor.FitDescender = -10;
  auto tall = Image(40, 200);
  struct Case {
    int32_t size, baseline, zoom, centreY;
  } cases[] = {{0, 0, 1, 100}, {100, 150, 5, 130}};
  for (const Case& c : cases) {
    auto v = MakeView(302, 302);
    v->SetGlyphBox(c.size, c.baseline);
    v->SetPixMaps(tall.get(), tall.get());
    EXPECT_EQ(v->GetZoom(), c.zoom) << c.size;
    EXPECT_NEAR(v->viewCentre.y, c.centreY, 1) << c.size;
    EXPECT_TRUE(v->ShowsSource());
    v->SetGlyphBox(0, 0);
    v->SetPixMaps(tall.get(), tall.get());
    EXPECT_EQ(v->GetZoom(), c.zoom) << "only the first pixmaps fit";
  }
  auto v = MakeView(102, 102);
  struct Keys {
    uint32_t flags, cursor;
  } keys[] = {{0, 284}, {kModOption, 148}, {kModControl | kModOption, 148}, {kModControl, 151}, {kModShift, 284}};
  for (const Keys& k : keys) {
    EXPECT_EQ(v->SetPreviewCursor(k.flags), LoadCursor(k.cursor)) << k.flags;
    EXPECT_EQ(GetCursor(), LoadCursor(k.cursor));
    EXPECT_NE(LoadCursor(k.cursor), nullptr);
  }
}
