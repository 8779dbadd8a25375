/*
 * Runs the floating frames around the panel dialogs. While a frame is dragged, its proposed
 * rectangle is converted to the main window's client coordinates, snapped and converted back. At
 * creation the frame makes its panel inside WM_CREATE and sizes itself from it, so the members
 * describing panel, margins and sizes must be set before Create. Later messages about activation,
 * showing, size and busy state are passed on to the panel, and closing only hides the frame.
 */
#include "editor/panels/tool_frame.h"

#include <cstdlib>

#include "editor/panels/panel_messages.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/app.h"

using namespace plat;

// The application can still hold a main window whose own window is gone, so that is checked as
// well. Callers must expect null.
Wnd* PanelsMainWindow() {
  App* app = App::Get();
  Wnd* main = app ? app->GetMainWnd() : nullptr;
  return main && main->IsWindow() ? main : nullptr;
}

namespace {

// Moves the whole rectangle by d when |d| is within the snap distance.
bool SnapBy(Rect& r, int32_t d, bool horizontal) {
  // The limit is exclusive: 3 pixels snap, 4 do not. A distance of 0 counts as snapped, which
  // keeps callers from trying their second choice.
  if (std::abs(d) >= CMiniFrameBase::kSnapDistance) return false;
  if (horizontal)
    r.Offset(d, 0);
  else
    r.Offset(0, d);
  return true;
}

}  // namespace

// ---- snapping ----

const MessageMap* CMiniFrameBase::ThisMap() {
  static constexpr MsgEntry entries[] = {MapMessage<&CMiniFrameBase::OnMoving>(WM_MOVING)};
  static constexpr MessageMap map{&FrameWnd::ThisMap, entries};
  return &map;
}

void CMiniFrameBase::SnapRect(Rect& r, const Rect& free, const Rect& client, Wnd& main) const {
  // The left edge stays free: the tools bar docks there.
  if (!SnapBy(r, free.right - r.right, true)) SnapBy(r, client.right - r.right, true);
  // On each edge the free area comes first and the client edge counts only if that missed. The
  // bottom is measured after the top has moved the rectangle, so when both are near, the bottom
  // decides.
  if (!SnapBy(r, free.top - r.top, false)) SnapBy(r, client.top - r.top, false);
  if (!SnapBy(r, free.bottom - r.bottom, false)) SnapBy(r, client.bottom - r.bottom, false);
  // Taken once, after the edge snap, so sideways moves in the loop do not alter the test for later
  // panels.
  const int32_t middle = (r.left + r.right) / 2;
  const auto count = static_cast<int32_t>(main.SendMessage(WM_PW_PANEL_QUERY, kPanelCount));
  for (int32_t i = count - 1; i >= 0; --i) {
    auto* other = reinterpret_cast<Wnd*>(main.SendMessage(WM_PW_PANEL_QUERY, kPanelAt, i));
    if (!other || other == this || !other->IsWindow() || !other->IsWindowVisible()) continue;
    Rect o = other->GetWindowRect();
    main.ScreenToClient(o);
    // The panel must hang just below the other with its middle inside the other's width. With a
    // bottom at 250 and sides 100 and 300, a top of 252 and middle of 180 move up by 2; a middle
    // of 320 does not snap.
    if (std::abs(r.top - o.bottom) >= kSnapDistance || middle <= o.left || middle >= o.right) continue;
    r.Offset(0, o.bottom - r.top);
    if (!SnapBy(r, o.left - r.left, true)) SnapBy(r, o.right - r.right, true);
  }
}

LRESULT CMiniFrameBase::OnMoving(WPARAM, LPARAM rectParam) {
  // WM_MOVING passes the proposed window rectangle in screen coordinates. Changing it in place and
  // answering 1 makes the drag use the new position.
  auto* proposed = reinterpret_cast<Rect*>(rectParam);
  Wnd* main = PanelsMainWindow();
  if (!proposed || !main) return 0;
  const Rect client = main->GetClientRect();
  // In an MDI main window the free area is the MDI client, otherwise the whole client area.
  Rect free = client;
  if (auto* mdi = dynamic_cast<MDIFrameWnd*>(main); mdi && mdi->GetMDIClient() && mdi->GetMDIClient()->IsWindow()) {
    free = mdi->GetMDIClient()->GetWindowRect();
    main->ScreenToClient(free);
  }
  Rect r = *proposed;
  main->ScreenToClient(r);
  SnapRect(r, free, client, *main);
  main->ClientToScreen(r);
  *proposed = r;
  return 1;
}

// ---- the frame ----

CTTFrame::~CTTFrame() {
  if (ownerSlot) *ownerSlot = nullptr;
  // The window goes while the panel object still exists, because destroying the frame also
  // destroys the child window and sends it messages.
  if (IsWindow()) DestroyWindow();
  panel_.reset();
}

