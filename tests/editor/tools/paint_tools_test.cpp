// The painting and shape tools driven as the user drives them: one undo record per stroke or
// figure, Escape putting the image back byte for byte, and what each tool paints.
#include <gtest/gtest.h>

#include <sstream>

#include "editor/editor_res.h"
#include "editor/tools/draw_brush.h"
#include "editor/tools/paint_tools.h"
#include "editor/panels/tool_settings.h"
#include "pixmap/core/palette.h"
#include "pixmap/io/pix_map_dib.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/ui_dialogs_res.h"
#include "test_support.h"
#include "tool_fixture.h"

using namespace plat;

namespace {

constexpr uint32_t kBlack = 0xff000000u, kWhite = 0xffffffffu;
constexpr uint32_t kTools[] = {ID_TOOL_PEN,     ID_TOOL_BRUSH, ID_TOOL_ERASER, ID_TOOL_FILL,      ID_TOOL_LINE,
                               ID_TOOL_POLYGON, ID_TOOL_RECT,  ID_TOOL_ELLIPSE, ID_TOOL_EYEDROPPER};

// ColorToPixel turns the colour into the image's own pixel value, so the helper is not tied to 32
// bits. Tests that pass colour words straight to SetPixel rely on a 32-bit image.
std::unique_ptr<CPixMap> Plain(int32_t w, int32_t h, uint32_t word, int depth = 32) {
  auto image = std::make_unique<CPixMap>(Rect{0, 0, w, h}, depth);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) image->SetPixel(x, y, image->ColorToPixel(SColorRGBA::FromWord(word)));
  return image;
}

}  // namespace

// Tool registrations, tool settings and the current brush are shared by the whole process, so the
// fixture resets them on both sides of a test. Page() then gives each case a known image, an empty
// undo list and black as the drawing colour, and At, Records and CountOf read the result back from
// the view.
class PaintToolTest : public ToolTest {
protected:
  void SetUp() override {
    ToolTest::SetUp();
    RegisterPaintingTools();
    ResetToolSettings();
    ResetCurrentBrush();
  }
  void TearDown() override {
    // An id missing from kTools would keep its factory after the test, so the list has to cover
    // what the painting tests register.
    for (uint32_t id : kTools) RegisterEditTool(id, nullptr);
    ResetToolSettings();
    ResetCurrentBrush();
    ToolTest::TearDown();
  }

  // A white page of 32 bits at the given zoom, drawing in black with the tool.
  // Later calls of a test keep the view and start again with a fresh image and undo list.
  CImageDocView& Page(uint32_t tool, int32_t zoom = 1, std::unique_ptr<CPixMap> image = nullptr) {
    // The zoom counts only in the first call of a test, which creates the view; later calls ignore
    // it.
    CImageDocView& v = view_ ? *view_ : View(zoom);
    // Going through the eye dropper makes the last SwitchTool a real change when a loop asks for
    // the same painting tool again, so no earlier stroke carries over. It also means the image is
    // replaced while no painting tool is current.
    v.SwitchTool(ID_TOOL_EYEDROPPER);
    v.SetImage(image ? std::move(image) : Plain(120, 80, kWhite));
    // Records() counts from here, so whatever came before the test's own strokes is left out.
    v.UndoList()->Clear();
    h().Pump();
    v.SetDrawColor(SColorRGBA::FromWord(kBlack), true);
    v.SwitchTool(tool);
    EXPECT_EQ(v.GetCurrentToolId(), tool);
    return v;
  }
  uint32_t At(int32_t x, int32_t y) const { return view_->GetImage()->GetPixelColor(x, y).Word(); }
  int32_t Records() const { return view_->UndoList()->Count(); }
  // Whole words are compared, alpha included, so a black pixel that is partly transparent does not
  // count as black.
  int32_t CountOf(uint32_t word) const {
    int32_t n = 0;
    for (uint32_t w : Words(*view_->GetImage())) n += w == word;
    return n;
  }
};

