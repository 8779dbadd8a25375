// The GDI table entry by entry, its display test, its rebuilds and the saturation boost of
// pen 4 against Python's colorsys.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine_prefs.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/sys_colors.h"
#include "ui/gdi_resources.h"
#include "ui/ui_resources.h"

using plat::Brush;
using plat::ColorRef;

namespace {

// A fresh table over the installed bitmaps, with default preferences.
struct Table {
  // The order matters: releasing the preferences brings back the defaults, and the bitmaps must be
  // installed before the table is built, because it loads them while constructing.
  explicit Table(const DisplayDesc& d = {}) {
    ReleaseEnginePrefs();
    InstallUiResources();
    table = std::make_unique<CGdiResources>(d);
  }
  ~Table() {
    // The table is destroyed explicitly before its resources are removed; left to the member's own
    // destruction, it would go only after this body had finished.
    table.reset();
    plat::RemoveResources(&UiResources());
    ReleaseEnginePrefs();
  }
  std::unique_ptr<CGdiResources> table;
};

bool SamePixels(plat::Bitmap* a, const plat::Bitmap* b) {
  // Both must be of the same kind before the casts below, since mono bitmaps and colour surfaces
  // are read through different classes.
  if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height() || a->IsMono() != b->IsMono()) return false;
  for (int32_t y = 0; y < a->Height(); ++y)
    for (int32_t x = 0; x < a->Width(); ++x) {
      if (a->IsMono()) {
        if (static_cast<plat::MonoBitmap*>(a)->Get(x, y) != static_cast<const plat::MonoBitmap*>(b)->Get(x, y))
          return false;
      } else if (static_cast<plat::Surface*>(a)->At(x, y) != static_cast<const plat::Surface*>(b)->At(x, y)) {
        return false;
      }
    }
  return true;
}

}  // namespace