const MessageMap* CTTFrame::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CTTFrame::OnCreateMsg>(WM_CREATE),   MapMessage<&CTTFrame::OnCloseMsg>(WM_CLOSE),
      MapMessage<&CTTFrame::OnEraseBkgnd>(WM_ERASEBKGND), MapMessage<&CTTFrame::OnActivateMsg>(WM_ACTIVATE),
      MapMessage<&CTTFrame::OnSizeMsg>(WM_SIZE),       MapMessage<&CTTFrame::OnBusy>(WM_PW_BUSY),
      MapMessage<&CTTFrame::OnShowWindowMsg>(WM_SHOWWINDOW),
  };
  static constexpr MessageMap map{&CMiniFrameBase::ThisMap, entries};
  return &map;
}

bool CTTFrame::Create(std::string_view caption, uint32_t style, Wnd* owner) {
  // WM_CREATE arrives inside this call, so the empty rectangle is replaced there by the real size,
  // and a panel that cannot be made turns up here as false.
  if (!CreateMini(caption, style | WS_CLIPCHILDREN, Rect{}, owner)) return false;
  SetResizable(resizable != 0);
  if (resizable && minTrackWidth != -1 && minTrackHeight != -1) SetMinTrackSize({minTrackWidth, minTrackHeight});
  return true;
}

int32_t CTTFrame::OnCreateMsg(CreateStruct*) {
  // A panel supplied by the creator wins over the template id.
  if (!panel_ && templateId) panel_ = std::make_unique<Dialog>(static_cast<uint32_t>(templateId));
  if (!panel_ || !panel_->CreateModeless(this, WS_CHILD | WS_VISIBLE)) {
    panel_.reset();
    if (ownerSlot) *ownerSlot = nullptr;
    // Answering -1 to WM_CREATE makes the window's creation fail.
    return -1;
  }
  // The frame's own border and caption, from the window as it is now.
  Rect client = GetClientRect();
  ClientToScreen(client);
  const Rect window = GetWindowRect();
  const Rect p = panel_->GetWindowRect();
  // The outer rectangle whose client area would exactly cover the panel. With borders of 3 and a
  // caption of 20, a 200 by 100 panel gives 206 by 126.
  const Rect w{p.left - (client.left - window.left), p.top - (client.top - window.top),
               p.right + (window.right - client.right), p.bottom + (window.bottom - client.bottom)};
  // A fixed size replaces the computed one and includes border, caption and margins. With 6 pixels
  // of border and margins of 2, a fixed width of 240 leaves the panel 230.
  outerHeight = fixedHeight ? fixedHeight : margins.top + margins.bottom + w.Height();
  outerWidth = fixedWidth ? fixedWidth : margins.left + margins.right + w.Width();
  // The panel fits inside the margins.
  panel_->SetWindowPos(nullptr, margins.left, margins.top,
                       outerWidth - (w.Width() - p.Width()) - margins.left - margins.right,
                       outerHeight - (w.Height() - p.Height()) - margins.top - margins.bottom,
                       SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(nullptr, w.left, w.top, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

void CTTFrame::OnCloseMsg() {
  ShowWindow(SW_HIDE);
  if (panelId != 0)
    if (Wnd* main = PanelsMainWindow()) main->SendMessage(WM_PW_PANEL_CLOSED, static_cast<WPARAM>(panelId), 0);
}

LRESULT CTTFrame::OnEraseBkgnd(WPARAM dcParam, LPARAM) {
  if (auto* dc = reinterpret_cast<DC*>(dcParam)) {
    // The frame clips its children, so this fill shows only in the margins.
    const Brush face = Brush::Solid(GetSysColor(COLOR_BTNFACE));
    dc->FillRect(GetClientRect(), &face);
  }
  return 1;
}

LRESULT CTTFrame::OnActivateMsg(WPARAM w, LPARAM l) {
  if (panel_ && panel_->IsWindow()) panel_->SendMessage(WM_ACTIVATE, w, l);
  return 0;
}

void CTTFrame::OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy) {
  FrameWnd::OnSizeMsg(kind, cx, cy);
  // WM_SIZE can come before the panel has a window. A frame that is not resizable keeps the panel
  // size set at creation.
  if (!resizable || !panel_ || !panel_->IsWindow()) return;
  panel_->SetWindowPos(nullptr, 0, 0, cx - margins.left - margins.right, cy - margins.top - margins.bottom,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Invalidate();
}

LRESULT CTTFrame::OnShowWindowMsg(WPARAM show, LPARAM status) {
  // The panel refreshes what it shows when it comes into view with its frame.
  if (panel_ && panel_->IsWindow()) panel_->SendMessage(WM_SHOWWINDOW, show, status);
  return 0;
}

LRESULT CTTFrame::OnBusy(WPARAM on, LPARAM) {
  // Only 1 disables the panel; any other value enables it again.
  if (panel_ && panel_->IsWindow()) panel_->EnableWindow(on != 1);
  return 0;
}
