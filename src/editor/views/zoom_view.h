// CZoomView: the window that shows one image and its outline layer magnified or reduced by an
// integer zoom factor, scrolled by the scroll bars of its bars, with a pixel grid, the outline
// and the feedback of the tools registered with it. It turns mouse and keyboard messages into
// calls of its virtual operations, which the editable view and the image-import view override,
// and owns the coordinate conversions every tool, target and action uses.
//
// The zoom factor z (kept by the view's scroller): z > 1 shows an image pixel as z x z screen
// pixels, 1 and -1 actual size, z <= 0 one screen pixel for every -z image pixels. The step s =
// max(z, 1); scroll positions are always multiples of it.
//
// Spaces: image coordinates (the image's own bounds); zoomed (image times the factor);
// client (zoomed plus the centring offset less the scroll position); display (relative to the
// display origin, y counted upwards when the view's y axis points up).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imagedoc/separation/shapes_list.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/color_rgba.h"
#include "pixmap/core/palette.h"
#include "editor/views/color_meter.h"
#include "ui/dialogs/drag_wnd.h"

class CDrawDC;
class CPixMap;
class CPixMapDIB;
class CRuler;
class CViewBar;
class CColorWnd;
class CDlgViewTop;
class CDlgViewBottom;
class CDlgViewLeft;
class CDlgViewRight;
class CViewTool;
class CZoomScroller;
class LStream;

namespace plat {
class Button;
class Cursor;
class ScrollBar;
class Surface;
}  // namespace plat

// Timers of the views.
inline constexpr uintptr_t kTextTimer = 180;
inline constexpr uintptr_t kAutoscrollTimer = 181;
inline constexpr uintptr_t kAntsTimer = 182;
inline constexpr uintptr_t kChangesTimer = 183;
inline constexpr uintptr_t kShortTimer = 184;

// Mouse-message key flags of the view's messages: Control 8, Shift 4, Alt 0x20.
inline constexpr uint32_t kMouseControl = 0x08, kMouseShift = 0x04, kMouseAlt = 0x20;
// Tool modifier bits from mouse-message key flags.
int32_t ModifierBitsFromMouseFlags(uint32_t flags);
// Tool modifier bits of the keyboard as it is now.
int32_t CurrentModifierBits();

// The timer-183 period of an image: min(3000, (sqrt(larger side) + 1) x 50) ms.
uint32_t ChangesTimerPeriod(int32_t width, int32_t height);

class CZoomView : public CDragWnd, public CShapesView, public CColorMeterMixIn {
public:
  CZoomView();
  ~CZoomView() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // ---- the factor and conversions ----
  int32_t ZoomFactor() const;
  int32_t GetStep() const { return ZoomFactor() > 1 ? ZoomFactor() : 1; }
  plat::Point ZoomPoint(plat::Point p) const;
  plat::Point UnzoomPoint(plat::Point p) const;
  int32_t UnzoomDistance(int32_t d) const;
  void ClientToImage(plat::Point& p) const;
  void ImageToClient(plat::Point& p) const;
  void CenterInPixel(plat::Point& p) const;
  int32_t DisplayX(int32_t x) const { return x - originX; }
  int32_t DisplayY(int32_t y) const { return IsYUp() ? originY - y - 1 : y - originY; }
  int32_t ImageXFromDisplay(int32_t x) const { return x + originX; }
  int32_t ImageYFromDisplay(int32_t y) const { return IsYUp() ? originY - y - 1 : y + originY; }
  plat::Point ClampToImage(plat::Point p) const;
  plat::Rect ClientRectToImage(const plat::Rect& client) const;
  // CShapesView.
  plat::Rect ImageToClientRect(const plat::Rect& image) const override;
  int16_t GetZoom() const override { return static_cast<int16_t>(ZoomFactor()); }
  plat::Point GetClientOffset() const override;
  void InvalidateClientRect(const plat::Rect& clientRect) override;
  void InvalidateAll() override { Invalidate(); }
  void InvalidateImageRect(const plat::Rect& image);
  // The visible part of the image within a client rectangle and its client rectangle; false
  // (both empty) when none of the image is there.
  bool GetVisibleImageRect(const plat::Rect& client, plat::Rect& image, plat::Rect& clientOut) const;
  bool GetVisibleImageRect(plat::Rect& image, plat::Rect& clientOut) const;

  // ---- mouse capture and timers ----
  void CaptureMouse(bool force);
  void ReleaseMouse();
  void StartAutoscroll();
  void StopAutoscroll();
  static CZoomView* CapturingView();

