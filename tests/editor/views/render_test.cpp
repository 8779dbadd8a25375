// What the image view paints: with its layers off, exactly the zoomed renderer's picture of the
// visible part; with them on, grid lines, outline, cell frames and baselines on the pixels the
// zoom rules give.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "pixmap/io/pix_map_dib.h"
#include "platform/test/harness.h"

using namespace plat;

namespace {

// A 32-bit picture with transparent and half-transparent parts, so that the background
// pattern shows through.
std::unique_ptr<CPixMap> Translucent(int32_t w, int32_t h) {
  auto image = std::make_unique<CPixMap>(Rect{0, 0, w, h}, 32);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t alpha = (x / 16 + y / 16) % 3 == 0 ? 0u : (x / 16) % 2 ? 255u : 128u;
      image->SetPixel(x, y, alpha << 24 | static_cast<uint32_t>((x * 5 & 255) << 16 | (y * 3 & 255) << 8 | 90));
    }
  return image;
}

}  // namespace

class ViewRender : public EditorTest, public ::testing::WithParamInterface<int32_t> {
protected:
  // The view at the factor, scrolled into the middle, layers as asked.
  CImageDocView& Prepare(bool layers) {
    CImageDocView& v = MakeView(160, 120);
    settings_->Editor.GridZoom = 2;
    v.SetImage(Translucent(300, 220));
    scroller_->SetZoom(GetParam(), nullptr);
    v.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 9), 0);
    v.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 9), 0);
    v.showGrid = v.showOutline = v.showCells = v.showBaselines = v.showMasks = layers ? 1 : 0;
    return v;
  }
  // Client position of an image point.
  static Point Client(const CZoomView& v, Point image) {
    v.ImageToClient(image);
    return image;
  }
};

TEST_P(ViewRender, WithItsLayersOffTheViewIsTheRenderersPicture) {
  CImageDocView& v = Prepare(false);
  v.Invalidate();
  auto shot = h().Render(v);
  ASSERT_TRUE(shot);
  Rect ir, cr;
  ASSERT_TRUE(v.GetVisibleImageRect(ir, cr));
  CPixMapDIB expected(cr);
  CPixMap::RenderZoomed(*v.GetImage(), expected, {ir.left, ir.top}, static_cast<int16_t>(GetParam()), cr, cr,
                        v.GetTransparencyPattern());
  const Rect inside = Intersect(cr, v.GetClientRect());
  ASSERT_FALSE(inside.IsEmpty());
  int64_t differing = 0;
  for (int32_t y = inside.top; y < inside.bottom; ++y)
    for (int32_t x = inside.left; x < inside.right; ++x)
      if ((shot->At(x, y) & 0xFFFFFF) != (expected.GetPixelColor(x, y).Word() & 0xFFFFFF)) ++differing;
  EXPECT_EQ(differing, 0) << "z " << GetParam() << ", " << inside.Width() << " x " << inside.Height();
}

TEST_P(ViewRender, LayersFallOnThePixelsTheZoomRulesGive) {
  const int32_t z = GetParam();
  CImageDocView& plain = Prepare(false);
  auto base = h().Render(plain);
  CImageDocView& v = Prepare(true);
  // An outline of one unit a pixel: a rectangle from (12, 30) to (60, 50).
  COutlineContour rect(10.0);
  rect.AddPoint(kOutlineMove, 12, 30);
  rect.AddPoint(kOutlineLine, 60, 30);
  rect.AddPoint(kOutlineLine, 60, 50);
  rect.AddPoint(kOutlineLine, 12, 50);
  v.SetOutline(&rect, 10);
  v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{20, 10, 35, 25}, 22.0, 0.0, 0.0));
  v.Invalidate();
  auto shot = h().Render(v);
  ASSERT_TRUE(shot && base);
  const Rect client = v.GetClientRect();
  auto changed = [&](Point p) { return (shot->At(p.x, p.y) & 0xFFFFFF) != (base->At(p.x, p.y) & 0xFFFFFF); };
  auto inside = [&](Point p) { return client.Contains(p); };

  // The outline's edges: every client pixel along the top edge changes, the rows two away do not.
  const Point a = Client(v, {12, 30}), b = Client(v, {60, 30});
  int32_t outlinePixels = 0;
  for (int32_t x = a.x + 2; x < b.x - 2; x += 3) {
    const Point on{x, a.y}, off{x, a.y + 2};
    if (!inside(on) || !inside(off)) continue;
    EXPECT_TRUE(changed(on)) << "outline at " << x << ", z " << z;
    if (z < 2) {
      EXPECT_FALSE(changed(off)) << "beside the outline at " << x << ", z " << z;
    }
    ++outlinePixels;
  }
  EXPECT_GT(outlinePixels, 5);
  // The cell's frame: the colour of cells at its corner and along its top edge.
  const Rect cell = v.ImageToClientRect({20, 10, 35, 25});
  const uint32_t cellColour = Surface::WordOf(static_cast<ColorRef>(settings_->Colors.Cell)) & 0xFFFFFF;
  ASSERT_TRUE(inside({cell.left, cell.top}) && inside({cell.right, cell.top + 1}));
  EXPECT_EQ(shot->At(cell.left, cell.top) & 0xFFFFFF, cellColour);
  EXPECT_EQ(shot->At(cell.right, cell.top + 1) & 0xFFFFFF, cellColour);
  // The baseline row at 22, in the cell's colour, between its two markers.
  const int32_t baseline = Client(v, {20, 22}).y;
  const Point mid{(cell.left + cell.right) / 2, baseline};
  ASSERT_TRUE(inside(mid));
  EXPECT_EQ(shot->At(mid.x, mid.y) & 0xFFFFFF, cellColour) << "baseline, z " << z;
  // Grid lines on every magnified pixel's top and left edge (from factor 2 up), nowhere else.
  Rect ir, cr;
  ASSERT_TRUE(v.GetVisibleImageRect(ir, cr));
  if (z >= 2) {
    int32_t checked = 0;
    for (int32_t y = std::max(cr.top, 0); y < std::min(cr.bottom, 20); ++y)
      for (int32_t x = std::max(cr.left, 0); x < std::min(cr.right, 20); ++x) {
        const bool onLine = (x - cr.left) % z == 0 || (y - cr.top) % z == 0;
        EXPECT_EQ(changed({x, y}), onLine) << x << ", " << y;
        ++checked;
      }
    EXPECT_GT(checked, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Factors, ViewRender, ::testing::Values(-2, 1, 4));
