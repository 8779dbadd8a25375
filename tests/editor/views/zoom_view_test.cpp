// The zoom view and its scroller: conversions, scrolling, zoom limits, typed zooms, fit,
// timers, panning, autoscroll and the stored state.
#include <gtest/gtest.h>

#include "editor/editor_res.h"
#include "editor/views/view_tool.h"
#include "editor_fixture.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"

using namespace plat;

namespace {

// Records what the view tells it.
class RecordingTool : public CViewTool {
public:
  RecordingTool() : CViewTool(nullptr, -1) {}
  // Keeps every position the view reports, kNoPoint included, so a test can tell real positions
  // from "no point".
  void TrackTo(Point zoomed, int32_t) override { points.push_back(zoomed); }
  std::vector<Point> points;
};

}  // namespace

TEST_F(EditorTest, ConversionsFollowTheZoomRules) {
  CImageDocView& v = MakeView(200, 200);
  v.SetImage(Pattern(1000, 1000));
  struct Case {
    int32_t z;
    Point image, zoomed;
  };
  // z > 1 multiplies, 1 and -1 copy, z <= 0 divides by -z (truncating).
  for (const Case c : {Case{4, {10, 3}, {40, 12}}, Case{1, {10, 3}, {10, 3}}, Case{-1, {10, 3}, {10, 3}},
                       Case{-2, {10, 3}, {5, 1}}, Case{-3, {-7, 8}, {-2, 2}}}) {
    // Written straight to the field, past SetZoom and its limits, as the conversions read the
    // factor from the scroller on each call.
    scroller_->zoom = c.z;
    EXPECT_EQ(v.ZoomPoint(c.image).x, c.zoomed.x) << c.z;
    EXPECT_EQ(v.ZoomPoint(c.image).y, c.zoomed.y) << c.z;
  }
  scroller_->zoom = 4;
  // Unzooming truncates as well: 43 / 4 gives 10.
  EXPECT_EQ(v.UnzoomPoint({43, 9}).x, 10);
  EXPECT_EQ(v.GetStep(), 4);
  scroller_->zoom = -2;
  EXPECT_EQ(v.GetStep(), 1);
  // Going back from a reduced view multiplies, 5 x 2 = 10. Image points 10 and 11 both show at 5,
  // so the odd one cannot be recovered.
  EXPECT_EQ(v.UnzoomPoint({5, 1}).x, 10);
  // A client rectangle at 4x snaps outward to whole magnified pixels.
  scroller_->zoom = 4;
  // With both scroll positions at 0 the expected numbers depend on the factor alone. Left and top
  // are 5 / 4 = 1, the right edge 9 / 4 + 1 = 3. The bottom edge 8 lies exactly on a pixel border
  // and still gives 8 / 4 + 1 = 3.
  v.scrollX = v.scrollY = 0;
  const Rect ir = v.ClientRectToImage({5, 5, 9, 8});
  EXPECT_EQ(ir, (Rect{1, 1, 3, 3}));
}

