// Image > Image Size, Canvas Size and Color Mode on an image view, their dialogs answered from
// the queue: results against the library called directly and against numpy, undo and redo byte
// for byte, Cancel and refused sizes leaving everything as it was, and the font's colour-mode
// change through the same dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bitmapfont/actions/font_parameters.h"
#include "bitmapfont/actions/font_wide_actions.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/glyph.h"
#include "bitmapfont/tables/color_tables.h"
#include "command_fixture.h"
#include "editor/actions/color_mode.h"
#include "editor/actions/size_actions.h"
#include "editor/dialogs/change_depth_dialog.h"
#include "editor/dialogs/font_parameter_dialogs.h"
#include "editor/dialogs/size_dialogs.h"
#include "editor/editor_res.h"
#include "font_world.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "imagedoc/dialogs/new_image_dialogs.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/palette.h"
#include "pixmap/ops/threshold.h"
#include "platform/core/resources.h"
#include "platform/gdi/picture.h"
#include "platform/test/support/test_support.h"

using namespace plat;

namespace {

// Each test here drives a view the way a user does: it queues a dialog's answers, sends the menu
// command as WM_COMMAND, then checks the image, the undo list and the answer queue. An answer
// still pending afterwards means that a dialog or message never came up.
class SizeModeTest : public CommandTest {
protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The size and colour mode settings outlive a dialog and would outlive a test, so they are
    // reset before and after each one. The tests count on the starting values, such as the centre
    // anchor, a checked outline box and dithering off.
    ResetSizeSettings();
    ResetColorModeChange();
    ColorModeValues() = SColorModeValues{};
  }
  void TearDown() override {
    ResetSizeSettings();
    ResetColorModeChange();
    ColorModeValues() = SColorModeValues{};
    CommandTest::TearDown();
  }