// ---- every tool: one record, Escape restores ----

TEST_F(PaintToolTest, EachStrokeOrFigureIsOneUndoStepAndEscapeRestoresTheImage) {
  struct Case {
    uint32_t tool;
    const char* name;
  };
  for (const Case c : {Case{ID_TOOL_PEN, "pencil"}, Case{ID_TOOL_BRUSH, "brush"}, Case{ID_TOOL_ERASER, "eraser"},
                       Case{ID_TOOL_LINE, "line"}, Case{ID_TOOL_RECT, "rectangle"}, Case{ID_TOOL_ELLIPSE, "ellipse"}}) {
    // A patterned image is used because on a plain one a pixel put back from the wrong place would
    // look right.
    CImageDocView& v = Page(c.tool, 1, Pattern(120, 80));
    const auto original = Words(*v.GetImage());
    Press({20, 20});
    Move({30, 25});
    Move({50, 40});
    Key(VK_ESCAPE);
    // The button comes up after Escape, and this late release must neither paint nor add a record.
    Release({50, 40});
    EXPECT_EQ(Words(*v.GetImage()), original) << c.name << ": Escape puts every byte back";
    EXPECT_EQ(Records(), 0) << c.name;

    // The same gesture without Escape shows that the first half left the image unchanged because
    // of the cancel and not because the tool paints nothing here.
    Press({20, 20});
    Move({30, 25});
    Move({50, 40});
    Release({50, 40});
    EXPECT_NE(Words(*v.GetImage()), original) << c.name;
    EXPECT_EQ(Records(), 1) << c.name << ": one stroke, one record";
    ASSERT_TRUE(v.UndoList()->Undo());
    EXPECT_EQ(Words(*v.GetImage()), original) << c.name << ": undone";
  }
}

TEST_F(PaintToolTest, EachToolShowsItsOwnCursorOverTheImage) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {ID_TOOL_PEN, IDC_PENCIL_CURSOR},     {ID_TOOL_BRUSH, IDC_BRUSH_CURSOR}, {ID_TOOL_ERASER, IDC_BRUSH_CURSOR},
      {ID_TOOL_FILL, IDC_FILL_CURSOR},      {ID_TOOL_LINE, IDC_LINE_CURSOR},   {ID_TOOL_POLYGON, IDC_POLYGON_CURSOR},
      {ID_TOOL_RECT, IDC_RECT_CURSOR},      {ID_TOOL_ELLIPSE, IDC_ELLIPSE_CURSOR},
      {ID_TOOL_EYEDROPPER, IDC_EYEDROPPER}};
  for (const auto& [tool, id] : cases) {
    Page(tool);
    const Cursor* own = LoadCursor(id);
    ASSERT_NE(own, nullptr) << id;
    // The cursor is cleared first because brush and eraser share one: a cursor left over from the
    // brush would otherwise satisfy the eraser's case.
    SetCursor(nullptr);
    // x varies from 40 to 46 with the tool id, so that successive cases need not move to the very
    // same point.
    Move({40 + static_cast<int32_t>(tool % 7), 30});
    // Cursors are compared by pointer, which relies on LoadCursor giving the same object each time
    // for one id.
    EXPECT_EQ(GetCursor(), own) << tool;
  }
}

// ---- pencil ----

TEST_F(PaintToolTest, PencilPaintsWhiteWhenPressedOnTheDrawingColour) {
  auto image = Plain(120, 80, kWhite);
  // The row has the drawing colour. The first drag starts on it and the second only crosses it at
  // (30, 40), which shows that the colour is chosen once, at the press, and not anew for each
  // pixel.
  for (int32_t x = 0; x < 120; ++x) image->SetPixel(x, 40, kBlack);
  CImageDocView& v = Page(ID_TOOL_PEN, 1, std::move(image));
  Drag({10, 40}, {10, 60});  // pressed on black: the whole stroke is white
  EXPECT_EQ(At(10, 40), kWhite);
  EXPECT_EQ(At(10, 50), kWhite);
  Drag({30, 20}, {30, 60});  // pressed on white: black, over the black line too
  EXPECT_EQ(At(30, 20), kBlack);
  EXPECT_EQ(At(30, 50), kBlack);
  EXPECT_EQ(At(30, 40), kBlack);
  EXPECT_EQ(v.UndoList()->Count(), 2);
}

