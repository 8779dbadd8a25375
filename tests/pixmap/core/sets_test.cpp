/*
 * Checks what changes of bounds, copies, assignment, trimming and set operations do to an image's
 * bounds, format and pixels. Each case builds small images, applies one operation after another
 * and reads back the result, so later expectations in a case depend on the state left by earlier
 * calls. Pixels are addressed by absolute position, not from the image's corner, which is why a
 * pixel keeps its coordinates when the bounds around it change. Standard palettes and row
 * alignment live outside the images and are put back by the fixture after each case.
 */
#include "pixmap/core/pix_map.h"

#include "pixmap_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pixtest::Picture;

class SetsTest : public ::testing::Test {
protected:
  // GoogleTest calls this after a failed assertion too, so a palette registered by one case does
  // not reach the next.
  void TearDown() override {
    ResetStandardPalettes();
    ResetRowAlignment();
  }
};

TEST_F(SetsTest, NewBoundsAreExactOrRefusedWithTheImageUnchanged) {
  // Far above the size a user may ask for: given as they are, the overlap kept.
  CPixMap big(plat::Rect{0, 0, 10, 10}, 8, GetSharedInvertedGrayPalette());
  big.SetPixel(3, 4, 77);
  big.SetBounds(0, 0, 10000, 10000, 0, true);
  EXPECT_EQ(big.GetBounds(), (plat::Rect{0, 0, 10000, 10000}));
  EXPECT_EQ(big.GetPixel(3, 4), 77u);
  EXPECT_EQ(big.GetPixel(9999, 9999), 0u);
  // A row no image can have: refused, pixels and bounds as they were.
  CPixMap wide(plat::Rect{0, 0, 10, 10}, 32);
  wide.SetPixel(2, 2, 0xff000000u);
  const uint8_t* before = wide.GetPixels();
  // At 32 bits a row of 10000 pixels takes 40000 bytes, while the 8-bit image above was given the
  // same width: the limit is on the row's size, not on its pixel count.
  EXPECT_NE(pixtest::ErrorCodeOf([&] { wide.SetBounds(0, 0, 10000, 100, 0, true); }), 0);
  EXPECT_EQ(wide.GetBounds(), (plat::Rect{0, 0, 10, 10}));
  // The same address shows that the refusal came before the old buffer was given up.
  EXPECT_EQ(wide.GetPixels(), before);
  EXPECT_EQ(wide.GetPixel(2, 2), 0xff000000u);
}

TEST_F(SetsTest, NewBoundsKeepTheOverlapOrClear) {
  CPixMap pm(plat::Rect{0, 0, 4, 3}, 8, GetSharedInvertedGrayPalette());
  pm.SetPixel(1, 1, 9);
  pm.SetPixel(3, 2, 7);
  pm.SetBounds(0, 0, 4, 3, 0, true);  // same bounds, kept: nothing happens
  EXPECT_EQ(pm.GetPixel(1, 1), 9u);
  uint8_t* before = pm.GetPixels();
  pm.SetBounds(10, 10, 14, 13, 0, false);  // same size: moved and cleared in place
  EXPECT_EQ(pm.GetPixels(), before);
  EXPECT_EQ(pm.GetPixel(11, 11), 0u);
  // Of these two only (13, 12) lies in the overlap with the next bounds, which is columns 12 to 13
  // and rows 11 to 12.
  pm.SetPixel(11, 11, 9);
  pm.SetPixel(13, 12, 7);
  pm.foreColor = SColorRGBA::FromWord(0xff00ff00u);
  pm.SetBounds(12, 11, 20, 14, 0, true);  // the overlap keeps its pixels, the rest is empty
  EXPECT_EQ(pm.GetBounds(), (plat::Rect{12, 11, 20, 14}));
  EXPECT_EQ(pm.GetPixel(13, 12), 7u);
  EXPECT_EQ(pm.GetPixel(12, 11), 0u);
  EXPECT_EQ(pm.GetPixel(19, 13), 0u);
  EXPECT_EQ(pm.foreColor.Word(), 0xff00ff00u);  // colours belong to the image
  pm.SetBounds(12, 11, 20, 14, 0, false);       // same bounds, not kept: cleared
  EXPECT_EQ(pm.GetPixel(13, 12), 0u);
  // A width of zero leaves no pixels, even with a height of 5 and the keep flag set.
  pm.SetBounds(0, 0, 0, 5, 0, true);
  EXPECT_FALSE(pm.HasPixels());
}