  // Runs the command with the dialog answered by the script, then OK.
  void RunCommand(CImageDocView& v, uint32_t command, const char* caption, std::function<void(Wnd&)> script) {
    // The script has to be queued before the command is sent, because the dialog opens, is
    // answered and closes inside SendMessage. For the same reason a script may capture the
    // caller's locals by reference.
    h().ScriptDialog(
        [script](Wnd& w) {
          script(w);
          h_click_ok(w);
        },
        caption);
    v.SendMessage(WM_COMMAND, command);
    EXPECT_EQ(h().PendingAnswers(), 0u);
  }
  // Sends the notification that a click on OK produces, without a control handle, so the dialog's
  // own command handling decides whether it closes.
  static void h_click_ok(Wnd& w) { w.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

  // Writes eight hex digits per word with the highest byte first, which is the order the numpy
  // script reads back as '>u4'.
  static std::string Hex(const std::vector<uint32_t>& words) {
    std::string s;
    char b[12];
    for (uint32_t w : words) {
      std::snprintf(b, sizeof b, "%08x", w);
      s += b;
    }
    return s;
  }

  // Undo gives back the image before, Redo the one after, byte for byte.
  void ExpectUndoRedo(CImageDocView& v, const std::vector<uint32_t>& before, const Rect& beforeBounds) {
    // The result has to be copied before Undo replaces it. The command under test must be the
    // latest undo step, and the view is left in the redone state.
    const std::vector<uint32_t> after = Words(*v.GetImage());
    const Rect afterBounds = v.GetImage()->GetBounds();
    const int depth = v.GetImage()->GetDepth();
    v.SendMessage(WM_COMMAND, ID_EDIT_UNDO);
    EXPECT_EQ(v.GetImage()->GetBounds(), beforeBounds);
    EXPECT_EQ(Words(*v.GetImage()), before);
    v.SendMessage(WM_COMMAND, ID_EDIT_REDO);
    EXPECT_EQ(v.GetImage()->GetBounds(), afterBounds);
    EXPECT_EQ(v.GetImage()->GetDepth(), depth);
    EXPECT_EQ(Words(*v.GetImage()), after);
  }

  // Picks the mode and the depth entry of the Change Color Mode dialog.
  static void ChooseMode(Wnd& w, int32_t mode, int32_t depthIndex) {
    // Mode 0 gives one bit, 1 grey and 2 colour. In the depth list, entry 1 is used for 16 values
    // and entry 2 for 256. The mode is chosen first.
    Choose(w, IDC_COLOR_MODE, mode);
    Choose(w, IDC_COLOR_DEPTH, depthIndex);
  }

  FontWorld world_;
};

TEST(SizeUnits, PercentShownAndTakenWithHalvesRoundedDown) {
  // Each row is a current side, the percentage typed and the pixels expected. 50% of 3 is 1.5 and
  // gives 1; 50% of 7 is 3.5 and gives 3, where rounding halves to even would give 4. 250% of 1 is
  // 2.5 and gives 2.
  struct Case {
    uint32_t current;
    double typed;
    uint32_t pixels;
  } cases[] = {{200, 50, 100}, {3, 50, 1}, {5, 50, 2}, {7, 50, 3}, {200, 100.25, 200}, {1, 250, 2}};
  // The last argument is the unit: 2 is percent and 1 is pixels. The dialog's unit list counts
  // differently, since percent is its entry 1.
  for (const Case& c : cases)
    EXPECT_EQ(CSizeDialogBase::FromUnit(c.typed, c.current, 2), c.pixels) << c.current;
  EXPECT_EQ(CSizeDialogBase::ToUnit(100, 200, 2), 50u);
  EXPECT_EQ(CSizeDialogBase::ToUnit(201, 200, 2), 100u);  // 100.5 shows as 100
  EXPECT_EQ(CSizeDialogBase::ToUnit(203, 200, 2), 101u);
  // In pixels the typed number is the result and the current side of 200 plays no part.
  EXPECT_EQ(CSizeDialogBase::FromUnit(77, 200, 1), 77u);
}

TEST(CanvasAnchors, CentringTruncatesTowardZero) {
  // Anchors run row by row from 0 at the top left to 8 at the bottom right, so 4 is the centre.
  // (100 - 51) / 2 = 24.5 becomes 24, and the far edge is 24 + 51 = 75.
  EXPECT_EQ(AnchoredBounds({0, 0, 100, 100}, 4, 51, 51), (Rect{24, 24, 75, 75}));
  // A larger canvas starts at a negative offset: (100 - 151) / 2 = -25.5 becomes -25, where
  // rounding down would give -26.
  EXPECT_EQ(AnchoredBounds({0, 0, 100, 100}, 4, 151, 151), (Rect{-25, -25, 126, 126}));
  // The bottom right anchor keeps the far corner in place: left is 100 - 30 = 70 and top is 60 -
  // 20 = 40.
  EXPECT_EQ(AnchoredBounds({0, 0, 100, 60}, 8, 30, 20), (Rect{70, 40, 100, 60}));
}

TEST_F(SizeModeTest, ImageSizeFiftyPercentHalvesTheImageLikeTheLibrary) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(200, 120));
  const std::vector<uint32_t> before = Words(*v.GetImage());
  RunCommand(v, ID_IMAGE_SIZE, "Image Size", [](Wnd& w) {
    // Only the width's unit changes. The height stays in pixels, so 50 percent of the width makes
    // it show 120 / 2 = 60.
    Choose(w, kSizeWidthUnit, 1);
    EXPECT_EQ(w.GetDlgItemText(kSizeWidthEdit), "100");  // percent of the width shown
    w.SetDlgItemText(kSizeWidthEdit, "50");
    EXPECT_EQ(w.GetDlgItemText(kSizeHeightEdit), "60");  // proportional, in pixels
    Choose(w, kSizeResample, 2);                         // bilinear
  });
  // The expected image is scaled from a freshly made pattern, because the view's own image has
  // been resized by now. The third argument of Scale is the resampling entry chosen in the dialog.
  CPixMap expected(*Pattern(200, 120), true);
  expected.Scale(0.5, 0.5, 2, 0);
  ASSERT_EQ(v.GetImage()->GetBounds(), (Rect{0, 0, 100, 60}));
  EXPECT_EQ(Words(*v.GetImage()), Words(expected));
  EXPECT_EQ(v.UndoList()->Count(), 1);
  ExpectUndoRedo(v, before, Rect{0, 0, 200, 120});
}