TEST_F(EditorTest, ScrollPositionsStayWholeStepsWithinTheLargest) {
  CImageDocView& v = MakeView(150, 150);
  v.SetImage(Pattern(100, 100));
  // 100 pixels at 4x make an extent of 400 in a page of 150, and one scroll step is 4, one
  // magnified pixel.
  scroller_->SetZoom(4, nullptr);
  ASSERT_EQ(v.extentWidth, 400);
  ASSERT_EQ(v.pageWidth, 150);
  // The largest position is page mod 4 + extent - page = 252; a thumb track to 10 ends at 8.
  v.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 10), 0);
  EXPECT_EQ(v.scrollX, 8);
  EXPECT_EQ(v.scrollY, 0) << "a horizontal code leaves y alone";
  v.SendMessage(WM_HSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(v.scrollX, 252);
  v.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(v.scrollY, 4);
  EXPECT_EQ(v.scrollX, 252) << "a vertical code leaves x alone";
  v.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  // A page is the 150 pixels cut down to whole steps of 4, so 148.
  EXPECT_EQ(v.scrollY, 4 + 148);
  v.SendMessage(WM_HSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(v.scrollX, 252 - 148);
  // The message carries the position 0 in its high word, yet the view stays at 104: this code does
  // not move it.
  v.SendMessage(WM_HSCROLL, SB_THUMBPOSITION, 0);
  EXPECT_EQ(v.scrollX, 252 - 148);
  v.SendMessage(WM_HSCROLL, SB_TOP, 0);
  EXPECT_EQ(v.scrollX, 0);
  // The answer tells whether a move is possible and the last argument whether it is carried out,
  // so the second call answers true and leaves the position at 0.
  EXPECT_FALSE(v.ScrollBy(-5, 0, true)) << "nothing moves below 0";
  EXPECT_TRUE(v.ScrollBy(7, 0, false));
  EXPECT_EQ(v.scrollX, 0) << "without the apply flag nothing moves";
  ScrollBar *vbar = nullptr, *hbar = nullptr;
  v.GetScrollBars(vbar, hbar);
  ASSERT_TRUE(vbar && hbar);
  EXPECT_TRUE(hbar->IsWindowEnabled());
  // The bar takes the whole extent as its maximum and the window as its page.
  EXPECT_EQ(hbar->GetScrollInfo().max, 400);
  EXPECT_EQ(static_cast<int32_t>(hbar->GetScrollInfo().page), 150);
}

TEST_F(EditorTest, AnImageSmallerThanTheWindowIsCentredAndFramed) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(100, 60));
  scroller_->SetZoom(1, nullptr);
  // Half of what is left over: (300 - 100) / 2 = 100 and (200 - 60) / 2 = 70.
  EXPECT_EQ(v.centreX, 100);
  EXPECT_EQ(v.centreY, 70);
  ScrollBar *vbar = nullptr, *hbar = nullptr;
  v.GetScrollBars(vbar, hbar);
  EXPECT_FALSE(vbar->IsWindowEnabled());
  EXPECT_FALSE(hbar->IsWindowEnabled());
  auto shot = h().Render(v);
  ASSERT_TRUE(shot);
  // The black frame one pixel outside the image, the image inside it.
  EXPECT_EQ(shot->At(99, 70) & 0xFFFFFF, 0u);
  EXPECT_EQ(shot->At(200, 129) & 0xFFFFFF, 0u);
  EXPECT_EQ(shot->At(100, 70) & 0xFFFFFF, v.GetImage()->GetPixelColor(0, 0).Word() & 0xFFFFFF);
}

TEST_F(EditorTest, ZoomLimitsMenusAndTypedZooms) {
  struct Limit {
    int32_t w, h, max;
    const char* last;
  };
  // The longer side sets the limit: 14 x 2000 = 28,000 and 2 x 10,000 = 20,000 are still offered,
  // while 15 x 2000 and 3 x 10,000, both 30,000, are not.
  for (const Limit l : {Limit{2000, 500, 14, "14x"}, Limit{10000, 40, 2, "2x"}, Limit{20000, 40, 1, "100%"}}) {
    CImageDocView& v = MakeView(200, 150);
    v.SetImage(Pattern(l.w, l.h, 8));  // 8 bits a pixel: rows of 20,000 pixels are allowed
    EXPECT_EQ(scroller_->maxZoom, l.max) << l.w;
    Menu& menu = scroller_->zoomControl->GetPopupMenu();
    EXPECT_EQ(menu.ItemAt(menu.GetMenuItemCount() - 1)->text, l.last);
    // Item 0 is the fit entry, so the factors start at item 1.
    EXPECT_EQ(menu.ItemAt(1)->text, "10%") << "the menu starts at the smallest factor";
    EXPECT_EQ(menu.ItemAt(1)->id, static_cast<uint32_t>(ID_ZOOM_FIRST_FACTOR));
  }
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(Pattern(300, 300));
  struct Typed {
    const char* text;
    int32_t z;
  };
  scroller_->SetZoom(1, nullptr);
  // The order counts, since "0" and the empty text must leave the 3 that "3x" set. From 100 up the
  // percentage is divided by 100, so 250 gives 2, and 5000 gives 50, held at 16. Below 100 it
  // becomes a divisor: 100 / 33 = 3 gives -3, and 100 / 99 = 1 gives -1.
  for (const Typed t : {Typed{"250", 2}, Typed{"50", -2}, Typed{"3x", 3}, Typed{"0", 3}, Typed{"", 3},
                        Typed{"99", -1}, Typed{"5000", 16}, Typed{"33%", -3}}) {
    scroller_->ZoomFromText(t.text);
    EXPECT_EQ(scroller_->zoom, t.z) << t.text;
  }
  EXPECT_EQ(scroller_->ClampZoom(0), 1) << "0 is never stored";
  // A factor of -1 shows the image at actual size.
  scroller_->SetZoom(-1, nullptr);
  EXPECT_EQ(v.extentWidth, 300);
  struct Step {
    int32_t from;
    bool in;
    int32_t to;
  };
  // Stepping passes over -1 and 0, so -2 and 1 are neighbours. At the ends, -10 and 16, a further
  // step changes nothing.
  for (const Step s : {Step{-2, true, 1}, Step{1, false, -2}, Step{-10, false, -10}, Step{16, true, 16},
                       Step{3, false, 2}, Step{-3, true, -2}}) {
    scroller_->zoom = s.from;
    if (s.in)
      scroller_->ZoomIn(nullptr);
    else
      scroller_->ZoomOut(nullptr);
    EXPECT_EQ(scroller_->zoom, s.to) << s.from;
  }
  struct Label {
    int32_t z;
    const char* text;
  };
  for (const Label l : {Label{1, "100%"}, Label{4, "4x"}, Label{-3, "33%"}, Label{-10, "10%"}, Label{-1, "100%"}})
    EXPECT_EQ(ZoomLabel(l.z), l.text);
}

