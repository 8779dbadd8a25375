/*
 * Exercises palettes as reference-counted objects: their entries, their ordering, and the registry
 * of standard palettes from which MakePalette can hand out a shared one. Palettes are built either
 * empty and then filled entry by entry, or from a list of colours. The registry and the shared
 * inverted grey palette outlive a single test, so the fixture empties both after each one.
 */
#include "pixmap/core/palette.h"
#include "pixmap/colour/inv_color_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PaletteTest : public ::testing::Test {
protected:
  // Palettes left in the registry could be returned by a later test's MakePalette, and their
  // counts would still include the registry's references.
  void TearDown() override {
    ResetStandardPalettes();
    FreeSharedInvertedGrayPalette();
  }
};

// Depth 0 keeps MakePalette away from the registry, so two calls with the same words give two
// separate objects with equal entries, which Ordering needs for x and xCopy.
PaletteRef PaletteOf(const std::vector<uint32_t>& words) {
  std::vector<SColorRGBA> colours;
  for (uint32_t w : words) colours.push_back(SColorRGBA::FromWord(w));
  return MakePalette(colours.data(), static_cast<int>(colours.size()), 0);
}

TEST_F(PaletteTest, RecordAndEntries) {
  PaletteRef p = NewPalette(4);
  EXPECT_EQ(p->Version(), 0x300);
  EXPECT_EQ(GetPaletteCount(p.get()), 4);
  SetPaletteEntryRGB(p.get(), 1, 10, 20, 30);
  SetPaletteEntry(p.get(), 2, PaletteEntry{1, 2, 3, 9});
  SetPaletteEntryRGB(p.get(), 4, 99, 99, 99);   // outside: ignored
  SetPaletteEntryRGB(p.get(), -1, 99, 99, 99);  // outside: ignored
  SetPaletteEntryRGB(nullptr, 0, 1, 1, 1);      // no palette: ignored
  // Index 17 lands on the last of the four entries, 3. The alpha 0x55 is lost: the entry reads
  // back as opaque 0xff070809.
  SetPaletteEntryClamped(p.get(), 17, SColorRGBA(0x55, 7, 8, 9));
  EXPECT_EQ(GetPaletteEntry(p.get(), 1), (PaletteEntry{10, 20, 30, 0}));
  EXPECT_EQ(GetPaletteEntry(p.get(), 2), (PaletteEntry{1, 2, 3, 0}));  // flags are not part of the colour
  EXPECT_EQ(p->Entry(2).flags, 9);
  EXPECT_EQ(GetPaletteEntry(p.get(), 3), (PaletteEntry{7, 8, 9, 0}));
  EXPECT_EQ(GetPaletteEntry(p.get(), 0), (PaletteEntry{0, 0, 0, 0}));
  // How pixel indexes read: 0 is empty white, entries opaque, indexes past the entries black.
  EXPECT_EQ(p->IndexColors()[0], 0x00ffffffu);
  // Red 10, green 20 and blue 30 are 0x0a, 0x14 and 0x1e, packed below an alpha of 0xff.
  EXPECT_EQ(p->IndexColors()[1], 0xff0a141eu);
  EXPECT_EQ(p->IndexColors()[3], 0xff070809u);
  EXPECT_EQ(p->IndexColors()[200], 0xff000000u);
  EXPECT_THROW(NewPalette(0x10000), PixMapException);
}