TEST_F(SizeModeTest, ImageSizeScalesTheOutlineOnlyWhenItsBoxIsChecked) {
  // With an em of 1000 units at 100 pixels per em, one pixel is 10 units, so the outline's x of
  // 300 lies at pixel 30. Doubling the image from 100 to 200 pixels must take x from 300 to 600
  // and y from 200 to 400.
  COutlineContour square(1000.0);
  square.AddPoint(kOutlineMove, 100, 80);
  square.AddPoint(kOutlineLine, 300, 80);
  square.AddPoint(kOutlineLine, 300, 200);
  for (bool checked : {true, false}) {
    CImageDocView& v = FreshView(Pattern(100, 80));
    v.SetOutline(&square, 100);
    RunCommand(v, ID_IMAGE_SIZE, "Image Size", [checked](Wnd& w) {
      EXPECT_TRUE(w.GetDlgItem(kOutlineTooCheck)->IsWindowVisible());
      // Toggle flips whatever state the box opens in, so this unchecks it only because the
      // remembered setting is 1 at the start of each round.
      if (!checked) Toggle(w, kOutlineTooCheck);
      w.SetDlgItemText(kSizeWidthEdit, "200");
    });
    ASSERT_EQ(v.GetImage()->Width(), 200);
    EXPECT_EQ(ApplyToOutline(), checked ? 1 : 0);
    EXPECT_EQ(v.GetOutline()->Point(1).x, checked ? 600 : 300) << checked;
    EXPECT_EQ(v.GetOutline()->Point(2).y, checked ? 400 : 200) << checked;
    // OK stores the state of the box, so the unchecked round leaves 0 behind. Setting it back
    // makes the next dialog open checked.
    ApplyToOutline() = 1;
  }
}

TEST_F(SizeModeTest, CancelAndARefusedSizeLeaveImageAndUndoListAsTheyWere) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(60, 40));
  // The selection is there to show that a cancelled or refused command does not drop it. The undo
  // count is read after it is made, so a record made by selecting would not upset the comparison.
  ASSERT_TRUE(v.selection.CombineRect(Rect{5, 5, 20, 20}, kSelectNew));
  const size_t records = v.UndoList()->Count();
  const std::vector<uint32_t> before = Words(*v.GetImage());
  const std::pair<uint32_t, const char*> commands[] = {{ID_IMAGE_SIZE, "Image Size"},
                                                       {ID_IMAGE_CANVAS_SIZE, "Canvas Size"}};
  for (const auto& [command, caption] : commands) {
    h().AnswerDialog(IDCANCEL);
    v.SendMessage(WM_COMMAND, command);
    // 40000 pixels is wider than a 32-bit row holds: the check says so and the dialog stays.
    h().ScriptDialog(
        [this](Wnd& w) {
          w.SetDlgItemText(kSizeWidthEdit, "40000");
          // The message opens inside the click on OK, so its answer must be queued first. The
          // empty queue two lines below proves that the message was shown, and the visible window
          // that OK did not close the dialog.
          h().AnswerDialog(IDOK);  // the size check's message
          h_click_ok(w);
          EXPECT_EQ(h().PendingAnswers(), 0u);
          EXPECT_TRUE(w.IsWindowVisible());
          // A refused OK leaves the dialog running, so the script has to cancel it before the
          // command can return.
          w.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        },
        caption);
    v.SendMessage(WM_COMMAND, command);
  }
  h().AnswerDialog(IDCANCEL);
  v.SendMessage(WM_COMMAND, ID_IMAGE_COLOR_MODE);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_EQ(v.UndoList()->Count(), records);
  EXPECT_TRUE(v.HasSelection());
  EXPECT_EQ(Words(*v.GetImage()), before);
}

