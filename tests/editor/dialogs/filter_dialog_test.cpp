// The filters' own controls: the low-high range control under a synthetic mouse, Colorize's
// picture taken by its content, Remove Background's dialog, and pictures of three dialogs with
// their previews for people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>
#include <string>

#include "../actions/command_fixture.h"
#include "editor/dialogs/filter_dialogs.h"
#include "editor/dialogs/hilo_control.h"
#include "imagedoc/document/document_storage.h"
#include "imagedoc/io/raster_converters.h"
#include "platform/test/harness.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"
#include "test_support.h"

using namespace plat;

namespace {

// Counts the range control's commands.
class RangeParent : public Wnd {
public:
  // Takes only commands with the range control's id, and returning true marks them as handled; the
  // rest go on to the base class. lParam carries the sender's Wnd pointer rather than a window
  // handle, so the cast back gives the object that Drag compares with range_.
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == LHiLoControl::kCommand) {
      ++commands;
      lastFrom = reinterpret_cast<Wnd*>(lParam);
      return true;
    }
    return Wnd::OnCommand(wParam, lParam);
  }
  int32_t commands = 0;
  Wnd* lastFrom = nullptr;
};

// Keeps the file dialog's request and lets the harness answer everything.
class RecordingDialogs : public DialogProvider {
public:
  // Holds the next provider by reference, so that provider has to outlive this one. Apart from
  // FileDialog, the overrides pass their arguments straight through.
  explicit RecordingDialogs(DialogProvider& next) : next_(next) {}
  FileDialogResult FileDialog(const FileDialogRequest& req) override {
    // Copied before forwarding, so the request is kept whatever the next provider answers, and in
    // the order the dialogs were asked for.
    requests.push_back(req);
    return next_.FileDialog(req);
  }
  std::optional<ColorRef> ChooseColor(ColorRef c, Wnd* w) override { return next_.ChooseColor(c, w); }
  std::optional<FontChoice> ChooseFont(const FontChoice& f, Wnd* w) override { return next_.ChooseFont(f, w); }
  std::optional<std::string> BrowseForFolder(const std::string& t, const std::string& i, Wnd* w) override {
    return next_.BrowseForFolder(t, i, w);
  }
  int32_t MessageBox(Wnd* w, const std::string& t, const std::string& c, uint32_t s) override {
    return next_.MessageBox(w, t, c, s);
  }
  uint32_t PopupMenu(Menu& m, Point p, Wnd* w) override { return next_.PopupMenu(m, p, w); }
  std::vector<FileDialogRequest> requests;

private:
  DialogProvider& next_;
};

}  // namespace

// Builds and drives one range control at a time. The handles are tested through real window
// messages, and commandsBefore_ follows how many commands the parent should have counted so far.
class FilterDialogTest : public CommandTest {
protected:
  // A control of 263 x 30 pixels: its ramp runs from x = 4 to 259, rows 7 to 23.
  LHiLoControl& MakeRange() {
    parent_ = std::make_unique<RangeParent>();
    parent_->CreateEx(0, "range", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 120}, nullptr);
    range_ = std::make_unique<LHiLoControl>();
    range_->Create("", WS_CHILD | WS_VISIBLE, {20, 20, 283, 50}, parent_.get(), LHiLoControl::kCommand);
    // Layout works out rampRect from the client area of 283 - 20 by 50 - 20 pixels; the positions
    // used in the cases depend on it.
    range_->Layout();
    return *range_;
  }
  // Presses at one point, moves through the given x positions on the same row and releases at the
  // last of them. The list must not be empty, because the release reads its last element. The
  // command count is checked after each move and again after the release, so a control that
  // notified while dragging would fail here.
  void Drag(Point from, std::initializer_list<int32_t> xs) {
    h().Mouse(*range_, WM_LBUTTONDOWN, from, MK_LBUTTON);
    for (int32_t x : xs) {
      h().Mouse(*range_, WM_MOUSEMOVE, Point{x, from.y}, MK_LBUTTON);
      EXPECT_EQ(parent_->commands, commandsBefore_) << "no command before the release";
    }
    h().Mouse(*range_, WM_LBUTTONUP, Point{*(xs.end() - 1), from.y}, 0);
    // The expected count is raised inside the comparison, so a second Drag on the same parent
    // would expect the next number.
    EXPECT_EQ(parent_->commands, ++commandsBefore_) << "one command per drag";
    EXPECT_EQ(parent_->lastFrom, range_.get());
  }
  // The control goes before the parent, since its window is a child of the parent's. The IsWindow
  // check keeps DestroyWindow from being called on a window that no longer exists.
  void TearDownRange() {
    range_.reset();
    if (parent_ && parent_->IsWindow()) parent_->DestroyWindow();
    parent_.reset();
  }
  std::unique_ptr<RangeParent> parent_;
  std::unique_ptr<LHiLoControl> range_;
  int32_t commandsBefore_ = 0;
};

