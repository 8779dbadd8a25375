// Tools' transforms on an image view: each against the library called directly, on the whole
// image and on a selection; the outline following (bold, shift, flip about the selection's
// centre); Scale's and Slant's refusals; the tilted page straightened before Separate Shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "editor/dialogs/transform_dialogs.h"
#include "editor/editor_res.h"
#include "editor/views/targets.h"
#include "imagedoc/separation/shapes_list.h"
#include "outlineview/outline_contour.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"
#include "pixmap/core/palette.h"
#include "pixmap/ops/threshold.h"
#include "text_sheets.h"

using namespace plat;

namespace {

struct TransformCase {
  const char* name;
  uint32_t command;
  const char* caption;  // empty: no dialog
  std::vector<STyped> typed;
  std::function<void(CPixMap&)> direct;
};

const std::vector<TransformCase>& Cases() {
  static const std::vector<TransformCase> cases = {
      {"Flip Horizontal", 40501, "", {}, [](CPixMap& m) { m.FlipHorizontal(); }},
      {"Flip Vertical", 40502, "", {}, [](CPixMap& m) { m.FlipVertical(); }},
      {"90 CW", 40506, "", {}, [](CPixMap& m) { m.RotateRight(); }},
      {"90 CCW", 40507, "", {}, [](CPixMap& m) { m.RotateLeft(); }},
      {"180", 40505, "", {}, [](CPixMap& m) { m.Rotate180(); }},
      {"Arbitrary 7.5 degrees", 40504, "Rotate", {{1393, "7.5"}},
       [](CPixMap& m) {
         const Rect b = m.GetBounds();
         m.Rotate((b.left + b.right) * 0.5 - 0.5, (b.top + b.bottom) * 0.5 - 0.5, 7.5 * kDegree);
       }},
      {"Slant as it starts: 12 degrees between two mirrorings", 40508, "Slant", {},
       [](CPixMap& m) {
         m.MirrorBounds(false, true);
         m.Shear(-12 * kDegree, true);
         m.MirrorBounds(false, true);
       }},
      {"Slant 50 typed: 36", 40508, "Slant", {{1393, "50"}},
       [](CPixMap& m) {
         m.MirrorBounds(false, true);
         m.Shear(-36 * kDegree, true);
         m.MirrorBounds(false, true);
       }},
      {"Make Bold 3", 40509, "Make Bold", {{1388, "3"}}, [](CPixMap& m) { m.Embolden(3); }},
      {"Scale 200 by 50, Simple", 40503, "Scale", {{1306, "200"}, {1308, ""}, {1307, "50"}},
       [](CPixMap& m) { m.Scale(2.0, 0.5, 0, 0); }},
  };
  return cases;
}

// Pixels of the image inside the rectangle, row by row.
std::vector<uint32_t> WordsIn(const CPixMap& image, const Rect& r) {
  std::vector<uint32_t> w;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) w.push_back(image.GetPixelColor(x, y).Word());
  return w;
}

COutlineContour Square(double em, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  COutlineContour o(em);
  o.AddPoint(kOutlineMove, left, top);
  o.AddPoint(kOutlineLine, right, top);
  o.AddPoint(kOutlineLine, right, bottom);
  o.AddPoint(kOutlineLine, left, bottom);
  return o;
}

}  // namespace

class TransformTest : public CommandTest {
protected:
  void Answer(const TransformCase& c) {
    if (*c.caption) AnswerTyped(c.caption, c.typed);
  }
};

TEST_F(TransformTest, EveryTransformOfTheWholeImageIsTheLibrarysInOneUndoStep) {
  for (const TransformCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ResetTransformParameters();
    CImageDocView& v = FreshView(Pattern(60, 40));
    const CPixMap before(*v.GetImage(), true);
    CPixMap expected(before, true);
    c.direct(expected);
    Answer(c);
    v.SendMessage(WM_COMMAND, c.command);
    EXPECT_EQ(h().PendingAnswers(), 0u);
    const CPixMap& after = *v.GetImage();
    // The canvas may have grown round the result: compare where the library put the pixels.
    Rect content;
    ASSERT_TRUE(expected.GetContentBounds(content, true));
    EXPECT_EQ(after.GetBounds().Width() >= content.Width() && after.GetBounds().Height() >= content.Height(), true);
    Rect got;
    ASSERT_TRUE(after.GetContentBounds(got, true));
    CPixMap shifted(expected, true);
    shifted.Offset(got.left - content.left, got.top - content.top);
    EXPECT_EQ(WordsIn(after, got), WordsIn(shifted, got));
    ASSERT_EQ(v.UndoList()->Count(), 1);
    ASSERT_TRUE(v.UndoList()->Undo());
    EXPECT_EQ(Words(*v.GetImage()), Words(before));
  }
}