TEST_F(SizeModeTest, CanvasSizeAtEveryAnchorEqualsNumpySlicing) {
  LUMI_REQUIRE_PYTHON("numpy");
  // The sides are chosen so that growing to 30 by 22 leaves odd differences. (23 - 30) / 2 = -3.5
  // and (17 - 22) / 2 = -2.5 must become -3 and -2, which tells truncation from rounding down.
  constexpr int32_t W = 23, H = 17;
  struct Size {
    int32_t w, h;
  };
  const Size sizes[] = {{30, 22}, {12, 9}};
  // numpy's answer for every size and anchor, one line each.
  std::string cases;
  // All 18 cases go to a single Python run. Its output lines carry no labels, so the checking
  // loops below must visit sizes and anchors in this same order.
  for (Size size : sizes)
    for (int32_t anchor = 0; anchor < 9; ++anchor)
      cases += std::to_string(size.w) + "," + std::to_string(size.h) + "," + std::to_string(anchor) + ";";
  // The script splits the anchor into a row (a // 3) and a column (a % 3) and finds where the new
  // canvas starts in the old image. For 30 by 22 at anchor 4 that is left -3, top -2, so the
  // source lands in columns 3 to 25 and rows 2 to 18. The rest keeps the fill 0x00ffffff, white
  // with a zero top byte.
  const auto expected = lumitest::RunPython(R"PY(
import sys, numpy as np
W, H = int(sys.argv[1]), int(sys.argv[2])
src = np.frombuffer(bytes.fromhex(sys.stdin.read().strip()), '>u4').reshape(H, W)
def start(old, new, k):
    return 0 if k == 0 else (int((old - new) / 2) if k == 1 else old - new)
for case in sys.argv[3].strip(';').split(';'):
    w, h, a = map(int, case.split(','))
    top, left = start(H, h, a // 3), start(W, w, a % 3)
    out = np.full((h, w), 0x00ffffff, np.uint32)
    ys, xs = max(top, 0), max(left, 0)
    ye, xe = min(top + h, H), min(left + w, W)
    out[ys - top:ye - top, xs - left:xe - left] = src[ys:ye, xs:xe]
    print(''.join('%08x' % v for v in out.flatten()))
)PY",
                                            {std::to_string(W), std::to_string(H), cases},
                                            Hex(Words(*Pattern(W, H))));
  ASSERT_TRUE(expected);
  std::istringstream lines(*expected);
  for (Size size : sizes) {
    for (int32_t anchor = 0; anchor < 9; ++anchor) {
      std::string line;
      ASSERT_TRUE(std::getline(lines, line));
      CImageDocView& v = FreshView(Pattern(W, H));
      const std::vector<uint32_t> before = Words(*v.GetImage());
      // With proportions kept, typing the height would change the width just typed. This is set
      // before the command so that the dialog opens with the two sides independent.
      CanvasSizeSettings().proportional = 0;
      RunCommand(v, ID_IMAGE_CANVAS_SIZE, "Canvas Size", [&](Wnd& w) {
        // The nine anchor buttons have consecutive ids, so the anchor number is the offset from
        // the first one.
        w.SendMessage(WM_COMMAND, MAKEWPARAM(kFirstAnchorButton + anchor, BN_CLICKED), 0);
        w.SetDlgItemText(kSizeWidthEdit, std::to_string(size.w));
        w.SetDlgItemText(kSizeHeightEdit, std::to_string(size.h));
      });
      ASSERT_EQ(v.GetImage()->Width(), size.w);
      ASSERT_EQ(v.GetImage()->Height(), size.h);
      EXPECT_EQ(Hex(Words(*v.GetImage())), line) << anchor << " " << size.w << "x" << size.h;
      // One case is enough for undo: the centred, enlarged canvas, where the old image sits inside
      // new margins on all sides.
      if (anchor == 4 && size.w == 30) ExpectUndoRedo(v, before, Rect{0, 0, W, H});
    }
  }
}

