// Commands that fail or come at the wrong time: an exception that leaves a command is shown and
// the program goes on with its documents; closing commands wait while a long operation holds a
// document's image.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>

#include "app/image_frame.h"
#include "app_fixture.h"
#include "bitmapfont/model/bmp_font.h"
#include "editor/editor_res.h"
#include "editor/actions/place_into_font.h"
#include "editor/views/image_undo.h"
#include "foundation/errors.h"
#include "pixmap/core/palette.h"
#include "test_support.h"

using namespace plat;
using lumitest::TempDir;

namespace {

constexpr uint32_t kThrowPixMap = 0x7E01;
constexpr uint32_t kThrowFoundation = 0x7E02;
constexpr uint32_t kThrowMemory = 0x7E03;
constexpr uint32_t kThrowStd = 0x7E04;

// The program with a few commands of a test's own.
class ProbeApp : public CPixwright {
public:
  using CPixwright::CPixwright;
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

private:
  void OnPixMap() { throw PixMapException(ErrCode::kInternalCheck); }
  void OnFoundation() { throw LException(ErrCode::kReadError); }
  void OnMemory() { throw std::bad_alloc(); }
  void OnStd() { throw std::runtime_error("no cells to place"); }
};

const MessageMap* ProbeApp::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&ProbeApp::OnPixMap>(kThrowPixMap),   MapCommand<&ProbeApp::OnFoundation>(kThrowFoundation),
      MapCommand<&ProbeApp::OnMemory>(kThrowMemory),   MapCommand<&ProbeApp::OnStd>(kThrowStd),
  };
  static constexpr MessageMap map{&CPixwright::ThisMap, entries};
  return &map;
}

// Runs the test's probe when its message arrives: posted before a long operation, it runs
// inside the operation's progress, where commands no longer do.
struct ProbeWnd : Wnd {
  static constexpr uint32_t kRun = WM_APP + 71;
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {MapMessage<&ProbeWnd::OnRun>(kRun)};
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  LRESULT OnRun(WPARAM, LPARAM) {
    if (probe) probe();
    return 0;
  }
  std::function<void()> probe;
};

class CommandSafety : public AppTest {
protected:
  std::unique_ptr<App> Make(int argc, char** argv) override { return std::make_unique<ProbeApp>(argc, argv); }

  static CImageDocFrame* Frame() {
    auto* doc = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
    return doc ? static_cast<CImageDocFrame*>(static_cast<Wnd*>(doc->GetFrame())) : nullptr;
  }

  static bool Enabled(CmdTarget& t, uint32_t id) {
    CmdUI ui(id);
    t.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui.WasEnableSet() && ui.IsEnabled();
  }
};

std::vector<uint8_t> Pixels(const CPixMap& image) {
  std::vector<uint8_t> out;
  for (int32_t y = image.GetBounds().top; y < image.GetBounds().bottom; ++y)
    out.insert(out.end(), image.RowAddress(y), image.RowAddress(y) + image.GetRowBytes());
  return out;
}

int32_t gPlacedGlyphs = -1;
void CountPlaced(CBmpFont* font, TRACEOPTIONS*, int32_t*, int32_t*, const std::string&) { gPlacedGlyphs = font->GlyphCount(); }

}  // namespace