TEST_F(TransformTest, OnASelectionThePixelsAndTheMaskMoveAndTheRestStays) {
  for (const TransformCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ResetTransformParameters();
    CImageDocView& v = FreshView(Pattern(60, 40));
    const CPixMap before(*v.GetImage(), true);
    v.SetSelectionFromRect({10, 6, 34, 26}, kSelectNew);
    CPixMap lifted(*v.selection.GetFloating(), true);
    Answer(c);
    v.SendMessage(WM_COMMAND, c.command);
    EXPECT_EQ(h().PendingAnswers(), 0u);
    ASSERT_NE(v.selection.GetFloating(), nullptr);
    // The lifted pixels went through the library in the target's frame (bottom left at 0).
    const Rect b = lifted.GetBounds();
    lifted.Offset(-b.left, -b.bottom);
    c.direct(lifted);
    CPixMap mine(*v.selection.GetFloating(), true);
    Rect a, e;
    ASSERT_TRUE(mine.GetContentBounds(a, true));
    ASSERT_TRUE(lifted.GetContentBounds(e, true));
    lifted.Offset(a.left - e.left, a.top - e.top);
    EXPECT_EQ(WordsIn(mine, a), WordsIn(lifted, a));
    v.Deselect();
    // Outside the selection's old and new place nothing changed.
    const Rect moved = plat::Union(Rect{10, 6, 34, 26}, a);
    const CPixMap& after = *v.GetImage();
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 60; ++x)
        if (!moved.Contains(Point{x, y})) {
          ASSERT_EQ(after.GetPixelColor(x, y).Word(), before.GetPixelColor(x, y).Word()) << x << ',' << y;
        }
  }
}

TEST_F(TransformTest, TheOutlineFollowsBoldShiftAndAFlipOfASelection) {
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(Pattern(60, 40));
  // em 1000 at 100 pixels per em: u = 10 units per pixel.
  const COutlineContour square = Square(1000.0, 100, 80, 300, 200);
  v.SetOutline(&square, 100);
  ASSERT_TRUE(v.HasOutline());

  // Make Bold 3: d = ceil(1000 / 100 x 3 - 0.5) = 30, stretched by 1030 / 1000 about x = 0.
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_TRUE(w.GetDlgItem(1312)->IsWindowVisible());
        w.SetDlgItemText(1388, "3");
        h().ClickButton(w, IDOK);
      },
      "Make Bold");
  v.SendMessage(WM_COMMAND, 40509);
  EXPECT_EQ(v.GetOutline()->Point(0).x, 103);
  EXPECT_EQ(v.GetOutline()->Point(1).x, 309);
  EXPECT_EQ(v.GetOutline()->Point(1).y, 80);

  // Shift (1, 1) without y up: the content one pixel right and down, the outline (u, u).
  v.SetOutline(&square, 100);
  CPixMap beforeShift(*v.GetImage(), true);
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Shift");
  v.SendMessage(WM_COMMAND, 40510);
  EXPECT_EQ(v.GetOutline()->Point(0).x, 110);
  EXPECT_EQ(v.GetOutline()->Point(0).y, 90);
  const CPixMap& shifted = *v.GetImage();
  for (int32_t y = 1; y < 40; ++y)
    for (int32_t x = 1; x < 60; ++x)
      ASSERT_EQ(shifted.GetPixelColor(x, y).Word(), beforeShift.GetPixelColor(x - 1, y - 1).Word()) << x << ',' << y;

  // Flip Horizontal of a selection: the outline mirrored about the selection's centre,
  // x = (10 + 34) / 2 pixels = 220 units.
  v.SetOutline(&square, 100);
  v.SetSelectionFromRect({10, 6, 34, 26}, kSelectNew);
  v.SendMessage(WM_COMMAND, 40501);
  EXPECT_EQ(v.GetOutline()->Point(0).x, 340);
  EXPECT_EQ(v.GetOutline()->Point(1).x, 140);
  EXPECT_EQ(v.GetOutline()->Point(0).y, 80);
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(v.GetOutline()->Point(0).x, 100);

  // Unchecked "Apply to outline layer too" leaves it.
  v.Deselect();
  v.SetOutline(&square, 100);
  h().ScriptDialog(
      [&](Wnd& w) {
        Toggle(w, 1312);
        h().ClickButton(w, IDOK);
      },
      "Make Bold");
  v.SendMessage(WM_COMMAND, 40509);
  EXPECT_EQ(v.GetOutline()->Point(1).x, 300);
}

