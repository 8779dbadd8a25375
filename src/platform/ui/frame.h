// Frames, views and their bars: the main frame with its menu, toolbars, status bar,
// accelerators and docking panels; the MDI frame with child frames; tool mini-frames. Commands
// route from a frame to its active view first, then the frame, then the application; the MDI
// frame offers them to its active child frame before itself. Menus update their items'
// states when they open; toolbars and status panes at idle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/resources.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/wnd.h"

namespace plat {

class FrameWnd;

// A menu: items with ids, texts and states, and popups below them. The menu bar and popup
// menus are built from it each time they show.
class Menu {
public:
  struct Item {
    uint32_t id = 0;
    std::string text;  // "&Open...\tCtrl+O"
    uint8_t flags = 0; // MFT_POPUP, MFT_SEPARATOR, MFS_GRAYED, MFS_CHECKED
    std::unique_ptr<Menu> popup;
  };

  Menu() = default;
  static std::unique_ptr<Menu> Load(uint32_t resourceId);
  static std::unique_ptr<Menu> FromTemplate(const MenuTemplate& t);

  int32_t GetMenuItemCount() const { return static_cast<int32_t>(items_.size()); }
  // 0 for a separator, -1 for a popup.
  int32_t GetMenuItemID(int32_t pos) const;
  Menu* GetSubMenu(int32_t pos) const;
  const Item* ItemAt(int32_t pos) const;
  // The item with the command id at any depth, or null.
  Item* FindItem(uint32_t id);
  void AppendItem(uint32_t id, std::string_view text, uint8_t flags = 0);
  void AppendSeparator();
  Menu* AppendPopup(std::string_view text);
  bool InsertItem(int32_t pos, uint32_t id, std::string_view text, uint8_t flags = 0);
  bool RemoveAt(int32_t pos);
  bool RemoveCommand(uint32_t id);
  void RemoveAll() { items_.clear(); }
  bool EnableItem(uint32_t id, bool enable);
  bool CheckItem(uint32_t id, bool check);
  bool SetItemText(uint32_t id, std::string_view text);
  std::string GetItemText(uint32_t id) const;
  std::string title;  // the text the popup was opened from (for tests and messages)

private:
  std::vector<Item> items_;
};

// TrackPopupMenu flags.
inline constexpr uint32_t TPM_LEFTALIGN = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_RETURNCMD = 0x100, TPM_NONOTIFY = 0x80;
// Shows a popup menu at a screen point; its items update their states from `owner` first.
// With TPM_RETURNCMD answers the chosen command (0 none); otherwise posts it to `owner` as
// WM_COMMAND and answers whether one was chosen.
uint32_t TrackPopupMenu(Menu& menu, uint32_t flags, Point screen, Wnd* owner);

// A table of keys that become commands.
class AccelTable {
public:
  AccelTable() = default;
  explicit AccelTable(std::vector<AccelEntry> entries) : entries_(std::move(entries)) {}
  static std::unique_ptr<AccelTable> Load(uint32_t resourceId);
  // The command for a key press (virtual key with the modifier state now), or 0.
  uint32_t Translate(uint32_t vk, bool ctrl, bool shift, bool alt) const;
  const std::vector<AccelEntry>& Entries() const { return entries_; }

private:
  std::vector<AccelEntry> entries_;
};

// A command-state object that applies what the update handler set to a user-interface item.
class CmdUIApplier : public CmdUI {
public:
  using CmdUI::CmdUI;
  // A menu item's menu and place in it, so that a handler may change the menu there (the
  // recent-file list does); null for toolbars and status panes.
  Menu* menu = nullptr;
  int32_t menuIndex = -1;
  std::function<void(bool)> onEnable;
  std::function<void(int)> onCheck;
  std::function<void(const std::string&)> onText;
  void Enable(bool on = true) override {
    CmdUI::Enable(on);
    if (onEnable) onEnable(on);
  }
  void SetCheck(int state = 1) override {
    CmdUI::SetCheck(state);
    if (onCheck) onCheck(state);
  }
  void SetText(const std::string& text) override {
    CmdUI::SetText(text);
    if (onText) onText(text);
  }
};

// Docking sides.
inline constexpr uint32_t CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000, CBRS_ALIGN_BOTTOM = 0x8000,
  CBRS_ALIGN_ANY = 0xF000, CBRS_FLOATING = 0x0001, CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0020,
  CBRS_GRIPPER = 0x00400000, CBRS_SIZE_DYNAMIC = 0x0040;
inline constexpr uint32_t CBRS_TOP = CBRS_ALIGN_TOP;
inline constexpr uint32_t CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;
inline constexpr uint32_t CBRS_LEFT = CBRS_ALIGN_LEFT;
inline constexpr uint32_t CBRS_RIGHT = CBRS_ALIGN_RIGHT;

// A bar that belongs to a frame: toolbars, the status bar, dialog bars and docking panels.
class ControlBar : public Wnd {
public:
  // The frame's commands' states are set from `target` at idle.
  virtual void OnUpdateCmdUI(FrameWnd* target, bool disableIfNoHandler) {
    (void)target;
    (void)disableIfNoHandler;
  }
  // The sides of the frame the bar may dock at (0: it stays where it is).
  void EnableDocking(uint32_t sides);
  uint32_t DockingSides() const { return dockSides_; }
  uint32_t BarStyle() const { return barStyle_; }
  void SetBarStyle(uint32_t s) { barStyle_ = s; }
  bool IsFloating() const;
  FrameWnd* GetDockingFrame() const { return frame_; }

protected:
  friend class FrameWnd;
  LRESULT OnIdleUpdate(WPARAM w, LPARAM l);
  uint32_t dockSides_ = 0;
  uint32_t barStyle_ = 0;
  FrameWnd* frame_ = nullptr;

public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
};

// A dockable toolbar whose buttons come from a toolbar resource and its picture strip.
class ToolBar : public ControlBar {
public:
  bool Create(FrameWnd* frame, uint32_t style, uint32_t id);
  bool LoadToolBar(uint32_t resourceId);
  ToolBarCtrl& GetToolBarCtrl() { return *ctrl_; }
  void OnUpdateCmdUI(FrameWnd* target, bool disableIfNoHandler) override;
  void SetButtonText(int32_t index, std::string_view text);
  // Mouse presses on the bar's buttons go to the filter first; true consumes the press (the
  // customizer starts moving the button instead).
  using PressFilter = std::function<bool(ToolBar& bar, const Msg& press)>;
  void SetPressFilter(PressFilter filter) { pressFilter_ = std::move(filter); }
  bool PreTranslateMessage(Msg& msg) override;

private:
  std::unique_ptr<ToolBarCtrl> ctrl_;
  PressFilter pressFilter_;
};

// The status bar: panes named by indicator ids (ID_SEPARATOR stretches); pane texts come
// from SetPaneText and from update handlers at idle.
class StatusBar : public ControlBar {
public:
  bool Create(FrameWnd* frame, uint32_t style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
              uint32_t id = AFX_IDW_STATUS_BAR);
  // Non-separator panes take their text, and their width from it, from the string table.
  bool SetIndicators(const uint32_t* ids, int32_t count);
  int32_t GetCount() const { return static_cast<int32_t>(panes_.size()); }
  int32_t CommandToIndex(uint32_t id) const;
  bool SetPaneText(int32_t index, std::string_view text);
  std::string GetPaneText(int32_t index) const;
  uint32_t GetItemID(int32_t index) const;
  void OnUpdateCmdUI(FrameWnd* target, bool disableIfNoHandler) override;

private:
  struct Pane {
    uint32_t id;
    std::string text;
    bool enabled = true;
  };
  void Apply();
  std::vector<Pane> panes_;
};

// A bar that holds a modeless dialog made from a template; its buttons send commands to the
// frame and take their states from it at idle.
class DialogBar : public ControlBar {
public:
  DialogBar();
  ~DialogBar() override;
  bool Create(FrameWnd* frame, uint32_t templateId, uint32_t style, uint32_t id);
  Dialog* GetDialog() { return dlg_.get(); }
  void OnUpdateCmdUI(FrameWnd* target, bool disableIfNoHandler) override;

private:
  std::unique_ptr<Dialog> dlg_;
};

// A docking panel holding any window.
class DockPanel : public ControlBar {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool Create(FrameWnd* frame, std::string_view title, uint32_t style, uint32_t id);
  // The panel shows `content` (a child of the panel), which it sizes to its client area.
  void SetContent(Wnd* content);
  Wnd* GetContent() const { return content_; }

private:
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  Wnd* content_ = nullptr;
};

// Sets the states of a menu's items from the update handlers `target` reaches.
void UpdateMenuItems(Menu& menu, CmdTarget* target, bool disableIfNoHandler);

class View : public Wnd {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  // Paints the view; the default WM_PAINT handler calls it inside a paint bracket.
  virtual void OnDraw(DC* dc) { (void)dc; }
  virtual void OnActivateView(bool activate, View* activated, View* deactivated);
  virtual void OnInitialUpdate() { Invalidate(); }

protected:
  void OnPaintMsg();
};

class FrameWnd : public Wnd {
public:
  FrameWnd();
  ~FrameWnd() override;
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

