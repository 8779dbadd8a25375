#include "pixmap/colour/inv_color_table.h"
#include "pixmap/core/palette.h"
#include "../core/pixmap_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};

PaletteRef PaletteOf(const std::vector<Rgb>& entries) {
  PaletteRef p = NewPalette(static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i)
    SetPaletteEntryRGB(p.get(), static_cast<int>(i), static_cast<uint8_t>(entries[i].r),
                       static_cast<uint8_t>(entries[i].g), static_cast<uint8_t>(entries[i].b));
  return p;
}

class InvColorTableTest : public ::testing::Test {
protected:
  void TearDown() override { ResetInvColorTableStorage(); }
};

TEST_F(InvColorTableTest, NearestColourEqualsBruteForce) {
  std::mt19937 rng(1234);
  const auto byte = [&] { return static_cast<int>(rng() & 255); };
  std::vector<PaletteRef> palettes;
  for (int size : {2, 16, 256, 300}) {
    std::vector<Rgb> entries;
    for (int i = 0; i < size; ++i) entries.push_back({byte(), byte(), byte()});
    palettes.push_back(PaletteOf(entries));
  }
  // A coarse cube with repeated entries: many ties, which go to the lower index.
  std::vector<Rgb> cube;
  for (int i = 0; i < 64; ++i) cube.push_back({(i & 3) * 85, ((i >> 2) & 3) * 85, (i >> 4) * 85});
  for (int i = 0; i < 64; ++i) cube.push_back(cube[static_cast<size_t>(i)]);
  palettes.push_back(PaletteOf(cube));

  for (const PaletteRef& p : palettes) {
    CInvColorTable* table = GetInvColorTableForPalette(p.get());
    ASSERT_FALSE(table->IsGray());
    std::vector<uint32_t> colours = {0x00ffffff, 0xffffffff, 0xff000000, 0x00000000, 0x80808080};
    for (int i = 0; i < 4000; ++i) {
      uint32_t alpha = (i % 3 == 0) ? 255 : (i % 3 == 1 ? rng() & 255 : 0);
      colours.push_back(alpha << 24 | (rng() & 0xffffff));
    }
    // Twice, so that the second round is answered from the cache where the first left it.
    for (int round = 0; round < 2; ++round)
      for (uint32_t c : colours)
        ASSERT_EQ(table->FindNearest(SColorRGBA::FromWord(c)), pixtest::BruteForceNearest(*p, c))
            << "palette of " << p->Count() << ", colour " << std::hex << c;
  }
}

TEST_F(InvColorTableTest, NearestColourRules) {
  PaletteRef p =
      PaletteOf({{255, 255, 0}, {0, 0, 0}, {255, 255, 255}, {127, 127, 127}, {0, 0, 0}, {0, 3, 253}});
  CInvColorTable* t = GetInvColorTableForPalette(p.get());
  struct Case {
    uint32_t colour;
    int index;
  };
  const Case cases[] = {
      {0x00ffffff, 0},  // empty white is index 0 although entry 2 matches exactly
      {0xffffffff, 2},  // opaque white is an ordinary colour
      {0xff000000, 1},  // black twice: the first
      {0x80000000, 3},  // matched on white (127), not by its stored channels
      {0x00000000, 2},  // alpha 0 is white on white
      {0xff0003fd, 5},  // key 1021 shares cache slot 0 with black
  };
  for (int round = 0; round < 3; ++round)
    for (const Case& c : cases)
      EXPECT_EQ(t->FindNearest(SColorRGBA::FromWord(c.colour)), c.index) << std::hex << c.colour;
}

TEST_F(InvColorTableTest, GreyPalettesMapByDarkness) {
  PaletteRef bw = PaletteOf({{255, 255, 255}, {0, 0, 0}});
  CInvColorTable* t = GetInvColorTableForPalette(bw.get());
  ASSERT_TRUE(t->IsGray());
  for (int d = 0; d < 256; ++d)
    EXPECT_EQ(t->IndexForDarkness(static_cast<uint16_t>(d)), d < 128 ? 0 : 1) << d;

  // Equal errors go to the lower index.
  PaletteRef ties = PaletteOf({{200, 200, 200}, {100, 100, 100}, {100, 100, 100}});
  t = GetInvColorTableForPalette(ties.get());
  EXPECT_EQ(t->IndexForDarkness(105), 0);  // 255 - 200 = 55 and 155 are 50 away
  EXPECT_EQ(t->IndexForDarkness(155), 1);

  // No palette: a grey table without entries, every colour index 0.
  CInvColorTable* none = GetInvColorTableForPalette(nullptr);
  EXPECT_TRUE(none->IsGray());
  EXPECT_EQ(none->IndexForDarkness(200), 0);
  EXPECT_EQ(none->FindNearest(SColorRGBA::FromWord(0xff123456)), 0);
}

TEST_F(InvColorTableTest, OneSharedTablePerLivingPalette) {
  CInvTabStorageArray& store = InvColorTableStorage();
  PaletteRef a = PaletteOf({{1, 2, 3}, {4, 5, 6}});
  PaletteRef b = PaletteOf({{7, 8, 9}, {1, 1, 1}});
  CInvColorTable* tb = GetInvColorTableForPalette(b.get());
  CInvColorTable* ta = GetInvColorTableForPalette(a.get());
  EXPECT_EQ(GetInvColorTableForPalette(a.get()), ta);
  EXPECT_EQ(GetInvColorTableForPalette(b.get()), tb);
  ASSERT_EQ(store.Count(), 2);
  EXPECT_LT(store[0].key, store[1].key);  // kept sorted whatever the order of requests

  EXPECT_EQ(store.RemoveTable(0), 0);  // absent key
  const uint64_t generation = store.Generation();
  RemoveInvColorTable(b.get());
  EXPECT_EQ(store.Count(), 1);
  EXPECT_GT(store.Generation(), generation);
  EXPECT_NE(GetInvColorTableForPalette(b.get()), nullptr);  // rebuilt on demand
  EXPECT_EQ(store.Count(), 2);
}

// A freed palette takes its table with it, so a later palette (at the same address or not)
// never meets a table built from other colours.
TEST_F(InvColorTableTest, DeadPalettesLeaveNoTableBehind) {
  CInvTabStorageArray& store = InvColorTableStorage();
  std::vector<uint64_t> serials;
  for (int i = 0; i < 50; ++i) {
    const int level = i * 5;
    // The probe colour moves to another index in each palette.
    std::vector<Rgb> entries = {{255, 0, 0}, {0, 255, 0}, {0, 0, 0}};
    entries[static_cast<size_t>(i % 3)] = {level, level, 255};
    PaletteRef p = PaletteOf(entries);
    serials.push_back(p->Serial());
    CInvColorTable* t = GetInvColorTableForPalette(p.get());
    EXPECT_EQ(store.Count(), 1);
    const uint32_t probe =
        0xff000000u | static_cast<uint32_t>(level) << 16 | static_cast<uint32_t>(level) << 8 | 255;
    EXPECT_EQ(t->FindNearest(SColorRGBA::FromWord(probe)), i % 3) << i;
  }
  EXPECT_EQ(store.Count(), 0);
  for (size_t i = 1; i < serials.size(); ++i) EXPECT_GT(serials[i], serials[i - 1]);
}

}  // namespace
