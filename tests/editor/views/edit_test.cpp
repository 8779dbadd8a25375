// The editable view: the selection and its combinations, the Edit commands, the clipboard,
// tool switching, the drawing colour and the image actions of the Tools menu.
#include <gtest/gtest.h>

#include "editor/editor_res.h"
#include "editor/views/image_action.h"
#include "editor/views/targets.h"
#include "editor/views/view_tool.h"
#include "editor_fixture.h"
#include "foundation/lhandlestream.h"
#include "platform/ui/clipboard.h"

using namespace plat;

namespace {

// A tool that records its calls and may use the modifier keys itself.
class FakeTool : public CStEditTool {
public:
  FakeTool(CEditableZoomView* v, uint32_t id, bool modifiers) : CStEditTool(v, id), modifiers_(modifiers) {}
  bool UsesModifierKeys() const override { return modifiers_; }
  void OnButtonDown(int32_t, Point p) override { downs.push_back(p); }
  std::vector<Point> downs;

private:
  bool modifiers_;
};

// A view whose tool commands make fake tools (the zoom tool uses the modifier keys).
class ToolView : public CImageDocView {
public:
  std::unique_ptr<CStEditTool> CreateViewTool(uint32_t id) override {
    return std::make_unique<FakeTool>(this, id, id == ID_TOOL_ZOOM);
  }
};

// Records which pixels it was given.
class ProbeAction : public CImageAction {
public:
  explicit ProbeAction(CImageActionTarget* t) : CImageAction(t, false, false, false, false) {}
  void ProcessInPlace(CPixMap* image, const CPixMap*) override { Last() = image->GetBounds(); }
  static Rect& Last() {
    static Rect r;
    return r;
  }
  static std::unique_ptr<CImageAction> Make(CImageActionTarget* t) { return std::make_unique<ProbeAction>(t); }
};

}  // namespace

TEST_F(EditorTest, SelectionCombinations) {
  CImageDocView& v = MakeView(100, 100);
  v.SetImage(Pattern(40, 30));
  CEditViewSelection& s = v.selection;
  // A rectangle wholly outside the image in mode 0 leaves the selection as it was.
  s.CombineRect({5, 5, 15, 15}, kSelectNew);
  EXPECT_FALSE(s.CombineRect({50, 50, 60, 60}, kSelectNew));
  EXPECT_EQ(s.Bounds(), (Rect{5, 5, 15, 15}));
  struct Step {
    Rect rect;
    int32_t mode;
    Rect bounds;
  };
  for (const Step st : {Step{{10, 10, 20, 20}, kSelectAdd, {5, 5, 20, 20}},
                        Step{{5, 5, 20, 12}, kSelectSubtract, {5, 12, 20, 20}},
                        Step{{0, 0, 15, 15}, kSelectIntersect, {5, 12, 15, 15}},
                        Step{{-5, -5, 3, 4}, kSelectNew, {0, 0, 3, 4}}}) {
    s.CombineRect(st.rect, st.mode);
    EXPECT_EQ(s.Bounds(), st.bounds) << st.mode;
  }
  // One pixel outside the mask's edge still hits.
  EXPECT_EQ(s.HitTest({3, 1}), 2);
  EXPECT_EQ(s.HitTest({4, 1}), 0);
  EXPECT_EQ(s.mask.directValues, 1);
}

TEST_F(EditorTest, MovingAnUnliftedSelectionLiftsItAndCombiningFixesIt) {
  CImageDocView& v = MakeView(100, 100);
  v.SetImage(Pattern(40, 30));
  const auto original = Pattern(40, 30);
  v.SetSelectionFromRect({4, 4, 12, 10}, kSelectNew);
  v.MoveSelection(10, 2, false);
  EXPECT_TRUE(v.selection.lifted);
  CPixMap* img = v.GetImage();
  EXPECT_TRUE(img->GetPixelColor(4, 4).IsEmpty()) << "the area it left shows the emptied backup";
  EXPECT_EQ(img->GetPixelColor(14, 6).Word(), original->GetPixelColor(4, 4).Word());
  // Combining without keeping the lifted images fixes the moved pixels in the image.
  v.selection.CombineRect({0, 0, 2, 2}, kSelectNew);
  EXPECT_FALSE(v.selection.lifted);
  EXPECT_EQ(img->GetPixelColor(14, 6).Word(), original->GetPixelColor(4, 4).Word());
  EXPECT_TRUE(img->GetPixelColor(4, 4).IsEmpty());
}