// Each row sets a low value and a high margin, drags once and compares both. The margin is counted
// from the right end, so the handles meet when low + margin = 255, and pushing one handle past the
// other must keep that sum from going higher.
TEST_F(FilterDialogTest, TheRangeControlsHandlesStayInsideTheRampWhereverTheyAreDragged) {
  struct Case {
    const char* name;
    int32_t low, margin;            // before
    Point press;                    // on the low handle's edge (x = 15), the high's (248) or the bar
    std::initializer_list<int32_t> moves;
    int32_t wantLow, wantMargin;
  };
  // With low = 10 the handle stands at 4 + 10 = 14, so a press at 15 holds it one pixel off. A
  // move to 200 then gives 200 - 1 - 4 = 195, and a move to 254 gives 249, which leaves 255 - 249
  // = 6 for the margin. Dragging the bar moves both: low 20 and margin 30 become 0 and 50 at the
  // left end, their sum unchanged.
  const Case cases[] = {
      {"a new control", 10, 10, {0, 0}, {}, 10, 10},
      {"low to 200", 10, 10, {15, 15}, {100, 200}, 195, 10},
      {"low past the high pushes it: the sum stays 255", 10, 10, {15, 15}, {254}, 249, 6},
      {"low far past the right end", 10, 10, {15, 15}, {600}, 255, 0},
      {"low far past the left end", 40, 10, {45, 15}, {-300}, 0, 10},
      {"high far past the left end pushes the low one", 10, 10, {248, 15}, {-100}, 0, 255},
      {"high far past the right end", 10, 30, {228, 15}, {900}, 10, 0},
      {"the bar to the left end keeps the distance", 20, 30, {100, 15}, {50, -400}, 0, 50},
      {"the bar to the right end keeps the distance", 20, 30, {100, 15}, {700}, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LHiLoControl& r = MakeRange();
    // The parent made for this row starts at zero commands, so the expected count has to start
    // again too.
    commandsBefore_ = 0;
    // The row without moves looks at the control's own starting values; its low and margin are not
    // written in. The high handle stands at 255 - 10 = 245 from the ramp's left edge.
    if (c.moves.size() == 0) {
      EXPECT_EQ(r.LowX() - r.rampRect.left, 10);
      EXPECT_EQ(r.HighX() - r.rampRect.left, 245);
      EXPECT_EQ(r.rampRect.Width(), 255);
    } else {
      r.low = c.low;
      r.highMargin = c.margin;
      // The fields were written directly, so the layout is redone before the mouse looks for the
      // handles at their new places.
      r.Layout();
      Drag(c.press, c.moves);
    }
    EXPECT_EQ(r.low, c.wantLow);
    EXPECT_EQ(r.highMargin, c.wantMargin);
    // The drag has to give the mouse capture back on release, or later mouse input would still go
    // to this control.
    EXPECT_EQ(Wnd::GetCapture(), nullptr);
    TearDownRange();
  }
}

TEST_F(FilterDialogTest, RemoveBackgroundTakesTheRangeAndTheDominantColour) {
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(InkPage(64, 48));
  const std::vector<uint32_t> before = Words(*v.GetImage());
  // The script is only queued here and runs when the command sent below opens the dialog. It
  // captures locals by reference, which works because that command is sent from this same
  // function.
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CRemoveBackgroundDialog&>(w);
        ASSERT_NE(dlg.range, nullptr);
        EXPECT_FALSE(w.GetDlgItem(1297)->IsWindowVisible());
        Choose(w, 245, 1);  // "By color": the key colour becomes the page's dominant one
        // A reference to the live parameters, not a copy: the later checks of lowCut and highCut
        // see what the drag wrote.
        const SRemoveBackgroundOptions& o = FilterParameters().removeBackground;
        EXPECT_EQ(o.mode, 2);
        EXPECT_TRUE(w.GetDlgItem(1297)->IsWindowVisible());
        EXPECT_FALSE(w.GetDlgItem(1314)->IsWindowVisible());
        const SColorRGBA dominant = v.GetImage()->GetDominantColor();
        EXPECT_EQ(o.red, dominant.red);
        EXPECT_EQ(o.blue, dominant.blue);
        Choose(w, 245, 0);
        EXPECT_TRUE(w.GetDlgItem(1314)->IsWindowVisible());
        // A value beyond the field's range is replaced at once: 12 typed reads back as 7, the
        // number used for the expected picture below.
        w.SetDlgItemText(1390, "12");
        EXPECT_EQ(w.GetDlgItemText(1390), "7");
        // The low handle dragged from 0 to 30.
        LHiLoControl& r = *dlg.range;
        r.Layout();
        // With a ramp of 255 pixels one pixel is one step, so the distances dragged below can be
        // read as values.
        EXPECT_EQ(r.rampRect.Width(), 255) << r.GetClientRect().Width();
        const int32_t x0 = r.LowX();
        h().Mouse(r, WM_LBUTTONDOWN, Point{x0 + 1, 15}, MK_LBUTTON);
        h().Mouse(r, WM_MOUSEMOVE, Point{x0 + 41, 15}, MK_LBUTTON);
        // Released ten pixels short of the last move. The press held the handle one pixel off, so
        // the move stands for 40 and the release for 31 - 1 = 30; the result shows that the
        // release position counts.
        h().Mouse(r, WM_LBUTTONUP, Point{x0 + 31, 15}, 0);
        EXPECT_EQ(o.lowCut, 30);
        EXPECT_EQ(o.highCut, 0);
        h().ClickButton(w, IDOK);
      },
      "Remove Background");
  v.SendMessage(WM_COMMAND, 40522);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  // The same filter run directly on a fresh page, with the settings the dialog should have left.
  // The colour is copied from the parameters because choosing "By color" changed it, and switching
  // back did not put it back.
  CPixMap expected(*InkPage(64, 48), true);
  SRemoveBackgroundOptions o{1, 7, 0, 0, 0, 0, 30, 0};
  o.red = FilterParameters().removeBackground.red;
  o.green = FilterParameters().removeBackground.green;
  o.blue = FilterParameters().removeBackground.blue;
  expected.RemoveBackground(o, nullptr);
  EXPECT_EQ(Words(*v.GetImage()), Words(expected));
  EXPECT_NE(Words(*v.GetImage()), before);
  // Previews and changed settings must not add undo steps of their own; the whole dialog makes
  // one.
  EXPECT_EQ(v.UndoList()->Count(), 1);
}

