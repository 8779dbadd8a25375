// Toolkit-free half of frames: menus as data, accelerators, command routing, bar toggles.
#include "platform/ui/frame.h"

#include <algorithm>
#include <cctype>

#include "platform/core/string_table.h"
#include "platform/ui/app.h"
#include "platform/ui/common_dialogs.h"

namespace plat {

// ---------------------------------------------------------------------------------------------
// Menu.

std::unique_ptr<Menu> Menu::FromTemplate(const MenuTemplate& t) {
  // Item depths turn into nesting through a stack of open menus, where levels[d] takes the items
  // of depth d. Example: popup "File" at depth 0 makes the stack {root, File}; an item at depth 1
  // goes into File; the next item at depth 0 cuts the stack back to {root}.
  auto root = std::make_unique<Menu>();
  // These raw pointers survive growth of the item vectors because each submenu sits in its own
  // heap block behind a unique_ptr.
  std::vector<Menu*> levels{root.get()};
  for (const MenuItemTemplate& it : t.items) {
    // A depth beyond the open levels is clamped: depth 3 with only the root open lands in the
    // root. The resize below leaves at least one level, so back() is valid.
    const size_t depth = std::min<size_t>(it.depth, levels.size() - 1);
    levels.resize(depth + 1);
    Menu* into = levels.back();
    if (it.flags & MFT_POPUP) {
      Menu* sub = into->AppendPopup(it.text);
      // AppendPopup sets MFT_POPUP alone, so the grayed and checked states have to be copied from
      // the template onto the item just appended.
      into->items_.back().flags |= it.flags & (MFS_GRAYED | MFS_CHECKED);
      levels.push_back(sub);
    } else if (it.flags & MFT_SEPARATOR) {
      into->AppendSeparator();
    } else {
      into->AppendItem(it.id, it.text, it.flags);
    }
  }
  return root;
}

// Null means that no template has this id; LoadFrame then goes on without setting a menu.
std::unique_ptr<Menu> Menu::Load(uint32_t resourceId) {
  const MenuTemplate* t = FindMenuTemplate(resourceId);
  return t ? FromTemplate(*t) : nullptr;
}

// A position out of range gives 0, the same answer as a separator, so UpdateMenuItems skips
// separators and popups with one test for id <= 0.
int32_t Menu::GetMenuItemID(int32_t pos) const {
  const Item* it = ItemAt(pos);
  if (!it) return 0;
  if (it->popup) return -1;
  return static_cast<int32_t>(it->id);
}

Menu* Menu::GetSubMenu(int32_t pos) const {
  const Item* it = ItemAt(pos);
  return it ? it->popup.get() : nullptr;
}

// The pointer refers into the item vector, so inserting or removing items can invalidate it.
const Menu::Item* Menu::ItemAt(int32_t pos) const {
  return pos >= 0 && pos < GetMenuItemCount() ? &items_[static_cast<size_t>(pos)] : nullptr;
}

// Searches depth first in item order and stops at the first match. Popup entries and separators
// carry id 0 but are never compared, so a lookup cannot return them.
Menu::Item* Menu::FindItem(uint32_t id) {
  for (Item& it : items_) {
    if (it.popup) {
      if (Item* found = it.popup->FindItem(id)) return found;
    } else if (!(it.flags & MFT_SEPARATOR) && it.id == id) {
      return &it;
    }
  }
  return nullptr;
}

void Menu::AppendItem(uint32_t id, std::string_view text, uint8_t flags) {
  items_.push_back({id, std::string(text), flags, nullptr});
}

void Menu::AppendSeparator() { items_.push_back({0, {}, MFT_SEPARATOR, nullptr}); }

// The new item owns the submenu. The returned pointer stays good while items around it shift,
// until that item is removed.
Menu* Menu::AppendPopup(std::string_view text) {
  auto sub = std::make_unique<Menu>();
  sub->title = std::string(text);
  Menu* p = sub.get();
  items_.push_back({0, std::string(text), MFT_POPUP, std::move(sub)});
  return p;
}

// A negative position or one past the end appends: with 3 items, both -1 and 7 become 3.
bool Menu::InsertItem(int32_t pos, uint32_t id, std::string_view text, uint8_t flags) {
  if (pos < 0 || pos > GetMenuItemCount()) pos = GetMenuItemCount();
  items_.insert(items_.begin() + pos, Item{id, std::string(text), flags, nullptr});
  return true;
}

// Removing a popup entry destroys its whole submenu, so pointers got from GetSubMenu for it go
// stale.
bool Menu::RemoveAt(int32_t pos) {
  if (!ItemAt(pos)) return false;
  items_.erase(items_.begin() + pos);
  return true;
}

// Removes just the first match, in the same order as FindItem. Returning straight after the erase
// matters because the indexes have shifted by then. A popup emptied this way stays in its menu.
bool Menu::RemoveCommand(uint32_t id) {
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& it = items_[i];
    if (it.popup) {
      if (it.popup->RemoveCommand(id)) return true;
    } else if (!(it.flags & MFT_SEPARATOR) && it.id == id) {
      items_.erase(items_.begin() + static_cast<ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

// Changes one flag bit and leaves the checked state alone. FindItem does not return popup entries,
// so a submenu cannot be grayed through here.
bool Menu::EnableItem(uint32_t id, bool enable) {
  Item* it = FindItem(id);
  if (!it) return false;
  it->flags = enable ? (it->flags & ~MFS_GRAYED) : (it->flags | MFS_GRAYED);
  return true;
}

bool Menu::CheckItem(uint32_t id, bool check) {
  Item* it = FindItem(id);
  if (!it) return false;
  it->flags = check ? (it->flags | MFS_CHECKED) : (it->flags & ~MFS_CHECKED);
  return true;
}

bool Menu::SetItemText(uint32_t id, std::string_view text) {
  Item* it = FindItem(id);
  if (!it) return false;
  it->text = std::string(text);
  return true;
}

// The cast only reaches the non-const FindItem; the item is read and not changed. An unknown id
// and an item without text both give an empty string.
std::string Menu::GetItemText(uint32_t id) const {
  Item* it = const_cast<Menu*>(this)->FindItem(id);
  return it ? it->text : std::string();
}

// Works on one level: the items inside a popup need their own call with that submenu. The item
// count is read again on each turn because a handler may insert or remove items through ui.menu.
void UpdateMenuItems(Menu& menu, CmdTarget* target, bool disableIfNoHandler) {
  for (int32_t pos = 0; pos < menu.GetMenuItemCount(); ++pos) {
    const int32_t id = menu.GetMenuItemID(pos);
    if (id <= 0) continue;
    CmdUIApplier ui(static_cast<uint32_t>(id));
    ui.menu = &menu;
    ui.menuIndex = pos;
    // The callbacks look the item up by id at the time they run, so they don't depend on a
    // position or pointer that a handler's change to the menu has made stale.
    ui.onEnable = [&](bool on) { menu.EnableItem(static_cast<uint32_t>(id), on); };
    // Menu items have two check states here, so any nonzero state, such as 2, shows as checked.
    ui.onCheck = [&](int state) { menu.CheckItem(static_cast<uint32_t>(id), state != 0); };
    ui.onText = [&](const std::string& text) { menu.SetItemText(static_cast<uint32_t>(id), text); };
    UpdateCmdUI(ui, target, disableIfNoHandler);
  }
}

// States come from the owner's top-level frame when there is one, so its command routing and
// autoMenuEnable apply. Otherwise the owner itself is asked and items without a handler are
// disabled. Without an owner the items keep the states they have.
uint32_t TrackPopupMenu(Menu& menu, uint32_t flags, Point screen, Wnd* owner) {
  if (owner) {
    CmdTarget* target = owner;
    bool disable = true;
    if (FrameWnd* f = owner->GetTopLevelFrame()) {
      target = f;
      disable = f->autoMenuEnable;
    }
    UpdateMenuItems(menu, target, disable);
  }
  const uint32_t cmd = Dialogs().PopupMenu(menu, screen, owner);
  // The result has two meanings: the command id with TPM_RETURNCMD, else 0 or 1. The first form
  // returns before the post, so the caller must run the command itself.
  if (flags & TPM_RETURNCMD) return cmd;
  // The command is posted, not sent, so its handler runs later from the message queue and not
  // inside this call.
  if (cmd && owner && !(flags & TPM_NONOTIFY)) owner->PostMessage(WM_COMMAND, cmd, 0);
  return cmd != 0;
}

// ---------------------------------------------------------------------------------------------
// Accelerators.

std::unique_ptr<AccelTable> AccelTable::Load(uint32_t resourceId) {
  const AccelTemplate* t = FindAccelTemplate(resourceId);
  if (!t) return nullptr;
  // The table gets its own copy of the template's entries.
  return std::make_unique<AccelTable>(std::vector<AccelEntry>(t->entries.begin(), t->entries.end()));
}

// The first matching entry wins, so order matters when two entries share a key. Control and Alt
// must match exactly in both directions: an entry for Ctrl+O does not fire for Ctrl+Alt+O.
uint32_t AccelTable::Translate(uint32_t vk, bool ctrl, bool shift, bool alt) const {
  for (const AccelEntry& e : entries_) {
    uint32_t key = e.key;
    // Entries without FVIRTKEY hold a character. Letter keys have the codes of the capital
    // letters, so 'a' (0x61) becomes 0x41 to compare with the pressed key.
    if (!(e.flags & FVIRTKEY)) key = static_cast<uint32_t>(std::toupper(static_cast<int>(key & 0xFF)));
    if (key != vk) continue;
    if (((e.flags & FCONTROL) != 0) != ctrl || ((e.flags & FALT) != 0) != alt) continue;
    // Shift counts for virtual-key entries only; a character entry matches with or without it.
    if ((e.flags & FVIRTKEY) && ((e.flags & FSHIFT) != 0) != shift) continue;
    return e.command;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Bars.

const MessageMap* ControlBar::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&ControlBar::OnIdleUpdate>(WM_IDLEUPDATECMDUI),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

// UpdateControlBars sends this message with the frame's autoMenuEnable in w. Hidden bars and bars
// not yet added to a frame skip the work.
LRESULT ControlBar::OnIdleUpdate(WPARAM w, LPARAM) {
  if (frame_ && (GetStyle() & WS_VISIBLE)) OnUpdateCmdUI(frame_, w != 0);
  return 0;
}

bool ToolBar::PreTranslateMessage(Msg& msg) {
  // Only a left press on the toolbar control itself reaches the filter; other messages continue on
  // their normal way.
  if (msg.message != WM_LBUTTONDOWN || !pressFilter_ || !ctrl_ || msg.hwnd != ctrl_.get()) return false;
  return pressFilter_(*this, msg);
}

void ToolBar::OnUpdateCmdUI(FrameWnd* target, bool disableIfNoHandler) {
  if (ctrl_) ctrl_->UpdateButtons(target, disableIfNoHandler);
}

// The -1 for an unknown id can be passed straight to SetPaneText or GetPaneText, which reject it.
int32_t StatusBar::CommandToIndex(uint32_t id) const {
  for (size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i].id == id) return static_cast<int32_t>(i);
  return -1;
}

bool StatusBar::SetPaneText(int32_t index, std::string_view text) {
  if (index < 0 || index >= GetCount()) return false;
  panes_[static_cast<size_t>(index)].text = std::string(text);
  Apply();
  return true;
}

std::string StatusBar::GetPaneText(int32_t index) const {
  if (index < 0 || index >= GetCount()) return {};
  return panes_[static_cast<size_t>(index)].text;
}

uint32_t StatusBar::GetItemID(int32_t index) const {
  return index >= 0 && index < GetCount() ? panes_[static_cast<size_t>(index)].id : 0;
}

// Handlers write into panes_ only, and one Apply after the loop brings all the changes over
// together.
void StatusBar::OnUpdateCmdUI(FrameWnd* target, bool) {
  for (size_t i = 0; i < panes_.size(); ++i) {
    if (panes_[i].id == ID_SEPARATOR) continue;
    CmdUIApplier ui(panes_[i].id);
    ui.onEnable = [this, i](bool on) { panes_[i].enabled = on; };
    ui.onText = [this, i](const std::string& t) { panes_[i].text = t; };
    // Panes without a handler keep their text.
    UpdateCmdUI(ui, target, false);
  }
  Apply();
}

void DialogBar::OnUpdateCmdUI(FrameWnd* target, bool disableIfNoHandler) {
  if (!dlg_ || !dlg_->IsWindow()) return;
  // The loop walks its own copy of the child list, so a handler that creates another control does
  // not upset the iteration.
  for (Wnd* c : std::vector<Wnd*>(dlg_->Children())) {
    auto* b = dynamic_cast<Button*>(c);
    if (!b || c->GetDlgCtrlID() == 0 || c->GetDlgCtrlID() == IDC_STATIC) continue;
    const uint32_t t = b->GetButtonStyle();
    // Only buttons that act as commands take part; check boxes, radio buttons and group boxes keep
    // their own state.
    if (t != BS_PUSHBUTTON && t != BS_DEFPUSHBUTTON && t != BS_OWNERDRAW) continue;
    CmdUIApplier ui(c->GetDlgCtrlID());
    ui.onEnable = [c](bool on) {
      // This runs at each idle update, so EnableWindow is called only when the state really
      // changes.
      if (c->IsWindowEnabled() != on) c->EnableWindow(on);
    };
    UpdateCmdUI(ui, target, disableIfNoHandler);
  }
}

const MessageMap* DockPanel::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&DockPanel::OnSizeMsg>(WM_SIZE),
  };
  static constexpr MessageMap map{&ControlBar::ThisMap, entries};
  return &map;
}

// The panel does not own the content but uses the pointer at each WM_SIZE, so clear it with
// SetContent(nullptr) before deleting the content object. Content without a window yet is placed
// at the next size change.
void DockPanel::SetContent(Wnd* content) {
  content_ = content;
  if (content_ && content_->IsWindow()) content_->MoveWindow(GetClientRect());
}

void DockPanel::OnSizeMsg(uint32_t, int32_t cx, int32_t cy) {
  if (content_ && content_->IsWindow()) content_->MoveWindow(Rect{0, 0, cx, cy});
}

// ---------------------------------------------------------------------------------------------
// Views.

const MessageMap* View::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&View::OnPaintMsg>(WM_PAINT),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

void View::OnPaintMsg() {
  PaintDC dc(this);
  OnDraw(dc.Get());
}

void View::OnActivateView(bool activate, View* activated, View*) {
  // SetActiveView also calls this on the view losing activation, which must not pull the focus
  // back.
  if (activate && activated == this) SetFocus();
}

// ---------------------------------------------------------------------------------------------
// Frames.

FrameWnd::FrameWnd() = default;

FrameWnd::~FrameWnd() {
  // The destructor body runs before the members are destroyed, so messages sent during the
  // teardown still find the menu, accelerators and bar list.
  if (IsWindow()) DestroyWindow();
}

const MessageMap* FrameWnd::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&FrameWnd::OnSizeMsg>(WM_SIZE),
      MapMessage<&FrameWnd::OnCloseMsg>(WM_CLOSE),
      MapMessage<&FrameWnd::OnSetFocusMsg>(WM_SETFOCUS),
      MapCommandEx<&FrameWnd::OnBarCheck>(ID_VIEW_TOOLBAR),
      MapCommandEx<&FrameWnd::OnBarCheck>(ID_VIEW_STATUS_BAR),
      MapUpdate<&FrameWnd::OnUpdateControlBarMenu>(ID_VIEW_TOOLBAR),
      MapUpdate<&FrameWnd::OnUpdateControlBarMenu>(ID_VIEW_STATUS_BAR),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

namespace {
// A frame's caption: the first line of its resource string.
std::string FrameTitle(uint32_t resourceId) {
  // A missing string gives an empty caption and no failure. "Editor\nDocument" gives "Editor".
  std::string title = LoadStringResource(resourceId).value_or(std::string());
  if (const size_t nl = title.find('\n'); nl != std::string::npos) title.resize(nl);
  return title;
}
}  // namespace

bool FrameWnd::LoadFrame(uint32_t resourceId, uint32_t style, Wnd* parent) {
  const std::string title = FrameTitle(resourceId);
  // The window is created hidden even if the style asks for visible, so that it first appears with
  // its menu and accelerators in place. A missing menu or accelerator table does not fail the
  // load.
  if (!MakeNative(title, style & ~WS_VISIBLE, {}, parent)) return false;
  if (auto m = Menu::Load(resourceId)) SetMenu(std::move(m));
  if (auto a = AccelTable::Load(resourceId)) accel_ = std::move(a);
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return true;
}

bool FrameWnd::CreateFrame(std::string_view title, uint32_t style, const Rect& rect, Wnd* parent) {
  return MakeNative(title, style, rect, parent);
}

void FrameWnd::SetActiveView(View* view, bool notify) {
  View* old = activeView_;
  // Set before the notifications, so that handlers calling GetActiveView see the new view. The old
  // view is told first, and setting the same view again notifies no one.
  activeView_ = view;
  if (!notify || old == view) return;
  if (old && old->IsWindow()) old->OnActivateView(false, view, old);
  if (view && view->IsWindow()) view->OnActivateView(true, view, old);
}

// The first target that answers true ends the routing. A view whose window is gone is passed over.
bool FrameWnd::OnCmdMsg(uint32_t id, int32_t code, void* extra, CmdHandlerInfo* info) {
  if (View* v = activeView_; v && v->IsWindow() && v->OnCmdMsg(id, code, extra, info)) return true;
  if (CmdTarget::OnCmdMsg(id, code, extra, info)) return true;
  if (App* app = App::Get()) return app->OnCmdMsg(id, code, extra, info);
  return false;
}

void FrameWnd::SetMenu(std::unique_ptr<Menu> menu) {
  // The frame takes ownership and the previous menu is destroyed here, so pointers from an earlier
  // GetMenu are stale afterwards.
  menu_ = std::move(menu);
  DrawMenuBar();
}

// True means the key is used up. WM_SYSKEYDOWN is included because keys pressed with Alt arrive
// that way; a negative GetKeyState means the key is down.
bool FrameWnd::TranslateAccelerator(const Msg& msg) {
  if (!accel_ || (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)) return false;
  const uint32_t cmd = accel_->Translate(static_cast<uint32_t>(msg.wParam), GetKeyState(VK_CONTROL) < 0,
                                         GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0);
  if (!cmd) return false;
  // A key whose command shows disabled does nothing, as its menu item would.
  CmdUI ui(cmd);
  UpdateCmdUI(ui, this, autoMenuEnable);
  // The key is consumed even though no command runs. If no state was set at all, the command is
  // still sent.
  if (ui.WasEnableSet() && !ui.IsEnabled()) return true;
  // The 1 in the high word marks the command as coming from an accelerator; the id has only the
  // low 16 bits.
  SendMessage(WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
  return true;
}

// The frame keeps a plain pointer and does not own the bar, so a bar must be removed before it is
// deleted. Adding it twice has no effect; frame_ is what lets the bar update at idle.
void FrameWnd::AddControlBar(ControlBar* bar) {
  if (!bar || std::find(bars_.begin(), bars_.end(), bar) != bars_.end()) return;
  bars_.push_back(bar);
  bar->frame_ = this;
}

void FrameWnd::RemoveControlBar(ControlBar* bar) {
  std::erase(bars_, bar);
  if (bar) bar->frame_ = nullptr;
}

ControlBar* FrameWnd::GetControlBar(uint32_t id) const {
  for (ControlBar* b : bars_)
    if (b->GetDlgCtrlID() == id && b->IsWindow()) return b;
  return nullptr;
}

void FrameWnd::ShowControlBar(ControlBar* bar, bool show, bool) {
  if (!bar || !bar->IsWindow()) return;
  // SW_SHOWNA shows the bar without activating it, so the user's typing stays where it was.
  bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  RecalcLayout();
}

// Toggles from the current visible style. False means that no live bar has this id and nothing
// changed.
bool FrameWnd::OnBarCheck(uint32_t id) {
  ControlBar* bar = GetControlBar(id);
  if (!bar) return false;
  ShowControlBar(bar, (bar->GetStyle() & WS_VISIBLE) == 0);
  return true;
}

void FrameWnd::OnUpdateControlBarMenu(CmdUI* ui) {
  if (ControlBar* bar = GetControlBar(ui->Id())) ui->SetCheck((bar->GetStyle() & WS_VISIBLE) != 0 ? 1 : 0);
}

void FrameWnd::RecalcLayout() {
  if (Wnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) pane->MoveWindow(GetClientRect());
}

void FrameWnd::SetMessageText(std::string_view text) {
  // The cast gives null both when there is no such bar and when it is not a StatusBar, and then
  // the text is dropped.
  if (auto* s = dynamic_cast<StatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR))) s->SetPaneText(0, text);
}

void FrameWnd::UpdateControlBars() {
  // A handler may destroy bars or change bars_ during the update. Serials are collected first and
  // looked up again before each send, so a bar that has gone is skipped.
  std::vector<uint64_t> bars;
  for (ControlBar* b : bars_) bars.push_back(b->Serial());
  for (uint64_t s : bars)
    if (Wnd* b = FromSerial(s)) b->SendMessage(WM_IDLEUPDATECMDUI, autoMenuEnable ? 1 : 0, 0);
}

void FrameWnd::PostNcDestroy() {
  // Nothing may touch the frame after this line. With autoDelete_ off, whoever created the object
  // must free it.
  if (autoDelete_) delete this;
}

void FrameWnd::OnSizeMsg(uint32_t kind, int32_t, int32_t) {
  // A minimized window reports an empty client area, and laying out then would shrink the pane to
  // nothing.
  if (kind != SIZE_MINIMIZED) RecalcLayout();
}

void FrameWnd::OnCloseMsg() { DestroyWindow(); }

void FrameWnd::OnSetFocusMsg(Wnd*) {
  // The frame passes the keyboard on to its view, so typing works after the frame gets the focus.
  if (activeView_ && activeView_->IsWindow()) activeView_->SetFocus();
}

// ---------------------------------------------------------------------------------------------
// MDI.

const MessageMap* MDIClient::ThisMap() {
  // Adds no entries of its own and only links to the Wnd map.
  static constexpr MessageMap map{&Wnd::ThisMap, nullptr, 0};
  return &map;
}

MDIFrameWnd::MDIFrameWnd() = default;
MDIFrameWnd::~MDIFrameWnd() {
  // Repeated from the base destructor so that the window goes while the MDI members and overrides
  // still exist; the base then finds no window left.
  if (IsWindow()) DestroyWindow();
}

const MessageMap* MDIFrameWnd::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&MDIFrameWnd::OnWindowCascade>(ID_WINDOW_CASCADE),
      MapCommand<&MDIFrameWnd::OnWindowTile>(ID_WINDOW_TILE_HORZ),
  };
  static constexpr MessageMap map{&FrameWnd::ThisMap, entries};
  return &map;
}

