/*
 * Measures and draws text, then checks where the ink landed. Fonts are made by pixel height or
 * point size and selected into a DC, and the reported extent or metrics are compared with the
 * pixels that changed. Exact glyph shapes are not compared, so most limits are boxes with a little
 * slack. The last test draws one large sample of lines, shapes and text, saves it as a PNG, and
 * then reads regions of the same surface back, which works only while those regions stay apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/gdi/dc.h"
#include "test_support.h"

using namespace plat;

namespace {

// Bounding box of the pixels that differ from `paper`.
Rect InkBox(const Surface& s, uint32_t paper) {
  // Starts inside out, so the first differing pixel sets all four sides. With no ink at all the
  // box stays empty, which callers can test with IsEmpty.
  Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x)
      if ((s.At(x, y) & 0xFFFFFF) != paper) box = Union(box, {x, y, x + 1, y + 1});
  return box;
}

int32_t InkCount(const Surface& s, uint32_t paper) {
  int32_t n = 0;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) n += (s.At(x, y) & 0xFFFFFF) != paper;
  return n;
}

// The height is negated because a negative value asks for the em size in pixels, while a positive
// one asks for the cell height.
std::unique_ptr<Font> MakeFont(const char* face, int32_t px, bool italic = false, bool mono = false) {
  FontDesc d;
  d.height = -px;
  d.italic = italic;
  d.quality = mono ? NONANTIALIASED_QUALITY : DEFAULT_QUALITY;
  d.faceName = face;
  return std::make_unique<Font>(d);
}

}  // namespace

TEST(PlatText, FacesResolveThroughTheSubstitutions) {
  EXPECT_EQ(MakeFont("Arial", 12)->FamilyName(), "Liberation Sans");
  EXPECT_EQ(MakeFont("times new roman", 12)->FamilyName(), "Liberation Serif");
  EXPECT_EQ(MakeFont("Courier New", 12)->FamilyName(), "Liberation Mono");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and lets any variant of the family pass.
  EXPECT_EQ(MakeFont("Small Fonts", 8)->FamilyName().rfind("DejaVu Sans", 0), 0u);
  EXPECT_FALSE(MakeFont("No Such Face At All", 12)->FamilyName().empty()) << "falls back to a face";
  // Sizes are in tenths of a point: 80 is 8 points, and 8 * 96 / 72 = 10.67 rounds to 11 pixels,
  // stored as -11.
  auto point = Font::CreatePointFont(80, "Microsoft Sans Serif");
  EXPECT_EQ(point->Desc().height, -11) << "8 points at 96 pixels an inch";
  EXPECT_EQ(point->PixelsPerEm(), 11);
  const TextMetrics& tm = point->Metrics();
  EXPECT_EQ(tm.height, tm.ascent + tm.descent);
  EXPECT_GE(tm.height, 11);
  FontDesc cell{.height = 20, .faceName = "Arial"};
  EXPECT_EQ(Font(cell).Metrics().height, 20) << "a positive height asks for the cell height";
}

// Every glyph drawn at a point lies inside the box its extent reports there, for grey and
// mono rendering, upright and italic faces, at small and large sizes.
TEST(PlatText, GlyphInkStaysInsideTheReportedExtent) {
  struct Face {
    const char* name;
    bool italic;
  };
  const Face faces[] = {
      {"Arial", false}, {"Times New Roman", true}, {"Courier New", false}, {"Small Fonts", false}};
  // Takes 0x21 to 0x7E and 0xA1 to 0xFF, 189 characters in all, each tested alone and followed by
  // one string of letters that reach far out of their cells.
  std::string chars;
  for (int c = 0x21; c < 0x100; ++c)
    if (c < 0x7F || c > 0xA0) chars.push_back(static_cast<char>(c));
  for (const Face& face : faces) {
    for (int32_t px : {8, 13, 27}) {
      for (bool mono : {false, true}) {
        auto font = MakeFont(face.name, px, face.italic, mono);
        for (const std::string& text : [&] {
               std::vector<std::string> v;
               for (char c : chars) v.emplace_back(1, c);
               v.emplace_back("jfff\xC5gy");
               return v;
             }()) {
          // Text starts one em in from the left and top, so ink that strays out of its box on
          // those sides still lands on the surface and is caught.
          Surface s(px * 8, px * 4);
          s.Fill(0xFFFFFF);
          DC dc(&s);
          dc.SelectFont(font.get());
          dc.SetBkMode(TRANSPARENT);
          const Point at{px, px};
          dc.TextOut(at.x, at.y, text);
          const Size ext = dc.GetTextExtent(text);
          const Rect ink = InkBox(s, 0xFFFFFF);
          if (ink.IsEmpty()) continue;
          const Rect box{at.x, at.y, at.x + ext.cx, at.y + ext.cy};
          // The union equals the box only if the ink adds nothing to it on any side.
          ASSERT_EQ(Union(box, ink), box)
              << face.name << " " << px << "px" << (mono ? " mono" : "") << " '" << text << "'";
          // Counting works for one glyph only, since neighbours in a longer text may share pixels.
          // Every pixel with coverage, however faint, has to change the paper.
          if (text.size() == 1) {
            // And nothing of the glyph was cut off to keep it there.
            const GlyphImage* g = font->Glyph(DecodeCp1252(text)[0], mono);
            ASSERT_EQ(InkCount(s, 0xFFFFFF),
                      std::count_if(g->coverage.begin(), g->coverage.end(), [](uint8_t a) { return a != 0; }))
                << face.name << " " << px << "px" << (mono ? " mono" : "") << " '" << text << "'";
          }
        }
      }
    }
  }
}

TEST(PlatText, DrawTextPlacesMeasuresAndWraps) {
  auto font = MakeFont("Arial", 12);
  Surface s(200, 100);
  DC dc(&s);
  dc.SelectFont(font.get());
  const int32_t lineH = font->Metrics().height;
  const Size one = dc.GetTextExtent("Hello");

  // With DT_CALCRECT nothing is drawn: the rectangle receives the measured size, its left and top
  // stay, and the height is returned.
  Rect r{10, 10, 10, 10};
  EXPECT_EQ(dc.DrawText("Hello", &r, DT_SINGLELINE | DT_CALCRECT), lineH);
  EXPECT_EQ(r, (Rect{10, 10, 10 + one.cx, 10 + lineH}));
  r = {0, 0, 0, 0};
  EXPECT_EQ(dc.DrawText("Hello\nHello, world", &r, DT_CALCRECT), 2 * lineH);
  // The widest line decides the right edge, here the second.
  EXPECT_EQ(r.right, dc.GetTextExtent("Hello, world").cx);
  r = {0, 0, 60, 0};
  dc.DrawText("aaa bbb ccc ddd eee fff", &r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GT(r.bottom, 2 * lineH) << "wrapped into several lines";
  EXPECT_LE(r.right, 60);
  r = {0, 0, 100, 0};
  EXPECT_EQ(dc.DrawText("&&x", &r, DT_CALCRECT | DT_SINGLELINE), lineH);
  EXPECT_EQ(r.right, dc.GetTextExtent("&x").cx) << "&& is one ampersand";

  // Placement inside the rectangle: centred, right-aligned, vertically centred, clipped.
  struct Case {
    uint32_t format;
    int32_t inkLeftMin, inkLeftMax, inkTopMin, inkTopMax;
  };
  // The text is placed by its extent, but the first letter's ink may begin slightly inside it,
  // hence the two pixels of slack in the cases below.
  const int32_t cx = (200 - one.cx) / 2;
  const int32_t vy = (100 - lineH) / 2;
  const Case cases[] = {
      {DT_SINGLELINE, 0, 2, 0, lineH},
      {DT_SINGLELINE | DT_CENTER, cx, cx + 2, 0, lineH},
      {DT_SINGLELINE | DT_RIGHT, 200 - one.cx, 200 - one.cx + 2, 0, lineH},
      {DT_SINGLELINE | DT_VCENTER | DT_CENTER, cx, cx + 2, vy, vy + lineH},
      {DT_SINGLELINE | DT_BOTTOM, 0, 2, 100 - lineH, 100},
  };
  for (const Case& c : cases) {
    s.Fill(0xFFFFFF);
    Rect box{0, 0, 200, 100};
    const int32_t h = dc.DrawText("Hello", &box, c.format);
    const Rect ink = InkBox(s, 0xFFFFFF);
    EXPECT_GE(ink.left, c.inkLeftMin) << c.format;
    EXPECT_LE(ink.left, c.inkLeftMax) << c.format;
    EXPECT_GE(ink.top, c.inkTopMin) << c.format;
    // The last bound is held against the bottom of the ink, so the last two numbers of a case
    // together fence in the line's cell.
    EXPECT_LE(ink.bottom, c.inkTopMax) << c.format;
    // The result is the distance from the top of the box to the bottom of the text, not the text
    // height alone. With a line height of 14, vertical centring would give (100 - 14) / 2 + 14 =
    // 57.
    EXPECT_EQ(h, (c.format & DT_VCENTER) ? vy + lineH : (c.format & DT_BOTTOM) ? 100 : lineH) << c.format;
  }
  s.Fill(0xFFFFFF);
  Rect narrow{0, 0, 8, 100};
  dc.DrawText("Hello", &narrow, DT_SINGLELINE);
  EXPECT_LE(InkBox(s, 0xFFFFFF).right, 8) << "clipped to the rectangle";
  s.Fill(0xFFFFFF);
  // The same rectangle without clipping shows that the text really is wider than 8 pixels, so the
  // check before it was not passed by chance.
  dc.DrawText("Hello", &narrow, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(InkBox(s, 0xFFFFFF).right, 8);

  // '&' underlines the next character: more ink below the baseline than without.
  auto inkRows = [&](const char* text) {
    s.Fill(0xFFFFFF);
    Rect box{0, 0, 200, 100};
    dc.DrawText(text, &box, DT_SINGLELINE);
    return InkBox(s, 0xFFFFFF).bottom;
  };
  // "Hello" has no descenders, so the underline is the lowest ink and moves the bottom of the box.
  EXPECT_GT(inkRows("&Hello"), inkRows("Hello"));
  Rect none{0, 0, 200, 100};
  EXPECT_EQ(dc.DrawText("&Hello", &none, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT), lineH);
  EXPECT_EQ(none.right, dc.GetTextExtent("&Hello").cx);
}

TEST(PlatText, BackgroundAlignmentMonoTargetsAndTurnedText) {
  auto font = MakeFont("Arial", 14);
  const TextMetrics tm = font->Metrics();
  Surface s(120, 120);
  s.Fill(0xFFFFFF);
  DC dc(&s);
  dc.SelectFont(font.get());
  dc.SetBkColor(Rgb(0, 0, 255));
  dc.TextOut(10, 10, "Ab");
  const Size ext = dc.GetTextExtent("Ab");
  // In opaque mode the blue background covers the full extent, so the ink box must match it
  // exactly instead of merely lying inside.
  EXPECT_EQ(InkBox(s, 0xFFFFFF), (Rect{10, 10, 10 + ext.cx, 10 + ext.cy})) << "opaque mode fills the cell";

  s.Fill(0xFFFFFF);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextAlign(TA_BASELINE | TA_RIGHT | TA_UPDATECP);
  dc.MoveTo(100, 50);
  // With TA_UPDATECP the arguments are ignored and the text is placed at the current position.
  // Right alignment ends it at x = 100, and the position then moves left by the text's width.
  dc.TextOut(0, 0, "Ab");
  EXPECT_EQ(dc.GetCurrentPosition(), (Point{100 - ext.cx, 50}));
  const Rect ink = InkBox(s, 0xFFFFFF);
  EXPECT_LE(ink.right, 100);
  EXPECT_GE(ink.left, 100 - ext.cx);
  EXPECT_LE(ink.bottom, 50 + tm.descent);
  EXPECT_GE(ink.top, 50 - tm.ascent);
  // The bottom of a box is exclusive, so the last inked row is 49, directly above the baseline.
  EXPECT_EQ(ink.bottom, 50) << "'A' and 'b' sit on the baseline";

  // Black text on a white mono bitmap clears bits.
  MonoBitmap m(40, 20);
  m.Fill(true);
  DC mdc(&m);
  mdc.SelectFont(font.get());
  mdc.SetBkMode(TRANSPARENT);
  mdc.TextOut(2, 2, "Ab");
  int32_t black = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) black += !m.Get(x, y);
  EXPECT_GT(black, 20);

  // A font turned by 90 degrees runs upwards from the reference point.
  FontDesc up{.height = -14, .escapement = 900, .orientation = 900, .faceName = "Arial"};
  Font turned(up);
  s.Fill(0xFFFFFF);
  dc.SetTextAlign(TA_TOP | TA_LEFT);
  dc.SelectFont(&turned);
  dc.TextOut(30, 110, "Hello");
  // The extent is measured along the line even for a turned font, so its width bounds the ink's
  // height and its height bounds the ink's width.
  const Size tx = dc.GetTextExtent("Hello");
  const Rect tink = InkBox(s, 0xFFFFFF);
  EXPECT_GE(tink.left, 30);
  EXPECT_LE(tink.right, 30 + tx.cy);
  EXPECT_LE(tink.bottom, 110);
  EXPECT_GE(tink.top, 110 - tx.cx);
  EXPECT_GT(tink.Height(), tink.Width());
}

// The order of the drawing calls matters, because mix mode, background mode, brush and pen carry
// over from one block to the next. The checks at the end cover only the text; the rest is there to
// be seen in the saved picture.
TEST(PlatText, SampleDrawingArtifact) {
  Surface s(540, 300);
  DC dc(&s);
  dc.FillRect({0, 0, 540, 300}, GetStockBrush(WHITE_BRUSH));

  // Lines in every pen style, a fan of slopes.
  const int32_t styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
  for (int i = 0; i < 5; ++i) {
    Pen pen(styles[i], 0, Rgb(0, 0, 160));
    dc.SelectPen(&pen);
    dc.MoveTo(10, 10 + i * 6);
    dc.LineTo(150, 10 + i * 6);
  }
  Pen red(PS_SOLID, 1, Rgb(200, 0, 0));
  dc.SelectPen(&red);
  // The fan turns from vertical to horizontal: a = 0 ends at (10, 38) and a = 8 at (130, 110).
  for (int a = 0; a <= 8; ++a) {
    dc.MoveTo(10, 110);
    dc.LineTo(10 + a * 15, 110 - (8 - a) * 9);
  }
  Pen thick(PS_SOLID, 5, Rgb(0, 128, 0));
  dc.SelectPen(&thick);
  const Point zig[] = {{30, 130}, {70, 170}, {110, 130}, {150, 170}};
  dc.Polyline(zig, 4);

  // Shapes with solid, hatched and patterned brushes.
  dc.SelectPen(GetStockPen(BLACK_PEN));
  Brush yellow = Brush::Solid(Rgb(255, 230, 0));
  Brush hatch = Brush::Hatch(HS_FDIAGONAL, Rgb(0x3F, 0x3F, 0x3F));
  Brush checker = Brush::MonoPattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
  Brush cross = Brush::Hatch(HS_CROSS, Rgb(0, 0, 255));
  dc.SelectBrush(&yellow);
  dc.Rectangle(170, 10, 230, 60);
  dc.SelectBrush(&hatch);
  dc.Ellipse(240, 10, 320, 60);
  dc.SetTextColor(Rgb(128, 0, 128));
  dc.SetBkColor(Rgb(255, 255, 255));
  dc.SelectBrush(&checker);
  dc.Ellipse(330, 10, 345, 25);
  dc.Ellipse(350, 10, 357, 17);
  dc.SelectBrush(&cross);
  dc.SetBkMode(TRANSPARENT);
  const Point star[] = {{400, 10}, {420, 70}, {370, 30}, {430, 30}, {380, 70}};
  // The outline runs round the middle of the star twice, so winding fills the centre, while
  // alternate leaves it open in the second star.
  dc.SetPolyFillMode(WINDING);
  dc.Polygon(star, 5);
  dc.SetPolyFillMode(ALTERNATE);
  const Point star2[] = {{450, 10}, {470, 70}, {420, 30}, {480, 30}, {430, 70}};
  dc.SelectBrush(&yellow);
  dc.Polygon(star2, 5);

  // A path with a Bézier, filled and stroked.
  dc.SelectBrush(&yellow);
  dc.SelectPen(&red);
  dc.BeginPath();
  dc.MoveTo(170, 120);
  const Point curve[] = {{200, 70}, {260, 170}, {300, 100}};
  dc.PolyBezierTo(curve, 3);
  dc.LineTo(300, 140);
  dc.LineTo(170, 140);
  dc.CloseFigure();
  dc.EndPath();
  dc.StrokeAndFillPath();
  dc.DrawFocusRect({320, 80, 470, 140});
  dc.SetROP2(R2_XORPEN);
  dc.SelectPen(GetStockPen(WHITE_PEN));
  dc.SelectBrush(GetStockBrush(GRAY_BRUSH));
  dc.Ellipse(330, 90, 380, 135);
  // Has to be reset before the text box is framed: in XOR mode a black pen changes nothing, so the
  // frame would vanish.
  dc.SetROP2(R2_COPYPEN);

  // Text in three faces, one turned. Each line's ink is checked below against its extent; the
  // paper under the text area is white before.
  const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
  int32_t y = 180;
  dc.SetTextColor(0);
  std::vector<std::pair<Rect, int32_t>> lines;  // where each line's ink may lie, its extent
  for (const char* face : faces) {
    auto f = Font::CreatePointFont(120, face);
    dc.SelectFont(f.get());
    const std::string text = std::string(face) + ": quick brown fox, 0123 \xC4\xE9\xDF";
    const Size ext = f->TextExtent(DecodeCp1252(text));
    dc.TextOut(10, y, text);
    lines.push_back({{10, y, 10 + ext.cx, y + ext.cy}, ext.cx});
    // The step must be no less than a line's height, or the band read back for one line would take
    // in ink of the next.
    y += 24;
  }
  auto small = Font::CreatePointFont(60, "Small Fonts");
  dc.SelectFont(small.get());
  dc.TextOut(10, y + 4, "Small Fonts 6 pt: captions 12345");
  FontDesc turned{.height = -14, .escapement = 900, .orientation = 900, .faceName = "Arial"};
  Font up(turned);
  dc.SelectFont(&up);
  dc.TextOut(505, 290, "Turned text");
  dc.SelectFont(GetStockFont(DEFAULT_GUI_FONT));
  Rect box{370, 160, 490, 290};
  dc.SelectBrush(GetStockBrush(NULL_BRUSH));
  dc.SelectPen(GetStockPen(BLACK_PEN));
  // Right and bottom are left out when drawing, so the frame lies at x = 369 and 490, just outside
  // the box on each side. Reading the box back later therefore finds text and no frame.
  dc.Rectangle(box.left - 1, box.top - 1, box.right + 1, box.bottom + 1);
  dc.DrawText("DrawText wraps &words at the edge of its box and centres them.", &box,
              DT_WORDBREAK | DT_CENTER);

  // Saved before the checks, so the picture is there to look at when one of them fails.
  const auto path = lumitest::ArtifactsDir() / "plat_gdi_sample.png";
  ASSERT_TRUE(WritePng(s, path));

  // Each line's ink fills most of its extent and stays inside its cell.
  auto crop = [&](const Rect& r) {
    auto part = std::make_unique<Surface>(r.Width(), r.Height());
    for (int32_t py = 0; py < r.Height(); ++py)
      for (int32_t px = 0; px < r.Width(); ++px) part->At(px, py) = s.At(r.left + px, r.top + py);
    return part;
  };
  for (const auto& [cell, width] : lines) {
    const Rect band{0, cell.top, 365, cell.bottom};  // left of the DrawText box
    Rect ink = InkBox(*crop(band), 0xFFFFFF);
    ink.Offset(band.left, band.top);
    EXPECT_GE(ink.left, cell.left) << cell.top;
    EXPECT_LE(ink.right, cell.right + 1) << cell.top;
    // More than nine tenths of the extent must be inked, so an extent of 300 asks for at least 271
    // pixels. This catches glyphs that are missing at either end.
    EXPECT_GT(ink.Width(), width * 9 / 10) << cell.top;
    EXPECT_GE(ink.top, cell.top) << cell.top;
    EXPECT_LE(ink.bottom, cell.bottom) << cell.top;
  }
  // The turned line runs upward from its start; the cell's top edge is the start's x, so the
  // glyphs lie to the right of it.
  const Size turnedExt = up.TextExtent(U"Turned text");
  // The strip begins at 492, to the right of the text box's frame at x = 490.
  Rect turnedInk = InkBox(*crop({492, 150, 540, 300}), 0xFFFFFF);
  turnedInk.Offset(492, 150);
  EXPECT_NEAR(turnedInk.bottom, 290, 2);
  EXPECT_NEAR(turnedInk.Height(), turnedExt.cx, 3);
  EXPECT_LE(turnedInk.Width(), turnedExt.cy);
  EXPECT_GE(turnedInk.left, 505);
  EXPECT_LE(turnedInk.right, 505 + turnedExt.cy);
  // DrawText keeps its words inside its box, on more than one line, centred.
  Rect boxInk = InkBox(*crop(box), 0xFFFFFF);
  boxInk.Offset(box.left, box.top);
  EXPECT_GE(boxInk.left, box.left);
  EXPECT_LE(boxInk.right, box.right);
  // Ink taller than two line heights means that the text broke into at least three lines.
  EXPECT_GT(boxInk.Height(), 2 * GetStockFont(DEFAULT_GUI_FONT)->Metrics().height);
  // The widest line leaves nearly equal margins on both sides if the text is centred.
  EXPECT_NEAR(boxInk.left - box.left, box.right - boxInk.right, 6);
}