TEST_F(CommandSafety, AnExceptionFromACommandIsShownAndTheDocumentStaysAsItWas) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "a.png", kTypePNG)));
  CImageDocFrame* frame = Frame();
  ASSERT_NE(frame, nullptr);
  CImageDocView* view = frame->GetViewHolder();
  view->AddCellFromRect(Rect{2, 2, 20, 20}, true, true);
  const std::vector<uint8_t> pixels = Pixels(*view->GetImage());
  const int32_t undo = view->UndoList()->Cursor();
  ASSERT_EQ(view->cells.GetCount(), 1);

  struct Case {
    uint32_t command;
    const char* shown;
  } const cases[] = {
      {kThrowPixMap, "The command could not be completed: internal check failed ('asrt')."},
      {kThrowFoundation, "The command could not be completed: read error (-19)."},
      {kThrowMemory, "Not enough memory."},
      {kThrowStd, "The command could not be completed: no cells to place."},
  };
  for (const Case& c : cases) {
    std::string text;
    AnswerMessage(IDOK, &text);
    // As a menu gives it: posted to the active window's frame.
    frame->PostMessage(WM_COMMAND, c.command);
    h().Pump();
    EXPECT_EQ(text, c.shown);
    EXPECT_EQ(h().AskedSoFar().back().title, "Lumitrac 5");
    ASSERT_EQ(Documents(), 1u);
    EXPECT_EQ(Frame(), frame);
    EXPECT_TRUE(frame->IsWindow());
    EXPECT_EQ(Pixels(*view->GetImage()), pixels);
    EXPECT_EQ(view->cells.GetCount(), 1);
    EXPECT_EQ(view->UndoList()->Cursor(), undo);
  }
  // The program goes on: the next command does its work.
  frame->GetDocument()->SetModified(true);
  frame->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  h().AnswerDialog(IDOK, "Attention!");
  h().Pump();
  EXPECT_EQ(Documents(), 0u);
}

namespace {

// Six letters of a 1-bit sheet, each in its cell.
void MakeSheetOfSix(CImageDocView& view) {
  auto sheet = std::make_unique<CPixMap>(Rect{0, 0, 90, 40}, 1);
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t y = 5; y < 30; ++y)
      for (int32_t x = 5 + 14 * i; x < 13 + 14 * i; ++x) sheet->SetPixel(x, y, 1);
  view.SetImage(std::move(sheet));
  for (int32_t i = 0; i < 6; ++i)
    view.cells.AddCell(std::make_unique<CShapesInfo>(Rect{4 + 14 * i, 4, 14 + 14 * i, 31}, 30.0, 0.0, 0.0));
}

// Place Into Font on the view, its dialog answered, with the export counting the glyphs.
void PlaceIntoFont(plat::test::Harness& h, CImageDocView& view) {
  gPlacedGlyphs = -1;
  const PlaceIntoFontExport previous = SetPlaceIntoFontExport(&CountPlaced);
  h.AnswerDialog(IDOK, "Place into Font");
  view.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  SetPlaceIntoFontExport(previous);
}

}  // namespace

// Place Into Font's import reports progress, which lets queued messages run meanwhile; the
// commands that would close the document under it are refused, and the menus are off.
TEST_F(CommandSafety, CloseAllExitAndClosingTheMainWindowWaitWhileAnImportRuns) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "a.png", kTypePNG)));
  CMainFrame& main = *app().MainFrame();
  CImageDocView* view = Frame()->GetViewHolder();
  MakeSheetOfSix(*view);

  bool busy = false, menuBar = true, closeAll = true;
  ProbeWnd probe;
  ASSERT_TRUE(probe.Create("", WS_CHILD, Rect{0, 0, 4, 4}, &main));
  probe.probe = [&] {
    busy = main.IsBusy();
    menuBar = main.IsMenuBarEnabled();
    closeAll = Enabled(main, ID_WINDOW_CLOSE_ALL);
  };
  probe.PostMessage(ProbeWnd::kRun);
  main.PostMessage(WM_COMMAND, ID_WINDOW_CLOSE_ALL);
  main.PostMessage(WM_COMMAND, ID_APP_EXIT);
  main.PostMessage(WM_CLOSE);
  PlaceIntoFont(h(), *view);

  EXPECT_TRUE(busy) << "the queued messages ran inside the import's progress";
  EXPECT_FALSE(menuBar);
  EXPECT_FALSE(closeAll);
  EXPECT_EQ(gPlacedGlyphs, 6);
  ASSERT_EQ(app().MainFrame(), &main);
  EXPECT_TRUE(main.IsWindow());
  ASSERT_EQ(Documents(), 1u);
  EXPECT_TRUE(main.IsMenuBarEnabled());
  EXPECT_TRUE(Enabled(main, ID_WINDOW_CLOSE_ALL));
  // Once the work is done, Close All closes.
  Frame()->GetDocument()->SetModified(true);
  h().AnswerDialog(IDOK, "Attention!");
  main.SendMessage(WM_COMMAND, ID_WINDOW_CLOSE_ALL);
  EXPECT_EQ(Documents(), 0u);
}