TEST_F(EditorTest, PastingWithAndWithoutAMaskAndReadingASelectionBack) {
  CImageDocView& v = MakeView(100, 100);
  v.SetImage(Pattern(40, 30));
  CPixMap piece(Rect{0, 0, 6, 6}, 32);
  piece.Clear();
  for (int32_t i = 0; i < 6; ++i) piece.SetPixel(i, i, 0xff0000ffu);
  CPixMap diagonal(Rect{0, 0, 6, 6}, 1);
  diagonal.directValues = 1;
  for (int32_t i = 0; i < 6; ++i) diagonal.SetPixel(i, i, 1);
  v.PastePixMap(piece, {10, 10}, &diagonal);
  EXPECT_EQ(v.selection.Bounds(), (Rect{10, 10, 16, 16}));
  EXPECT_EQ(v.selection.mask.GetPixel(11, 10), 0u) << "the mask keeps its shape";
  EXPECT_EQ(v.selection.mask.GetPixel(11, 11), 1u);
  v.PastePixMap(piece, {20, 5}, nullptr);
  EXPECT_EQ(v.selection.mask.GetPixel(21, 5), 1u) << "without a mask the pasted area is rectangular";
  // Written and read back, the selection shows the same composited image.
  const std::vector<uint32_t> shown = Words(*v.GetImage());
  LHandleStream stream;
  v.selection.Write(stream);
  v.selection.Drop();
  stream.SetPosition(0, kStreamFromStart);
  v.selection.Read(stream);
  EXPECT_EQ(Words(*v.GetImage()), shown);
  EXPECT_EQ(v.selection.Bounds(), (Rect{20, 5, 26, 11}));
}

TEST_F(EditorTest, SelectAllDeselectAndInverse) {
  CImageDocView& v = MakeView(100, 100);
  v.SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
  EXPECT_FALSE(v.HasSelection()) << "nothing to select without an image";
  EXPECT_EQ(v.UndoList()->Count(), 0);
  v.SetImage(Pattern(40, 30));
  v.SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
  EXPECT_EQ(v.selection.Bounds(), (Rect{0, 0, 40, 30}));
  EXPECT_EQ(v.UndoList()->Count(), 1);
  v.SetSelectionFromRect({0, 0, 10, 30}, kSelectNew);
  v.SendMessage(WM_COMMAND, ID_EDIT_SELECT_INVERSE);
  EXPECT_EQ(v.selection.Bounds(), (Rect{10, 0, 40, 30}));
  v.SendMessage(WM_COMMAND, ID_EDIT_DESELECT);
  EXPECT_FALSE(v.HasSelection());
  // A rectangle outside the image in mode 0 deselects.
  v.SetSelectionFromRect({0, 0, 5, 5}, kSelectNew);
  v.SetSelectionFromRect({100, 100, 120, 120}, kSelectNew);
  EXPECT_FALSE(v.HasSelection());
}