TEST_F(PaletteTest, SharedByCountAndFreedWithTheLastReference) {
  PaletteRef a = NewPalette(2);
  EXPECT_EQ(a->RefCount(), 1);
  {
    PaletteRef b = a;
    // A reference made from a bare pointer has to join the count kept in the palette itself. With
    // a count of its own, the palette would be freed twice.
    PaletteRef c(a.get());
    EXPECT_EQ(a->RefCount(), 3);
  }
  EXPECT_EQ(a->RefCount(), 1);
  // Moving hands the reference over without touching the count, so it stays 1 and the source
  // becomes null.
  PaletteRef moved = std::move(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(moved->RefCount(), 1);
  FreePalette(moved);
  EXPECT_EQ(moved, nullptr);
  FreePalette(moved);  // null is allowed
  // LeakSanitizer reports the palette if the last release did not free it.
}

TEST_F(PaletteTest, Ordering) {
  PaletteRef four = NewPalette(4), sixteen = NewPalette(16);
  PaletteRef x = PaletteOf({0xff000000, 0xff000010}), y = PaletteOf({0xff000000, 0xff000020});
  PaletteRef xCopy = PaletteOf({0xff000000, 0xff000010});
  struct Case {
    const LogPalette *a, *b;
    int result;
  };
  // Null sorts after a real palette, and fewer entries sort before more. With equal counts the
  // entries decide: x and y differ only in the blue of entry 1, 0x10 against 0x20.
  const Case cases[] = {
      {nullptr, four.get(), 1},        {four.get(), nullptr, -1},      {nullptr, nullptr, 0},
      {four.get(), sixteen.get(), -1}, {sixteen.get(), four.get(), 1}, {x.get(), y.get(), -1},
      {y.get(), x.get(), 1},           {x.get(), xCopy.get(), 0},      {x.get(), x.get(), 0}};
  for (const Case& c : cases) EXPECT_EQ(ComparePalettes(c.a, c.b), c.result);

  const SColorRGBA two[] = {SColorRGBA::FromWord(0xff000000), SColorRGBA::FromWord(0xff000010)};
  // The result is a difference, not a yes or no: 0 is a match, 1 comes from two entries against
  // one colour, and 0x10 is the blue 0x20 of y less the wanted 0x10.
  EXPECT_EQ(PaletteMatchesColors(x.get(), two, 2), 0);
  EXPECT_EQ(PaletteMatchesColors(x.get(), two, 1), 1);
  EXPECT_EQ(PaletteMatchesColors(y.get(), two, 2), 0x10);
  const SColorRGBA translucent[] = {SColorRGBA::FromWord(0x80000000), two[1]};
  EXPECT_NE(PaletteMatchesColors(x.get(), translucent, 2), 0);  // entries read as opaque
}

TEST_F(PaletteTest, StandardRegistrySlotsByDepthClass) {
  struct Case {
    int registeredDepth, askedDepth;
    bool same;
  };
  // Depths 3 and 4 share a slot, as do 5 and 8, 9 and 16, and 17, 24 and 32, while 0 joins 1. The
  // last three cases cross a class border and must miss.
  const Case cases[] = {{4, 3, true},  {3, 4, true}, {8, 5, true},  {24, 32, true}, {32, 17, true},
                        {16, 9, true}, {1, 0, true}, {2, 3, false}, {4, 8, false},  {16, 24, false}};
  for (const Case& c : cases) {
    ResetStandardPalettes();
    PaletteRef p = NewPalette(4);
    SetStandardPalette(p, c.registeredDepth, true);
    EXPECT_EQ(GetStandardPalette(c.askedDepth, true) == p, c.same)
        << c.registeredDepth << " " << c.askedDepth;
    // The flag selects a separate set of slots, so what was registered under true stays invisible
    // under false.
    EXPECT_EQ(GetStandardPalette(c.askedDepth, false), nullptr);
  }
}

TEST_F(PaletteTest, MakePaletteReturnsTheSharedStandardPalette) {
  std::vector<SColorRGBA> greys, colours;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(255 - i);
    greys.emplace_back(255, v, v, v);
    colours.emplace_back(255, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(v));
  }
  PaletteRef grey = MakePalette(greys.data(), 256, 0);  // no depth: always new
  PaletteRef colour = MakePalette(colours.data(), 256, 0);
  // Both palettes sit at depth 8 and differ only in the flag, so MakePalette has to pick between
  // them by comparing entries.
  SetStandardPalette(grey, 8, true);
  SetStandardPalette(colour, 8, false);

  EXPECT_EQ(MakePalette(greys.data(), 256, 8), grey);
  EXPECT_EQ(MakePalette(colours.data(), 256, 8), colour);
  EXPECT_NE(MakePalette(greys.data(), 256, 0), grey);
  EXPECT_EQ(MakePalette(greys.data(), 256, 1), nullptr);
  EXPECT_EQ(MakePalette(greys.data(), 256, 16), nullptr);
  // Entry 7 goes from red 248 to 249. That one bit must prevent sharing, and the result must carry
  // the changed value.
  greys[7].red ^= 1;
  PaletteRef other = MakePalette(greys.data(), 256, 8);
  EXPECT_NE(other, grey);
  EXPECT_EQ(other->Entry(7).red, greys[7].red);
  PaletteRef blank = MakePalette(nullptr, 3, 8);
  EXPECT_EQ(blank->Count(), 3);
  // The registry keeps its palettes alive for every image that shares them.
  const int before = grey->RefCount();
  // Depth 5 falls in the slot of depth 8. The count is compared with an earlier reading because
  // the registry holds references besides the local one.
  PaletteRef shared = GetStandardPalette(5, true);
  EXPECT_EQ(grey->RefCount(), before + 1);
}

TEST_F(PaletteTest, InvertedGrayPalette) {
  PaletteRef p = GetSharedInvertedGrayPalette();
  EXPECT_EQ(p->Count(), 256);
  EXPECT_EQ(p->Entry(0), (PaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(p->Entry(255), (PaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(p->Entry(100), (PaletteEntry{155, 155, 155, 0}));
  EXPECT_EQ(GetSharedInvertedGrayPalette(), p);
  EXPECT_NE(NewInvertedGrayPalette(), p);
  // p keeps the old palette alive here, so the new one cannot be placed at the same address and
  // the comparison by pointer stays meaningful.
  FreeSharedInvertedGrayPalette();
  EXPECT_NE(GetSharedInvertedGrayPalette(), p);  // a new one after the shared one was freed
  EXPECT_EQ(p->RefCount(), 1);                   // only this test still holds the old one
}

}  // namespace