TEST_F(TransformTest, ScaleAtOneHundredAndCancelChangeNothing) {
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(Pattern(60, 40));
  const std::vector<uint32_t> before = Words(*v.GetImage());
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Scale");
  v.SendMessage(WM_COMMAND, 40503);
  h().ScriptDialog(
      [&](Wnd& w) {
        w.SetDlgItemText(1306, "150");
        EXPECT_EQ(w.GetDlgItemText(1307), "150");  // proportional
        EXPECT_FALSE(w.GetDlgItem(1378)->IsWindowVisible());
        auto* combo = dynamic_cast<ComboBox*>(w.GetDlgItem(245));
        ASSERT_NE(combo, nullptr);
        w.SetDlgItemText(1378, "40");
        combo->SetCurSel(2);
        w.SendMessage(WM_COMMAND, MAKEWPARAM(245, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        EXPECT_TRUE(w.GetDlgItem(1378)->IsWindowVisible());
        EXPECT_EQ(w.GetDlgItemText(1378), "0");  // another resampling starts at 0
        h().ClickButton(w, IDCANCEL);
      },
      "Scale");
  v.SendMessage(WM_COMMAND, 40503);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_EQ(Words(*v.GetImage()), before);
  EXPECT_EQ(v.UndoList()->Count(), 0);
  EXPECT_EQ(TransformParameters().scaleWidth, 150u);
  EXPECT_EQ(TransformParameters().resample, 3);
}

TEST_F(TransformTest, QuarterTurnsKeepTheCanvasAndRotateMeasuresTheAngleThatLevelsALine) {
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(Pattern(60, 40));
  {
    CEZVFullImageTarget target(&v, false);
    CImageRotate90Action cw(&target);
    EXPECT_EQ(target.keepCanvas, 1);
    CImageRotateMinus90Action ccw(&target);
    CImageRotate180Action half(&target);
    EXPECT_EQ(target.keepCanvas, 1);
  }
  {
    CEZVFullImageTarget target(&v, false);
    CImageRotate180Action half(&target);
    EXPECT_EQ(target.keepCanvas, 0);
  }
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_FALSE(w.GetDlgItem(1312)->IsWindowVisible());  // no outline
        // A line drawn 100 pixels across and one down: turned back by 0.57 degrees.
        auto& dlg = dynamic_cast<CAngleDialog&>(w);
        ASSERT_NE(dlg.measure, nullptr);
        CHorizontalButton& b = *dlg.measure;
        h().Click(b, {5, 5});
        h().Mouse(b, WM_LBUTTONDOWN, {-150, 60}, MK_LBUTTON);
        h().Mouse(b, WM_MOUSEMOVE, {-50, 61}, MK_LBUTTON);
        h().Mouse(b, WM_LBUTTONUP, {-50, 61});
        EXPECT_EQ(w.GetDlgItemText(1393), "-0.57");
        EXPECT_DOUBLE_EQ(TransformParameters().rotateAngle, -0.57);
        ASSERT_NE(dlg.SliderOf(1393), nullptr);
        EXPECT_EQ(dlg.SliderOf(1393)->GetPos(), 0);
        w.SetDlgItemText(1393, "-200");
        EXPECT_EQ(w.GetDlgItemText(1393), "-180");
        h().ClickButton(w, IDCANCEL);
      },
      "Rotate");
  v.SendMessage(WM_COMMAND, 40504);
  EXPECT_EQ(TransformParameters().rotateAngle, -180.0);
}