TEST_F(SetsTest, CopiesShallowAndDeep) {
  PaletteRef grey = NewInvertedGrayPalette();
  // The registered palette is a separate object made the same way as grey, so the deep copy can
  // only end up pointing at it by a comparison of contents.
  SetStandardPalette(NewInvertedGrayPalette(), 8, true);
  CPixMap pm(plat::Rect{2, 3, 7, 6}, 8, grey);
  pm.directValues = 1;
  pm.SetPixel(4, 4, 200);
  const CPixMap shallow(pm, false);
  EXPECT_EQ(shallow.GetPixels(), pm.GetPixels());
  // The shallow copy uses pm's buffer without owning it, so pm has to outlive it.
  EXPECT_FALSE(shallow.OwnsData());
  const CPixMap deep(pm, true);
  EXPECT_NE(deep.GetPixels(), pm.GetPixels());
  EXPECT_TRUE(deep.OwnsData());
  EXPECT_EQ(deep.GetBounds(), pm.GetBounds());
  EXPECT_EQ(deep.GetPixel(4, 4), 200u);
  EXPECT_EQ(deep.directValues, 1);
  // Equal to the registered grey palette: the copy points there.
  EXPECT_EQ(deep.GetPalette(), GetStandardPalette(8, true));
  // A copy of an image without pixels keeps its format.
  CPixMap nothing(plat::Rect{0, 0, 0, 0}, 4, grey);
  const CPixMap copy(nothing, true);
  EXPECT_FALSE(copy.HasPixels());
  EXPECT_EQ(copy.GetDepth(), 4);
  EXPECT_EQ(copy.GetPalette(), grey);
}

TEST_F(SetsTest, CopiesThroughMasksAndRectangles) {
  CPixMap src(plat::Rect{0, 0, 6, 2}, 32);
  // The low byte holds the column, so a copied pixel tells where it came from.
  for (int32_t x = 0; x < 6; ++x) src.SetPixel(x, 0, 0xff000000u | static_cast<uint32_t>(x));
  CPixMap mask(plat::Rect{2, 0, 5, 1}, 1);
  mask.SetPixel(3, 0, 1);
  const CPixMap viaMask(src, &mask, true);
  EXPECT_EQ(viaMask.GetBounds(), mask.GetBounds());
  EXPECT_EQ(viaMask.GetPixel(3, 0), 0xff000003u);
  EXPECT_EQ(viaMask.GetPixel(2, 0), kColorEmpty);
  // The rectangle reaches beyond the source above and to the right. The copy takes the rectangle's
  // bounds in full, and column 6, which the source lacks, reads as empty.
  const plat::Rect part{4, -1, 8, 1};
  const CPixMap viaRect(src, &part, true);
  EXPECT_EQ(viaRect.GetBounds(), part);
  EXPECT_EQ(viaRect.GetPixel(5, 0), 0xff000005u);
  EXPECT_EQ(viaRect.GetPixel(6, 0), kColorEmpty);
  const plat::Rect away{50, 50, 60, 60};
  const CPixMap notMet(src, &away, false);  // the rectangle only decides whether to copy
  // Here the bounds are the source's own, yet none of its pixels were copied.
  EXPECT_EQ(notMet.GetBounds(), src.GetBounds());
  EXPECT_EQ(notMet.GetPixel(5, 0), kColorEmpty);
}

TEST_F(SetsTest, AssignTakesFormatAndPixels) {
  CPixMap src(plat::Rect{1, 1, 4, 3}, 32);
  src.SetPixel(2, 2, 0xff123456u);
  CPixMap a(plat::Rect{0, 0, 9, 9}, 1);
  a.foreColor = SColorRGBA::FromWord(0xff0000ffu);
  a.Assign(src);
  EXPECT_EQ(a.GetDepth(), 32);
  EXPECT_EQ(a.GetBounds(), src.GetBounds());
  EXPECT_EQ(a.GetPixel(2, 2), 0xff123456u);
  // Assign puts the drawing colour back to ink, whereas SetBounds keeps it.
  EXPECT_EQ(a.foreColor.Word(), kColorInk);
  // This target already has the source's depth, the one above had to change from 1 bit to 32.
  CPixMap b(plat::Rect{0, 0, 1, 1}, 32);
  b.Assign(src);
  EXPECT_EQ(b.GetPixel(2, 2), 0xff123456u);
  // Assigning an image to itself must not drop the pixels before they are read.
  b.Assign(b);
  EXPECT_EQ(b.GetPixel(2, 2), 0xff123456u);
}

TEST_F(SetsTest, TrimCropInflate) {
  CPixMap pm(plat::Rect{0, 0, 10, 10}, 1);
  pm.SetPixel(3, 4, 1);
  pm.SetPixel(5, 6, 1);
  pm.TrimToContent(true);
  // Right and bottom are exclusive: ink at (3, 4) and (5, 6) gives 3, 4, 6, 7.
  EXPECT_EQ(pm.GetBounds(), (plat::Rect{3, 4, 6, 7}));
  EXPECT_EQ(Picture(pm), "#..\n...\n..#\n");
  pm.Inflate(1, 2);
  EXPECT_EQ(pm.GetBounds(), (plat::Rect{2, 2, 7, 9}));
  EXPECT_EQ(pm.GetPixel(5, 6), 1u);
  pm.Crop(plat::Rect{4, 0, 9, 9});
  // The crop cuts off the ink in column 3, and the bounds then shrink to the one pixel left rather
  // than stop at the crop rectangle.
  EXPECT_EQ(pm.GetBounds(), (plat::Rect{5, 6, 6, 7}));
  pm.Crop(plat::Rect{20, 20, 30, 30});
  EXPECT_FALSE(pm.HasPixels());
  EXPECT_EQ(pm.GetBounds(), plat::Rect{});
}