  // ---- virtual operations ----
  // The new position of each axis is (position + delta) rounded down to a multiple of the step
  // and kept between 0 and the largest position; false when neither changes.
  virtual bool ScrollBy(int32_t dx, int32_t dy, bool apply);
  virtual CRuler* GetHorzRuler() const;
  virtual CRuler* GetVertRuler() const;
  virtual plat::Button* GetKeyboardLockButton() const;
  virtual plat::Wnd* GetZoomControl() const;
  // The colour strip of the top bar, when there is one.
  virtual CColorWnd* GetColorStrip() const;
  virtual void ResendMousePosition() {}
  virtual void OnScrolled(int32_t dx, int32_t dy);
  virtual void OnZoomChanged(int32_t factor);
  virtual void OnGeometryChanged() {}
  virtual void SetViewCursor(int32_t x, int32_t y, int32_t bits);
  virtual bool HandleKey(uint32_t key) { return key == 32; }
  virtual void SetDrawMode(int32_t mode);
  virtual void LoadDisplaySettings() {}
  virtual void UpdateViewCommand(uint32_t id, plat::CmdUI* ui) {
    (void)id;
    (void)ui;
  }
  virtual int32_t OnViewCommand(uint32_t id) {
    (void)id;
    return 1;
  }
  virtual void TrackTools(plat::Point zoomed, int32_t bits);
  virtual void NewImage(int32_t width, int32_t height, int32_t originX, int32_t originY, int32_t depth,
                        const PaletteRef& palette, bool invalidate);
  virtual void SetImage(CPixMap* image, int32_t originX, int32_t originY, bool invalidate, bool owns);
  virtual void ResizeImage(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t originX,
                           int32_t originY, bool flag, bool keepPixels);
  virtual void ReplaceImage(CPixMap* image);
  // Moves the image so that its bounds start at (0, 0); true when something moved.
  virtual bool NormalizeImageOrigin(bool ownCorner);
  virtual void FreeImage();
  virtual void SetExtent(int32_t width, int32_t height, bool invalidate);
  virtual void OnImageBoundsChanged(const plat::Rect& rect);
  virtual void CommitChanges() {}
  virtual bool ShowsOutline() const { return false; }
  virtual bool SupportsOutline() const { return false; }
  virtual bool DrawsOverlay() const { return false; }
  virtual bool HasOutline() const { return outline.PointCount() > 0; }
  virtual COutlineContour* GetOutline() { return &outline; }
  virtual const COutlineContour* GetOutline() const { return &outline; }
  virtual void ClearOutline() { outline.Clear(); }
  virtual void SetOutline(const COutlineContour* source, int32_t pixelsPerEm);
  virtual double GetOutlineEm() const { return outline.GetUnitsPerEm(); }
  virtual int32_t GetPixelsPerEm() const { return pixelsPerEm; }
  virtual const SColorRGBA* GetTransparencyPattern() const { return nullptr; }
  virtual bool IsToolBusy() const { return false; }
  virtual bool HotLinesMouseDown(plat::Point client, int32_t bits) {
    (void)client;
    (void)bits;
    return false;
  }
  virtual bool HotLinesMouseMove(plat::Point client, int32_t bits) {
    (void)client;
    (void)bits;
    return false;
  }
  virtual bool HotLinesMouseUp(plat::Point client, int32_t bits) {
    (void)client;
    (void)bits;
    return false;
  }
  virtual void ToolMouseDown(plat::Point zoomed, int32_t bits, bool doubleClick) {
    (void)zoomed;
    (void)bits;
    (void)doubleClick;
  }
  virtual int32_t ToolMouseUp(plat::Point zoomed, int32_t bits) {
    (void)zoomed;
    (void)bits;
    return 0;
  }
  virtual void OnMouseMoveEx(uint32_t flags, int32_t x, int32_t y);
  virtual void OnImageResized(double xFactor, double yFactor);
  virtual void OffsetOrigin(int32_t dx, int32_t dy);
  virtual bool IsYUp() const { return false; }
  virtual bool KeepsOrigin() const { return false; }
  virtual void WriteState(LStream& stream) const;
  virtual void ReadState(LStream& stream);
  // Paints the view through the drawing context (the derived views' WM_PAINT).
  virtual void Draw(CDrawDC& dc);
  virtual void AttachScroller();
  virtual void StartIdleTimers();
  virtual void StopIdleTimers();
  // The grid into the 32-bit copy (buffer mode) or on the context.
  virtual void DrawGrid(CDrawDC& dc, const plat::Rect& rect, bool bufferMode);
  virtual void DrawOverImage(CDrawDC& dc, const plat::Rect& client) {
    (void)dc;
    (void)client;
  }
  virtual void DrawAfterBlit(CDrawDC& dc) { (void)dc; }
  virtual void DrawOutline(CDrawDC& dc, const plat::Rect& clip);
  virtual void DrawSelectionFrame(CDrawDC& dc, const plat::Rect& client) {
    (void)dc;
    (void)client;
  }
  virtual void DrawHotLines(CDrawDC& dc, const plat::Rect& client, int32_t code) {
    (void)dc;
    (void)client;
    (void)code;
  }
  virtual bool HasSelection() const { return false; }
  virtual plat::ColorRef GetOutlineColor() const { return plat::Rgb(255, 0, 0); }
  virtual int32_t GetOutlineMode() const { return 1; }
  virtual void OnTimerId(uintptr_t id);
  virtual void AnimateSelection();
  virtual void OnMouseUpRecord(plat::Point client, uint32_t flags, int32_t bits);
  virtual void ShowContextMenu(int32_t x, int32_t y) {
    (void)x;
    (void)y;
  }
  virtual void GetScrollBars(plat::ScrollBar*& vertical, plat::ScrollBar*& horizontal) const;
  virtual void OnScrollCode(uint32_t code, int32_t position, bool apply);
  virtual void UpdateScrollBars();
  // The colour read-out; 0 when there is no image or no pointer position.
  int32_t FillColorMeter(SColorMeterInfo& info) const override;