namespace {

// A 300-dpi page of 12 rows of ten boxes ruled with 3-pixel lines, a letter in each box.
struct SRuledPage {
  static constexpr int32_t kWidth = 2480, kHeight = 3508, kColumns = 10, kRows = 12, kBox = 220, kLine = 3;
  static constexpr int32_t kLeft = 140, kTop = 300;
};

std::unique_ptr<textsheets::CSheet> RuledPage() {
  using P = SRuledPage;
  auto sheet = std::make_unique<textsheets::CSheet>(P::kWidth, P::kHeight);
  const int32_t right = P::kLeft + P::kColumns * P::kBox + P::kLine, bottom = P::kTop + P::kRows * P::kBox + P::kLine;
  for (int32_t k = 0; k <= P::kRows; ++k) sheet->Fill({P::kLeft, P::kTop + k * P::kBox, right, P::kTop + k * P::kBox + P::kLine}, 255);
  for (int32_t k = 0; k <= P::kColumns; ++k)
    sheet->Fill({P::kLeft + k * P::kBox, P::kTop, P::kLeft + k * P::kBox + P::kLine, bottom}, 255);
  static const std::u32string letters = U"ABCDEFGHKLMNPRSTUVWXYZ0123456789abdefghkmnqrty";
  for (int32_t r = 0; r < P::kRows; ++r)
    for (int32_t c = 0; c < P::kColumns; ++c) {
      const std::u32string one(1, letters[static_cast<size_t>(r * P::kColumns + c) % letters.size()]);
      sheet->Text(textsheets::kDejaVuSans, 110, P::kLeft + c * P::kBox + 70, P::kTop + r * P::kBox + 160, one, 0, r);
    }
  return sheet;
}

}  // namespace

TEST_F(TransformTest, ATiltedPageStraightenedByRotateSeparatesIntoItsTwelveRows) {
  if (!textsheets::CSheet::FontsThere({textsheets::kDejaVuSans})) GTEST_SKIP() << "fonts not installed";
  using P = SRuledPage;
  const auto sheet = RuledPage();
  ASSERT_EQ(sheet->glyphs.size(), static_cast<size_t>(P::kRows * P::kColumns));
  CImageDocView& v = MakeView(400, 300);
  // A colour scan: its turn back must keep the whole 32-bit page.
  auto scan = textsheets::TurnedNoisy(*sheet, textsheets::STurn(*sheet, 0.3), 11);
  ASSERT_EQ(scan->GetDepth(), 32);
  v.SetImage(std::move(scan));
  auto separate = [&] {
    h().ScriptDialog(
        [&](Wnd& w) {
          Choose(w, IDC_SEP_METHOD, 0);  // "Table with borders"
          h().ClickButton(w, IDOK);
        },
        "Separate Shapes");
    v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  };
  // The grids separator follows a tilt this small by itself; turning the page back must keep
  // what it finds.
  separate();
  const int32_t tiltedRows = v.cells.Rows().GetRowCount();
  EXPECT_LE(tiltedRows, P::kRows);

  AnswerTyped("Rotate", {{1393, "-0.3"}});
  h().AnswerDialog(IDOK);  // Yes to "All separation information will be lost ...
  v.SendMessage(WM_COMMAND, 40504);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  const CPixMap& page = *v.GetImage();
  ASSERT_GE(page.Width(), P::kWidth) << "the whole page is kept";
  ASSERT_GE(page.Height(), P::kHeight);
  // The grown canvas's corners are the paper's white.
  for (const Point corner : {Point{0, 0}, Point{page.Width() - 1, 0}, Point{0, page.Height() - 1},
                             Point{page.Width() - 1, page.Height() - 1}})
    EXPECT_GE(page.GetPixelColor(page.GetBounds().left + corner.x, page.GetBounds().top + corner.y).red, 200);

  separate();
  ASSERT_EQ(v.cells.Rows().GetRowCount(), P::kRows);
  ASSERT_EQ(v.cells.GetCount(), P::kRows * P::kColumns);
  const int32_t dx = page.GetBounds().left + (page.Width() - P::kWidth) / 2;
  const int32_t dy = page.GetBounds().top + (page.Height() - P::kHeight) / 2;
  CPixMap ink(page.GetBounds(), 1);
  page.ConvertInto(ink, SColorThreshold{});
  // The top ruled line lies along one row again.
  int32_t longest = 0;
  for (int32_t y = P::kTop + dy - 8; y < P::kTop + dy + 12; ++y)
    longest = std::max(longest, ink.CountRowPixels(page.GetBounds().left, page.GetBounds().right - 1, y));
  EXPECT_GE(longest, P::kColumns * P::kBox * 95 / 100);
  for (int32_t i = 0; i < v.cells.GetCount(); ++i) {
    const textsheets::SGlyph& g = sheet->glyphs[static_cast<size_t>(i)];
    const Rect& cell = v.cells.GetCell(i + 1)->bounds;
    const Point centre{(g.ink.left + g.ink.right) / 2 + dx, (g.ink.top + g.ink.bottom) / 2 + dy};
    EXPECT_TRUE(cell.Contains(centre)) << "cell " << i + 1 << " of the letter in row " << g.line;
    EXPECT_EQ(v.cells.GetCell(i + 1)->row, i / P::kColumns) << i;
    int32_t inside = 0;
    for (int32_t y = g.ink.top + dy; y < g.ink.bottom + dy; ++y) inside += ink.CountRowPixels(g.ink.left + dx, g.ink.right + dx - 1, y);
    int32_t inCell = 0;
    for (int32_t y = cell.top; y < cell.bottom; ++y) inCell += ink.CountRowPixels(cell.left, cell.right - 1, y);
    EXPECT_GT(inside, 0) << i;
    EXPECT_GE(inCell, inside * 9 / 10) << "cell " << i + 1 << " holds its letter's ink";
  }
}