TEST_F(EditorTest, CopyAndPasteThroughTheClipboard) {
  CImageDocView& v = MakeView(100, 80);
  v.SetImage(Pattern(40, 30));
  scroller_->SetZoom(1, nullptr);
  // Without a selection the whole image goes, without a mask, in both forms.
  v.SendMessage(WM_COMMAND, ID_EDIT_COPY);
  ASSERT_TRUE(IsClipboardFormatAvailable(PixMapClipboardFormat()));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard());
  const auto bytes = GetClipboardData(PixMapClipboardFormat());
  CloseClipboard();
  ASSERT_TRUE(bytes);
  EXPECT_EQ((*bytes)[0], 0) << "no mask";
  // Paste with the cursor outside the view lands at the view's top-left image point.
  SetCursorPosForInput({-500, -500});
  const int32_t records = v.UndoList()->Count();
  v.SendMessage(WM_COMMAND, ID_EDIT_PASTE);
  EXPECT_EQ(v.UndoList()->Count(), records + 1);
  Point topLeft{0, 0};
  v.ClientToImage(topLeft);
  EXPECT_EQ(v.selection.Bounds().left, topLeft.x);
  EXPECT_EQ(v.selection.Bounds().top, topLeft.y);
  // Data of another program that does not read pastes nothing.
  const std::vector<uint8_t> junk = {1, 0, 1, 0xff, 0xff, 0xff, 0x7f, 0};
  EXPECT_FALSE(v.PastePixMapData(junk, {0, 0}));
  EXPECT_EQ(v.UndoList()->Count(), records + 1);
  // A picture whose bottom would land past 16 bits could be neither undone nor redone.
  CPixMap tall(Rect{0, 0, 5, 32767}, 1);
  tall.SetPixel(2, 100, 1);
  LHandleStream record;
  tall.WriteWithMask(record, nullptr);
  std::vector<uint8_t> tallRecord(static_cast<size_t>(record.GetLength()));
  record.SetPosition(0, kStreamFromStart);
  record.ReadRaw(tallRecord.data(), static_cast<int32_t>(tallRecord.size()));
  h().AnswerDialog(IDOK);
  EXPECT_FALSE(v.PastePixMapData(tallRecord, {5, 4}));
  EXPECT_EQ(h().PendingAnswers(), 0u) << "the refusal is told";
  EXPECT_EQ(v.UndoList()->Count(), records + 1);
  EXPECT_TRUE(v.PastePixMapData(tallRecord, {5, 0}));
}

