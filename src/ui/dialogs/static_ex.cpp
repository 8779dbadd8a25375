/*
 * Shows a static label in its own colours and font and makes it clickable. The parent's
 * WM_CTLCOLOR and WM_COMMAND come back to the control as reflected messages: OnCtlColor supplies
 * the colours and the brush, and OnReflectedCommand passes a click to OnClicked. SetTextColor and
 * SetBackgroundColor store a value and invalidate the window, so the change shows through
 * OnCtlColor. A click can toggle a window, run a dialog, open the link and message a target, in
 * that order.
 */
#include "ui/dialogs/static_ex.h"

#include "platform/core/status_viewer.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/cursor.h"
#include "platform/ui/url_opener.h"
#include "ui/dialogs/ui_dialogs_res.h"

using namespace plat;

CStaticEx::CStaticEx() : backgroundColor(GetSysColor(COLOR_BTNFACE)), textColor(GetSysColor(COLOR_WINDOWTEXT)) {
  CreateBackgroundBrush();
}

CStaticEx::~CStaticEx() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CStaticEx::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CStaticEx::OnSetCursorMsg>(WM_SETCURSOR),
      MapMessage<&CStaticEx::OnCtlColor>(WM_REFLECT_BASE + WM_CTLCOLOR),
      MapMessage<&CStaticEx::OnReflectedCommand>(WM_REFLECT_BASE + WM_COMMAND),
  };
  static constexpr MessageMap map{&Static::ThisMap, entries};
  return &map;
}

bool CStaticEx::Create(std::string_view text, uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  // The control is created with SS_NOTIFY in either case and loses it afterwards if the caller
  // didn't ask for it; OnCtlColor turns it on again for a link.
  const bool notify = (style & SS_NOTIFY) != 0;
  if (!Static::Create(text, style | SS_NOTIFY, rect, parent, id)) return false;
  if (!notify) ModifyStyle(SS_NOTIFY, 0);
  return true;
}

// Must follow each change of backgroundColor, since OnCtlColor hands out this brush. The
// assignment frees the old one.
void CStaticEx::CreateBackgroundBrush() { backgroundBrush = std::make_unique<Brush>(Brush::Solid(backgroundColor)); }

ColorRef CStaticEx::SetTextColor(ColorRef c) {
  const ColorRef previous = textColor;
  textColor = c;
  if (IsWindow()) Invalidate();
  return previous;
}

ColorRef CStaticEx::SetVisitedColor(ColorRef c) {
  const ColorRef previous = visitedColor;
  visitedColor = c;
  return previous;
}

ColorRef CStaticEx::SetBackgroundColor(ColorRef c) {
  const ColorRef previous = backgroundColor;
  backgroundColor = c;
  CreateBackgroundBrush();
  if (IsWindow()) Invalidate();
  return previous;
}

FontDesc CStaticEx::MakeLogFont(int32_t height, int32_t weight, uint8_t pitchAndFamily, std::string_view face) {
  FontDesc d;
  d.height = height;
  d.weight = weight;
  d.charSet = 0;
  d.pitchAndFamily = pitchAndFamily;
  d.faceName = std::string(face);
  return d;
}

bool CStaticEx::SetFont(const FontDesc* desc) {
  if (!desc) return false;
  auto made = std::make_unique<Font>(*desc);
  // The control gets the new font before the old one is freed below, so it isn't left with a
  // deleted font.
  if (IsWindow()) Static::SetFont(made.get(), true);
  font = std::move(made);
  return true;
}

bool CStaticEx::SetFont(int32_t height, int32_t weight, uint8_t pitchAndFamily, std::string_view face) {
  const FontDesc d = MakeLogFont(height, weight, pitchAndFamily, face);
  return SetFont(&d);
}

void CStaticEx::SetNotify(bool on) {
  if (((GetStyle() & SS_NOTIFY) != 0) != on) ModifyStyle(on ? 0 : SS_NOTIFY, on ? SS_NOTIFY : 0);
}

void CStaticEx::Assign(const CStaticEx& other) {
  if (&other == this) return;
  link = other.link;
  visitedColor = other.visitedColor;
  SetBackgroundColor(other.backgroundColor);
  SetTextColor(other.textColor);
  // A new font is made from the description, so each label owns its own; if the other has none,
  // this label keeps the font it has.
  if (other.font) {
    const FontDesc d = other.font->Desc();
    SetFont(&d);
  }
  linkedDialog = other.linkedDialog;
  toggleWindow = other.toggleWindow;
  visited = other.visited;
  messageTarget = other.messageTarget;
  clickWParam = other.clickWParam;
  clickLParam = other.clickLParam;
  clickMessage = other.clickMessage;
  handCursor = other.handCursor;
}

bool CStaticEx::OnSetCursorMsg(Wnd*, uint32_t, uint32_t) {
  const Cursor* c = handCursor ? LoadCursor(IDC_LINK_HAND) : nullptr;
  plat::SetCursor(c ? c : LoadCursor(IDC_ARROW));
  return true;
}

LRESULT CStaticEx::OnCtlColor(WPARAM wParam, LPARAM) {
  auto* dc = reinterpret_cast<DC*>(wParam);
  // Done at paint time, so a link stored at any moment makes the label clickable by its next
  // paint.
  if (!link.empty()) SetNotify(true);
  if (dc) {
    dc->SetTextColor(!link.empty() && visited ? visitedColor : textColor);
    dc->SetBkColor(backgroundColor);
  }
  if (backgroundColor == GetSysColor(COLOR_BTNFACE)) return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(backgroundBrush.get());
}

LRESULT CStaticEx::OnReflectedCommand(WPARAM wParam, LPARAM) {
  // The owner hears of the click as well.
  if (HIWORD(wParam) == STN_CLICKED && ((GetStyle() & SS_NOTIFY) || !link.empty())) OnClicked();
  return 0;
}

LRESULT CStaticEx::OnClicked() {
  if (toggleWindow && toggleWindow->IsWindow()) toggleWindow->ShowWindow(toggleWindow->IsWindowVisible() ? SW_HIDE : SW_SHOW);
  // DoModal returns only when the dialog closes, so the link and the message wait for it.
  if (linkedDialog) linkedDialog->DoModal();
  if (!link.empty()) {
    if (!OpenUrl(link)) {
      if (StatusDisplay* display = GetStatusDisplay()) display->Beep();
      AfxMessageBox("Unable to open " + link + ".", MB_OK | MB_ICONINFORMATION);
    } else {
      visited = 1;
      if (IsWindow()) Invalidate();
    }
  }
  // The target is tested this late because the dialog may have closed it. Its answer is returned,
  // but OnReflectedCommand ignores it and returns 0.
  if (clickMessage && messageTarget && messageTarget->IsWindow())
    return messageTarget->SendMessage(clickMessage, static_cast<WPARAM>(clickWParam), clickLParam);
  return 0;
}