TEST_F(EditorTest, FitModeRefitsOnResizeUntilAFactorIsChosen) {
  CImageDocView& v = MakeView(400, 400);
  // Item 0 puts the window into fit mode, which lasts until a factor is chosen.
  scroller_->zoomControl->SetCurrentItem(0);
  v.SetImage(Pattern(1000, 300));
  scroller_->FitToWindow();
  // 1000 / 400 is 2.5, rounded up to 3 so that the whole width fits.
  EXPECT_EQ(scroller_->zoom, -3) << "1000 x 300 in 400 x 400 needs 1:3";
  SizeView(2100, 700);
  // The width allows 2.1 and the height 2.33; the smaller one, cut to a whole factor, gives 2.
  EXPECT_EQ(scroller_->zoom, 2) << "fit mode refits on every resize";
  scroller_->SendMessage(WM_COMMAND, ID_ZOOM_FIRST_FACTOR + 9, 0);  // 10% .. 2% skipped: item "2x"
  // Fit takes item 0, so a factor's item is its command's offset plus one: 9 gives item 10.
  EXPECT_EQ(scroller_->zoomControl->GetCurrentItem(), 10);
  const int32_t chosen = scroller_->zoom;
  SizeView(300, 300);
  EXPECT_EQ(scroller_->zoom, chosen) << "after choosing a factor the window keeps it";
  scroller_->SendMessage(WM_COMMAND, ID_ZOOM_FIT, 0);
  EXPECT_EQ(scroller_->zoomControl->GetCurrentItem(), 0);
  // 1000 / 300 is 3.33, rounded up to 4, which the control shows as 25%.
  EXPECT_EQ(scroller_->zoom, -4);
  EXPECT_EQ(scroller_->zoomControl->GetWindowText(), "25%");
  // The bar's button drops the same menu; what is chosen there zooms once the bar's post
  // arrives.
  h().AnswerMenu(ID_ZOOM_FIRST_FACTOR + 9);
  h().ClickButton(*scroller_->BottomBar(), IDC_VIEW_ZOOM_MENU);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  h().Pump();
  EXPECT_EQ(scroller_->zoomControl->GetCurrentItem(), 10);
  EXPECT_EQ(scroller_->zoom, chosen);
}

TEST_F(EditorTest, RulerStepsAtEachFactor) {
  struct Steps {
    int32_t z, major, minor;
  };
  CImageDocView& v = MakeView(200, 200);
  v.SetImage(Pattern(500, 500));
  for (const Steps s : {Steps{1, 50, 5}, Steps{4, 10, 1}, Steps{-2, 100, 10}, Steps{-1, 50, 5}, Steps{16, 1, 1},
                        Steps{-10, 500, 50}}) {
    scroller_->zoom = s.z;
    int32_t major = 0, minor = 0;
    // A major step is a round number covering at least 30 client pixels: at 4x these are 7 image
    // pixels, giving 10, and at -2 they are 60, giving 100. The minor step is a tenth of that, but
    // never below 1, as at 16x.
    CRuler::ComputeSteps(s.z, 10, v.UnzoomDistance(30), major, minor);
    EXPECT_EQ(major, s.major) << s.z;
    EXPECT_EQ(minor, s.minor) << s.z;
  }
}

TEST_F(EditorTest, IdleTimersAndTheirPeriods) {
  // The period grows with the size of the image, from 100 for a single pixel to 3000 for the
  // widest one here.
  EXPECT_EQ(ChangesTimerPeriod(10000, 20), 3000u);
  EXPECT_EQ(ChangesTimerPeriod(100, 100), 550u);
  EXPECT_EQ(ChangesTimerPeriod(1, 1), 100u);
  CImageDocView& v = MakeView(100, 100);
  EXPECT_FALSE(v.TimerRunning(kChangesTimer)) << "without an image no timer runs";
  v.SetImage(Pattern(100, 100));
  EXPECT_TRUE(v.TimerRunning(kChangesTimer));
  EXPECT_TRUE(v.TimerRunning(kAntsTimer));
  v.CaptureMouse(false);
  EXPECT_FALSE(v.TimerRunning(kChangesTimer)) << "the capture switches to autoscroll";
  EXPECT_TRUE(v.TimerRunning(kAutoscrollTimer));
  v.ReleaseMouse();
  EXPECT_FALSE(v.TimerRunning(kAutoscrollTimer));
  EXPECT_TRUE(v.TimerRunning(kAntsTimer));
}

