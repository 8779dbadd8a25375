// The small floating frames every panel lives in. CMiniFrameBase snaps a frame being dragged to
// the main window's edges and under other panels; CTTFrame holds one panel dialog, sizes itself
// around it, hides on close and tells the main window, and follows the busy state.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"

// The application's main window while it exists: what the panels report to.
plat::Wnd* PanelsMainWindow();

class CMiniFrameBase : public plat::MiniFrameWnd {
public:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Within this many pixels an edge sticks.
  static constexpr int32_t kSnapDistance = 4;
  // Snaps `r` (the proposed window rectangle, in the main window's client coordinates) to the
  // free client area `free` and the client rectangle `client`, then under the panels of the
  // main window other than this one.
  void SnapRect(plat::Rect& r, const plat::Rect& free, const plat::Rect& client, plat::Wnd& main) const;

protected:
  plat::LRESULT OnMoving(plat::WPARAM, plat::LPARAM rect);
};

class CTTFrame : public CMiniFrameBase {
public:
  CTTFrame() = default;
  ~CTTFrame() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Creates the frame and, in it, the panel from the template; false (the frame is not made)
  // when the panel cannot be made.
  bool Create(std::string_view caption, uint32_t style, plat::Wnd* owner);
  plat::Dialog* Panel() const { return panel_.get(); }

  // Set before Create: the panel, or only its template for a plain dialog.
  std::unique_ptr<plat::Dialog> panel_;
  int32_t templateId = 0;
  // Reported to the main window on close; 0 reports nothing.
  int32_t panelId = 0;
  int32_t resizable = 0;
  plat::Rect margins{0, 0, 0, 0};
  // Cleared when the frame goes, so that its creator forgets it.
  CTTFrame** ownerSlot = nullptr;
  int32_t fixedHeight = 0, fixedWidth = 0;
  int32_t outerHeight = 0, outerWidth = 0;
  // -1: no limit.
  int32_t minTrackHeight = -1, maxTrackHeight = -1, minTrackWidth = -1, maxTrackWidth = -1;

private:
  int32_t OnCreateMsg(plat::CreateStruct* cs);
  void OnCloseMsg();
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnActivateMsg(plat::WPARAM, plat::LPARAM);
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  plat::LRESULT OnBusy(plat::WPARAM on, plat::LPARAM);
  plat::LRESULT OnShowWindowMsg(plat::WPARAM show, plat::LPARAM status);
};