TEST_F(SizeModeTest, CanvasSizeTakesATypedSizeAbove32768As32768AndDrawsTheAnchorPictures) {
  CanvasSizeSettings().proportional = 0;
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(20, 10, 1));
  h().ScriptDialog(
      [](Wnd& w) {
        auto& dlg = dynamic_cast<CCanvasSizeDialog&>(w);
        // The centre button is the one pressed when the dialog opens with fresh settings.
        EXPECT_EQ(dlg.AnchorButton(4).GetCheck(), 1);
        w.SendMessage(WM_COMMAND, MAKEWPARAM(kFirstAnchorButton + 8, BN_CLICKED), 0);
        EXPECT_EQ(CanvasSizeSettings().anchor, 8);
        // Choosing an anchor changes the pictures on all nine buttons, not just on the one
        // clicked. The row of the table is the chosen anchor and the column is the button.
        for (int32_t i = 0; i < 9; ++i)
          EXPECT_EQ(dlg.AnchorButton(i).image,
                    LoadResourcePicture(800 + kAnchorPictures[8][i], ImageKind::bitmap));
        w.SetDlgItemText(kSizeWidthEdit, "99999");
        // The limit is applied while typing: both the text in the box and the dialog's value
        // become 32768. That is still one more than OK accepts, so the script ends with Cancel.
        EXPECT_EQ(w.GetDlgItemText(kSizeWidthEdit), "32768");
        EXPECT_EQ(dlg.newWidth, 32768u);
        w.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      },
      "Canvas Size");
  v.SendMessage(WM_COMMAND, ID_IMAGE_CANVAS_SIZE);
  EXPECT_EQ(h().PendingAnswers(), 0u);
}

// Undo keeps the image in a record whose sides stop at 32767: a size past that, typed or made
// by the proportion, is refused on OK and the dialog stays; 32767 rows are taken and undone.
TEST_F(SizeModeTest, ASizeNoUndoRecordHoldsIsRefusedOnOK) {
  // The text is compared word for word, so that a refusal for some other reason cannot pass for
  // this one.
  constexpr char kSides[] = "The width and the height can be at most 32767 pixels.";
  struct Case {
    uint32_t command;
    const char* caption;
    int32_t proportional;
    uint32_t edit;
    const char* typed;
  } const cases[] = {
      {ID_IMAGE_CANVAS_SIZE, "Canvas Size", 0, kSizeHeightEdit, "32768"},
      {ID_IMAGE_CANVAS_SIZE, "Canvas Size", 1, kSizeWidthEdit, "3277"},  // 32770 rows
      {ID_IMAGE_SIZE, "Image Size", 1, kSizeWidthEdit, "3277"},
  };
  for (const Case& c : cases) {
    // The image is ten times as high as it is wide, so with proportions kept a typed width of 3277
    // gives 3277 * 100 / 10 = 32770 rows, although the typed number is itself well within the
    // limit.
    CImageDocView& v = FreshView(Pattern(10, 100, 1));
    CanvasSizeSettings().proportional = ImageSizeSettings().proportional = c.proportional;
    const std::vector<uint32_t> before = Words(*v.GetImage());
    const size_t records = v.UndoList()->Count();
    // Recorded inside the script, because the dialog can no longer be asked once the command has
    // returned.
    bool stayed = false;
    h().ScriptDialog(
        [&](Wnd& w) {
          w.SetDlgItemText(c.edit, c.typed);
          h().AnswerDialog(IDOK);
          h_click_ok(w);
          stayed = w.IsWindowVisible();
          w.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        },
        c.caption);
    v.SendMessage(WM_COMMAND, c.command);
    EXPECT_EQ(h().PendingAnswers(), 0u);
    EXPECT_TRUE(stayed) << c.caption << " " << c.typed;
    // The size message comes up after the dialog itself, so it is the last thing asked.
    EXPECT_EQ(h().AskedSoFar().back().text, kSides) << c.caption << " " << c.typed;
    EXPECT_EQ(v.UndoList()->Count(), records);
    EXPECT_EQ(Words(*v.GetImage()), before);
  }

  CImageDocView& v = FreshView(Pattern(10, 100, 1));
  CanvasSizeSettings().proportional = 0;
  const std::vector<uint32_t> before = Words(*v.GetImage());
  RunCommand(v, ID_IMAGE_CANVAS_SIZE, "Canvas Size", [](Wnd& w) {
    // With the top left anchor the old image stays at the origin and the new rows all go below it.
    w.SendMessage(WM_COMMAND, MAKEWPARAM(kFirstAnchorButton, BN_CLICKED), 0);
    w.SetDlgItemText(kSizeHeightEdit, "32767");
  });
  ASSERT_EQ(v.GetImage()->GetBounds(), (Rect{0, 0, 10, 32767}));
  ExpectUndoRedo(v, before, Rect{0, 0, 10, 100});
}

