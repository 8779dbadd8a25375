// System-font outlines against FreeType's own decomposition of the same glyphs, the native
// outline reader on damaged answers, and the digit and number glyphs.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_prefs.h"
#include "engine/curves/spline_points.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/contour_iterator.h"
#include "outlineview/system_glyphs.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "ui/draw_dc.h"

namespace {

const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// What a receiver is handed, as text.
class Recorder : public CONTOUR_ITERATOR {
public:
  // One string per call, such as "M 3,4 /0": the kind, the points and the flag. Comparing two
  // lists thus checks order, coordinates and flags at once. Begin and End leave no entry.
  std::vector<std::string> events;
  void Begin() override {}
  void MoveTo(const IPOINT& p, int32_t flags) override { Add("M", {p}, flags); }
  void QuadTo(const QBEZIER& q, int32_t on) override { Add("Q", {q.s, q.c, q.e}, on); }
  void CurveTo(const BEZIER& b) override { Add("C", {b.p0, b.p1, b.p2, b.p3}, 0); }
  void Line(const ILINE& l) override { Add("L", {l.start, l.end}, 0); }
  void LineTo(const IPOINT& p) override { Add("T", {p}, 0); }
  int32_t Close() override {
    events.push_back("Z");
    return 0;
  }
  int32_t End() override { return 0; }

private:
  void Add(const char* kind, std::initializer_list<IPOINT> pts, int32_t extra) {
    std::string s = kind;
    for (const IPOINT& p : pts) s += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    events.push_back(s + " /" + std::to_string(extra));
  }
};

struct FtPoint {
  int32_t x, y;
  bool on;
};
using FtContour = std::vector<FtPoint>;

// FreeType's decomposition in whole pixels, each coordinate floored.
std::vector<FtContour> Decompose(FT_Face face, char32_t c) {
  std::vector<FtContour> out;
  // Leaves the glyph loaded in the face, where the caller reads its advance afterwards. A failed
  // load gives an empty list.
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return out;
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    // The shift by 6 drops the 26.6 fraction towards minus infinity: -16, a quarter pixel below
    // the baseline, becomes -1, where a division by 64 would give 0.
    static_cast<std::vector<FtContour>*>(u)->push_back({{static_cast<int32_t>(to->x >> 6), static_cast<int32_t>(to->y >> 6), true}});
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    static_cast<std::vector<FtContour>*>(u)->back().push_back({static_cast<int32_t>(to->x >> 6), static_cast<int32_t>(to->y >> 6), true});
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    auto& v = static_cast<std::vector<FtContour>*>(u)->back();
    v.push_back({static_cast<int32_t>(c->x >> 6), static_cast<int32_t>(c->y >> 6), false});
    v.push_back({static_cast<int32_t>(to->x >> 6), static_cast<int32_t>(to->y >> 6), true});
    return 0;
  };
  // A nonzero return stops the decomposition. TrueType glyphs have quadratic arcs, so a cubic is
  // not expected here.
  funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; };
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &out);
  return out;
}

// The contours the other way round and in reverse order, through the spline builder.
std::vector<std::string> Reversed(const std::vector<FtContour>& contours) {
  Recorder r;
  SPLINEPOINTS builder(&r);
  builder.Init();
  for (size_t k = contours.size(); k-- > 0;) {
    const FtContour& c = contours[k];
    builder.Start({c.back().x, c.back().y}, 0);
    // FreeType ends a contour by returning to its first point, so the front and the back are the
    // same place. The back is used by Start and index 0 is left out: of five points, 3, 2 and 1
    // are added here and Close goes back to the start.
    for (size_t i = c.size() - 1; i-- > 1;) builder.AddPoint({c[i].x, c[i].y}, c[i].on);
    builder.Close();
  }
  return r.events;
}

}  // namespace