// Never null: without an active child the frame answers for itself.
FrameWnd* MDIFrameWnd::GetActiveFrame() {
  MDIChildWnd* c = MDIGetActive();
  return c ? static_cast<FrameWnd*>(c) : this;
}

MDIChildWnd* MDIFrameWnd::MDIGetActive(bool* maximized) const {
  // A child whose window has gone counts as no active child, and *maximized is then false.
  MDIChildWnd* c = active_ && active_->IsWindow() ? active_ : nullptr;
  if (maximized) *maximized = c && c->IsZoomed();
  return c;
}

std::vector<MDIChildWnd*> MDIFrameWnd::Children() const {
  std::vector<MDIChildWnd*> out;
  if (client_)
    for (Wnd* w : client_->Children())
      if (auto* c = dynamic_cast<MDIChildWnd*>(w)) out.push_back(c);
  return out;
}

bool MDIFrameWnd::OnCmdMsg(uint32_t id, int32_t code, void* extra, CmdHandlerInfo* info) {
  // The child's routing already ends at the application. With a child active, a command handled by
  // both the application and this frame therefore goes to the application.
  if (MDIChildWnd* c = MDIGetActive(); c && c->OnCmdMsg(id, code, extra, info)) return true;
  return FrameWnd::OnCmdMsg(id, code, extra, info);
}

