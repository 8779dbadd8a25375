// A picture of the main frame with an image window: rulers, the traced outline, cells with
// their baselines and the marching ants of a selection. It goes to the artifacts folder for
// people to look at; the checks make sure each part is there.
#include <gtest/gtest.h>

#include "app/image_frame.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/glyph.h"
#include "bitmapfont/actions/trace_actions.h"
#include "editor/editor_res.h"
#include "app_fixture.h"
#include "outlineview/outline_contour.h"
#include "pixmap/ops/threshold.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "test_support.h"

using namespace plat;
using lumitest::TempDir;

namespace {

// The ink columns of a 1-bit image as runs [start, end).
std::vector<std::pair<int32_t, int32_t>> InkRuns(const CPixMap& mono) {
  std::vector<std::pair<int32_t, int32_t>> runs;
  int32_t start = -1;
  for (int32_t x = 0; x <= mono.Width(); ++x) {
    bool ink = false;
    for (int32_t y = 0; x < mono.Width() && y < mono.Height() && !ink; ++y) ink = mono.GetPixel(x, y) != 0;
    if (ink && start < 0) start = x;
    if (!ink && start >= 0) {
      runs.emplace_back(start, x);
      start = -1;
    }
  }
  return runs;
}

}  // namespace

TEST_F(AppTest, PictureOfTheMainFrameWithAnImageWindow) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  CMainFrame& main = *app().MainFrame();
  main.MoveWindow(Rect{0, 0, 960, 720});
  const std::string path = (dir.path() / "letters.png").string();
  {
    std::unique_ptr<CPixMap> page = TextPage(420, 200, 1000, Point{24, 20}, "Abg");
    ASSERT_EQ(CPNGFileConverter().WritePixMap(path, *page), 0);
  }
  ASSERT_TRUE(app().OpenDocumentFile(path));
  auto* doc = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
  auto* frame = static_cast<CImageDocFrame*>(static_cast<Wnd*>(doc->GetFrame()));
  frame->MoveWindow(Rect{10, 10, 760, 520});
  CImageDocView& view = *frame->GetViewHolder();
  CZoomScroller& scroller = *frame->GetScroller();
  // The outline traced from the letters, ten units a pixel.
  CPixMap mono(view.GetImage()->GetBounds(), 1);
  view.GetImage()->ConvertInto(mono, SColorThreshold{});
  COutlineContour outline;
  ASSERT_EQ(outline.TraceContours(mono, 100, 100, 1000.0, app().Settings().Tracer, false), 0);
  view.SetOutline(&outline, 100);
  // A cell around every letter, its baseline on the letters' common bottom.
  int32_t bottom = 0;
  for (int32_t y = 0; y < mono.Height(); ++y)
    for (int32_t x = 0; x < 140; ++x)
      if (mono.GetPixel(x, y)) bottom = y + 1;
  for (const auto& [left, right] : InkRuns(mono)) {
    int32_t top = mono.Height(), low = 0;
    for (int32_t y = 0; y < mono.Height(); ++y)
      for (int32_t x = left; x < right; ++x)
        if (mono.GetPixel(x, y)) {
          top = std::min(top, y);
          low = std::max(low, y + 1);
        }
    view.cells.AddCell(std::make_unique<CShapesInfo>(Rect{left, top, right, low}, bottom, 0.0, 0.0));
  }
  EXPECT_EQ(view.cells.GetCount(), 3);
  view.SetSelectionFromRect({150, 10, 260, 120}, kSelectNew);
  scroller.zoomControl->SetCurrentItem(0);
  scroller.FitToWindow();
  h().Advance(400);  // a few steps of the ants
  h().Pump();
  view.UpdateWindow();

  auto desk = h().RenderDesktop({980, 760});
  ASSERT_TRUE(desk);
  const auto file = test::WriteArtifact(*desk, "main_frame_with_image_window");
  std::cout << "picture: " << file << "\n";

  auto shot = h().Render(view);
  ASSERT_TRUE(shot);
  int32_t red = 0, cellFrame = 0;
  const uint32_t cellColour = Surface::WordOf(static_cast<ColorRef>(app().Settings().Colors.Cell)) & 0xFFFFFF;
  for (int32_t y = 0; y < shot->Height(); ++y)
    for (int32_t x = 0; x < shot->Width(); ++x) {
      const uint32_t w = shot->At(x, y) & 0xFFFFFF;
      const int32_t r = w >> 16 & 255, g = w >> 8 & 255, b = w & 255;
      if (r > g + 80 && r > b + 80) ++red;
      if (w == cellColour) ++cellFrame;
    }
  EXPECT_GT(red, 200) << "the outline";
  EXPECT_GT(cellFrame, 100) << "the cells";
  // The ants: the selection's top edge in black and white stripes.
  Rect edge = view.ImageToClientRect({150, 10, 260, 11});
  int32_t black = 0, white = 0;
  for (int32_t x = edge.left + 2; x < edge.right - 2; ++x) {
    const uint32_t w = shot->At(x, edge.top) & 0xFFFFFF;
    black += w == 0;
    white += w == 0xFFFFFF;
  }
  EXPECT_GT(black, 5);
  EXPECT_GT(white, 5);
  // The rulers have their graduations.
  auto ruler = h().Render(*view.topBar->Ruler());
  ASSERT_TRUE(ruler);
  int32_t ticks = 0;
  for (int32_t x = 0; x < ruler->Width(); ++x) ticks += (ruler->At(x, ruler->Height() - 5) & 0xFFFFFF) == 0;
  EXPECT_GT(ticks, 10);
}