TEST_F(PaintToolTest, ShiftClickContinuesTheLastPencilStrokeWithALine) {
  Page(ID_TOOL_PEN);
  Click({5, 5}, kShift);  // a fresh tool: a dot
  EXPECT_EQ(CountOf(kBlack), 1);
  EXPECT_EQ(At(5, 5), kBlack);
  Click({10, 10});
  Click({30, 10}, kShift);  // from the last stroke's end
  for (int32_t x = 10; x <= 30; ++x) EXPECT_EQ(At(x, 10), kBlack) << x;
  // The line from x = 10 to 30 has 21 pixels, and the dot at (5, 5) makes 22. The click at (10,
  // 10) lies on the line and adds none.
  EXPECT_EQ(CountOf(kBlack), 22);
}

TEST_F(PaintToolTest, PencilAntiAliasesOnlyWhereAskedAndNeverInWhite) {
  struct Case {
    bool antialiased;
    uint32_t page;  // a black page makes the stroke white
    bool greys;
  };
  for (const Case c : {Case{false, kWhite, false}, Case{true, kWhite, true}, Case{true, kBlack, false}}) {
    ToolSettings().antialiased = c.antialiased;
    Page(ID_TOOL_PEN, 1, Plain(120, 80, c.page));
    // The line is neither level nor upright nor diagonal, so smoothing has to leave pixels between
    // black and white. On the black page the press meets the drawing colour, and the stroke turns
    // white.
    Drag({10, 10}, {40, 21});
    int32_t greys = 0, painted = 0;
    for (uint32_t w : Words(*view_->GetImage())) {
      greys += w != kBlack && w != kWhite;
      painted += w != c.page;
    }
    // The stroke spans the columns 10 to 40, so it has at least 31 pixels even without smoothing.
    EXPECT_GT(painted, 30) << c.antialiased << " " << c.page;
    EXPECT_EQ(greys > 0, c.greys) << c.antialiased << " " << c.page;
  }
}

// ---- brush and eraser ----

TEST_F(PaintToolTest, BrushDabsMatchTheBrushAndNeverBuildUpWithinAStroke) {
  CurrentBrush().SetParams({9, 0, 100, 0});
  Page(ID_TOOL_BRUSH);
  // Back and forth over one place: a single coverage map, so the result is one pass of it.
  Press({30, 30});
  for (const Point p : {Point{50, 30}, Point{30, 30}, Point{50, 30}, Point{30, 31}}) Move(p);
  Release({30, 31});
  // The expected image is built without the tool: the same path is painted into one coverage map,
  // which is then applied once to a white page. Had the tool applied each segment separately, the
  // soft edges would be darker where the path runs back over itself.
  CAlphaChannel coverage(Rect{0, 0, 120, 80});
  CDrawBrush brush(CurrentBrush().Params());
  int32_t counter = 0;
  // The press is a line of no length, giving the first dab. The moves then continue from the last
  // point.
  brush.PaintLine({30, 30}, {30, 30}, coverage, 255, false, counter, false);
  Point last{30, 30};
  for (const Point p : {Point{50, 30}, Point{30, 30}, Point{50, 30}, Point{30, 31}}) {
    brush.PaintLine(last, p, coverage, 255, true, counter, false);
    last = p;
  }
  CPixMap expected(Rect{0, 0, 120, 80}, 32);
  expected.CopyFrom(*Plain(120, 80, kWhite));
  expected.foreColor = SColorRGBA::FromWord(kBlack);
  expected.PaintThroughMask(*Plain(120, 80, kWhite), coverage, expected.GetBounds());
  EXPECT_EQ(Words(*view_->GetImage()), Words(expected));
  EXPECT_EQ(Records(), 1);
}

