// The main window: the menu 120, the Standard toolbar, a status bar and the area the image
// windows live in. Closing it asks every document first.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/status_viewer.h"
#include "platform/ui/frame.h"

// Messages the main frame takes from the rest of the program; the shell's open command
// (WM_DDE_EXECUTE, 1000) carries its text as a const char* in lParam.
inline constexpr uint32_t WM_PW_FRAME_ACTIVATED = 2062;

class CMainFrame : public plat::MDIFrameWnd {
public:
  CMainFrame();
  ~CMainFrame() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // The frame of the resource, then its bars.
  bool LoadFrame(uint32_t resourceId, uint32_t style = plat::WS_OVERLAPPEDWINDOW, plat::Wnd* parent = nullptr) override;
  plat::ToolBar& StandardBar() { return standard_; }
  plat::StatusBar& StatusBarCtrl() { return status_; }
  // Asks every document whether it may close; false when one stayed open.
  bool CloseAllDocuments(bool stopAtFirstRefusal);

private:
  void OnCloseMsg();
  plat::LRESULT OnFrameActivated(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnDDEExecute(plat::WPARAM, plat::LPARAM text);

  plat::ToolBar standard_;
  plat::StatusBar status_;
};

// Progress in the status bar of the main frame, until the progress dialog exists: the text and
// the percent done. Installs itself for its lifetime.
class CStatusBarDisplay : public plat::StatusDisplay {
public:
  explicit CStatusBarDisplay(CMainFrame* frame);
  ~CStatusBarDisplay() override;
  CStatusBarDisplay(const CStatusBarDisplay&) = delete;
  CStatusBarDisplay& operator=(const CStatusBarDisplay&) = delete;

  void Begin(const std::string& text, int32_t first, int32_t last) override;
  void Show(int32_t position) override;
  bool StopRequested() override { return false; }
  void Beep() override {}
  void End() override;

private:
  CMainFrame* frame_;
  plat::StatusDisplay* previous_;
  std::string text_;
  int32_t first_ = 0;
  int32_t last_ = 0;
  int32_t levels_ = 0;
};