TEST_F(EditorTest, SpacePansByWholeStepsAndNeverReachesTheTools) {
  CImageDocView& v = MakeView(100, 100);
  v.SetImage(Pattern(300, 300));
  scroller_->SetZoom(2, nullptr);
  // Both positions start from 0, so the scroll values after the pan are the pan's distance itself.
  v.SendMessage(WM_HSCROLL, SB_TOP, 0);
  v.SendMessage(WM_VSCROLL, SB_TOP, 0);
  RecordingTool tool;
  v.RegisterTool(&tool);
  SetKeyState(VK_SPACE, true);
  EXPECT_TRUE(v.PanModeEngaged());
  // Sets the screen position before the press. It later moves by the same 7 and 11 pixels as the
  // client point in the mouse message, so the two agree.
  SetCursorPosForInput({500, 500});
  v.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(&v), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursor(IDC_HAND_CURSOR));
  v.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  EXPECT_TRUE(v.panning);
  // Drops what arrived before the pan, so the check at the end covers the pan alone.
  tool.points.clear();
  SetCursorPosForInput({493, 489});  // 7 left and 11 up: whole steps of 2
  v.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(43, 39));
  // The distance is rounded up to whole steps of 2: 7 becomes 8 and 11 becomes 12.
  EXPECT_EQ(v.scrollX, 8);
  EXPECT_EQ(v.scrollY, 12);
  v.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(43, 39));
  EXPECT_FALSE(v.panning);
  // Being told that there is no point is allowed; a real position is not.
  for (const Point& p : tool.points) EXPECT_EQ(p.x, kNoPoint) << "the tools never see a pan";
  SetKeyState(VK_SPACE, false);
  // The tool is a local of this test while the view lives on in the fixture, so it must be taken
  // off the view before it goes out of scope.
  v.UnregisterTool(&tool);
}

TEST_F(EditorTest, AutoscrollMovesByTheDistanceOutsideAndStopsOnRelease) {
  CImageDocView& v = MakeView(200, 200);
  v.SetImage(Pattern(1000, 1000));
  scroller_->SetZoom(1, nullptr);
  v.SendMessage(WM_HSCROLL, SB_TOP, 0);
  v.SendMessage(WM_VSCROLL, SB_TOP, 0);
  v.CaptureMouse(false);
  // Autoscroll is set up with both the capture and a button that is held down.
  SetKeyState(VK_LBUTTON, true);
  // The shrunk rectangle's last column is 179, so x 186 lies 7 beyond it. y 100 is well inside,
  // which is why scrollY stays 0.
  Point p{200 - 20 + 6, 100};  // 7 pixels beyond the rectangle shrunk by 20
  v.ClientToScreen(p);
  SetCursorPosForInput(p);
  // One timer period, so one move of 7; the next 50 adds another 7.
  h().Advance(50);
  EXPECT_EQ(v.scrollX, 7);
  EXPECT_EQ(v.scrollY, 0);
  h().Advance(50);
  EXPECT_EQ(v.scrollX, 14);
  SetKeyState(VK_LBUTTON, false);
  v.ReleaseMouse();
  // Time for four more periods, in which nothing may move.
  h().Advance(200);
  EXPECT_EQ(v.scrollX, 14);
}

TEST_F(EditorTest, AStoredStateOfAnotherKindIsRefused) {
  CImageDocView& v = MakeView(100, 100);
  LHandleStream empty;
  // The qualified name calls the base class's version even where a derived view overrides it, so
  // just the zoom view's own part is written.
  v.CZoomView::WriteState(empty);  // no image yet
  v.SetImage(Pattern(20, 10));
  const std::vector<uint32_t> before = Words(*v.GetImage());
  // Back to the start, so that ReadState sees what was written above.
  empty.SetPosition(0, kStreamFromStart);
  try {
    v.CZoomView::ReadState(empty);
    // Reached if ReadState returns normally, which is the failing case here.
    FAIL() << "a state without an image went into a view with one";
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), 0x61737274);
  }
  // The refusal has to come before the image is touched, so the pixels must be the same as before.
  EXPECT_EQ(Words(*v.GetImage()), before);
}