TEST_F(EditorTest, ToolsSwitchByCommandAndForAWhileByModifierKeys) {
  top_ = std::make_unique<Wnd>();
  top_->CreateEx(0, "view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 300}, nullptr);
  scroller_ = std::make_unique<CZoomScroller>();
  scroller_->Create("", WS_CHILD | WS_VISIBLE, top_->GetClientRect(), top_.get(), 59650);
  auto owned = std::make_unique<ToolView>();
  ToolView& v = *owned;
  ASSERT_EQ(scroller_->CreateChildren(std::move(owned), true), 0);
  v.SetImage(Pattern(40, 30));
  v.SendMessage(WM_COMMAND, ID_TOOL_PEN);
  EXPECT_EQ(v.GetCurrentToolId(), static_cast<uint32_t>(ID_TOOL_PEN));
  // Holding Control switches the Pen to the Select tool, and back when it is let go.
  v.TrackTools({1, 1}, kModControl | kModCommand);
  EXPECT_EQ(v.GetCurrentToolId(), static_cast<uint32_t>(ID_TOOL_SELECT));
  v.TrackTools({1, 1}, 0);
  EXPECT_EQ(v.GetCurrentToolId(), static_cast<uint32_t>(ID_TOOL_PEN));
  // The Zoom tool uses the modifier keys itself: only Space with Control or Alt switches.
  v.SendMessage(WM_COMMAND, ID_TOOL_ZOOM);
  v.TrackTools({1, 1}, kModControl | kModCommand);
  EXPECT_EQ(v.GetCurrentToolId(), static_cast<uint32_t>(ID_TOOL_ZOOM));
  SetKeyState(VK_SPACE, true);
  v.TrackTools({1, 1}, kModOption);
  EXPECT_EQ(v.GetCurrentToolId(), static_cast<uint32_t>(ID_TOOL_ZOOM)) << "already the zoom tool";
  SetKeyState(VK_SPACE, false);
  // A tool command the view has no tool for leaves no tool.
  CImageDocView& plain = MakeView(100, 100);
  plain.SetImage(Pattern(10, 10));
  plain.SendMessage(WM_COMMAND, ID_TOOL_BRUSH);
  EXPECT_EQ(plain.GetCurrentTool(), nullptr);
  EXPECT_EQ(CurrentToolId(), static_cast<uint32_t>(ID_TOOL_BRUSH));
}

TEST_F(EditorTest, TheDrawingColourOfAOneBitImageIsBlackOrWhite) {
  CImageDocView& v = MakeView(100, 100);
  v.SetImage(Pattern(20, 20, 1));
  v.SetDrawColor(SColorRGBA(255, 100, 100, 100), false);
  const uint32_t c = v.GetDrawColor().Word();
  EXPECT_TRUE(c == 0xff000000u || c == 0xffffffffu) << std::hex << c;
  v.SetDrawColor(SColorRGBA(255, 200, 200, 200), false);
  EXPECT_NE(v.GetDrawColor().Word(), c);
}

TEST_F(EditorTest, ToolsMenuActionsTakeTheSelectionAndShowDisabledWithoutAnAction) {
  CImageDocView& v = MakeView(100, 100);
  v.SetImage(Pattern(40, 30));
  CmdUI missing(40501);
  v.OnCmdMsg(40501, CN_UPDATE_COMMAND_UI, &missing, nullptr);
  EXPECT_FALSE(missing.IsEnabled()) << "a command without its action shows disabled";
  EXPECT_FALSE(v.OnCmdMsg(40501, CN_COMMAND, nullptr, nullptr));
  RegisterImageAction(40501, &ProbeAction::Make, ActionRule::always);
  RegisterImageAction(40517, &ProbeAction::Make, ActionRule::deeperThanOneBit);
  v.SetSelectionFromRect({5, 6, 15, 16}, kSelectNew);
  EXPECT_TRUE(v.OnCmdMsg(40501, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(ProbeAction::Last(), (Rect{0, -10, 10, 0})) << "only the selection, bottom-left at (0, 0)";
  v.SendMessage(WM_COMMAND, ID_EDIT_DESELECT);
  v.SendMessage(WM_COMMAND, 40501);
  EXPECT_EQ(ProbeAction::Last(), (Rect{0, 0, 40, 30}));
  CmdUI deep(40517);
  v.OnCmdMsg(40517, CN_UPDATE_COMMAND_UI, &deep, nullptr);
  EXPECT_TRUE(deep.IsEnabled());
  v.SetImage(Pattern(10, 10, 1));
  CmdUI shallow(40517);
  v.OnCmdMsg(40517, CN_UPDATE_COMMAND_UI, &shallow, nullptr);
  EXPECT_FALSE(shallow.IsEnabled());
  // Trace Bitmap always takes the whole image.
  RegisterImageAction(ID_ACTION_TRACE, &ProbeAction::Make, ActionRule::outline);
  v.SetImage(Pattern(40, 30));
  v.SetSelectionFromRect({5, 6, 15, 16}, kSelectNew);
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  EXPECT_EQ(ProbeAction::Last(), (Rect{0, 0, 40, 30}));
  UnregisterImageAction(40501);
  UnregisterImageAction(40517);
  UnregisterImageAction(ID_ACTION_TRACE);
}

// Typed text floats over the image in the drawing colour, smoothed at its edges; retyping
// replaces it without a further record, and one undo takes all of it away.
TEST_F(EditorTest, TextWhileTypedIsOneRecord) {
  CImageDocView& v = MakeView(200, 100);
  v.SetImage(Pattern(120, 60));
  const std::vector<uint32_t> before = Words(*v.GetImage());
  v.SetDrawColor(SColorRGBA(255, 200, 0, 0), true);
  v.SetTextAnchor({10, 40});
  v.SetText("Ab", false);
  ASSERT_EQ(v.UndoList()->Count(), 1);
  ASSERT_TRUE(v.HasSelection());
  const Rect first = v.selection.Bounds();
  EXPECT_EQ(first.left, 10);
  EXPECT_LT(first.top, 40) << "the anchor is on the first line's foot, not its head";
  int full = 0, partial = 0;
  const CPixMap* floating = v.selection.floating;
  ASSERT_NE(floating, nullptr);
  for (int32_t y = floating->GetBounds().top; y < floating->GetBounds().bottom; ++y)
    for (int32_t x = floating->GetBounds().left; x < floating->GetBounds().right; ++x) {
      const SColorRGBA c = floating->GetPixelColor(x, y);
      if (c.alpha == 0) continue;
      EXPECT_EQ(c.red, 200);
      (c.alpha == 255 ? full : partial) += 1;
    }
  EXPECT_GT(full, 0);
  EXPECT_GT(partial, 0);
  v.SetText("Abcd", false);
  EXPECT_EQ(v.UndoList()->Count(), 1);
  EXPECT_EQ(v.selection.Bounds().left, 10);
  EXPECT_GT(v.selection.Bounds().Width(), first.Width());
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_FALSE(v.HasSelection());
  EXPECT_EQ(Words(*v.GetImage()), before);
}

// A line of text too large to float is refused before any record is made, and said once for
// the text however often the typing pauses; what was placed before stays.
TEST_F(EditorTest, TextTooWideToPlaceIsRefusedOnceWithoutAnUndoStep) {
  CImageDocView& v = MakeView(200, 100);
  v.SetImage(Pattern(120, 60));
  v.SetTextAnchor({10, 40});
  v.SetText("Ab", false);
  ASSERT_EQ(v.UndoList()->Count(), 1);
  const Rect placed = v.selection.Bounds();
  const std::string wide(3000, 'W');
  h().AnswerDialog(IDOK);
  v.SetText(wide, true);
  h().Advance(600);
  ASSERT_EQ(h().PendingAnswers(), 0u) << "the refusal is told";
  EXPECT_EQ(h().AskedSoFar().back().text,
            "The text is too large to be placed into the image. Type a shorter line or choose a smaller font.");
  const size_t asked = h().AskedSoFar().size();
  for (int i = 0; i < 3; ++i) {
    v.SetText(wide + std::string(static_cast<size_t>(i + 1), 'W'), true);
    h().Advance(600);
  }
  EXPECT_EQ(h().AskedSoFar().size(), asked) << "told once";
  EXPECT_EQ(v.UndoList()->Count(), 1);
  EXPECT_EQ(v.selection.Bounds(), placed);
  // A line that fits again is placed, still in the one record.
  v.SetText("Abc", false);
  EXPECT_EQ(v.UndoList()->Count(), 1);
  EXPECT_GT(v.selection.Bounds().Width(), placed.Width());
}

// A bitmap pasted from another program that no floating picture or record could hold pastes
// nothing and adds no undo step; one that fits pastes as one step.
TEST_F(EditorTest, AnOutsideBitmapTooLargeToFloatIsRefusedWithoutAnUndoStep) {
  CImageDocView& v = MakeView(200, 100);
  v.SetImage(Pattern(120, 60));
  struct Case {
    Size size;
    Point at;
    bool pasted;
  } const cases[] = {
      {{9000, 4}, {0, 0}, false},     // wider than a 32-bit row
      {{10, 10}, {0, 32760}, false},  // its bottom past 16 bits
      {{8191, 2}, {0, 0}, true},
  };
  for (const Case& c : cases) {
    v.SendMessage(WM_COMMAND, ID_EDIT_DESELECT);
    const int32_t records = v.UndoList()->Count();
    Surface bitmap(c.size.cx, c.size.cy);
    bitmap.Fill(0xFF336699u);
    if (!c.pasted) h().AnswerDialog(IDOK);
    v.PasteBitmap(bitmap, c.at);
    EXPECT_EQ(h().PendingAnswers(), 0u) << c.size.cx;
    EXPECT_EQ(v.UndoList()->Count(), records + (c.pasted ? 1 : 0)) << c.size.cx;
    EXPECT_EQ(v.HasSelection(), c.pasted) << c.size.cx;
  }
  EXPECT_EQ(v.selection.Bounds(), (Rect{0, 0, 8191, 2}));
}

// Edit > Paste of a picture that cannot float in the image, in either form: the user is told,
// the earlier floating pixels stay, and neither an undo step nor a change is left behind.
TEST_F(EditorTest, APasteTooLargeForTheImageChangesNothing) {
  CImageDocView& v = MakeView(200, 100);
  SetCursorPosForInput({-500, -500});
  // Edit > Copy on a whole 1-bit page of 9,921 pixels (A4 at 1200 dpi): its rows are too wide
  // for a 32-bit image.
  v.SetImage(Pattern(9921, 4, 1));
  v.SendMessage(WM_COMMAND, ID_EDIT_COPY);
  ASSERT_TRUE(IsClipboardFormatAvailable(PixMapClipboardFormat()));
  ASSERT_TRUE(OpenClipboard());
  const auto page = GetClipboardData(PixMapClipboardFormat());
  CloseClipboard();
  ASSERT_TRUE(page);
  const struct Case {
    const char* what;
    bool ownForm;
  } cases[] = {{"the 1-bit page in the view's own form", true}, {"an outside bitmap wider than a 32-bit row", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(OpenClipboard());
    ASSERT_TRUE(EmptyClipboard());
    if (c.ownForm) {
      SetClipboardData(PixMapClipboardFormat(), *page);
    } else {
      Surface wide(9000, 4);
      wide.Fill(0xFF336699u);
      SetClipboardBitmap(wide);
    }
    CloseClipboard();
    v.SetImage(Pattern(120, 60));
    CPixMap piece(Rect{0, 0, 6, 6}, 32);
    piece.Clear();
    ASSERT_TRUE(v.PastePixMap(piece, {10, 10}, nullptr));
    v.modified = 0;
    const int32_t records = v.UndoList()->Count();
    h().AnswerDialog(IDOK);
    v.SendMessage(WM_COMMAND, ID_EDIT_PASTE);
    EXPECT_EQ(h().PendingAnswers(), 0u);
    ASSERT_FALSE(h().AskedSoFar().empty());
    EXPECT_EQ(h().AskedSoFar().back().text, "The picture on the clipboard is too large to be pasted into the image.");
    EXPECT_EQ(v.UndoList()->Count(), records);
    EXPECT_EQ(v.modified, 0) << "no change to save";
    EXPECT_TRUE(v.selection.lifted);
    EXPECT_EQ(v.selection.Bounds(), (Rect{10, 10, 16, 16}));
  }
  // A small picture with the page as its mask: the floating picture takes the mask's bounds.
  {
    SCOPED_TRACE("a 1-bit mask wider than a 32-bit row");
    CPixMap small(Rect{0, 0, 6, 4}, 32);
    small.Clear();
    const int32_t records = v.UndoList()->Count();
    h().AnswerDialog(IDOK);
    EXPECT_FALSE(v.PastePixMap(small, {0, 0}, Pattern(9921, 4, 1).get()));
    EXPECT_EQ(h().PendingAnswers(), 0u);
    EXPECT_EQ(v.UndoList()->Count(), records);
    EXPECT_EQ(v.selection.Bounds(), (Rect{10, 10, 16, 16}));
  }
  // At one bit the page floats.
  ASSERT_TRUE(OpenClipboard());
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(PixMapClipboardFormat(), *page);
  CloseClipboard();
  v.SetImage(Pattern(120, 60, 1));
  v.SendMessage(WM_COMMAND, ID_EDIT_PASTE);
  EXPECT_EQ(v.UndoList()->Count(), 1);
  EXPECT_EQ(v.selection.Bounds().Width(), 9921);
}