// Walks through the pens, brushes, bitmaps and fonts by index, because drawing code picks entries
// by number. A change of order breaks this test even when the same set of objects is still built.
// Entries taken from system colours are compared with GetSysColor, so they follow the platform's
// current scheme.
TEST(GdiResources, EveryEntryAsBuilt) {
  Table t;
  CGdiResources& g = *t.table;
  EXPECT_EQ(g.bitmapCount, 17);
  EXPECT_EQ(g.penCount, 35);
  EXPECT_EQ(g.brushCount, 13);
  EXPECT_EQ(g.fontCount, 7);
  EXPECT_EQ(g.trueColor, 1);
  EXPECT_EQ(g.lightGrey, 0xC0C0C0u);

  using plat::PS_DASH, plat::PS_DOT, plat::PS_SOLID;
  const struct {
    int32_t style;
    ColorRef colour;
  } pens[35] = {
      {PS_SOLID, 0x000000}, {PS_SOLID, 0xC0C0C0}, {PS_SOLID, 0x0000FF}, {PS_DOT, 0x50AC50}, {PS_DOT, 0x8C8C8C},
      {PS_DASH, 0x8C8C8C},  {PS_SOLID, 0xC0C0C0}, {PS_SOLID, 0x808080}, {PS_SOLID, 0xFFFFFF}, {PS_DOT, 0xFF0000},
      {PS_DASH, 0x00FF00},  {PS_DOT, 0x0000FF},   {PS_SOLID, 0x808080}, {PS_SOLID, 0x8080FF}, {PS_SOLID, 0xFF8080},
      {PS_SOLID, 0x00FF00}, {PS_SOLID, 0xFFFF00}, {PS_DOT, 0x808000},   {PS_DOT, 0xFFFF00},   {PS_SOLID, 0x808040},
      {PS_SOLID, 0x808000}, {PS_SOLID, 0xC0C000}, {PS_SOLID, plat::GetSysColor(plat::COLOR_3DDKSHADOW)},
      {PS_SOLID, plat::GetSysColor(plat::COLOR_BTNFACE)}, {PS_SOLID, plat::GetSysColor(plat::COLOR_BTNSHADOW)},
      {PS_SOLID, plat::GetSysColor(plat::COLOR_BTNHIGHLIGHT)}, {PS_DOT, 0x000000}, {PS_SOLID, 0xC0C0C0},
      {PS_SOLID, 0xC0C0FF}, {PS_SOLID, 0x8C8C8C}, {PS_SOLID, 0xD2D2D2}, {PS_SOLID, 0xE0E0E0}, {PS_SOLID, 0x404040},
      {PS_SOLID, 0xB0F0B0}, {PS_SOLID, 0x000000},
  };
  for (int32_t i = 0; i < 35; ++i) {
    SCOPED_TRACE(testing::Message() << "pen " << i);
    const plat::Pen* p = g.Pen(i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Style(), pens[i].style);
    EXPECT_EQ(p->Width(), 0);
    EXPECT_EQ(p->Color(), pens[i].colour);
  }

  using K = Brush::Kind;
  const struct {
    K kind;
    ColorRef colour;
  } brushes[13] = {
      {K::Solid, 0xE0FFFF}, {K::Solid, 0xFFFF00}, {K::Solid, 0x80FFFF}, {K::Solid, 0x00C0C0},
      {K::MonoPattern, 0},  {K::Solid, 0x0000FF}, {K::Solid, 0xFFFF00}, {K::Solid, 0x3F3F3F},
      {K::Hatch, 0x3F3F3F}, {K::Solid, plat::GetSysColor(plat::COLOR_BTNFACE)},
      {K::Solid, plat::GetSysColor(plat::COLOR_BTNSHADOW)}, {K::Solid, 0xC8C8C8}, {K::Solid, 0x000000},
  };
  for (int32_t i = 0; i < 13; ++i) {
    SCOPED_TRACE(testing::Message() << "brush " << i);
    const Brush* b = g.Brush(i);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetKind(), brushes[i].kind);
    // A pattern brush has no colour of its own to compare; its bits are checked separately below.
    if (brushes[i].kind != K::MonoPattern) {
      EXPECT_EQ(b->Color(), brushes[i].colour);
    }
  }
  EXPECT_EQ(g.Brush(8)->HatchStyle(), plat::HS_FDIAGONAL);
  const std::array<uint8_t, 8> checker{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  EXPECT_EQ(g.Brush(4)->Bits(), checker);

  const struct {
    uint32_t resource;
    int32_t w, h, depth;
  } bitmaps[17] = {
      {612, 119, 56, 4}, {252, 27, 6, 4}, {250, 200, 23, 4}, {247, 66, 8, 4},  {258, 44, 5, 1},  {263, 27, 14, 4},
      {254, 55, 11, 4},  {256, 16, 26, 4}, {260, 42, 7, 4},  {213, 48, 14, 4}, {341, 55, 22, 4}, {521, 9, 36, 4},
      {400, 30, 20, 4},  {421, 13, 13, 1}, {523, 33, 11, 1}, {618, 21, 12, 1}, {612, 119, 56, 4},
  };
  for (int32_t i = 0; i < 17; ++i) {
    SCOPED_TRACE(testing::Message() << "bitmap " << i);
    plat::Bitmap* b = g.Bitmap(i);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), bitmaps[i].w);
    EXPECT_EQ(b->Height(), bitmaps[i].h);
    // Only resources of depth 1 become mono bitmaps; the 4-bit ones are loaded as colour surfaces.
    EXPECT_EQ(b->IsMono(), bitmaps[i].depth == 1);
    const plat::ImageResource* r = plat::FindImageResource(bitmaps[i].resource, plat::ImageKind::bitmap);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->depth, bitmaps[i].depth);
    // The reloaded resource is the reference. Entries 0 and 16 both show 612 here, because the
    // default preferences choose that set for entry 0 too.
    EXPECT_TRUE(SamePixels(b, LoadResourceBitmap(bitmaps[i].resource).get()));
  }

  const struct {
    const char* face;
    int32_t points, escapement;
  } fonts[7] = {{"Small Fonts", 60, 0},          {"Small Fonts", 70, 0}, {"Microsoft Sans Serif", 80, 0},
                {"Small Fonts", 60, 0},          {"Microsoft Sans Serif", 70, 0}, {"Small Fonts", 60, 900},
                {"Microsoft Sans Serif", 70, 0}};
  for (int32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(testing::Message() << "font " << i);
    const plat::Font* f = g.Font(i);
    ASSERT_NE(f, nullptr);
    // A font made from the same point size and face supplies the expected name and height.
    // Rotation is compared with the table instead; it is in tenths of a degree, so font 5 with 900
    // stands at 90 degrees.
    const auto made = plat::Font::CreatePointFont(fonts[i].points, fonts[i].face);
    EXPECT_EQ(f->Desc().faceName, made->Desc().faceName);
    EXPECT_EQ(f->Desc().height, made->Desc().height);
    EXPECT_EQ(f->Desc().escapement, fonts[i].escapement);
    EXPECT_EQ(f->Desc().orientation, fonts[i].escapement);
  }
  EXPECT_GE(g.font0TextHeight, 8);
  EXPECT_GE(g.font1TextHeight, 8);
  // The stored height is the measured one, but never less than 8.
  EXPECT_EQ(g.font1TextHeight, std::max(g.Font(1)->TextExtent(U"HHH").cy, 8));

  // An index nobody filled grows the list and answers nothing.
  EXPECT_EQ(g.Pen(40), nullptr);
  // Asking for index 40 extends the list to 41 slots, with the new ones empty. A negative index
  // answers null as well.
  EXPECT_EQ(g.PenCount(), 41);
  EXPECT_EQ(g.Bitmap(-1), nullptr);

  // The local table t is not the shared one, so the global accessor is still null at this point.
  EXPECT_EQ(GdiResources(), nullptr);
  CGdiResources* shared = CreateGdiResources();
  EXPECT_EQ(CreateGdiResources(), shared) << "one table";
  // One delete is enough after two creates: the shared table is not reference counted.
  DeleteGdiResources();
  EXPECT_EQ(GdiResources(), nullptr);
}

