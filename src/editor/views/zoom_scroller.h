// CZoomScroller: the window that holds one image view and what surrounds it: four bars (top and
// left with the rulers, bottom with the zoom controls and the horizontal scroll bar, right with
// the vertical scroll bar). It keeps the view's zoom factor with its limits and the zoom menu,
// lays the bars and the view out, steps the factor, fits the image to the window and keeps the
// last mouse position over the view. CRuler draws graduations in display coordinates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "ui/dialogs/bevel_button.h"

class CDrawDC;
class CZoomView;
class CZoomScroller;

inline constexpr int32_t kMinZoom = -10;
inline constexpr int32_t kMaxZoom = 16;
// Zoomed sizes stay below this many pixels.
inline constexpr int32_t kZoomedSizeLimit = 28672;

// The label of a factor: "100%" for 1, "4x" above, "-100 / z %" below.
std::string ZoomLabel(int32_t z);
// The largest factor whose zoomed size of n pixels stays below the limit, at least 1.
int32_t MaxZoomForSize(int32_t n);

class CRuler : public plat::Wnd {
public:
  CRuler(bool horizontal, CZoomScroller* scroller) : horizontal(horizontal ? 1 : 0), scroller(scroller) {}
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  virtual void DrawNumber(CDrawDC& dc, int32_t x, int32_t y, int32_t value, bool horizontal);
  virtual void OnDraw(CDrawDC& dc);
  virtual int32_t MinLabelSpacing() const { return 30; }
  // A marker line in ruler pixels, or kNoPoint for none.
  void SetMarker(int32_t position);
  // Label and tick steps in image pixels for a factor.
  static void ComputeSteps(int32_t z, int32_t base, int32_t minSpacingInImage, int32_t& major, int32_t& minor);

  int32_t marker = 0x7fffffff;
  int32_t base = 10;
  int32_t cachedZoom = 0;
  int32_t horizontal;
  int32_t majorStep = 0;
  int32_t minorStep = 0;
  CZoomScroller* scroller;

private:
  void OnPaint();
  void InvertMarker(plat::DC& dc, int32_t position);
};

// The bars are modeless child dialogs that own no logic: every command and scroll message of
// their controls is posted to the view, whose routing reaches the scroller for zooming and
// scrolling and the view itself for colours.
class CViewBar : public plat::Dialog {
public:
  explicit CViewBar(uint32_t templateId) : plat::Dialog(templateId) {}
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  void OnOK() override {}
  void OnCancel() override {}
  // Whether the bar hands a control's command on to the view.
  virtual bool Forwards(uint32_t id, uint32_t code, plat::LPARAM lParam) const {
    (void)id;
    (void)code;
    (void)lParam;
    return false;
  }

  CZoomView* view = nullptr;

private:
  void OnHScrollMsg(uint32_t code, uint32_t pos, plat::ScrollBar* bar);
  void OnVScrollMsg(uint32_t code, uint32_t pos, plat::ScrollBar* bar);
};

class CColorWnd;

// The colour strip 18 high across the top, the horizontal ruler under it when rulers show.
class CDlgViewTop : public CViewBar {
public:
  CDlgViewTop();
  ~CDlgViewTop() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  bool Forwards(uint32_t id, uint32_t code, plat::LPARAM lParam) const override;
  void SetRulers(bool show, int32_t width);
  // Lays the strip and the ruler out across that width.
  void Layout(int32_t width);
  int32_t BarHeight() const { return rulersShown_ ? 2 * kRulerSize : kRulerSize; }
  CRuler* Ruler() const { return ruler_.get(); }
  CColorWnd* ColorStrip() const { return strip_.get(); }
  static constexpr int32_t kRulerSize = 18;
  // How many times the bar was laid out.
  int32_t layouts = 0;

private:
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnTimerMsg(uintptr_t id);
  void OnPaintMsg();
  void OnDestroyMsg();

  std::unique_ptr<CRuler> ruler_;
  std::unique_ptr<CColorWnd> strip_;
  bool rulersShown_ = true;
  plat::Size size_{-1, -1};
  bool layoutPending_ = false;
};