TEST_F(SizeModeTest, WhatAnImageCommandThrowsIsToldAndGoesNoFurther) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(20, 10));
  h().AnswerMessageBox(IDOK, "Error message");
  // The exception must end in the queued message box. If it left RunGuarded, it would reach the
  // test and fail it.
  v.RunGuarded([] { throw std::bad_alloc(); });
  EXPECT_EQ(h().PendingAnswers(), 0u);
}

// ---- colour mode ----

TEST_F(SizeModeTest, GreyToOneBitWithoutDitheringIsANumpyThresholdAtFifty) {
  LUMI_REQUIRE_PYTHON("numpy");
  constexpr int32_t W = 37, H = 21;
  auto grey = std::make_unique<CPixMap>(Rect{0, 0, W, H}, 8, GetStandardPalette(8, true));
  std::string levels;
  char b[4];
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // The sum runs from 0 to 472 and wraps at 256, so the small image holds levels on both sides
      // of the threshold.
      grey->SetPixel(x, y, static_cast<uint32_t>((x * 7 + y * 11) & 255));
      // The level is taken from the colour the palette gives, not from the stored index, so the
      // comparison does not depend on which end of the palette is black.
      std::snprintf(b, sizeof b, "%02x", grey->GetPixelColor(x, y).red);
      levels += b;
    }
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(std::move(grey));
  const std::vector<uint32_t> before = Words(*v.GetImage());
  RunCommand(v, ID_IMAGE_COLOR_MODE, "Change Color Mode", [](Wnd& w) { Choose(w, IDC_COLOR_MODE, 0); });
  ASSERT_EQ(v.GetImage()->GetDepth(), 1);
  // A pixel is ink when 255 - v is at least 128, that is when v is at most 127: level 127 gives
  // 128 and is ink, level 128 gives 127 and is paper. Ink is stored as 1 in the result.
  const auto ink = lumitest::RunPython(R"PY(
import sys, numpy as np
g = np.frombuffer(bytes.fromhex(sys.stdin.read().strip()), np.uint8).astype(int)
print(''.join('1' if 255 - v >= 128 else '0' for v in g))
)PY",
                                       {}, levels);
  ASSERT_TRUE(ink);
  std::string ours;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) ours += v.GetImage()->GetPixel(x, y) ? '1' : '0';
  // Python's print ends the line with a newline, so only as many characters as there are pixels
  // are compared. A shorter answer still fails.
  EXPECT_EQ(ours, ink->substr(0, ours.size()));
  ExpectUndoRedo(v, before, Rect{0, 0, W, H});
}