TEST_F(FilterDialogTest, ColorizesPictureIsTakenByItsContentWhateverItsName) {
  lumitest::TempDir dir;
  CStorageManager registry;
  registry.AddStorage(new CPNGFileConverter);
  registry.AddStorage(new CTIFFFileConverter);
  SetImageConverters(&registry);
  const auto pattern = InkPage(20, 10);
  // A TIFF with the name of a PNG, and one that is no picture at all.
  const std::string tiff = (dir.path() / "stripes.png").string();
  ASSERT_EQ(CTIFFFileConverter().WritePixMap(tiff, *pattern), 0);
  const std::string junk = (dir.path() / "notes.tiff").string();
  lumitest::WriteFileBytes(dir.path() / "notes.tiff", std::vector<uint8_t>(64, 'x'));

  CImageDocView& v = MakeView(200, 150);
  v.SetImage(InkPage(64, 48));
  // Wraps the harness, so its queued answers still serve while the requests are recorded. The
  // earlier provider is put back as soon as the command returns.
  RecordingDialogs recording(h());
  DialogProvider* previous = SetDialogProvider(&recording);
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CColorizeDialog&>(w);
        Choose(w, 257, 1);  // "Picture"
        EXPECT_TRUE(w.GetDlgItem(1417)->IsWindowVisible());
        EXPECT_FALSE(w.GetDlgItem(1427)->IsWindowVisible());
        h().AnswerFile({tiff});
        EXPECT_TRUE(dlg.Browse());
        EXPECT_EQ(w.GetDlgItemText(1419), tiff);
        // Two answers are needed for this Browse: the file, then the message box that reports it.
        // The queue must be empty at the end, which shows that both were asked for.
        h().AnswerFile({junk});
        h().AnswerDialog(IDOK);  // "... isn't a picture."
        EXPECT_FALSE(dlg.Browse());
        EXPECT_EQ(w.GetDlgItemText(1419), tiff) << "the picture before stays";
        h().ClickButton(w, IDOK);
      },
      "Colorize");
  v.SendMessage(WM_COMMAND, 40521);
  SetDialogProvider(previous);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  // The filter offers what the registry reads, every type's extensions.
  ASSERT_EQ(recording.requests.size(), 2u);
  const std::string& filter = recording.requests[0].filter;
  EXPECT_EQ(recording.requests[0].title, "Open");
  // rfind with position 0 can match only at the start, so this tests a prefix. The missing *.pict
  // below shows that the list comes from the two registered converters.
  EXPECT_EQ(filter.rfind("Image files (", 0), 0u) << filter;
  for (const char* pattern : {"*.png", "*.tif", "*.tiff"}) EXPECT_NE(filter.find(pattern), std::string::npos) << pattern;
  EXPECT_EQ(filter.find("*.pict"), std::string::npos);
  EXPECT_NE(filter.find("All files (*.*)|*.*||"), std::string::npos);
  const SFilterParameters::Colorize& c = FilterParameters().colorize;
  ASSERT_NE(c.picture, nullptr);
  EXPECT_EQ(Words(*c.picture), Words(*pattern));
  // The dialog's result must equal the filter run directly with the stored picture, which was
  // itself compared with the pattern above.
  CPixMap expected(*InkPage(64, 48), true);
  expected.ColorizeWithImage(*c.picture, 2, 0, 1, SColorRGBA(255, 0, 0, 0));
  EXPECT_EQ(Words(*v.GetImage()), Words(expected));
  // The registry is a local of this test, so the global pointer to it is cleared before it goes
  // out of scope.
  SetImageConverters(nullptr);
}

