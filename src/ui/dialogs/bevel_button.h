// CBevelButton: a push button that drops a popup menu and keeps a current item of it (the zoom
// button of the image view's bottom bar, the palette chooser, the list of file formats). The
// chosen command goes to the parent as WM_COMMAND. Owners may listen to it and broadcast
// through it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/lbroadcaster.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

class CBevelButton : public plat::Button, public LListener, public LBroadcaster {
public:
  CBevelButton();
  ~CBevelButton() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  void ReceiveMessage(int32_t message, void* param) override {
    (void)message;
    (void)param;
  }

  // Once only: an id of 0 or less makes an empty menu, any other takes the first submenu of
  // that menu resource. Answers 1.
  int32_t AttachMenu(int32_t resourceId);
  void RemoveAllMenuItems();
  // Steps over the skip positions; kept inside the menu's items.
  void SetCurrentItem(int32_t index);
  int32_t GetCurrentItem() const { return currentItem; }
  // The menu the button drops (an empty one is attached when there is none yet).
  plat::Menu& GetPopupMenu();
  // Where the menu opens: the button's left screen edge, vertically at its middle.
  plat::Point MenuPoint() const;
  // What a click does: tracks the menu and sends the chosen command to the parent.
  void DropMenu();

  // Menu positions SetCurrentItem steps over, ascending.
  std::vector<uint32_t> skipPositions;
  int32_t currentItem = 0;

private:
  int32_t OnCreateMsg(plat::CreateStruct* cs);
  plat::LRESULT OnReflectedCommand(plat::WPARAM wParam, plat::LPARAM lParam);

  std::unique_ptr<plat::Menu> resourceMenu_;
  std::unique_ptr<plat::Menu> ownMenu_;
  plat::Menu* popupMenu_ = nullptr;
};