  // ---- non-virtual ----
  void SetPageSize(int32_t width, int32_t height);
  void SetDisplayOrigin(int32_t x, int32_t y);
  void RegisterTool(CViewTool* tool);
  void UnregisterTool(CViewTool* tool);
  const std::vector<CViewTool*>& Tools() const { return tools_; }
  void SetActiveToolBits(int32_t bits) { activeToolBits |= bits; }
  void ClearActiveToolBits(int32_t bits) { activeToolBits &= ~bits; }
  bool PanModeEngaged() const;
  CZoomScroller* GetScroller() const { return scroller; }
  void SetScroller(CZoomScroller* s) { scroller = s; }
  void SetBars(CDlgViewTop* top, CDlgViewBottom* bottom, CDlgViewLeft* left, CDlgViewRight* right);
  CPixMap* GetImage() const { return image; }
  plat::Point ScrollPosition() const { return {scrollX, scrollY}; }
  plat::Point CentringOffset() const { return {centreX, centreY}; }
  plat::Size Extent() const { return {extentWidth, extentHeight}; }
  plat::Size Page() const { return {pageWidth, pageHeight}; }
  // Whether timer 182 or 183 (or 181) runs.
  bool TimerRunning(uintptr_t id) const;
  // The zoom factor a view without a scroller uses (tests, benchmarks).
  void SetOwnZoom(int32_t z) { ownZoom_ = z == 0 ? 1 : z; }

  // Fields, in the order of the view's record.
  COutlineContour outline;
  int32_t pixelsPerEm = 1;
  int32_t centreX = 0, centreY = 0;
  int32_t extentWidth = 0, extentHeight = 0;
  int32_t scrollX = 0, scrollY = 0;
  int32_t pageWidth = 0, pageHeight = 0;
  plat::Wnd* dragTypeWindow = nullptr;
  int32_t dragType = 0;
  CZoomScroller* scroller = nullptr;
  CPixMap* image = nullptr;
  int32_t lastMouseX = 0, lastMouseY = 0;
  CDlgViewTop* topBar = nullptr;
  CDlgViewBottom* bottomBar = nullptr;
  CDlgViewLeft* leftBar = nullptr;
  CDlgViewRight* rightBar = nullptr;
  int32_t showGrid = 0;
  int32_t drawMode = 0;
  int32_t painted = 0;
  int32_t originX = 0, originY = 0;
  plat::Rect originBounds;
  int32_t autoscrollRunning = 0, antsRunning = 0, changesRunning = 0, shortRunning = 0;
  plat::Rect autoscrollRect;
  int32_t ownsImage = 0;
  int32_t activeToolBits = -1;
  int32_t mouseDisabled = 0;
  int32_t leftDown = 0;
  int32_t panning = 0;
  plat::Point panAnchor;
  const plat::Cursor* handCursor = nullptr;

  // The paste mode new views start from.
  static int32_t& SharedDrawMode();

protected:
  bool PreTranslateMessage(plat::Msg& msg) override;
  // The message handlers.
  void OnHScrollMsg(uint32_t code, uint32_t pos, plat::ScrollBar* bar);
  void OnVScrollMsg(uint32_t code, uint32_t pos, plat::ScrollBar* bar);
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnLButtonDblClk(uint32_t flags, plat::Point p);
  void OnMouseMoveMsg(uint32_t flags, plat::Point p);
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  void OnRButtonDown(uint32_t flags, plat::Point p);
  plat::LRESULT OnContextMenuMsg(plat::WPARAM, plat::LPARAM);
  void OnKeyDownMsg(uint32_t key, uint32_t repeat, uint32_t flags);
  void OnKeyUpMsg(uint32_t key, uint32_t repeat, uint32_t flags);
  bool OnSetCursorMsg(plat::Wnd* w, uint32_t hit, uint32_t msg);
  void HoverRefresh();
  void StopAllTimers();
  // The zoom view's own key handling (after the derived views').
  void ZoomViewKeyDown(uint32_t key);

  // The part of the paint that renders the image and its layers into a 32-bit target: the
  // window's own surface when the context draws on it, else a section blitted afterwards.
  void RenderImagePart(CDrawDC& dc, const plat::Rect& imageRect, const plat::Rect& clientRect, const plat::Rect& clip);

private:
  // The bottom bar's zoom buttons, posted here: the scroller zooms.
  void OnBarZoom(uint32_t id);
  std::vector<CViewTool*> tools_;
  int32_t ownZoom_ = 1;
  std::unique_ptr<CPixMapDIB> section_;  // kept between paints that cannot draw in place
};