// The whole-image undo record of a large noisy scan (mostly literals broken by equal pairs, and
// blank stretches) brings back every byte, and redo every byte of the result.
TEST_F(TransformTest, UndoAndRedoOfATurnOrFlipOfALargeNoisyPageAreExact) {
  constexpr int32_t kWidth = 4960, kHeight = 1400;
  auto page = std::make_unique<CPixMap>(Rect{0, 0, kWidth, kHeight}, 8, GetSharedInvertedGrayPalette());
  std::mt19937 rng(5);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = page->RowAddress(y);
    for (int32_t x = 0; x < kWidth; ++x) row[x] = y % 300 < 40 ? 0 : static_cast<uint8_t>(rng() % 24);
  }
  const auto bytes = [](const CPixMap& m) {
    std::vector<uint8_t> all;
    for (int32_t y = 0; y < m.Height(); ++y) all.insert(all.end(), m.RowAddress(y), m.RowAddress(y) + m.Width());
    return all;
  };
  for (uint32_t command : {40501u, 40506u}) {
    SCOPED_TRACE(command);
    CImageDocView& v = FreshView(std::make_unique<CPixMap>(*page, true));
    const auto before = bytes(*v.GetImage());
    v.SendMessage(WM_COMMAND, command);
    const Rect turned = v.GetImage()->GetBounds();
    const auto after = bytes(*v.GetImage());
    ASSERT_NE(after, before);
    v.SendMessage(WM_COMMAND, ID_EDIT_UNDO);
    EXPECT_EQ(v.GetImage()->GetBounds(), page->GetBounds());
    EXPECT_TRUE(bytes(*v.GetImage()) == before);
    v.SendMessage(WM_COMMAND, ID_EDIT_REDO);
    EXPECT_EQ(v.GetImage()->GetBounds(), turned);
    EXPECT_TRUE(bytes(*v.GetImage()) == after);
  }
}