TEST_F(SizeModeTest, ColourModeCasesAgreeWithTheLibrary) {
  // Each case pairs a source image with the dialog's answers and a check on the result. The check
  // also gets a copy of the source, from which it can repeat the conversion by direct library
  // calls.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CPixMap>()> image;
    std::function<void(Wnd&)> answer;
    std::function<void(const CPixMap& source, const CPixMap& result)> check;
  };
  const auto translucent = [] {
    auto m = Pattern(40, 30);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        m->SetPixel(x, y, (m->GetPixel(x, y) & 0xffffff) | uint32_t(8 + x * 6) << 24);
    return m;
  };
  const Case cases[] = {
      {"adaptive 16 colours", [] { return Pattern(40, 30); },
       [](Wnd& w) {
         ChooseMode(w, 2, 1);  // colour, 16 (4 bits)
         // The entry is counted from the end of the table list, and only after the mode and depth
         // have been chosen.
         auto* table = dynamic_cast<ComboBox*>(w.GetDlgItem(IDC_COLOR_TABLE));
         Choose(w, IDC_COLOR_TABLE, table->GetCount() - 2);  // adaptive, normal
       },
       [](const CPixMap&, const CPixMap& r) {
         EXPECT_EQ(r.GetDepth(), 4);
         ASSERT_TRUE(r.GetPalette());
         EXPECT_EQ(r.GetPalette()->Count(), 16);
         // A palette of 16 entries could also be the fixed one; this check shows that it was made
         // from the image.
         EXPECT_FALSE(IsStandardPalette(r.GetPalette().get()));
       }},
      {"translucent 32 bits flattened over white into 8 bits", translucent,
       [](Wnd& w) { ChooseMode(w, 2, 2); },
       [](const CPixMap& s, const CPixMap& r) {
         // The expected image borrows the result's own palette, so what is compared is the
         // flattening and the colour matching, not the choice of palette.
         CPixMap expected(s.GetBounds(), 8, r.GetPalette());
         expected.ConvertFrom(s, SColorRGBA::FromWord(0xffffffffu));
         EXPECT_EQ(Words(r), Words(expected));
         // A nearly transparent dark pixel comes out light.
         EXPECT_GT(r.GetPixelColor(1, 0).red, 200);
       }},
      {"dithered into 1 bit through the library's copy", [] { return Pattern(40, 30); },
       [](Wnd& w) {
         Choose(w, IDC_COLOR_MODE, 0);
         Toggle(w, kDitheringCheck);
       },
       [](const CPixMap& s, const CPixMap& r) {
         EXPECT_EQ(r.GetDepth(), 1);
         CPixMap expected(s.GetBounds(), 1, r.GetPalette());
         s.CopyTo(expected);
         EXPECT_EQ(Words(r), Words(expected));
       }},
  };
  for (const Case& c : cases) {
    // Dialog answers are remembered, so without this reset a case would start from the choices of
    // the one before it.
    ResetColorModeChange();
    CImageDocView& v = FreshView(c.image());
    // The source must be copied before the command runs, since the view then holds the converted
    // image.
    const CPixMap source(*v.GetImage(), true);
    RunCommand(v, ID_IMAGE_COLOR_MODE, "Change Color Mode", c.answer);
    SCOPED_TRACE(c.name);
    c.check(source, *v.GetImage());
    EXPECT_EQ(v.UndoList()->Count(), 1);
    ExpectUndoRedo(v, Words(source), source.GetBounds());
  }
}

// The three dialogs as the user sees them, over a colour page with a grey 8-bit copy.
TEST_F(SizeModeTest, TheDialogsAsShown) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(InkPage(120, 90));
  // The words of the picture inside a control of the dialog.
  auto inside = [](Wnd& dialog, uint32_t id, const Surface& picture) {
    // Takes the control's place in dialog coordinates, leaves out two pixels on each side for its
    // edge, and drops the top byte so that only colour is compared.
    Rect r = dialog.GetDlgItem(id)->GetWindowRect();
    dialog.ScreenToClient(r);
    std::vector<uint32_t> words;
    for (int32_t y = r.top + 2; y < r.bottom - 2; ++y)
      for (int32_t x = r.left + 2; x < r.right - 2; ++x) words.push_back(picture.At(x, y) & 0xFFFFFF);
    return words;
  };
  struct Shot {
    uint32_t command;
    const char* caption;
    const char* file;
    std::function<void(Wnd&, const Surface&)> check;
  } shots[] = {
      {ID_IMAGE_SIZE, "Image Size", "image_size_dialog",
       [](Wnd& w, const Surface&) {
         EXPECT_EQ(w.GetDlgItemText(kSizeWidthEdit), "120");
         EXPECT_EQ(w.GetDlgItemText(kSizeHeightEdit), "90");
       }},
      {ID_IMAGE_CANVAS_SIZE, "Canvas Size", "canvas_size_dialog",
       [&](Wnd& w, const Surface& picture) {
         EXPECT_EQ(w.GetDlgItemText(kSizeWidthEdit), "120");
         // The centre anchor is the image's place, blank; an arrow on each button around it.
         for (int32_t i = 0; i < 9; ++i) {
           const std::vector<uint32_t> face = inside(w, kFirstAnchorButton + i, picture);
           // One pixel with a low byte under 0x40 counts as drawing on the button. The centre
           // button must have none and the other eight at least one.
           const auto dark = std::count_if(face.begin(), face.end(), [](uint32_t c) { return (c & 0xFF) < 0x40; });
           EXPECT_EQ(dark > 0, i != 4) << "anchor " << i;
         }
       }},
      {ID_IMAGE_COLOR_MODE, "Change Color Mode", "color_mode_dialog",
       [&](Wnd& w, const Surface& picture) {
         // The preview shows the page in greys.
         const std::vector<uint32_t> preview = inside(w, kPreviewControl, picture);
         const auto grey = [](uint32_t c) { return (c & 0xFF) == (c >> 8 & 0xFF) && (c & 0xFF) == (c >> 16 & 0xFF); };
         EXPECT_TRUE(std::all_of(preview.begin(), preview.end(), grey));
         // An empty or blank white preview would pass the grey test as well, so some pixel must
         // also be darker than middle grey. As all are grey here, comparing whole words compares
         // levels.
         EXPECT_TRUE(std::any_of(preview.begin(), preview.end(), [](uint32_t c) { return c < 0x808080; }));
       }},
  };
  for (const Shot& shot : shots) {
    h().ScriptDialog(
        [this, &shot](Wnd& w) {
          if (shot.command == ID_IMAGE_COLOR_MODE) {
            ChooseMode(w, 1, 2);  // grey, 256
            auto& dlg = dynamic_cast<CChangeDepthDialog&>(w);
            // Updates the preview for the mode just chosen, before the clock is moved on and the
            // messages are handled, so that the picture taken below shows the result.
            dlg.sampled.Update();
            EXPECT_TRUE(w.GetDlgItem(kDitheringCheck)->IsWindowEnabled());
            // The preview turns from the page to the result a moment later.
            h().Advance(200);
            h().Pump();
          }
          // The dialog is repainted in full, so that the picture holds the state after the choices
          // above.
          w.Invalidate();
          const std::unique_ptr<Surface> picture = h().Render(w);
          ASSERT_NE(picture, nullptr);
          EXPECT_FALSE(test::WriteArtifact(*picture, shot.file).empty());
          shot.check(w, *picture);
          w.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        },
        shot.caption);
    v.SendMessage(WM_COMMAND, shot.command);
    EXPECT_EQ(h().PendingAnswers(), 0u);
  }
}