TEST(SystemGlyphs, OutlinesAreFreeTypesReversedPointForPoint) {
  plat::FontDesc desc;
  // A negative height asks for the em size rather than the line height, which matches the 500
  // pixels set on the FreeType face below.
  desc.height = -500;
  desc.charSet = 0;
  desc.outPrecision = 4;
  desc.faceName = "Arial";
  const plat::Font font(desc);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (font.FamilyName() != "Liberation Sans" || FT_Init_FreeType(&library) != 0 ||
      FT_New_Face(library, kLiberationSans, 0, &face) != 0)
    GTEST_SKIP() << "Liberation Sans standing in for Arial is needed";
  FT_Set_Pixel_Sizes(face, 500, 500);
  plat::Surface memory(1, 1);
  plat::DC dc(&memory);
  dc.SelectFont(&font);
  for (char32_t c : std::u32string(U"0123456789AHOgs")) {
    SCOPED_TRACE(static_cast<char>(c));
    const std::vector<FtContour> contours = Decompose(face, c);
    ASSERT_FALSE(contours.empty());
    Recorder got;
    const int16_t advance = GetSystemGlyphOutline(&got, dc, c, 0, 0);
    // Unlike the coordinates, the advance is rounded to the nearest pixel: 100 in 26.6 units is
    // 1.56 pixels, and (100 + 32) >> 6 gives 2. The face still holds the glyph that Decompose
    // loaded.
    EXPECT_EQ(advance, (face->glyph->advance.x + 32) >> 6);
    EXPECT_EQ(got.events, Reversed(contours));
  }
  // Moved by the offsets; 'g' reaches below the baseline, where flooring matters.
  Recorder moved, plain;
  GetSystemGlyphOutline(&plain, dc, 'g', 0, 0);
  GetSystemGlyphOutline(&moved, dc, 'g', 7, -3);
  // The offsets may change coordinates but not the number of events.
  ASSERT_EQ(moved.events.size(), plain.events.size());
  EXPECT_NE(moved.events, plain.events);
  // A space: no outline, its advance.
  Recorder space;
  EXPECT_GT(GetSystemGlyphOutline(&space, dc, ' ', 0, 0), 0);
  EXPECT_TRUE(space.events.empty());
  // The narrow call maps through the code page: 0x80 is the euro sign there.
  EnginePrefs().unicodeOutlines = 0;
  Recorder euro, wide;
  GetSystemGlyphOutline(&euro, dc, 0x80, 0, 0);
  // Has to be switched back before the wide call, since 0x20AC is a Unicode value and not a code
  // page byte.
  EnginePrefs().unicodeOutlines = 1;
  GetSystemGlyphOutline(&wide, dc, 0x20AC, 0, 0);
  // Two empty recordings would also be equal, so the euro sign must have produced something.
  EXPECT_FALSE(euro.events.empty());
  EXPECT_EQ(euro.events, wide.events);
  ReleaseEnginePrefs();
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(SystemGlyphs, TheReaderStaysInsideADamagedAnswer) {
  // One polygon: start (1.5, -0.25), a line to (3, 4), a spline through (5, 6) to (7, 8).
  auto fixed = [](std::vector<uint8_t>& b, double v) {
    // Coordinates are 16.16 fixed point, stored low byte first: 1.5 becomes 98304 and -0.25
    // becomes -16384.
    const int32_t f = static_cast<int32_t>(v * 65536);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(f) >> (8 * i)));
  };
  std::vector<uint8_t> good;
  // The polygon header is 16 bytes: the size, still 0 here, the type, and the start point added
  // next. The two curve records follow at offsets 16 and 28, each with its kind and point count as
  // 16-bit values.
  for (uint32_t v : {0u, 24u}) for (int i = 0; i < 4; ++i) good.push_back(static_cast<uint8_t>(v >> (8 * i)));
  fixed(good, 1.5), fixed(good, -0.25);
  good.insert(good.end(), {1, 0, 1, 0});
  fixed(good, 3), fixed(good, 4);
  good.insert(good.end(), {2, 0, 2, 0});
  fixed(good, 5), fixed(good, 6), fixed(good, 7), fixed(good, 8);
  // The size comes to 16 + 12 + 20 = 48 bytes, which fits in the low byte, so the other three stay
  // 0.
  good[0] = static_cast<uint8_t>(good.size());

  std::vector<SYSTEMPOINT> points;
  ASSERT_TRUE(ReadSystemOutline(good.data(), static_cast<uint32_t>(good.size()), 10, 20, &points));
  // The start, the end of the line, then the control and the end of the spline.
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].x, 11);
  EXPECT_EQ(points[0].y, 19) << "the floor of -0.25";
  EXPECT_EQ(points[0].contourStart, 1);
  EXPECT_EQ(points[2].onCurve, 0);
  EXPECT_EQ(points[3].onCurve, 1);
  EXPECT_EQ(points[3].y, 28);

  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // Offset 0 is the low byte of the polygon size, where 200 exceeds the 48 bytes present and 8 is
  // less than the 16-byte header. Offset 30 is the spline's point count; nine points would need 72
  // bytes where 16 remain.
  for (const Damage& d : {Damage{"polygon longer than the answer", 0, 200}, Damage{"polygon shorter than its header", 0, 8},
                          Damage{"more points than the polygon holds", 30, 9}}) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = good;
    bad[d.at] = d.value;
    std::vector<SYSTEMPOINT> read;
    // Exactly as large as the answer, so that reading past it trips the address checker.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bad.size()]);
    std::memcpy(copy.get(), bad.data(), bad.size());
    EXPECT_FALSE(ReadSystemOutline(copy.get(), static_cast<uint32_t>(bad.size()), 0, 0, &read));
  }
  std::vector<SYSTEMPOINT> cut;
  // The polygon still claims 48 bytes but 45 are handed over, so a cut at the end must be refused
  // too.
  EXPECT_FALSE(ReadSystemOutline(good.data(), static_cast<uint32_t>(good.size() - 3), 0, 0, &cut));
}

