// A window: a message target with a place on the screen. Windows the program paints keep a
// retained 32-bit surface: invalidation records an update rectangle, the next paint runs the
// program's WM_PAINT handler over it, and a client DC draws into the surface at any time and
// presents it when released. Controls are windows too, backed by the toolkit's native widgets.
#pragma once

#include <atomic>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/cmd_target.h"
#include "platform/core/geometry.h"
#include "platform/core/messages.h"
#include "platform/core/resources.h"
#include "platform/core/stored_records.h"
#include "platform/core/update_region.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/sys_colors.h"

namespace plat {

class Brush;
class Cursor;
class FrameWnd;
struct WndNative;

// What WM_CREATE carries in lParam.
struct CreateStruct {
  uint32_t exStyle = 0;
  uint32_t style = 0;
  std::string text;
  Rect rect;
  class Wnd* parent = nullptr;
  uint32_t id = 0;
};

// SetWindowPos flags.
inline constexpr uint32_t SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8, SWP_NOACTIVATE = 0x10,
  SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80;
// RedrawWindow flags.
inline constexpr uint32_t RDW_INVALIDATE = 0x1, RDW_ERASE = 0x4, RDW_ALLCHILDREN = 0x80, RDW_UPDATENOW = 0x100, RDW_ERASENOW = 0x200,
  RDW_FRAME = 0x400;
// Scroll bars of a window (SB_CTL: a scroll bar control).
inline constexpr int32_t SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;

struct ScrollInfo {
  uint32_t mask = SIF_ALL;
  int32_t min = 0;
  int32_t max = 0;   // inclusive
  uint32_t page = 0;
  int32_t pos = 0;
  int32_t trackPos = 0;
};

// The values of one scroll bar, a control or a window's own: the range, the page, the
// position (kept where a whole page still fits) and where the user's drag has got to. The
// owner moves the position itself in answer to the scroll messages, except during a drag.
class ScrollModel {
public:
  // Takes the fields the mask names; true when anything changed.
  bool Set(const ScrollInfo& change);
  const ScrollInfo& Info() const { return info_; }
  // The highest position: the range's end less the page.
  int32_t Top() const;
  // Whether the range is larger than a page, so that there is something to scroll.
  bool CanScroll() const;
  bool tracking = false;
  int32_t trackPos = 0;

private:
  ScrollInfo info_{SIF_ALL, 0, 0, 0, 0, 0};
};

// Sends the scroll message of a user's action on a scroll bar to `to` (lParam: the control, or
// 0 for a window's own bar), then SB_ENDSCROLL where the system sends one. Answers false when
// the bar's window went meanwhile (`alive` tells).
bool SendUserScroll(Wnd* to, uint32_t msg, LPARAM from, ScrollModel& model, uint32_t code, int32_t trackPos,
                    const std::function<bool()>& alive);

// Hit-test code of WM_SETCURSOR for the client area.
inline constexpr uint32_t HTCLIENT = 1;

class Wnd : public CmdTarget, public DCWindow {
public:
  Wnd();
  ~Wnd() override;

  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Creates a window the program paints. A window without WS_CHILD is top-level (owned by
  // `parent` when given); `rect` is then in screen coordinates, else in the parent's client
  // coordinates. Sends WM_CREATE; a handler answering -1 fails the creation.
  bool CreateEx(uint32_t exStyle, std::string_view text, uint32_t style, const Rect& rect, Wnd* parent,
                uint32_t id = 0);
  bool Create(std::string_view text, uint32_t style, const Rect& rect, Wnd* parent, uint32_t id = 0) {
    return CreateEx(0, text, style, rect, parent, id);
  }
  // Sends WM_DESTROY to the window and its children, then WM_NCDESTROY, and ends with
  // PostNcDestroy. Messages posted to the window afterwards are dropped.
  virtual bool DestroyWindow();
  bool IsWindow() const { return native_ != nullptr; }
  // The live window with this serial number, or null (what posted messages hold).
  static Wnd* FromSerial(uint64_t serial);
  uint64_t Serial() const { return serial_; }

  // Messages. Posting is safe from any thread (workers report progress that way); the message
  // runs on the UI thread, or is dropped when the window is gone by then. False when the
  // window is already gone or no application runs.
  LRESULT SendMessage(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
  bool PostMessage(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
  // The same through the window's serial number, for a thread that cannot know whether the
  // window still exists: queued while an application runs, dropped at delivery when the
  // window is gone.
  static bool PostTo(uint64_t serial, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
  void SendMessageToDescendants(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0, bool deep = true);
  virtual LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam);
  virtual bool OnWndMsg(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam);
  // Input messages pass here first on their way from the parent chain (view, frame) to the
  // application; true consumes the message.
  virtual bool PreTranslateMessage(struct Msg& msg);
  // WM_COMMAND and WM_NOTIFY as they reach the window; the defaults route through OnCmdMsg.
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
  virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Runs after WM_NCDESTROY; windows that own themselves delete themselves here.
  virtual void PostNcDestroy() {}

  // Family.
  // The parent of a child window, the owner of a top-level one.
  Wnd* GetParent() const { return parent_ ? parent_ : owner_; }
  Wnd* GetOwner() const { return owner_ ? owner_ : parent_; }
  void SetOwner(Wnd* owner) { owner_ = owner; }
  Wnd* GetTopLevelParent();
  FrameWnd* GetParentFrame() const;
  FrameWnd* GetTopLevelFrame() const;
  bool IsChild(const Wnd* w) const;
  const std::vector<Wnd*>& Children() const { return children_; }
  Wnd* GetDlgItem(uint32_t id) const;
  uint32_t GetDlgCtrlID() const { return id_; }
  void SetDlgCtrlID(uint32_t id) { id_ = id; }
  uint32_t GetStyle() const { return style_; }
  uint32_t GetExStyle() const { return exStyle_; }
  void ModifyStyle(uint32_t remove, uint32_t add);
  bool IsTopLevel() const { return (style_ & WS_CHILD) == 0; }

  // Text.
  virtual void SetWindowText(std::string_view text);
  virtual std::string GetWindowText() const;
  int32_t GetWindowTextLength() const { return static_cast<int32_t>(GetWindowText().size()); }
  virtual void SetFont(const Font* font, bool redraw = true);
  const Font* GetFont() const { return font_; }

  // Geometry: the client rectangle starts at (0, 0); window rectangles are in screen
  // coordinates.
  Rect GetClientRect() const;
  Rect GetWindowRect() const;
  void ClientToScreen(Point& p) const;
  void ClientToScreen(Rect& r) const;
  void ScreenToClient(Point& p) const;
  void ScreenToClient(Rect& r) const;
  // A child takes its rectangle in the parent's client coordinates, a top-level window in
  // screen coordinates.
  void MoveWindow(const Rect& r, bool repaint = true);
  void MoveWindow(int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint = true) {
    MoveWindow(Rect{x, y, x + cx, y + cy}, repaint);
  }
  bool SetWindowPos(const Wnd* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
  void BringWindowToTop();
  void CenterWindow(const Wnd* alternateOwner = nullptr);
  // The deepest visible child window (or this one) under a client point.
  Wnd* ChildWindowFromPoint(Point clientPt);
  static Wnd* WindowFromPoint(Point screenPt);

  // State.
  virtual bool ShowWindow(int32_t cmd);
  bool IsWindowVisible() const;  // this window and all its parents shown
  bool IsIconic() const;
  bool IsZoomed() const;
  // The window's show state and its normal (restored) rectangle: in screen coordinates for a
  // top-level window, in the parent's client coordinates for a child. Setting it moves the
  // window to the normal rectangle and shows it in the record's state.
  bool GetWindowPlacement(PlacementRecord& placement) const;
  bool SetWindowPlacement(const PlacementRecord& placement);
  bool EnableWindow(bool enable = true);  // returns whether it was disabled before
  bool IsWindowEnabled() const { return enabled_; }
  Wnd* SetFocus();  // returns the window that lost the focus
  static Wnd* GetFocus();
  Wnd* SetCapture();
  static Wnd* GetCapture();
  static bool ReleaseCapture();
  Wnd* SetActiveWindow();
  static Wnd* GetActiveWindow();
  bool SetForegroundWindow() {
    SetActiveWindow();
    return true;
  }

  // Painting.
  void Invalidate(bool erase = true) { InvalidateRect(nullptr, erase); }
  void InvalidateRect(const Rect* r, bool erase = true);
  void ValidateRect(const Rect* r);
  bool GetUpdateRect(Rect* r) const;  // the invalid region's bounding box
  // Paints now when part of the window is invalid: one WM_PAINT for each rectangle of the
  // invalid region.
  void UpdateWindow();
  void RedrawWindow(const Rect* r = nullptr, uint32_t flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  // Moves the client pixels and invalidates what was uncovered.
  void ScrollWindow(int32_t dx, int32_t dy, const Rect* scroll = nullptr, const Rect* clip = nullptr);
  // The WM_PAINT bracket: a DC clipped to the rectangle being painted; EndPaint shows it.
  DC* BeginPaint(PaintStruct& ps);
  void EndPaint(PaintStruct& ps);
  DC* GetDC() override;
  int32_t ReleaseDC(DC* dc) override;
  // The retained pixels of a window the program paints (null for native controls).
  Surface* GetSurface() const { return surface_.get(); }
  // Brush that WM_ERASEBKGND fills with when no handler takes it; null erases nothing.
  void SetBackgroundBrush(const Brush* b) { background_ = b; }
  const Brush* GetBackgroundBrush() const { return background_; }

  // The window's own scroll bars (windows made with WS_HSCROLL or WS_VSCROLL have them): SB_HORZ
  // or SB_VERT. A bar shows while its range is larger than its page, or as ShowScrollBar last
  // said; its changes send WM_HSCROLL or WM_VSCROLL with lParam 0.
  bool SetScrollInfo(int32_t bar, const ScrollInfo& info, bool redraw = true);
  bool GetScrollInfo(int32_t bar, ScrollInfo& info) const;
  int32_t SetScrollPos(int32_t bar, int32_t pos, bool redraw = true);  // answers the previous one
  int32_t GetScrollPos(int32_t bar) const;
  void SetScrollRange(int32_t bar, int32_t min, int32_t max, bool redraw = true);
  void GetScrollRange(int32_t bar, int32_t* min, int32_t* max) const;
  void ShowScrollBar(int32_t bar, bool show = true);  // SB_HORZ, SB_VERT or SB_BOTH
  bool IsScrollBarShown(int32_t bar) const;
  // The user's action on one of the window's bars (toolkit side and tests).
  void UserWindowScroll(int32_t bar, uint32_t code, int32_t trackPos = 0);
  const ScrollModel& GetScrollModel(int32_t bar) const { return scroll_[bar == SB_HORZ ? 0 : 1]; }

  // Timers: WM_TIMER with `id` every `ms` milliseconds; setting an id again replaces it.
  uintptr_t SetTimer(uintptr_t id, uint32_t ms);
  bool KillTimer(uintptr_t id);

  // The window's child controls show tooltips whose text the window gives (TTN_NEEDTEXT with the
  // control as a window tool).
  void EnableToolTips(bool enable = true) { toolTips_ = enable; }
  bool ToolTipsEnabled() const { return toolTips_; }

  // Files dropped on the window from the desktop arrive as WM_DROPFILES (WS_EX_ACCEPTFILES).
  void DragAcceptFiles(bool accept = true);

  // The cursor WM_SETCURSOR sets by default over this window (null: the arrow).
  void SetClassCursor(const Cursor* c) { classCursor_ = c; }
  const Cursor* GetClassCursor() const { return classCursor_; }

  // Dialog-item helpers (also used on frames and panels).
  void SetDlgItemText(uint32_t id, std::string_view text);
  std::string GetDlgItemText(uint32_t id) const;
  void SetDlgItemInt(uint32_t id, int32_t value, bool isSigned = true);
  // Nothing when the text is not a number of that kind; `ok` tells which.
  int32_t GetDlgItemInt(uint32_t id, bool* ok = nullptr, bool isSigned = true) const;
  void CheckDlgButton(uint32_t id, int32_t state);
  int32_t IsDlgButtonChecked(uint32_t id) const;
  void CheckRadioButton(uint32_t first, uint32_t last, uint32_t check);
  int32_t GetCheckedRadioButton(uint32_t first, uint32_t last) const;
  LRESULT SendDlgItemMessage(uint32_t id, uint32_t msg, WPARAM w = 0, LPARAM l = 0);

  // The native kind a control is built on; program windows answer `custom`.
  virtual CtlClass NativeClass() const { return CtlClass::custom; }
  // Replaces the dialog's control `id` by this window at the same place, with the same id,
  // style and text. A control of the same native kind takes over the existing control; any
  // other window is created as a window the program paints and the template control goes.
  bool SubclassDlgItem(uint32_t id, Wnd* parent);

  // Toolkit side; only the layer itself uses these.
  WndNative* Native() const { return native_; }
  void AttachNative(WndNative* n);
  WndNative* DetachNative();
  // Called by the toolkit when the window must show its pixels: runs WM_PAINT when part of it
  // is invalid.
  void PaintPending();
  // The client size changed: a new surface, everything invalid, WM_SIZE.
  void ClientResized(int32_t cx, int32_t cy, uint32_t kind);
  // The window is gone on the toolkit side (closed by the user after WM_CLOSE allowed it, or
  // its parent went).
  void NativeDestroyed();

  // Creation through an already made native (controls, frames, dialogs).
  bool FinishCreate(WndNative* n, const CreateStruct& cs);
  // A child window over a widget that belongs to its parent's (a list's header): no
  // creation messages, no placing.
  void AttachChildNative(WndNative* n, Wnd* parent, uint32_t id);
  // Sends the notification code of a control to its owner as WM_COMMAND.
  void NotifyParent(uint32_t code);
  // Sends a WM_NOTIFY to the owner with this control's id; answers the handler's result.
  LRESULT NotifyParentNm(NMHDR& hdr);

protected:
  // The window gained or lost the focus (after WM_SETFOCUS or WM_KILLFOCUS); controls tell
  // their parent.
  virtual void FocusChanged(bool gained) { (void)gained; }

  uint32_t id_ = 0;
  uint32_t style_ = 0;
  uint32_t exStyle_ = 0;
  std::string text_;

private:
  friend struct WndAccess;
  void Register(Wnd* parent);
  void Unregister();
  void EnsureSurface(int32_t cx, int32_t cy);

  WndNative* native_ = nullptr;
  std::atomic<uint64_t> serial_ = 0;  // read by posting threads
  Wnd* parent_ = nullptr;
  Wnd* owner_ = nullptr;
  std::vector<Wnd*> children_;
  bool enabled_ = true;
  bool destroying_ = false;
  bool deleting_ = false;
  const Font* font_ = nullptr;
  const Brush* background_ = nullptr;
  const Cursor* classCursor_ = nullptr;
  std::unique_ptr<Surface> surface_;
  UpdateRegion update_;  // invalid part of the client area
  bool eraseNeeded_ = false;
  Rect paintRect_;  // the rectangle of the paint round's current WM_PAINT
  bool paintErase_ = false;
  bool inPaint_ = false;
  std::vector<std::unique_ptr<DC>> lentDCs_;
  std::array<ScrollModel, 2> scroll_;
  std::array<bool, 2> scrollShown_{};
  bool toolTips_ = false;
};

// What WM_DROPFILES carries in wParam: the dropped files' paths, in the order the desktop gave
// them, and the point of the drop in the window's client coordinates. It lives while the
// message is handled.
struct DropFiles {
  std::vector<std::string> files;
  Point point;
};
// The number of files with index 0xFFFFFFFF, else the length of the file's path (0 beyond the
// last), with the path in `name` when given.
uint32_t DragQueryFile(const DropFiles* drop, uint32_t index, std::string* name);
bool DragQueryPoint(const DropFiles* drop, Point* point);
// Nothing to free: the layer owns the drop.
inline void DragFinish(const DropFiles*) {}

// A message as it travels through the pre-translation chain.
struct Msg {
  Wnd* hwnd = nullptr;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;
  Point pt;  // screen position of the pointer when the message was made
};

// A DC for the paint handler: BeginPaint on construction, EndPaint on destruction.
class PaintDC {
public:
  explicit PaintDC(Wnd* w) : wnd_(w), dc_(w->BeginPaint(ps_)) {}
  ~PaintDC() { wnd_->EndPaint(ps_); }
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;
  DC* operator->() const { return dc_; }
  DC& operator*() const { return *dc_; }
  DC* Get() const { return dc_; }
  const PaintStruct& Paint() const { return ps_; }

private:
  Wnd* wnd_;
  PaintStruct ps_;
  DC* dc_;
};

// A client DC released on destruction.
class ClientDC {
public:
  explicit ClientDC(Wnd* w) : wnd_(w), dc_(w->GetDC()) {}
  ~ClientDC() { wnd_->ReleaseDC(dc_); }
  ClientDC(const ClientDC&) = delete;
  ClientDC& operator=(const ClientDC&) = delete;
  DC* operator->() const { return dc_; }
  DC& operator*() const { return *dc_; }
  DC* Get() const { return dc_; }

private:
  Wnd* wnd_;
  DC* dc_;
};

// Keyboard and mouse-button state as the last input left it: the high bit (0x8000) while the
// key is down, the low bit toggled by each press.
int16_t GetKeyState(uint32_t vk);
int16_t GetAsyncKeyState(uint32_t vk);
// Tests and the input layer set it.
void SetKeyState(uint32_t vk, bool down);
void ResetKeyStates();
Point GetCursorPos();
void SetCursorPosForInput(Point screen);

// Screen metrics.
inline constexpr int32_t SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4, SM_CXBORDER = 5,
  SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13,
  SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXDOUBLECLK = 36,
  SM_CYDOUBLECLK = 37, SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CXDRAG = 68, SM_CYDRAG = 69;
int32_t GetSystemMetrics(int32_t index);
// The part of the primary screen that windows may use (without panels and docks).
Rect GetWorkArea();
uint32_t GetDoubleClickTime();

// The fixed dialog font (Liberation Sans 8 points) and the dialog base units taken from it.
const Font* DialogFont();
Size DialogBaseUnits();
// Dialog units to pixels.
Rect DialogUnitsToPixels(const Rect& dlu);


}  // namespace plat