TEST(GdiResources, DisplayAndMarkerSetChooseTheirEntries) {
  {
    // A display with 256 colours turns trueColor off and raises the grey level to 0x80. That level
    // fills all three channels of the hatch colour, 0x808080, which brush 8 then uses; the 16-bit
    // display below gets 0x3F and 0x3F3F3F in the same way.
    Table t(DisplayDesc{true, 256, 8});
    EXPECT_EQ(t.table->trueColor, 0);
    EXPECT_EQ(t.table->greyLevel, 0x80);
    EXPECT_EQ(t.table->hatchColor, 0x808080u);
    EXPECT_EQ(t.table->Brush(8)->Color(), 0x808080u);
  }
  {
    Table t(DisplayDesc{true, 65536, 16});
    EXPECT_EQ(t.table->greyLevel, 0x3F);
    EXPECT_EQ(t.table->Brush(8)->Color(), 0x3F3F3Fu);
  }
  {
    Table t(DisplayDesc{false, 0, 1});
    EXPECT_EQ(t.table->trueColor, 0);
  }
  ReleaseEnginePrefs();
  InstallUiResources();
  // The preference has to be set before the table is constructed. The Table helper cannot be used
  // here, because it resets the preferences and builds at once.
  EnginePrefs().altFirstBitmap = 0;
  CGdiResources g;
  EXPECT_TRUE(SamePixels(g.Bitmap(0), LoadResourceBitmap(122).get()));
  EXPECT_FALSE(SamePixels(g.Bitmap(0), LoadResourceBitmap(612).get())) << "the two sets differ";
  // Entry 16 shows 612 whatever the preference says, while entry 0 switches to 122.
  EXPECT_TRUE(SamePixels(g.Bitmap(16), LoadResourceBitmap(612).get()));
  plat::RemoveResources(&UiResources());
  ReleaseEnginePrefs();
}