  // A top-level frame with the menu, accelerators and caption (string) of one resource id.
  virtual bool LoadFrame(uint32_t resourceId, uint32_t style = WS_OVERLAPPEDWINDOW, Wnd* parent = nullptr);
  bool CreateFrame(std::string_view title, uint32_t style, const Rect& rect, Wnd* parent = nullptr);

  View* GetActiveView() const { return activeView_; }
  void SetActiveView(View* view, bool notify = true);
  // The frame whose view has the user's attention: the active MDI child, else this one.
  virtual FrameWnd* GetActiveFrame() { return this; }

  // View first, then the frame, then the application.
  bool OnCmdMsg(uint32_t id, int32_t code, void* extra, CmdHandlerInfo* info) override;

  // Menu.
  Menu* GetMenu() const { return menu_.get(); }
  void SetMenu(std::unique_ptr<Menu> menu);
  // Rebuilds the menu bar from the menu.
  void DrawMenuBar();
  bool autoMenuEnable = true;  // commands without a handler show disabled
  // A disabled menu bar opens no menu (a long operation runs).
  void EnableMenuBar(bool enable);
  bool IsMenuBarEnabled() const;

  // Accelerators, tried after the pre-translation chain.
  void SetAccelTable(std::unique_ptr<AccelTable> table) { accel_ = std::move(table); }
  AccelTable* GetAccelTable() const { return accel_.get(); }
  virtual bool TranslateAccelerator(const Msg& msg);