bool MDIFrameWnd::TranslateAccelerator(const Msg& msg) {
  // A child also answers true for a key whose command is disabled, so this frame's table is not
  // tried for that key.
  if (MDIChildWnd* c = MDIGetActive(); c && c->TranslateAccelerator(msg)) return true;
  return FrameWnd::TranslateAccelerator(msg);
}

// Repeated reports of the same child return early. Null is accepted and means that no child is
// active; the old child then gets the message with a null lParam.
void MDIFrameWnd::ChildActivated(MDIChildWnd* child) {
  if (child == active_) return;
  MDIChildWnd* old = active_ && active_->IsWindow() ? active_ : nullptr;
  // Set before the messages go out, so that handlers calling MDIGetActive already see the new
  // child.
  active_ = child;
  const uint64_t newSerial = child ? child->Serial() : 0;
  if (old) old->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  // The old child's handler may have destroyed the new one, so its serial, read before the first
  // send, must still lead to the same object.
  if (child && FromSerial(newSerial) == child)
    child->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
}

const MessageMap* MDIChildWnd::ThisMap() {
  static constexpr MessageMap map{&FrameWnd::ThisMap, nullptr, 0};
  return &map;
}

bool MDIChildWnd::Create(std::string_view title, uint32_t style, const Rect& rect, MDIFrameWnd* parent) {
  return MakeNative(title, style, rect, parent);
}

// Unlike the base version, this loads no menu and passes the style on unchanged, so a visible
// child shows as soon as it is created.
bool MDIChildWnd::LoadFrame(uint32_t resourceId, uint32_t style, Wnd* parent) {
  const std::string title = FrameTitle(resourceId);
  if (!MakeNative(title, style, {}, parent)) return false;
  if (auto a = AccelTable::Load(resourceId)) accel_ = std::move(a);
  return true;
}

bool MDIChildWnd::DestroyWindow() {
  if (!IsWindow()) return false;
  if (mdiFrame_ && mdiFrame_->MDIGetActive() == this) {
    // Activation moves on before the child goes, as the children expect.
    MDIChildWnd* next = nullptr;
    // Picks the last other child in the list: with A, B and C, closing C activates B, and closing
    // A activates C.
    for (MDIChildWnd* c : mdiFrame_->Children())
      if (c != this) next = c;
    // Called while this window still exists, so it can receive its deactivation message. If no
    // child is left, next is null and the frame's active child is cleared.
    mdiFrame_->ChildActivated(next);
    if (next) next->MDIActivate();
  }
  return FrameWnd::DestroyWindow();
}

}  // namespace plat