TEST_F(PaintToolTest, AClickIsOneDabAndMovesWithinAPixelPaintNothingMore) {
  CurrentBrush().SetParams({7, 100, 100, 0});
  CImageDocView& v = Page(ID_TOOL_BRUSH, 4);
  Press({20, 20});
  const auto dab = Words(*v.GetImage());
  // At zoom 4 an image pixel covers 4 x 4 client pixels, so this move changes the client position
  // but stays on image pixel (20, 20).
  MoveClient(Point{Client({20, 20}).x + 1, Client({20, 20}).y + 2});
  EXPECT_EQ(Words(*v.GetImage()), dab);
  Release({20, 20});
  // The rows of the tip are 3, 5, 7, 7, 7, 5 and 3 pixels wide, 37 together.
  EXPECT_EQ(CountOf(kBlack), 37) << "a round tip of 7 pixels";
}

TEST_F(PaintToolTest, EraserLowersAlphaAndShiftContinuesTheLastStroke) {
  CurrentBrush().SetParams({5, 100, 100, 0});
  Page(ID_TOOL_ERASER, 1, Plain(120, 80, kBlack));
  Click({10, 10});
  // The top byte of a colour word is alpha, so 0 means the pixel was erased completely.
  EXPECT_EQ(At(10, 10) >> 24, 0u);
  EXPECT_EQ(At(20, 10), kBlack);
  // The second click erases from (10, 10), where the first stroke ended, up to (40, 10), and
  // counts as a stroke of its own.
  Click({40, 10}, kShift);
  for (int32_t x = 10; x <= 40; ++x) EXPECT_EQ(At(x, 10) >> 24, 0u) << x;
  EXPECT_EQ(Records(), 2);
}

TEST_F(PaintToolTest, BracketsStepTheBrushSize) {
  Page(ID_TOOL_BRUSH);
  CurrentBrush().size = 10;
  struct Step {
    uint32_t key;
    int32_t size;
  };
  // Each step starts from the size the previous one left, so the order matters. 221 and 93 both
  // enlarge, 219 and 91 both reduce, and the amount depends on the size: 10 goes to 11, but 11
  // goes to 21, 21 to 11 and 11 to 1. At 1 the size stays.
  for (const Step s : {Step{221, 11}, Step{93, 21}, Step{219, 11}, Step{91, 1}, Step{219, 1}}) {
    view_->SendMessage(WM_KEYDOWN, s.key, 0);
    EXPECT_EQ(CurrentBrush().size, s.size) << s.key;
  }
}

// ---- fill and eye dropper ----

TEST_F(PaintToolTest, FillTakesTheRegionWithinTheToleranceAndNothingOutside) {
  auto image = Plain(120, 80, kWhite);
  // The black column and the grey row close off the rectangle from (0, 0) to (59, 49), whose far
  // corner is checked below. The grey row reaches the column, so the fill has no gap to leak
  // through.
  for (int32_t y = 0; y < 80; ++y) image->SetPixel(60, y, kBlack);
  for (int32_t x = 0; x < 60; ++x) image->SetPixel(x, 50, 0xff808080u);
  CImageDocView& v = Page(ID_TOOL_FILL, 1, std::move(image));
  v.SetDrawColor(SColorRGBA::FromWord(0xffff0000u), true);
  // The outside click comes first, while the undo list is still empty, so a record made by it
  // could not be mistaken for the real fill's.
  Click({200, 10});  // outside the image
  EXPECT_EQ(Records(), 0);
  Click({10, 10});
  EXPECT_EQ(At(10, 10), 0xffff0000u);
  EXPECT_EQ(At(59, 49), 0xffff0000u);
  EXPECT_EQ(At(10, 60), kWhite) << "beyond the grey line";
  EXPECT_EQ(At(70, 10), kWhite) << "beyond the black line";
  EXPECT_EQ(Records(), 1);
}