TEST_F(SizeModeTest, FontColourModeChangeGoesThroughTheSameDialog) {
  // The font is given a pointer to this bitmap, so it is declared first and thus destroyed after
  // the font.
  CPixMap mono(Rect{0, 0, 1, 1}, 1);
  CBmpFont font(&mono);
  font.SetResolution(72, 72);
  font.dimensions.SetPointSize(20, 200);
  const int16_t box[4] = {8, 8, 1, 0};
  auto* glyph = new CGlyph(box, 1, 0, nullptr, 0, kLayoutRows);
  // 0x3c sets the middle four of a row's eight pixels, so rows 2 to 5 form a 4 by 4 block in the
  // centre of the 8 by 8 glyph.
  for (int32_t r = 2; r < 6; ++r) glyph->Bits()[r * glyph->RowBytes()] = 0x3c;
  glyph->SetWidths(0, 9);
  font.AddGlyph(glyph);
  CFontParameterDialogs dialogs;
  CChangeFontDepthAction action(0, &font);
  h().ScriptDialog(
      [](Wnd& w) {
        auto& dlg = dynamic_cast<CChangeDepthDialog&>(w);
        // The font's command reaches the dialog through an image action, which is what lets one
        // dialog serve both fonts and images.
        ASSERT_NE(dynamic_cast<CChangeDepthImageAction*>(dlg.action), nullptr);
        EXPECT_GT(dlg.sampled.updates, 0);  // previewed at once
        ChooseMode(w, 1, 2);                // grey, 256
        h_click_ok(w);
      },
      "Change Color Mode");
  action.Run();
  EXPECT_EQ(h().PendingAnswers(), 0u);
  // OK has to do two things: leave the choices in the stored font values, and convert the font
  // itself, which the depth of 8 shows.
  const SFontDialogValues::ChangeDepth& d = FontDialogValues().changeDepth;
  EXPECT_EQ(d.depth, 8);
  EXPECT_FALSE(d.optimised);
  EXPECT_EQ(d.background[0], 255);
  EXPECT_EQ(font.Depth(), 8);
  // The fixture's TearDown does not reset the font dialog values, so the test that changes them
  // has to.
  ResetFontDialogValues();
}

}  // namespace
