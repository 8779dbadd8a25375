/*
 * Gives a push button one popup menu, made on creation or on first use, and drops it when the
 * button is clicked. The other methods reach the menu through popupMenu_, which owns nothing: it
 * points into resourceMenu_ or at ownMenu_. A click comes back from the parent as a reflected
 * command, and DropMenu tracks the menu and sends the choice on.
 */
#include "ui/dialogs/bevel_button.h"

#include "platform/ui/common_dialogs.h"

using namespace plat;

CBevelButton::CBevelButton() = default;

CBevelButton::~CBevelButton() {
  // The window goes while this object is still whole; in a base destructor, virtual calls would no
  // longer reach this class.
  if (IsWindow()) DestroyWindow();
  popupMenu_ = nullptr;
  resourceMenu_.reset();
  ownMenu_.reset();
}

const MessageMap* CBevelButton::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CBevelButton::OnCreateMsg>(WM_CREATE),
      MapMessage<&CBevelButton::OnReflectedCommand>(WM_REFLECT_BASE + WM_COMMAND),
  };
  static constexpr MessageMap map{&Button::ThisMap, entries};
  return &map;
}

int32_t CBevelButton::AttachMenu(int32_t resourceId) {
  if (popupMenu_) return 1;
  if (resourceId > 0) {
    resourceMenu_ = Menu::Load(static_cast<uint32_t>(resourceId));
    if (resourceMenu_) popupMenu_ = resourceMenu_->GetSubMenu(0);
    // A resource without a submenu leaves nothing to drop: fall back to an empty menu.
    if (!popupMenu_) resourceMenu_.reset();
  }
  if (!popupMenu_) {
    ownMenu_ = std::make_unique<Menu>();
    popupMenu_ = ownMenu_.get();
  }
  return 1;
}

Menu& CBevelButton::GetPopupMenu() {
  if (!popupMenu_) AttachMenu(0);
  return *popupMenu_;
}

void CBevelButton::RemoveAllMenuItems() {
  Menu& m = GetPopupMenu();
  while (m.GetMenuItemCount() > 0)
    if (!m.RemoveAt(0)) break;
}

void CBevelButton::SetCurrentItem(int32_t index) {
  // Each skipped position at or below i pushes it up by one, which is why the list must ascend.
  // With positions 1 and 3 skipped, index 2 becomes 3, then 4.
  int64_t i = index;
  for (const uint32_t p : skipPositions)
    if (i >= p) ++i;
  const int64_t count = popupMenu_ ? popupMenu_->GetMenuItemCount() : 0;
  if (i < 0)
    currentItem = 0;
  else if (i >= count)
    currentItem = static_cast<int32_t>(count > 0 ? count - 1 : 0);
  else
    currentItem = static_cast<int32_t>(i);
}

Point CBevelButton::MenuPoint() const {
  const Rect r = GetWindowRect();
  // Halving before adding keeps the sum from overflowing.
  return {r.left, r.top / 2 + r.bottom / 2};
}

void CBevelButton::DropMenu() {
  Wnd* parent = GetParent();
  const uint32_t chosen = Dialogs().PopupMenu(GetPopupMenu(), MenuPoint(), parent);
  if (chosen && parent) parent->SendMessage(WM_COMMAND, chosen, 0);
}

int32_t CBevelButton::OnCreateMsg(CreateStruct*) {
  if (!popupMenu_) AttachMenu(0);
  return 0;
}

LRESULT CBevelButton::OnReflectedCommand(WPARAM wParam, LPARAM) {
  if (HIWORD(wParam) != BN_CLICKED) return 0;
  DropMenu();
  return 1;
}