// The panel's per cent reach the image library as t x 128 / 100: 1 % gives 1, 100 % 128.
TEST_F(PaintToolTest, FillTolerancePerCentBecomeTheLibrarysScale) {
  // A grey ramp in which neighbouring columns differ by 2 in each colour channel, from 0 at the
  // left to 238 at the right. How far a fill from the left edge gets thus depends on the tolerance
  // that reaches the library.
  const auto gradient = [] {
    auto image = std::make_unique<CPixMap>(Rect{0, 0, 120, 80}, 32);
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 120; ++x) image->SetPixel(x, y, 0xff000000u | static_cast<uint32_t>(x * 2) * 0x010101u);
    return image;
  };
  struct Case {
    int32_t percent;
    int16_t scale;
  };
  // The division drops the fraction: 1 x 128 / 100 = 1.28 gives 1, and 37 x 128 / 100 = 47.36
  // gives 47.
  for (const Case c : {Case{1, 1}, Case{37, 47}, Case{100, 128}}) {
    ToolSettings().tolerance = c.percent;
    CImageDocView& v = Page(ID_TOOL_FILL, 1, gradient());
    v.SetDrawColor(SColorRGBA::FromWord(0xffff0000u), true);
    Click({0, 40});
    auto expected = gradient();
    expected->foreColor = SColorRGBA::FromWord(0xffff0000u);
    Rect changed{};
    expected->FloodFill({0, 40}, c.scale, changed);
    EXPECT_EQ(Words(*v.GetImage()), Words(*expected)) << c.percent;
  }
}

TEST_F(PaintToolTest, FillAtOnePercentAgreesWithOpenCV) {
  LUMI_REQUIRE_PYTHON("cv2", "numpy");
  // Colours at least 16 apart in every channel: at 1 % only equal colours join.
  constexpr int32_t W = 90, H = 70;
  auto image = std::make_unique<CPixMap>(Rect{0, 0, W, H}, 32);
  // The fixed seed makes the same image on every run, and the unsigned arithmetic wraps by
  // definition.
  uint32_t seed = 7;
  std::ostringstream hex;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      seed = seed * 1103515245u + 12345u;
      // About one pixel in five draws again among four colours, one of which is colour 0. Roughly
      // 3 in 20 therefore differ from it, which leaves a large connected region with holes.
      const uint32_t k = (seed >> 16) % 5 == 0 ? (seed >> 8) % 4 : 0;  // mostly colour 0
      const uint32_t word = 0xff000000u | (k * 48 + 16) << 16 | (k * 32 + 64) << 8 | (200 - k * 40);
      image->SetPixel(x, y, word);
      char b[8];
      std::snprintf(b, sizeof b, "%02x%02x%02x", (word >> 16) & 255, (word >> 8) & 255, word & 255);
      hex << b;
    }
  CImageDocView& v = Page(ID_TOOL_FILL, 1, std::move(image));
  ToolSettings().tolerance = 1;
  // Magenta is none of the four colours in the image, so after the click it marks exactly the
  // filled pixels.
  v.SetDrawColor(SColorRGBA::FromWord(0xffff00ffu), true);
  Click({3, 3});
  // OpenCV fills by strict equality, both differences being 0, over 4 neighbours, and writes 1
  // into the mask only. Its mask has a border of one pixel on each side, which is cut off before
  // printing, so each image pixel becomes "01" or "00".
  const auto out = lumitest::RunPython(R"PY(
import sys, numpy as np, cv2
w, h = int(sys.argv[1]), int(sys.argv[2])
img = np.frombuffer(bytes.fromhex(sys.stdin.read().strip()), np.uint8).reshape(h, w, 3).copy()
mask = np.zeros((h + 2, w + 2), np.uint8)
cv2.floodFill(img, mask, (3, 3), (255, 0, 255), (0, 0, 0), (0, 0, 0), 4 | cv2.FLOODFILL_MASK_ONLY | (1 << 8))
print(mask[1:-1, 1:-1].tobytes().hex())
)PY",
                                       {std::to_string(W), std::to_string(H)}, hex.str());
  ASSERT_TRUE(out);
  std::string ours;
  int32_t filled = 0;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const bool f = At(x, y) == 0xffff00ffu;
      filled += f;
      ours += f ? "01" : "00";
    }
  // Without this, two almost empty masks could agree and prove nothing.
  EXPECT_GT(filled, 100);
  // print ends its output with a newline, so only the length of our own string is compared.
  EXPECT_EQ(ours, out->substr(0, ours.size()));
}