TEST(GdiResources, RebuildsReplaceExactlyTheirEntries) {
  Table t;
  CGdiResources& g = *t.table;
  // Records the address of each entry under its name. A rebuilt entry is a new object, so a
  // different address shows that it was replaced.
  auto snapshot = [&] {
    std::map<std::string, const void*> s;
    for (int32_t i = 0; i < 35; ++i) s["pen " + std::to_string(i)] = g.Pen(i);
    for (int32_t i = 0; i < 13; ++i) s["brush " + std::to_string(i)] = g.Brush(i);
    for (int32_t i = 0; i < 17; ++i) s["bitmap " + std::to_string(i)] = g.Bitmap(i);
    for (int32_t i = 0; i < 7; ++i) s["font " + std::to_string(i)] = g.Font(i);
    return s;
  };
  // Names come out in the map's text order, which is why the expected lists put "brush 10" before
  // "brush 9" and "pen 34" before "pen 4".
  auto changed = [&](const std::map<std::string, const void*>& before) {
    std::vector<std::string> out;
    for (const auto& [name, p] : snapshot())
      if (before.at(name) != p) out.push_back(name);
    return out;
  };
  using V = std::vector<std::string>;
  auto before = snapshot();
  EnginePrefs().colour12 = 0x123456;
  // The change of colour12 shows in pen 9, but the other preference entries are replaced too,
  // although their colours stayed the same. Pointers to them fetched before this call must be
  // fetched again.
  g.RebuildPreferencePens();
  EXPECT_EQ(changed(before), (V{"brush 12", "pen 11", "pen 12", "pen 19", "pen 27", "pen 28", "pen 29", "pen 31",
                                "pen 32", "pen 34", "pen 4", "pen 5", "pen 9"}));
  EXPECT_EQ(g.Pen(9)->Color(), 0x123456u);
  // A new snapshot is needed after each rebuild, or the entries replaced by the earlier one would
  // be listed again.
  before = snapshot();
  g.RebuildSystemColors();
  EXPECT_EQ(changed(before), (V{"brush 10", "brush 9", "pen 22", "pen 23", "pen 24", "pen 25"}));
  before = snapshot();
  g.RebuildFonts();
  EXPECT_EQ(changed(before), (V{"font 0", "font 1", "font 2", "font 3", "font 4", "font 5", "font 6"}));
  EXPECT_GE(g.font0TextHeight, 8);
}

TEST(GdiResources, SaturationBoostAsColorsys) {
  // Grey has saturation 0, and multiplying that by any factor leaves it at 0.
  EXPECT_EQ(BoostSaturation(0x8C8C8C, 1.27), 0x8C8C8Cu) << "grey stays grey";
  EXPECT_EQ(BoostSaturation(0x0000FF, 1.27), 0x0000FFu) << "full saturation is kept";
  EXPECT_EQ(BoostSaturation(0xAB0000FF, 1.27), 0x0000FFu) << "cut to 24 bits";
  // The fixed seed gives the same 2000 colours on each run, so a mismatch can be reproduced.
  std::mt19937 rng(20261212);
  std::vector<ColorRef> colours(2000);
  std::ostringstream list;
  for (ColorRef& c : colours) {
    c = rng() & 0xFFFFFF;
    list << c << " ";
  }
  // Red sits in the low byte of a ColorRef, hence the shifts by 8 and 16. Colours at full
  // saturation are printed untouched; the others get s * 1.27, capped at 1. The ceil(v*255-0.5)
  // rounds exact halves down, so 2.5 becomes 2, where ordinary rounding could differ by one.
  const std::string script =
      "import colorsys,math,sys\n"
      "for w in sys.argv[1:]:\n"
      " c=int(w); r,g,b=(c&255)/255,(c>>8&255)/255,(c>>16&255)/255\n"
      " h,l,s=colorsys.rgb_to_hls(r,g,b)\n"
      " if s>=1: print(c); continue\n"
      " r,g,b=colorsys.hls_to_rgb(h,l,min(s*1.27,1.0))\n"
      " f=lambda v: int(math.ceil(v*255-0.5))\n"
      " print(f(r)|f(g)<<8|f(b)<<16)\n";
  // The script is passed to the shell in single quotes, so it must not contain one itself. The
  // colours follow as decimal arguments, and one line comes back for each.
  const std::string command = "/usr/bin/python3 -c '" + script + "' " + list.str() + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) GTEST_SKIP() << "python3 cannot be started";
  std::vector<ColorRef> expected;
  unsigned long v;
  while (fscanf(pipe, "%lu", &v) == 1) expected.push_back(static_cast<ColorRef>(v));
  pclose(pipe);
  // popen succeeds as long as the shell starts, so a missing Python shows up only as empty output.
  if (expected.empty()) GTEST_SKIP() << "no python3 with colorsys at /usr/bin/python3";
  // A script that stopped halfway fails here, before the loop indexes both lists.
  ASSERT_EQ(expected.size(), colours.size());
  for (size_t i = 0; i < colours.size(); ++i)
    ASSERT_EQ(BoostSaturation(colours[i], 1.27), expected[i]) << std::hex << colours[i];
}