TEST(SystemGlyphs, DigitsSpellNumbers) {
  GLYPH* digits[10] = {};
  // The array owns the ten glyphs until FreeDigitGlyphs, which also sets the entries to null; the
  // number built from them is a separate glyph with its own owner.
  BuildDigitGlyphs(digits);
  for (GLYPH* d : digits) {
    ASSERT_NE(d, nullptr);
    EXPECT_GT(d->NodeCount(), 0);
    EXPECT_GT(d->metrics[0].x, 0);
  }
  std::unique_ptr<GLYPH> number(BuildNumberGlyph(digits, 1907));
  EXPECT_EQ(number->metrics[0].x,
            digits[1]->metrics[0].x + digits[9]->metrics[0].x + digits[0]->metrics[0].x + digits[7]->metrics[0].x);
  EXPECT_EQ(number->NodeCount(),
            digits[1]->NodeCount() + digits[9]->NodeCount() + digits[0]->NodeCount() + digits[7]->NodeCount());
  // The 9 follows the 1, raised by 200 units.
  const PACKEDPOINT first9 = NODE::Point(digits[9]->GetNode(0), 1, 0, 0);
  // Nodes are appended digit by digit, so the first node of the 9 sits at the index equal to the
  // node count of the 1.
  const PACKEDPOINT placed = NODE::Point(number->GetNode(digits[1]->NodeCount()), 1, 0, 0);
  EXPECT_EQ(placed.x, first9.x + digits[1]->metrics[0].x);
  EXPECT_EQ(placed.y, first9.y + 200);
  // Comes after the comparisons because they still read the digits' metrics and nodes.
  FreeDigitGlyphs(digits);
  for (GLYPH* d : digits) EXPECT_EQ(d, nullptr);
}

TEST(SystemGlyphs, DrawnCharactersFillTheirBoxInColourSamplesOnTheCopy) {
  plat::FontDesc desc;
  desc.height = -60;
  desc.faceName = "Arial";
  const plat::Font font(desc);
  plat::GlyphMetrics m;
  // Asks for the metrics alone, so there is no buffer and its size is 0.
  ASSERT_NE(font.GetGlyphOutline(U'O', plat::GGO_METRICS, &m, 0, nullptr), plat::GDI_ERROR);
  // The pen stands at (20,90). The glyph origin counts upwards from the baseline and the surface
  // downwards, so the top is 90 minus the origin's y.
  const plat::Rect box{20 + m.glyphOrigin.x, 90 - m.glyphOrigin.y, 20 + m.glyphOrigin.x + static_cast<int32_t>(m.blackBoxX),
                       90 - m.glyphOrigin.y + static_cast<int32_t>(m.blackBoxY)};
  for (bool copy : {true, false}) {
    SCOPED_TRACE(copy);
    plat::Surface s(200, 120);
    s.Fill(0xFFFFFFFFu);
    plat::DC dc(&s);
    dc.SelectFont(&font);
    CDrawDC draw;
    if (copy)
      draw.AttachDIBSection(&dc, &s, 0, 0);
    else
      draw.AttachDC(&dc);
    DrawSystemChar(draw, {20, 90}, 'O', 0x000000);
    DrawSystemChar(draw, {500, 90}, 'O', 0x000000);  // beyond the clip box: nothing, quietly
    // Starts inside out, so the first inked pixel sets all four sides; if nothing is drawn, the
    // box checks below fail.
    plat::Rect ink{1000, 1000, -1, -1};
    bool fringe = false;
    for (int32_t y = 0; y < 120; ++y)
      for (int32_t x = 0; x < 200; ++x) {
        const uint32_t v = s.At(x, y) & 0xFFFFFF;
        if (v == 0xFFFFFF) continue;
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
        // Text drawn in black on white with one sample per pixel has equal red, green and blue; a
        // difference between the channels shows that they were sampled separately.
        fringe = fringe || (v & 0xFF) != ((v >> 8) & 0xFF) || (v & 0xFF) != (v >> 16);
      }
    EXPECT_NEAR(ink.left, box.left, 1);
    EXPECT_NEAR(ink.right, box.right, 1);
    EXPECT_NEAR(ink.top, box.top, 1);
    EXPECT_NEAR(ink.bottom, box.bottom, 1);
    EXPECT_EQ(fringe, copy) << "three samples a pixel on the copy, their mean on the device";
    EXPECT_EQ(s.At((box.left + box.right) / 2, (box.top + box.bottom) / 2) & 0xFFFFFF, 0xFFFFFFu) << "the counter";
    if (copy) draw.DetachDIBSection();
    // Drops the pointer to the test's own DC before `draw` is destroyed at the end of the pass.
    draw.drawDC = nullptr;
  }
}