TEST_F(PaintToolTest, EyeDropperPicksTheColourAndWhiteOrIndexZeroOutside) {
  auto image = Plain(120, 80, 0xff336699u);
  CImageDocView& v = Page(ID_TOOL_EYEDROPPER, 1, std::move(image));
  Click({10, 10});
  EXPECT_EQ(v.GetDrawColor().Word(), 0xff336699u);
  // The press is on the image, so the drag goes on picking after the pointer has left it.
  Press({10, 10});
  Move({200, 100});  // dragged off the image
  EXPECT_EQ(v.GetDrawColor().Word(), kWhite);
  Release({200, 100});
  EXPECT_EQ(Records(), 0);

  // A palette image: index 0 outside.
  const SColorRGBA colours[] = {SColorRGBA::FromWord(0xff112233u), SColorRGBA::FromWord(kBlack),
                                SColorRGBA::FromWord(kWhite)};
  // Palette entry 0 is neither black nor white, so it can be confused neither with the drawing
  // colour set by Page() nor with the white picked outside a 32-bit image.
  auto indexed = std::make_unique<CPixMap>(Rect{0, 0, 120, 80}, 8, MakePalette(colours, 3, 8));
  CImageDocView& g = Page(ID_TOOL_EYEDROPPER, 1, std::move(indexed));
  Click({200, 100});
  EXPECT_EQ(g.GetDrawColor().Word(), g.GetImage()->PixelToColor(0).Word());
}

// ---- shapes ----

TEST_F(PaintToolTest, BoxesFollowOptionAndShift) {
  struct Case {
    Point from, to;
    uint32_t mods;
    Rect box;
  };
  // Shift makes both sides as long as the longer one and keeps their directions: (20, 20) to (10,
  // 24) becomes 10 to the left and 10 down. Alt takes the press point as the centre: (40, 40) to
  // (44, 42) reaches 4 and 2 to either side, from 36 to 44 and from 38 to 42. The exclusive edge
  // adds 1.
  const Case cases[] = {
      {{20, 20}, {20, 20}, 0, {20, 20, 21, 21}},
      {{20, 20}, {20, 20}, kAlt, {20, 20, 21, 21}},
      {{20, 20}, {30, 24}, kShift, {20, 20, 31, 31}},
      {{20, 20}, {10, 24}, kShift, {10, 20, 21, 31}},
      {{40, 40}, {50, 44}, kShift | kAlt, {30, 30, 51, 51}},
      {{40, 40}, {44, 42}, kAlt, {36, 38, 45, 43}},
  };
  for (const Case& c : cases) {
    // The tool has no view here, so ComputeBox has to work from its arguments alone.
    CRectDrawTool tool(nullptr);
    Rect box;
    tool.ComputeBox(box, c.from.x, c.from.y, c.to.x, c.to.y, static_cast<int32_t>(c.mods));
    EXPECT_EQ(box, c.box) << c.to.x << " " << c.mods;
  }
}