TEST_F(SetsTest, PixelSets) {
  CPixMap pm;
  pm.AddFilledRect(plat::Rect{2, 2, 5, 4});
  EXPECT_EQ(pm.GetDepth(), 1);
  EXPECT_EQ(pm.GetBounds(), (plat::Rect{2, 2, 5, 4}));
  EXPECT_EQ(Picture(pm), "###\n###\n");
  pm.AddFilledRect(plat::Rect{6, 3, 7, 5});
  // The bounds grow to enclose both rectangles, and the gap between them stays clear.
  EXPECT_EQ(pm.GetBounds(), (plat::Rect{2, 2, 7, 5}));
  EXPECT_EQ(Picture(pm), "###..\n###.#\n....#\n");
  // Clearing columns 0 to 4 removes the whole first rectangle, so the bounds close in on the
  // second.
  pm.ClearRect(plat::Rect{0, 0, 5, 10});
  EXPECT_EQ(pm.GetBounds(), (plat::Rect{6, 3, 7, 5}));
  // Setting replaces the earlier content instead of adding to it.
  pm.SetFilledRect(plat::Rect{0, 0, 2, 1});
  EXPECT_EQ(Picture(pm), "##\n");
  // Source and target are the same image here, and the result must still be empty.
  pm.SubtractPixels(pm);
  EXPECT_FALSE(pm.HasPixels());

  CPixMap tri;
  const plat::Point pts[] = {{0, 0}, {3, 0}, {0, 3}};
  tri.SetFilledPolygon(plat::Rect{0, 0, 4, 4}, pts, 3);
  // The outline belongs to the polygon: the edge from (0, 0) to (3, 0) fills four pixels, not
  // three.
  EXPECT_EQ(Picture(tri), "####\n###.\n##..\n#...\n");
  tri.ClearPolygon(pts, 3);
  EXPECT_FALSE(tri.HasPixels());

  CPixMap a, b;
  a.AddFilledRect(plat::Rect{0, 0, 4, 1});
  b.AddFilledRect(plat::Rect{2, 0, 6, 1});
  // Deep copies let each operation start from the same set: a covers columns 0 to 3, b columns 2
  // to 5, and they share 2 and 3.
  CPixMap u(a, true), i(a, true), x(a, true), o(a, true);
  u.AddPixels(b);
  EXPECT_EQ(u.GetBounds(), (plat::Rect{0, 0, 6, 1}));
  EXPECT_EQ(Picture(u), "######\n");
  i.IntersectPixels(b);
  EXPECT_EQ(i.GetBounds(), (plat::Rect{2, 0, 4, 1}));
  x.XorPixels(b);
  EXPECT_EQ(Picture(x), "##..##\n");
  o.OrPixels(b);
  EXPECT_EQ(Picture(o), "######\n");
  CPixMap fresh;
  fresh.AddPixels(b);
  EXPECT_EQ(fresh.GetBounds(), b.GetBounds());

  CPixMap colours(plat::Rect{0, 0, 3, 1}, 32);
  colours.SetPixel(1, 0, 0x80102030u);
  CPixMap m;
  m.SetMaskFromAlpha(colours);
  EXPECT_EQ(m.GetBounds(), (plat::Rect{1, 0, 2, 1}));
  // An alpha of 0x80 is enough to set the pixel, and the 8-bit mask below holds full 255 for it,
  // not the alpha itself.
  EXPECT_EQ(m.GetPixel(1, 0), 1u);
  const auto mask = colours.MakeMask(8);
  EXPECT_EQ(mask->directValues, 1);
  EXPECT_EQ(mask->GetPixel(1, 0), 255u);
  EXPECT_EQ(mask->GetPixel(0, 0), 0u);
}

TEST_F(SetsTest, CompositeMovesThisImageUnderTheOther) {
  CPixMap base(plat::Rect{0, 0, 2, 1}, 32);
  base.SetPixel(0, 0, 0xffff0000u);
  base.SetPixel(1, 0, 0xffff0000u);
  CPixMap top(plat::Rect{2, 0, 4, 1}, 32);
  top.SetPixel(2, 0, 0x800000ffu);
  base.Composite(top, 1, 1, 0, 255);
  EXPECT_EQ(base.GetBounds(), (plat::Rect{1, 0, 4, 1}));
  EXPECT_EQ(base.GetPixel(1, 0), 0xffff0000u);
  // The base has moved right by one, so its second red pixel lies under the half-transparent blue
  // one: red keeps 255 - 128 = 127 (0x7f) and blue gets 128 (0x80).
  EXPECT_EQ(base.GetPixel(2, 0), 0xff7f0080u);
  EXPECT_EQ(base.GetPixel(3, 0), kColorEmpty);
}

}  // namespace