// Keys, menu commands and commands posted on while the import runs all do nothing: an undo
// would free the image the import reads, a cut or a delete the cells it places.
TEST_F(CommandSafety, NoCommandNorKeyActsWhileAnImportRuns) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "a.png", kTypePNG)));
  CMainFrame& main = *app().MainFrame();
  CImageDocFrame* frame = Frame();
  CImageDocView* view = frame->GetViewHolder();
  MakeSheetOfSix(*view);
  // An undo step that would put another image in the sheet's place.
  view->AddOperation(new CImageReplaceOperation(view));
  ASSERT_TRUE(Enabled(main, ID_EDIT_UNDO));
  const CPixMap* image = view->GetImage();
  const std::vector<uint8_t> pixels = Pixels(*image);
  const int32_t undo = view->UndoList()->Cursor();

  bool busy = false;
  ProbeWnd probe;
  ASSERT_TRUE(probe.Create("", WS_CHILD, Rect{0, 0, 4, 4}, &main));
  probe.probe = [&] {
    busy = main.IsBusy();
    // On the view (a letter would choose its tool) and on the main window.
    for (Wnd* w : {static_cast<Wnd*>(view), static_cast<Wnd*>(&main)}) {
      w->SetFocus();
      for (uint32_t key : {uint32_t{'Z'}, uint32_t{'X'}, uint32_t{'V'}}) h().Key(key, true, false, false, w);
      h().Key(VK_DELETE, false, false, false, w);
      h().Key('B', false, false, false, w);
    }
    for (uint32_t id : {uint32_t{ID_EDIT_UNDO}, uint32_t{ID_EDIT_CLEAR}, uint32_t{ID_IMAGE_COLOR_MODE}}) {
      main.SendMessage(WM_COMMAND, id);
      frame->PostMessage(WM_COMMAND, id);
      view->PostMessage(WM_COMMAND, id);
    }
    h().Pump();
    h().Advance(600);
  };
  probe.PostMessage(ProbeWnd::kRun);
  // Text typed just before, whose placing falls due meanwhile.
  view->SetTextAnchor({5, 35});
  view->SetText("Ab", true);
  const uint32_t tool = view->GetCurrentToolId();
  PlaceIntoFont(h(), *view);
  h().Pump();

  EXPECT_TRUE(busy);
  EXPECT_EQ(gPlacedGlyphs, 6);
  EXPECT_EQ(view->GetImage(), image);
  EXPECT_EQ(Pixels(*view->GetImage()), pixels);
  EXPECT_EQ(view->UndoList()->Cursor(), undo);
  EXPECT_EQ(view->cells.GetCount(), 6);
  EXPECT_EQ(view->GetCurrentToolId(), tool);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_FALSE(view->HasSelection()) << "the text waits";
  // Afterwards the text is placed, and the keys work again.
  h().Advance(600);
  EXPECT_TRUE(view->HasSelection());
  EXPECT_EQ(view->UndoList()->Cursor(), undo + 1);
  main.SetFocus();
  h().Key('Z', true, false, false, &main);
  EXPECT_EQ(view->UndoList()->Cursor(), undo);
}

namespace {

void CollectCommands(const Menu& menu, std::vector<uint32_t>& ids) {
  for (int32_t pos = 0; pos < menu.GetMenuItemCount(); ++pos) {
    if (Menu* sub = menu.GetSubMenu(pos))
      CollectCommands(*sub, ids);
    else if (const uint32_t id = menu.GetMenuItemID(pos); id != 0 && id != ID_SEPARATOR)
      ids.push_back(id);
  }
}

void CollectButtons(ToolBar& bar, std::vector<uint32_t>& ids) {
  ToolBarCtrl& ctrl = bar.GetToolBarCtrl();
  for (int32_t i = 0; i < ctrl.GetButtonCount(); ++i)
    if (TBBUTTON b; ctrl.GetButton(i, b) && b.command != 0) ids.push_back(b.command);
}

}  // namespace