TEST_F(PaintToolTest, RectanglesAreOutlinedOrFilledByTheSettingAndControl) {
  struct Case {
    bool fillInterior;
    uint32_t mods;
    int32_t black;
  };
  // A 11 x 6 box: 30 pixels of outline, 66 filled.
  for (const Case c : {Case{false, 0, 30}, Case{true, 0, 66}, Case{true, kCtrl, 30}, Case{false, kCtrl, 66}}) {
    ToolSettings().fillInterior = c.fillInterior;
    Page(ID_TOOL_RECT);
    // Columns 10 to 20 and rows 10 to 15 make 11 x 6 = 66 pixels, and the outline is two rows of
    // 11 and two sides of 4, or 30. Control reverses the setting for the figure being drawn.
    Drag({10, 10}, {20, 15}, c.mods);
    EXPECT_EQ(CountOf(kBlack), c.black) << c.fillInterior << " " << c.mods;
    EXPECT_EQ(At(10, 10), kBlack);
    EXPECT_EQ(At(20, 15), kBlack);
    EXPECT_EQ(Records(), 1);
  }
}

TEST_F(PaintToolTest, AnEllipseOfEvenSizeGrowsToHaveACentrePixel) {
  ToolSettings().fillInterior = true;
  Page(ID_TOOL_ELLIPSE);
  Drag({10, 10}, {19, 17});  // 10 x 8: painted in 11 x 9
  // The bounds start beyond the image on the wrong sides, so the first painted pixel sets all
  // four.
  int32_t left = 1000, right = -1, top = 1000, bottom = -1;
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 120; ++x)
      if (At(x, y) != kWhite) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_EQ(left, 10);
  // The extra column and row go to the right and the bottom: x ends at 20 instead of 19 and y at
  // 18 instead of 17, while left and top stay at the press.
  EXPECT_EQ(right, 20);
  EXPECT_EQ(top, 10);
  EXPECT_EQ(bottom, 18);
  EXPECT_EQ(At(15, 14), kBlack) << "the centre";
}

TEST_F(PaintToolTest, LinesTakeTheBrushSize) {
  CurrentBrush().SetParams({5, 100, 100, 0});
  Page(ID_TOOL_LINE);
  Drag({20, 30}, {60, 30});
  // Size 5 around y = 30 covers rows 28 to 32; one row more on each side shows that the line is no
  // thicker. Column 40 is halfway along, away from the ends.
  for (int32_t y = 27; y <= 33; ++y) EXPECT_EQ(At(40, y) == kBlack, y >= 28 && y <= 32) << y;
  EXPECT_EQ(Records(), 1);
}

TEST_F(PaintToolTest, PolygonsAreOneFigureFilledOrOutlined) {
  for (const bool fill : {false, true}) {
    ToolSettings().fillInterior = fill;
    Page(ID_TOOL_POLYGON);
    Click({10, 10});
    Click({40, 10});
    Click({40, 40});
    // The double click falls on the last vertex, so it closes the figure without adding a corner.
    DoubleClick({40, 40});
    EXPECT_EQ(Records(), 1) << fill;
    EXPECT_EQ(At(10, 10), kBlack);
    EXPECT_EQ(At(40, 25), kBlack);
    // (33, 17) is 7 pixels from both the top and the right edge and farther from the slanted one,
    // so only a fill colours it.
    EXPECT_EQ(At(33, 17) == kBlack, fill) << "inside the triangle";
  }
}