TEST_F(FilterDialogTest, ThreeDialogsWithTheirPreviewsArePicturedForPeople) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(InkPage(160, 110));
  struct Shot {
    uint32_t command;
    const char* caption;
    const char* file;
  };
  const Shot shots[] = {{40525, "Gaussian Blur", "filter_dialog_gaussian_blur"},
                        {40522, "Remove Background", "filter_dialog_remove_background"},
                        {40531, "Custom Filter", "filter_dialog_custom_filter"}};
  for (const Shot& s : shots) {
    h().ScriptDialog(
        [&](Wnd& w) {
          auto& dlg = dynamic_cast<CFilterFieldsDialog&>(w);
          // Time is moved on and the modal loop given a turn before the result is checked, so that
          // the picture shows a finished preview.
          h().Advance(31);
          dlg.ContinueModal();
          EXPECT_NE(dlg.sampled.result, nullptr);
          auto picture = h().Render(w);
          ASSERT_NE(picture, nullptr);
          EXPECT_FALSE(plat::test::WriteArtifact(*picture, s.file).empty());
          // Cancel closes the dialog without applying the filter, so the three shots do not build
          // on one another.
          h().ClickButton(w, IDCANCEL);
        },
        s.caption);
    v.SendMessage(WM_COMMAND, s.command);
  }
  EXPECT_EQ(h().PendingAnswers(), 0u);
}