  // Bars.
  void AddControlBar(ControlBar* bar);
  void RemoveControlBar(ControlBar* bar);
  ControlBar* GetControlBar(uint32_t id) const;
  const std::vector<ControlBar*>& ControlBars() const { return bars_; }
  void EnableDocking(uint32_t sides) { dockSides_ = sides; }
  void DockControlBar(ControlBar* bar, uint32_t side = CBRS_ALIGN_TOP);
  void FloatControlBar(ControlBar* bar, Point screen);
  void ShowControlBar(ControlBar* bar, bool show, bool delay = false);
  // The bars' places in the profile section: docked sides and order, floating positions,
  // shown or hidden. Loading what does not read as a saved state changes nothing (false).
  void SaveBarState(std::string_view section) const;
  bool LoadBarState(std::string_view section);
  // The framework's bar toggle: shows or hides the bar whose id is the command.
  bool OnBarCheck(uint32_t id);
  void OnUpdateControlBarMenu(CmdUI* ui);
  // Places the pane window (AFX_IDW_PANE_FIRST) over the client area.
  virtual void RecalcLayout();
  void SetMessageText(std::string_view text);
  // Updates the states of the bars' commands (what idle processing does).
  void UpdateControlBars();

  void PostNcDestroy() override;
  // Frames made with `new` delete themselves when their window goes.
  void SetAutoDelete(bool on) { autoDelete_ = on; }

protected:
  virtual bool MakeNative(std::string_view title, uint32_t style, const Rect& rect, Wnd* parent);
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnCloseMsg();
  void OnSetFocusMsg(Wnd* old);