// The centre cross of the rectangle and ellipse feedback: only once the figure spans 9 view
// pixels each way.
TEST_F(PaintToolTest, TheFeedbackCrossNeedsNineViewPixels) {
  struct Case {
    uint32_t tool;
    Point to;  // dragged from (10, 10) at zoom 1
    bool cross;
  };
  // From 10 to 17 is 8 pixels, to 18 it is 9. The ellipse to (17, 30) is tall enough but only 8
  // wide, so one short side is enough to leave the cross out.
  for (const Case c : {Case{ID_TOOL_RECT, {17, 17}, false}, Case{ID_TOOL_RECT, {18, 18}, true},
                       Case{ID_TOOL_ELLIPSE, {17, 30}, false}, Case{ID_TOOL_ELLIPSE, {30, 30}, true}}) {
    Page(c.tool);
    Move({10, 10});
    const Shot before = Screen();
    Press({10, 10});
    Move(c.to);
    const Shot during = Screen();
    const Rect r = view_->ImageToClientRect({10, 10, c.to.x + 1, c.to.y + 1});
    // Beside the centre: both arms of the cross pass the centre itself, and XOR twice is nothing.
    const Point arm{(r.left + r.right) / 2 - 1, (r.top + r.bottom) / 2 - 1};
    EXPECT_EQ(during.At(arm) != before.At(arm), c.cross) << c.tool << " to " << c.to.x << "," << c.to.y;
    Key(VK_ESCAPE);
    Release(c.to);
  }
}

// The brush's outline follows the pointer also while no button is held: the ellipse of the
// brush's size and roundness, turned by its angle.
TEST_F(PaintToolTest, TheBrushOutlineIsTheTurnedTip) {
  CurrentBrush().SetParams({20, 50, 30, 90});
  Page(ID_TOOL_BRUSH, 4);
  // The first shot is taken with the pointer far away, so the outline drawn there does not overlap
  // the one examined.
  Move({60, 40});
  const Shot before = Screen();
  Move({20, 20});
  const Shot shot = Screen();
  auto client = [&](Point p) {
    view_->ImageToClient(p);
    return p;
  };
  // A line may round to the neighbouring client pixel, so a change anywhere in the 3 x 3 pixels
  // around the point counts.
  auto changed = [&](Point p) {
    bool any = false;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) any = any || shot.At({p.x + dx, p.y + dy}) != before.At({p.x + dx, p.y + dy});
    return any;
  };
  // Turned upright: 20 image pixels tall, 6 wide, around the pixel's corner (20, 20).
  const Point c = client({20, 20});
  // Half of 20 image pixels at zoom 4 is 40 client pixels. Across, 30 % of 20 is 6, and half of
  // that is 12.
  EXPECT_TRUE(changed({c.x, c.y - 40})) << "top";
  EXPECT_TRUE(changed({c.x, c.y + 40})) << "bottom";
  EXPECT_TRUE(changed({c.x - 12, c.y})) << "left";
  EXPECT_FALSE(changed({c.x - 40, c.y})) << "not lying flat";
  EXPECT_FALSE(changed(c)) << "only the outline";
}

// With a selection the tools paint its lifted pixels only.
TEST_F(PaintToolTest, WithASelectionOnlyItsPixelsArePainted) {
  for (const uint32_t tool : {ID_TOOL_PEN, ID_TOOL_BRUSH, ID_TOOL_LINE}) {
    CImageDocView& v = Page(tool);
    v.SetSelectionFromRect({10, 10, 30, 30}, kSelectNew);
    // Making the selection may itself add records, so the count is taken after it.
    const int32_t records = Records();
    // The stroke enters and leaves the selection, so (6, 20) and (35, 20) lie on its path but
    // outside the selected rectangle.
    Drag({4, 20}, {40, 20});
    v.Deselect();
    EXPECT_EQ(At(20, 20), kBlack) << tool;
    EXPECT_EQ(At(6, 20), kWhite) << tool;
    EXPECT_EQ(At(35, 20), kWhite) << tool;
    EXPECT_EQ(Records(), records + 2) << tool << ": the stroke and the deselection";
  }
}

TEST_F(PaintToolTest, IdsWithoutAToolFallBackToThePencil) {
  // Starting from the brush, a pencil found after the first switch can only have come from that
  // switch.
  CImageDocView& v = Page(ID_TOOL_BRUSH);
  for (const uint32_t id : {uint32_t{ID_TOOL_METRICS}, uint32_t{ID_TOOL_TEXT}}) {
    v.SwitchTool(id);
    EXPECT_NE(dynamic_cast<CPenTool*>(v.GetCurrentTool()), nullptr) << id;
  }
}