// A command that shows enabled must do what it says: every enabled command of the menus, the
// context menus and the bars, with an 8-bit image open, has a handler, and the filters and
// transforms are among them; a crop without a selection shows disabled.
TEST_F(CommandSafety, EveryEnabledCommandOfAFrameWithAnImageHasAHandler) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "a.png", kTypePNG)));
  CImageDocView* view = Frame()->GetViewHolder();
  view->SetImage(std::make_unique<CPixMap>(Rect{0, 0, 40, 30}, 8, GetStandardPalette(8, true)));
  h().Pump();
  CMainFrame& main = *app().MainFrame();
  std::vector<uint32_t> ids;
  CollectCommands(*main.GetMenu(), ids);
  // The two image context menus too.
  for (uint32_t menu : {318u, 319u, static_cast<uint32_t>(IDR_TOOLBARS_MENU)}) {
    auto loaded = Menu::Load(menu);
    ASSERT_NE(loaded, nullptr) << menu;
    CollectCommands(*loaded, ids);
  }
  CollectButtons(main.StandardBar(), ids);
  CollectButtons(main.ToolsBar(), ids);
  CollectButtons(main.OperationsBar(), ids);
  for (uint32_t id : {uint32_t{ID_FILE_NEW_IMAGE}, uint32_t{ID_FILE_OPEN}, uint32_t{ID_IMAGE_SEPARATE_SHAPES},
                      uint32_t{ID_IMAGE_PLACE_INTO_FONT}}) {
    ASSERT_NE(main.WorkflowBar().GetDialog()->GetDlgItem(id), nullptr) << id;
    ids.push_back(id);
  }
  ASSERT_GT(ids.size(), 100u);

  int32_t enabled = 0;
  for (uint32_t id : ids) {
    CmdUI ui(id);
    UpdateCmdUI(ui, &main, true);
    if (!ui.IsEnabled()) continue;
    ++enabled;
    CmdHandlerInfo info;
    EXPECT_TRUE(main.OnCmdMsg(id, CN_COMMAND, nullptr, &info)) << "command " << id << " is enabled without a handler";
  }
  EXPECT_GT(enabled, 30);
  // The transforms and filters, but for those of the outline layer (40512 to 40516).
  for (uint32_t id = ID_ACTION_FIRST; id <= ID_ACTION_LAST; ++id) {
    if (id >= 40512 && id <= 40516) continue;
    CmdUI ui(id);
    UpdateCmdUI(ui, &main, true);
    EXPECT_TRUE(ui.IsEnabled()) << "Tools command " << id;
  }

  EXPECT_FALSE(Enabled(main, ID_IMAGE_CROP)) << "Crop takes a selection";
  // Every tool works: each button makes its tool current.
  for (uint32_t id : {ID_TOOL_SCALE, ID_TOOL_CELL_KNIFE, ID_TOOL_CELL_SELECT, ID_TOOL_PEN, ID_TOOL_BRUSH, ID_TOOL_ERASER,
                      ID_TOOL_FILL, ID_TOOL_LINE, ID_TOOL_POLYGON, ID_TOOL_RECT, ID_TOOL_ELLIPSE, ID_TOOL_EYEDROPPER,
                      ID_TOOL_ZOOM, ID_TOOL_SELECT, ID_TOOL_SELECT_REGION, ID_TOOL_WAND, ID_TOOL_TEXT}) {
    EXPECT_TRUE(Enabled(main, id)) << id;
    EXPECT_TRUE(main.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
    h().Pump();  // the image frame posts tool commands on to its view
    EXPECT_EQ(view->GetCurrentToolId(), id);
  }
  // The bars show it too.
  h().Idle();
  EXPECT_TRUE(main.ToolsBar().GetToolBarCtrl().IsButtonEnabled(ID_TOOL_PEN));
  EXPECT_TRUE(main.ToolsBar().GetToolBarCtrl().IsButtonEnabled(ID_TOOL_TEXT));
  EXPECT_TRUE(main.StandardBar().GetToolBarCtrl().IsButtonEnabled(ID_FILE_OPEN));
}