namespace {

// What a whole-image record must give back: raw pixel values, bounds, display origin, outline
// points and the cell count.
struct SViewState {
  Rect bounds;
  std::vector<uint32_t> pixels;
  int32_t originX = 0, originY = 0;
  std::vector<int32_t> outline;
  int32_t cells = 0;
  bool operator==(const SViewState&) const = default;
};

SViewState StateOf(const CImageDocView& v) {
  SViewState s;
  const CPixMap& m = *v.GetImage();
  s.bounds = m.GetBounds();
  for (int32_t y = s.bounds.top; y < s.bounds.bottom; ++y)
    for (int32_t x = s.bounds.left; x < s.bounds.right; ++x) s.pixels.push_back(m.GetPixel(x, y));
  s.originX = v.originX;
  s.originY = v.originY;
  const COutlineContour& o = *v.GetOutline();
  for (int32_t i = 0; i < o.PointCount(); ++i) {
    s.outline.push_back(o.Point(i).x);
    s.outline.push_back(o.Point(i).y);
  }
  s.cells = v.cells.GetCount();
  return s;
}

// Odd sides, so that a quarter turn and its inverse centre differently; every depth's values.
std::unique_ptr<CPixMap> Noise(int depth) {
  auto m = std::make_unique<CPixMap>(Rect{0, 0, 37, 23}, depth);
  std::mt19937 rng(static_cast<uint32_t>(depth));
  const uint32_t mask = depth == 32 ? 0xffffffffu : (1u << depth) - 1;
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 37; ++x) m->SetPixel(x, y, depth == 32 ? 0xff000000u | (rng() & 0xffffff) : rng() & mask);
  return m;
}

// A quarter turn that runs out of memory once the pixels have turned.
class CTurnThenFail : public CImageRotate90Action {
public:
  using CImageRotate90Action::CImageRotate90Action;
  static std::unique_ptr<CImageAction> Make(CImageActionTarget* t) { return std::make_unique<CTurnThenFail>(t); }
  int32_t ProcessOutline(COutlineContour*) override { throw std::bad_alloc(); }
};

}  // namespace

// Flips and turns of the whole image are recorded by their passes, not their pixels: undo and
// redo give back every value, the bounds, the origin, the outline and the cells, every time.
TEST_F(TransformTest, UndoAndRedoOfEveryTurnAndFlipGiveBackPixelsOutlineAndCells) {
  const COutlineContour square = Square(1000.0, 100, 80, 300, 200);
  for (uint32_t command : {40501u, 40502u, 40505u, 40506u, 40507u})
    for (int depth : {1, 4, 8, 32}) {
      SCOPED_TRACE(std::to_string(command) + " at depth " + std::to_string(depth));
      CImageDocView& v = FreshView(Noise(depth));
      v.SetOutline(&square, 100);
      v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{2, 2, 10, 10}, 0.0, 0.0, 0.0));
      const SViewState before = StateOf(v);
      h().AnswerDialog(IDOK);  // Yes to "All separation information will be lost ..."
      v.SendMessage(WM_COMMAND, command);
      EXPECT_EQ(h().PendingAnswers(), 0u);
      const SViewState after = StateOf(v);
      ASSERT_NE(after.outline, before.outline);
      ASSERT_EQ(v.UndoList()->Count(), 1);
      for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(v.UndoList()->Undo());
        EXPECT_TRUE(StateOf(v) == before);
        ASSERT_TRUE(v.UndoList()->Redo());
        EXPECT_TRUE(StateOf(v) == after);
      }
    }
}

TEST_F(TransformTest, ATurnThatFailsAfterItsPixelsTurnedLeavesTheViewAsItWas) {
  RegisterImageAction(40506, &CTurnThenFail::Make, ActionRule::always);
  CImageDocView& v = FreshView(Noise(8));
  const COutlineContour square = Square(1000.0, 100, 80, 300, 200);
  v.SetOutline(&square, 100);
  v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{2, 2, 10, 10}, 0.0, 0.0, 0.0));
  const SViewState before = StateOf(v);
  h().AnswerDialog(IDOK);
  h().AnswerMessageBox(IDOK, "Error message");
  v.SendMessage(WM_COMMAND, 40506);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_TRUE(StateOf(v) == before);
  EXPECT_EQ(v.UndoList()->Count(), 0);
}