  std::unique_ptr<Menu> menu_;
  std::unique_ptr<AccelTable> accel_;
  std::vector<ControlBar*> bars_;
  View* activeView_ = nullptr;
  uint32_t dockSides_ = 0;
  bool autoDelete_ = false;
};

class MDIChildWnd;

// The MDI area's window; the program may subclass it (right clicks on the empty area).
class MDIClient : public Wnd {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
};

class MDIFrameWnd : public FrameWnd {
public:
  MDIFrameWnd();
  ~MDIFrameWnd() override;
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

  FrameWnd* GetActiveFrame() override;
  MDIChildWnd* MDIGetActive(bool* maximized = nullptr) const;
  void MDIActivate(MDIChildWnd* child);
  void MDINext();
  void MDICascade();
  void MDITile(bool horizontal = true);
  // The MDI area. A program class may take it over with SubclassMDIClient.
  Wnd* GetMDIClient() const { return client_; }
  bool SubclassMDIClient(Wnd* client);
  std::vector<MDIChildWnd*> Children() const;
  // The active child first, then the frame's own routing.
  bool OnCmdMsg(uint32_t id, int32_t code, void* extra, CmdHandlerInfo* info) override;
  // The active child's accelerators first.
  bool TranslateAccelerator(const Msg& msg) override;

  // Toolkit side.
  void ChildActivated(MDIChildWnd* child);

protected:
  bool MakeNative(std::string_view title, uint32_t style, const Rect& rect, Wnd* parent) override;
  void OnWindowCascade() { MDICascade(); }
  void OnWindowTile() { MDITile(true); }

private:
  friend class MDIChildWnd;
  std::unique_ptr<MDIClient> ownClient_;
  Wnd* client_ = nullptr;
  MDIChildWnd* active_ = nullptr;
};

class MDIChildWnd : public FrameWnd {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

  // A child frame inside the MDI area of `parent`; `rect` in the area's coordinates (an
  // empty one lets the area choose).
  bool Create(std::string_view title, uint32_t style, const Rect& rect, MDIFrameWnd* parent);
  bool LoadFrame(uint32_t resourceId, uint32_t style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                 Wnd* parent = nullptr) override;
  MDIFrameWnd* GetMDIFrame() const { return mdiFrame_; }
  void MDIActivate();
  void MDIDestroy() { DestroyWindow(); }
  void MDIMaximize();
  void MDIRestore();
  bool DestroyWindow() override;

protected:
  bool MakeNative(std::string_view title, uint32_t style, const Rect& rect, Wnd* parent) override;

private:
  MDIFrameWnd* mdiFrame_ = nullptr;
};

// A small top-level tool window with a caption, over its owner.
class MiniFrameWnd : public FrameWnd {
public:
  bool CreateMini(std::string_view title, uint32_t style, const Rect& rect, Wnd* owner, uint32_t id = 0);
  void SetResizable(bool on);
  void SetMinTrackSize(Size s);
  // The user dragged the frame so that its window's top-left corner is at `screen`: WM_MOVING
  // (lParam: the proposed window rectangle, which handlers may change) and the frame goes
  // where the handlers left it. The toolkit calls this as a drag moves the frame.
  void UserMoved(Point screen);

protected:
  bool MakeNative(std::string_view title, uint32_t style, const Rect& rect, Wnd* parent) override;
};

}  // namespace plat