TEST_F(AppTest, SeparatedCellsAndTheTracedOutlineSurviveFileSaveAsAndReopening) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  const std::string png = (dir.path() / "letters.png").string();
  ASSERT_EQ(CPNGFileConverter().WritePixMap(png, *TextPage(420, 200, 1000, Point{24, 20}, "Abg")), 0);
  ASSERT_TRUE(app().OpenDocumentFile(png));
  auto* doc = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
  auto* frame = static_cast<CImageDocFrame*>(static_cast<Wnd*>(doc->GetFrame()));
  CImageDocView& view = *frame->GetViewHolder();
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Separate Shapes");
  view.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  ASSERT_EQ(view.cells.GetCount(), 3);
  view.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  ASSERT_GT(view.GetOutline()->PointCount(), 0);
  struct Cell {
    Rect bounds;
    double baseline;
    bool operator==(const Cell&) const = default;
  };
  std::vector<Cell> saved;
  for (int32_t i = 1; i <= view.cells.GetCount(); ++i)
    saved.push_back({view.cells.GetCell(i)->bounds, view.cells.GetCell(i)->baseline});
  const COutlineContour outline = *view.GetOutline();

  // File > Save As, the file dialog answered with a document name.
  const std::string lt = (dir.path() / "letters.lt").string();
  h().AnswerFile({lt});
  frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS);
  h().Pump();
  ASSERT_TRUE(std::filesystem::exists(lt));
  EXPECT_FALSE(doc->IsModified());
  frame->SendMessage(WM_CLOSE);
  h().Pump();
  ASSERT_EQ(LDocument::DocumentList().GetCount(), 0);

  ASSERT_TRUE(app().OpenDocumentFile(lt));
  auto* reopened = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
  CImageDocView& again = *static_cast<CImageDocFrame*>(static_cast<Wnd*>(reopened->GetFrame()))->GetViewHolder();
  std::vector<Cell> read;
  for (int32_t i = 1; i <= again.cells.GetCount(); ++i)
    read.push_back({again.cells.GetCell(i)->bounds, again.cells.GetCell(i)->baseline});
  EXPECT_EQ(read, saved);
  ASSERT_EQ(again.GetOutline()->PointCount(), outline.PointCount());
  for (int32_t i = 0; i < outline.PointCount(); ++i)
    ASSERT_TRUE(again.GetOutline()->Point(i).x == outline.Point(i).x && again.GetOutline()->Point(i).y == outline.Point(i).y)
        << i;
}

// An EPS drawing opens at the size asked with its outline kept: the view holds it, so the
// outline commands work on it, and Trace Bitmap replaces it with the traced pixels' outline.
TEST_F(AppTest, AnOpenedDrawingKeepsItsOutlineForTheOutlineCommands) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  const std::string eps = (dir.path() / "drawing.eps").string();
  const std::string drawing = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n%%EndProlog\n"
                              "20 20 m 180 20 l 100 90 l f\n";
  lumitest::WriteFileBytes(eps, std::vector<uint8_t>(drawing.begin(), drawing.end()));
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Open Image");
  ASSERT_TRUE(app().OpenDocumentFile(eps));
  auto* doc = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
  ASSERT_NE(doc, nullptr);
  auto* frame = static_cast<CImageDocFrame*>(static_cast<Wnd*>(doc->GetFrame()));
  CImageDocView& view = *frame->GetViewHolder();
  ASSERT_NE(view.GetOutline(), nullptr);
  // The triangle's three corners, closed.
  EXPECT_GE(view.GetOutline()->PointCount(), 3);
  // The outline's commands (Rasterize Outline, 40512) are open to it before any tracing.
  CmdUI ui(40512);
  view.OnCmdMsg(40512, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  EXPECT_TRUE(ui.IsEnabled());
  view.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  EXPECT_GT(view.GetOutline()->PointCount(), 0);
}

TEST_F(AppTest, FontActionsAskThroughTheViewsDialogs) {
  ASSERT_TRUE(app().InitInstance());
  CPixMap mono(Rect{0, 0, 1, 1}, 1);
  CBmpFont font(&mono);
  font.SetResolution(72, 72);
  font.dimensions.SetPointSize(20, 200);
  const int16_t box[4] = {8, 8, 0, 0};
  auto* glyph = new CGlyph(box, 1, 0, nullptr, 0, kLayoutRows);
  for (int32_t r = 0; r < 8; ++r) glyph->Bits()[r * glyph->RowBytes()] = 0xFF;
  glyph->SetWidths(0, 10);
  font.AddGlyph(glyph);
  bool asked = false;
  h().ScriptDialog(
      [&](Wnd& w) {
        asked = true;
        h().ClickButton(w, IDOK);
      },
      "Trace Options");
  CTraceContoursAction(1, &font).Run();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(glyph->HasOutline());
}