class CDlgViewLeft : public CViewBar {
public:
  CDlgViewLeft() : CViewBar(339) {}
  bool OnInitDialog() override;
  void SetRulers(bool show, int32_t height);
  int32_t BarWidth() const { return rulersShown_ ? CDlgViewTop::kRulerSize : 0; }
  CRuler* Ruler() const { return ruler_.get(); }

private:
  std::unique_ptr<CRuler> ruler_;
  bool rulersShown_ = true;
};

class CDlgViewBottom : public CViewBar {
public:
  CDlgViewBottom() : CViewBar(345) {}
  bool OnInitDialog() override;
  bool Forwards(uint32_t id, uint32_t code, plat::LPARAM lParam) const override;
  // Places the controls across a bar of that size.
  void Layout(int32_t width, int32_t height);
  plat::ScrollBar* HorizontalScrollBar() const;
  CBevelButton* ZoomControl() const { return zoom_.get(); }
  plat::Button* KeyboardLockButton() const;
  // For a view without a keyboard lock: the scroll bar takes its place.
  void HideLockButton();

private:
  std::unique_ptr<CBevelButton> zoom_;
  std::unique_ptr<plat::ToolTipCtrl> tips_;
  bool lockHidden_ = false;
};

class CDlgViewRight : public CViewBar {
public:
  CDlgViewRight() : CViewBar(338) {}
  bool OnInitDialog() override;
  void Layout(int32_t width, int32_t height);
  plat::ScrollBar* VerticalScrollBar() const;
};

class CZoomScroller : public plat::Wnd {
public:
  CZoomScroller();
  ~CZoomScroller() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Its own map first, then the view.
  bool OnCmdMsg(uint32_t id, int32_t code, void* extra, plat::CmdHandlerInfo* info) override;

  virtual bool OnZoomMenuCommand(uint32_t id);
  virtual void RefitIfFitting();
  virtual void StopViewTimers();
  virtual void AttachRulers();
  virtual void Layout(uint32_t sizeType, int32_t width, int32_t height);

  // Takes the view over and makes the bars and the view's window; 0, or -1 when the view's
  // window cannot be made.
  int32_t CreateChildren(std::unique_ptr<CZoomView> view, bool showRulers);
  void SetZoom(int32_t z, const plat::Point* anchor);
  void SetZoomAt(int32_t z, plat::Point anchor);
  void ApplyZoom(const plat::Point* anchor, const plat::Point* offset);
  void BuildZoomMenu();
  void ZoomToFitRect(const plat::Rect& imageRect);
  void FitToWindow();
  void ZoomFromText(const std::string& text);
  void ZoomIn(const plat::Point* anchor);
  void ZoomOut(const plat::Point* anchor);
  void ActualPixels();
  int32_t ClampZoom(int32_t z) const;
  void InvalidateRuler(bool horizontal);
  void InvalidateAll();
  void HideRulerMarkers();

  CZoomView* GetView() const { return view_.get(); }
  CDlgViewTop* TopBar() const { return top_.get(); }
  CDlgViewBottom* BottomBar() const { return bottom_.get(); }
  CDlgViewLeft* LeftBar() const { return left_.get(); }
  CDlgViewRight* RightBar() const { return right_.get(); }

  int32_t mouseX = 0x7fffffff, mouseY = 0x7fffffff;
  CRuler* horzRuler = nullptr;
  CRuler* vertRuler = nullptr;
  CBevelButton* zoomControl = nullptr;
  int32_t zoom = 1;
  int32_t maxZoom = kMaxZoom;
  int32_t minZoom = kMinZoom;
  int32_t mouseBits = 0;
  int32_t showRulers = 1;

private:
  int32_t OnCreateMsg(plat::CreateStruct* cs);
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnDestroyMsg();
  void OnPaintMsg();
  void OnSetFocusMsg(plat::Wnd* old);
  void OnToggleRulers();
  void OnUpdateRulers(plat::CmdUI* ui);
  void OnZoomInCmd();
  void OnZoomOutCmd();
  void OnFitCmd() { FitToWindow(); }
  void OnActualCmd() { ActualPixels(); }
  void OnUpdateAlways(plat::CmdUI* ui) { ui->Enable(true); }

  std::unique_ptr<CZoomView> view_;
  std::unique_ptr<CDlgViewTop> top_;
  std::unique_ptr<CDlgViewBottom> bottom_;
  std::unique_ptr<CDlgViewLeft> left_;
  std::unique_ptr<CDlgViewRight> right_;
};
