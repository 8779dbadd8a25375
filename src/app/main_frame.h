// The main window: the menu bar, the Standard, Tools and Operations toolbars, the Workflow bar,
// the status bar and the area the image windows live in. It follows the active image window
// (status panes, panels), keeps the whole interface disabled while a long operation shows its
// progress, drives the progress dialog, takes the shell's open command and asks every document
// before the program closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/panels/panel_messages.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"

namespace plat {
class ToolbarCustomizer;
}
class CStatusDlg;
class CTTFrame;
class CBrushesPanel;
class CColorInfoPalette;
class CDlgToolOptions;
class CPalettePanel;
class CZoomView;

// Messages the main frame takes from the rest of the program.
inline constexpr uint32_t WM_PW_SCANNED_IMAGE = 1816;
inline constexpr uint32_t WM_PW_FRAME_ACTIVATED = 2062;
inline constexpr uint32_t WM_PW_FRAME_KIND = 2063;
inline constexpr uint32_t WM_PW_SETTINGS_CHANGED = 0x40C;
// The toolbar popup menu the bars and the MDI area ask for (lParam: the screen point).
inline constexpr uint32_t WM_PW_TOOLBAR_MENU = 0x8001;

// Kinds of MDI children (message 2063).
inline constexpr int32_t kImageFrameKind = 5004;

// The view of the active image window, or null.
CZoomView* ActiveImageView();

// A panel's saved position brought back within reach: x at most right - 50 and at least
// left - width + 50 (so a place saved on a screen that is gone comes back), y at most
// bottom - 50 and at least top - 10.
plat::Point ClampPanelPosition(plat::Point p, const plat::Rect& workArea, int32_t width);

// The MDI area: a right click asks the main frame for the toolbar menu.
class CPWMDIClient : public plat::MDIClient {
public:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

private:
  void OnRButtonDown(uint32_t flags, plat::Point p);
};

class CMainFrame : public plat::MDIFrameWnd {
public:
  CMainFrame();
  ~CMainFrame() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // The frame of the resource, then its bars, the panels and the progress dialog.
  bool LoadFrame(uint32_t resourceId, uint32_t style = plat::WS_OVERLAPPEDWINDOW, plat::Wnd* parent = nullptr) override;
  bool DestroyWindow() override;
  plat::ToolBar& StandardBar() { return standard_; }
  plat::ToolBar& ToolsBar() { return tools_; }
  plat::ToolBar& OperationsBar() { return operations_; }
  plat::DialogBar& WorkflowBar() { return workflow_; }
  plat::StatusBar& StatusBarCtrl() { return status_; }
  // The toolbars' buttons as the user arranged them, and the user's own toolbars.
  plat::ToolbarCustomizer& Customizer() { return *customizer_; }
  // Asks every document whether it may close; false when one stayed open, or while busy.
  bool CloseAllDocuments(bool stopAtFirstRefusal);
  // Writes the panels' places; panels that were never made write nothing.
  void SavePanelPositions();
  // The Tool Options panel and its frame (null when they could not be made).
  CDlgToolOptions* ToolOptionsPanel() const;
  CPalettePanel* PalettePanel() const;
  CBrushesPanel* BrushesPanel() const;
  CColorInfoPalette* InfoPanel() const;
  CTTFrame* PanelFrame(int32_t index) const { return panelFrame_[index]; }
  // Adds a frame to the list the panels snap against (message 2078).
  void AppendPanel(plat::Wnd* frame);
  // The current tool's options shown on the Tool Options panel.
  void ForwardToolCommand(uint32_t toolId);
  bool IsBusy() const { return busy_ != 0; }
  int32_t ShowCommand() const { return showCommand_; }
  // The indicator ids of the status bar as they are now.
  std::vector<uint32_t> StatusPanes() const;
  // The open image windows, for the Windows dialog.
  std::vector<plat::MDIChildWnd*> ImageWindows() const;

  // Panels (Palette, Info, Brushes, Tool Options): visibility states, 1 = shown while an image
  // window is active.
  int32_t panelState[4] = {0, 0, 0, 0};

private:
  void OnCloseMsg();
  plat::LRESULT OnFrameActivated(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnDDEExecute(plat::WPARAM, plat::LPARAM text);
  plat::LRESULT OnDropFiles(plat::WPARAM drop, plat::LPARAM);
  plat::LRESULT OnProgress(plat::WPARAM code, plat::LPARAM value);
  plat::LRESULT OnBusy(plat::WPARAM on, plat::LPARAM);
  plat::LRESULT OnScannedImage(plat::WPARAM, plat::LPARAM image);
  plat::LRESULT OnPanelQuery(plat::WPARAM what, plat::LPARAM index);
  plat::LRESULT OnPanelClosed(plat::WPARAM id, plat::LPARAM state);
  plat::LRESULT OnToolbarMenu(plat::WPARAM, plat::LPARAM point);
  plat::LRESULT OnMenuSelect(plat::WPARAM, plat::LPARAM) { return 0; }
  void CloseTablet();
  plat::LRESULT OnTabletPacket(plat::WPARAM serial, plat::LPARAM context);
  plat::LRESULT OnTabletProximity(plat::WPARAM, plat::LPARAM proximity);
  void OnTimerMsg(uintptr_t id);
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnActivateApp(bool active, uint32_t thread);
  bool OnBarToggle(uint32_t id) { return OnBarCheck(id); }
  void OnUpdateBarToggle(plat::CmdUI* ui) { OnUpdateControlBarMenu(ui); }
  void OnPanelCommand(uint32_t id);
  void OnUpdatePanelCommand(plat::CmdUI* ui);
  void OnWindowsDialog();
  void OnAbout();
  void OnUpdateAbout(plat::CmdUI* ui);
  void OnAboutProducts();
  void OnKeyboardMap();
  void OnCustomize();
  void OnUserToolBar(uint32_t id);
  void OnUpdateUserToolBar(plat::CmdUI* ui);
  void OnPasteModeButtons() {}
  void SetIndicatorsForKind(int32_t kind);
  // Makes a panel in its frame and lists it; null when the frame could not be made.
  CTTFrame* CreatePanel(int32_t slot, std::unique_ptr<plat::Dialog> panel, int32_t templateId,
                        std::string_view caption, bool resizable);
  // The saved place, size and state, or the defaults beside the client area; hidden.
  void PlacePanel(int32_t slot);
  void CreatePanels();
  // Shows each panel whose state is 1 while an image window is active, hides the others.
  void ApplyPanelStates(int32_t kind);
  void DestroyPanels();
  int32_t ActiveChildKind();

  plat::ToolBar standard_;
  plat::ToolBar tools_;
  plat::DialogBar workflow_;
  plat::ToolBar operations_;
  plat::StatusBar status_;
  CPWMDIClient client_;
  std::unique_ptr<plat::ToolbarCustomizer> customizer_;
  std::vector<uint32_t> panes_;
  uint64_t focusSerial_ = 0;
  int32_t focusRestore_ = 0;
  int32_t focusTicks_ = 0;
  int32_t showCommand_ = 1;
  int32_t busy_ = 0;
  CTTFrame* panelFrame_[4] = {nullptr, nullptr, nullptr, nullptr};
  // The panel list in creation order, by window serial: a frame that went answers null.
  std::vector<uint64_t> panelList_;
  uintptr_t tabletContext_ = 0;
};
