/*
 * Lets the user rearrange toolbar buttons, by dragging or through a dialog, and keeps the result
 * in the application profile. Buttons travel as ToolButtonSource values (command, picture strip,
 * image): Buttons reads them off a bar, the text functions turn them into a profile entry and
 * back, and Apply puts them on a bar. Button edits from drags and from the dialog both go through
 * InsertButton and RemoveButton, which store the bar and lay out the frame again. A drag runs from
 * BeginDrag to Drop or CancelDrag, with a hidden tracker window holding the capture. The dialog
 * matches its list rows to buttons and bars purely by position, so its lists must be refilled
 * after each change.
 */
#include "platform/ui/customize.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/core/profile_store.h"
#include "platform/core/string_table.h"
#include "platform/gdi/picture.h"

namespace plat {

namespace {

// Profile entry holding the ids of the user's own bars, separated by commas.
constexpr const char* kUserList = "UserToolbars";

// Both entries are keyed by the bar's control id, so that id must stay the same from run to run:
// bar 500 is kept under "ToolbarButtons500".
std::string ButtonsEntry(uint32_t id) { return "ToolbarButtons" + std::to_string(id); }
std::string NameEntry(uint32_t id) { return "ToolbarName" + std::to_string(id); }

// Succeeds only if the whole text is one number that fits T. "12x" and an empty text fail, and so
// does "-1" when T is unsigned.
template <class T>
bool ReadNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The command's name for a list: the tooltip's short form, else its number.
std::string CommandName(uint32_t command) {
  if (command == 0) return "(separator)";
  if (auto tip = LoadStringResource(command)) {
    const size_t nl = tip->find('\n');
    return nl == std::string::npos ? *tip : tip->substr(nl + 1);
  }
  return "Command " + std::to_string(command);
}

// The open dialog, or null. It is set in OnInitDialog and cleared in PostNcDestroy, and the
// customizer reads it through Current() to tell whether buttons are being arranged.
CustomizeDialog* gCustomize = nullptr;

// The bar's own strip is named by 0 on its buttons.
TBBUTTON ButtonOf(const ToolButtonSource& s, uint32_t ownStrip) {
  // The reverse step is in Buttons, which turns strip 0 back into the bar's own strip id. A
  // separator carries no command and takes image -1.
  TBBUTTON b;
  if (s.command == 0) {
    b.style = TBSTYLE_SEP;
    b.bitmap = -1;
  } else {
    b.command = s.command;
    b.strip = s.strip == ownStrip ? 0 : s.strip;
    b.bitmap = s.image;
  }
  return b;
}

// Holds the capture while a button is dragged and hands the release to the customizer.
class DragTracker : public Wnd {
public:
  explicit DragTracker(ToolbarCustomizer& owner) : owner_(owner) {}
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {
        MapMessage<&DragTracker::OnLButtonUp>(WM_LBUTTONUP),
        MapMessage<&DragTracker::OnCaptureChanged>(WM_CAPTURECHANGED),
    };
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

private:
  void OnLButtonUp(uint32_t, Point p) {
    // Drop compares against window rectangles of several bars, so it needs screen coordinates.
    ClientToScreen(p);
    owner_.Drop(p);
  }
  void OnCaptureChanged() {
    // The message counts as a loss only when the capture is really elsewhere; while the tracker
    // still holds it the drag goes on.
    if (GetCapture() != this) owner_.CancelDrag();
  }
  ToolbarCustomizer& owner_;
};

}  // namespace

// Lists a toolbar resource's commands with their pictures, or nothing when there is no such
// template. Separators are left out and use up no image: commands 10, 0, 11 give 10 with image 0
// and 11 with image 1.
std::vector<ToolButtonSource> ToolbarResourceCommands(uint32_t toolbarResource) {
  std::vector<ToolButtonSource> out;
  const ToolbarTemplate* t = FindToolbarTemplate(toolbarResource);
  if (!t) return out;
  int32_t image = 0;
  for (uint32_t cmd : t->commands)
    if (cmd != 0) out.push_back({cmd, toolbarResource, image++});
  return out;
}

// Writes the buttons as words separated by spaces, "0" for a separator and command:strip:image for
// the rest, as in "101:5:2 0 102:5:3". ParseToolbarButtons reads the same form, so the two must
// change together.
std::string FormatToolbarButtons(const std::vector<ToolButtonSource>& buttons) {
  std::string text;
  for (const ToolButtonSource& b : buttons) {
    if (!text.empty()) text += ' ';
    text += b.command == 0 ? std::string("0")
                           : std::to_string(b.command) + ":" + std::to_string(b.strip) + ":" + std::to_string(b.image);
  }
  return text;
}

// Reads what FormatToolbarButtons wrote. The text comes from the profile and may be damaged, so a
// malformed word is skipped and the others are kept; reading stops at kMaxStoredButtons buttons.
std::vector<ToolButtonSource> ParseToolbarButtons(std::string_view text) {
  std::vector<ToolButtonSource> out;
  size_t at = 0;
  while (at < text.size() && out.size() < ToolbarCustomizer::kMaxStoredButtons) {
    // For the last word find gives npos, which min turns into the text's length; at then passes
    // the end and the loop stops.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word == "0") {
      out.push_back({});
      continue;
    }
    const size_t c1 = word.find(':');
    const size_t c2 = c1 == std::string_view::npos ? c1 : word.find(':', c1 + 1);
    // Fewer than two colons, which includes the empty word between two adjacent spaces.
    if (c2 == std::string_view::npos) continue;
    ToolButtonSource b;
    // Command 0 is refused here because a separator has its own spelling, "0". Image -1 is
    // accepted since it stands for a button without a picture, as Shown can produce.
    if (!ReadNumber(word.substr(0, c1), b.command) || !ReadNumber(word.substr(c1 + 1, c2 - c1 - 1), b.strip) ||
        !ReadNumber(word.substr(c2 + 1), b.image) || b.command == 0 || b.image < -1)
      continue;
    out.push_back(b);
  }
  return out;
}

// ---- the customizer ----

ToolbarCustomizer::ToolbarCustomizer(FrameWnd* frame, std::string section, uint32_t firstUserId, int32_t userCount)
    : frame_(frame), section_(std::move(section)), firstUserId_(firstUserId), userCount_(userCount) {}

// Ends a drag first, while the tracker still exists to give up the capture. The user's bars belong
// to this object, so each is taken off the frame before its window is destroyed; bars passed to
// AddToolBar are left alone.
ToolbarCustomizer::~ToolbarCustomizer() {
  CancelDrag();
  if (tracker_ && tracker_->IsWindow()) tracker_->DestroyWindow();
  for (UserBar& u : user_)
    if (u.bar && u.bar->IsWindow()) {
      if (frame_ && frame_->IsWindow()) frame_->RemoveControlBar(u.bar.get());
      u.bar->DestroyWindow();
    }
}

// Takes the bar under customization without owning it: its serial is kept, so a bar that has since
// gone is simply not found. The bar needs its control id and its default buttons beforehand,
// because the id names the profile entry and a stored entry replaces the defaults.
void ToolbarCustomizer::AddToolBar(ToolBar* bar) {
  if (!bar) return;
  bars_.push_back(bar->Serial());
  Watch(*bar);
  if (const Profile* p = AppProfile())
    if (auto stored = p->GetString(section_, ButtonsEntry(bar->GetDlgCtrlID()))) Apply(*bar, ParseToolbarButtons(*stored));
}

// Recreates the user's bars from the stored id list. An id is skipped if it is unreadable, already
// has a bar, or lies outside the reserved range; with firstUserId_ 500 and userCount_ 4, the ids
// 500 to 503 are accepted.
void ToolbarCustomizer::LoadUserToolBars() {
  const Profile* p = AppProfile();
  const std::optional<std::string> list = p ? p->GetString(section_, kUserList) : std::optional<std::string>();
  if (!list) return;
  size_t at = 0;
  const std::string& text = *list;
  while (at < text.size()) {
    const size_t end = std::min(text.find(',', at), text.size());
    uint32_t id = 0;
    if (ReadNumber(std::string_view(text).substr(at, end - at), id) && id >= firstUserId_ &&
        id < firstUserId_ + static_cast<uint32_t>(userCount_) && !UserToolBar(static_cast<int32_t>(id - firstUserId_)))
      if (ToolBar* bar = MakeUserToolBar(id, p->GetString(section_, NameEntry(id)).value_or("Custom"))) {
        if (auto stored = p->GetString(section_, ButtonsEntry(id))) Apply(*bar, ParseToolbarButtons(*stored));
      }
    at = end + 1;
  }
}

// Gives the live bars, first the added ones in the order of adding, then the user's by ascending
// id. The dialog uses positions in this list as combo box rows, so the order must not vary between
// calls while the bars stay the same.
std::vector<ToolBar*> ToolbarCustomizer::ToolBars() const {
  std::vector<ToolBar*> out;
  for (uint64_t s : bars_)
    if (auto* bar = dynamic_cast<ToolBar*>(Wnd::FromSerial(s))) out.push_back(bar);
  for (const UserBar& u : user_)
    if (u.bar && u.bar->IsWindow()) out.push_back(u.bar.get());
  return out;
}

// Reads the bar's present buttons, one entry per button with separators included, so a position
// here is also the control's button index. Strip 0 is replaced by the bar's own strip id, which
// keeps the picture right when the button moves to another bar.
std::vector<ToolButtonSource> ToolbarCustomizer::Buttons(ToolBar& bar) const {
  std::vector<ToolButtonSource> out;
  ToolBarCtrl& ctrl = bar.GetToolBarCtrl();
  for (int32_t i = 0; i < ctrl.GetButtonCount(); ++i) {
    TBBUTTON b;
    ctrl.GetButton(i, b);
    if (b.style & TBSTYLE_SEP)
      out.push_back({});
    else
      out.push_back({b.command, b.strip ? b.strip : ctrl.BitmapId(), b.bitmap});
  }
  return out;
}

// Chooses the picture a button can really show. Sources outside the user's image strip pass
// unchanged; a user image must exist and lie wholly inside the strip. If it doesn't, the command's
// picture from the categories is used, and failing that none.
ToolButtonSource ToolbarCustomizer::Shown(const ToolButtonSource& s, int32_t pictureWidth) const {
  if (s.strip != ToolBarCtrl::kUserImages) return s;
  const Picture* user = ToolBarCtrl::UserImages();
  // Image 2 at a width of 16 needs a strip at least 48 pixels wide.
  if (user && s.image >= 0 && pictureWidth > 0 && int64_t{s.image + 1} * pictureWidth <= user->Width()) return s;
  for (const CustomizeCategory& c : categories_)
    for (const ToolButtonSource& own : c.commands)
      if (own.command == s.command && own.strip != ToolBarCtrl::kUserImages) return own;
  return {s.command, 0, -1};
}

// Replaces all the bar's buttons, deleting from the end so that the remaining indices don't shift.
// It writes nothing to the profile, so loading a stored layout doesn't store it again.
void ToolbarCustomizer::Apply(ToolBar& bar, const std::vector<ToolButtonSource>& buttons) const {
  ToolBarCtrl& ctrl = bar.GetToolBarCtrl();
  while (ctrl.GetButtonCount() > 0) ctrl.DeleteButton(ctrl.GetButtonCount() - 1);
  std::vector<TBBUTTON> list;
  for (const ToolButtonSource& s : buttons) list.push_back(ButtonOf(Shown(s, ctrl.GetBitmapSize().cx), ctrl.BitmapId()));
  ctrl.AddButtons(list);
}

// Stores what the bar holds now, not what was asked for, so a picture that Shown replaced is
// stored in its replaced form.
void ToolbarCustomizer::Store(ToolBar& bar) const {
  if (Profile* p = AppProfile()) p->WriteString(section_, ButtonsEntry(bar.GetDlgCtrlID()), FormatToolbarButtons(Buttons(bar)));
}

// Rewrites the whole list. With no user bars left it writes an empty text, from which
// LoadUserToolBars makes no bars.
void ToolbarCustomizer::StoreUserList() const {
  Profile* p = AppProfile();
  if (!p) return;
  std::string list;
  for (const UserBar& u : user_) {
    if (!list.empty()) list += ',';
    list += std::to_string(u.id);
  }
  p->WriteString(section_, kUserList, list);
}

// Puts the button before the one at index; an index equal to the button count appends. Storing and
// layout follow only if the control accepted the button.
bool ToolbarCustomizer::InsertButton(ToolBar& bar, int32_t index, const ToolButtonSource& source) {
  ToolBarCtrl& ctrl = bar.GetToolBarCtrl();
  if (!ctrl.InsertButton(index, ButtonOf(Shown(source, ctrl.GetBitmapSize().cx), ctrl.BitmapId()))) return false;
  Store(bar);
  if (frame_) frame_->RecalcLayout();
  return true;
}

bool ToolbarCustomizer::RemoveButton(ToolBar& bar, int32_t index) {
  if (!bar.GetToolBarCtrl().DeleteButton(index)) return false;
  Store(bar);
  if (frame_) frame_->RecalcLayout();
  return true;
}

// Creates a docking bar with this id and takes ownership of it in user_; null if there is no frame
// or the window can't be created, and then nothing is recorded. Storing the name, buttons and list
// is left to the caller, as loading needs none of it.
ToolBar* ToolbarCustomizer::MakeUserToolBar(uint32_t id, std::string_view name) {
  auto bar = std::make_unique<ToolBar>();
  const uint32_t style = WS_CHILD | WS_VISIBLE | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC | CBRS_TOP;
  if (!frame_ || !bar->Create(frame_, style, id)) return nullptr;
  bar->SetWindowText(name);
  bar->EnableDocking(CBRS_ALIGN_ANY);
  Watch(*bar);
  ToolBar* made = bar.get();
  user_.push_back({id, std::move(bar)});
  // Sorting moves the owning pointers and not the bars themselves, so made stays valid.
  std::sort(user_.begin(), user_.end(), [](const UserBar& a, const UserBar& b) { return a.id < b.id; });
  return made;
}

// Uses the lowest free id of the reserved range, so the id of a deleted bar is taken again.
// Answers null once all userCount_ ids are in use or the bar can't be created.
ToolBar* ToolbarCustomizer::NewUserToolBar(std::string_view name) {
  for (int32_t i = 0; i < userCount_; ++i) {
    if (UserToolBar(i)) continue;
    const uint32_t id = firstUserId_ + static_cast<uint32_t>(i);
    ToolBar* bar = MakeUserToolBar(id, name);
    if (!bar) return nullptr;
    if (Profile* p = AppProfile()) p->WriteString(section_, NameEntry(id), name);
    // The new bar is empty; storing it now overwrites any buttons still kept under a reused id.
    Store(*bar);
    StoreUserList();
    frame_->RecalcLayout();
    return bar;
  }
  return nullptr;
}

// Deletes a bar the user made, along with its profile entries. Any other pointer, null included,
// is refused, so the dialog can pass its choice unchecked.
bool ToolbarCustomizer::DeleteUserToolBar(ToolBar* bar) {
  auto it = std::find_if(user_.begin(), user_.end(), [&](const UserBar& u) { return u.bar.get() == bar; });
  if (it == user_.end()) return false;
  // Copied now because erase invalidates the iterator and frees the bar; after that, bar must not
  // be used either.
  const uint32_t id = it->id;
  if (frame_ && frame_->IsWindow()) frame_->RemoveControlBar(bar);
  if (bar->IsWindow()) bar->DestroyWindow();
  user_.erase(it);
  if (Profile* p = AppProfile()) {
    p->DeleteValue(section_, NameEntry(id));
    p->DeleteValue(section_, ButtonsEntry(id));
  }
  StoreUserList();
  if (frame_ && frame_->IsWindow()) frame_->RecalcLayout();
  return true;
}

// The index counts ids from firstUserId_ and not positions in user_: with ids 500 and 502 in use,
// index 1 gives null and index 2 gives the second bar.
ToolBar* ToolbarCustomizer::UserToolBar(int32_t index) const {
  const uint32_t id = firstUserId_ + static_cast<uint32_t>(index);
  for (const UserBar& u : user_)
    if (u.id == id && u.bar && u.bar->IsWindow()) return u.bar.get();
  return nullptr;
}

bool ToolbarCustomizer::IsUserToolBar(const ToolBar* bar) const {
  return std::any_of(user_.begin(), user_.end(), [&](const UserBar& u) { return u.bar.get() == bar; });
}

// ---- dragging ----

void ToolbarCustomizer::Watch(ToolBar& bar) {
  // The filter keeps a pointer to this customizer, which must therefore outlive the presses on the
  // bar.
  bar.SetPressFilter([this](ToolBar& b, const Msg& press) { return OnBarPress(b, press); });
}

// Decides whether a press on a bar starts a drag; false leaves the press unhandled here. Drags
// start while the dialog is open, or with ALT held if quick_ is set.
bool ToolbarCustomizer::OnBarPress(ToolBar& bar, const Msg& press) {
  // While the dialog is open the buttons are being arranged, not used.
  const bool arranging = CustomizeDialog::Current() != nullptr;
  if (!arranging && !(quick_ && GetKeyState(VK_MENU) < 0)) return false;
  if (std::find(bars_.begin(), bars_.end(), bar.Serial()) == bars_.end() && !IsUserToolBar(&bar)) return false;
  const int32_t index = bar.GetToolBarCtrl().HitTest(PointFromLParam(press.lParam));
  const std::vector<ToolButtonSource> buttons = Buttons(bar);
  // Off the buttons or on a separator there is nothing to drag. With the dialog open the press
  // still counts as handled; an ALT press does not.
  if (index < 0 || index >= static_cast<int32_t>(buttons.size()) || buttons[static_cast<size_t>(index)].command == 0)
    return arranging;
  BeginDrag(buttons[static_cast<size_t>(index)], &bar, index);
  return true;
}

// Starts dragging source. A null from means the button comes from the dialog's command list, so
// dropping it copies the command and takes it from no bar. Separators can't be dragged.
void ToolbarCustomizer::BeginDrag(const ToolButtonSource& source, ToolBar* from, int32_t fromIndex) {
  if (!frame_ || !frame_->IsWindow() || source.command == 0) return;
  if (!tracker_) tracker_ = std::make_unique<DragTracker>(*this);
  // The tracker is a child of the frame, made without WS_VISIBLE, and it is kept for later drags.
  // If its window has gone, it is created again.
  if (!tracker_->IsWindow() && !tracker_->Create("", WS_CHILD, {}, frame_)) return;
  dragged_ = source;
  // A serial instead of a pointer lets Drop notice that the bar was destroyed during the drag.
  dragFrom_ = from ? from->Serial() : 0;
  dragIndex_ = from ? fromIndex : -1;
  dragging_ = true;
  tracker_->SetCapture();
}

void ToolbarCustomizer::CancelDrag() {
  if (!dragging_) return;
  // Cleared before the release, so that a capture change reported by the release finds no drag to
  // cancel.
  dragging_ = false;
  if (tracker_ && Wnd::GetCapture() == tracker_.get()) Wnd::ReleaseCapture();
}

// Finds the visible bar under the point and the index at which a drop would insert. Over no bar it
// answers null and leaves index at -1.
ToolBar* ToolbarCustomizer::DropTarget(Point screen, int32_t& index) const {
  index = -1;
  for (ToolBar* bar : ToolBars()) {
    if (!bar->IsWindowVisible() || !bar->GetWindowRect().Contains(screen)) continue;
    ToolBarCtrl& ctrl = bar->GetToolBarCtrl();
    Point p = screen;
    ctrl.ScreenToClient(p);
    const Rect area = ctrl.GetClientRect();
    // A bar at least as wide as it is high is measured along x, otherwise along y.
    const bool across = area.Width() >= area.Height();
    // Past the middle of the last button the drop appends.
    index = ctrl.GetButtonCount();
    for (int32_t i = 0; i < ctrl.GetButtonCount(); ++i) {
      const Rect r = ctrl.GetItemRect(i);
      if (r.IsEmpty()) continue;
      // The drop goes before the first button whose middle lies beyond the point. For a button
      // from 20 to 44 the middle is 32, so x = 30 inserts before it and x = 33 moves on to the
      // next.
      if (across ? p.x < (r.left + r.right) / 2 : p.y < (r.top + r.bottom) / 2) {
        index = i;
        break;
      }
    }
    return bar;
  }
  return nullptr;
}

// Finishes the drag at a screen point. Outside all bars, a button that came from a bar is removed
// and one from the dialog's list is dropped without effect.
void ToolbarCustomizer::Drop(Point screen) {
  if (!dragging_) return;
  // As in CancelDrag, the flag goes first; otherwise a capture change during the release could
  // cancel this drag.
  dragging_ = false;
  if (tracker_ && Wnd::GetCapture() == tracker_.get()) Wnd::ReleaseCapture();
  auto* from = dragFrom_ ? dynamic_cast<ToolBar*>(Wnd::FromSerial(dragFrom_)) : nullptr;
  if (dragFrom_ && !from) return;  // the bar went while the button was dragged
  int32_t at = -1;
  ToolBar* to = DropTarget(screen, at);
  bool changed = false;
  if (!to) {
    changed = from && RemoveButton(*from, dragIndex_);
  } else if (to == from) {
    // Removing the button shifts those after it down by one. In A B C D, dragging B (1) to before
    // D gives at = 3, which becomes 2, and the result is A C B D. Dropping B on either side of
    // itself ends at 1 and changes nothing.
    if (at > dragIndex_) --at;
    changed = at != dragIndex_ && RemoveButton(*from, dragIndex_) && InsertButton(*to, at, dragged_);
  } else {
    // Inserted first, so that the old bar keeps its button if the new one refuses it.
    changed = InsertButton(*to, at, dragged_);
    if (changed && from) RemoveButton(*from, dragIndex_);
  }
  if (changed)
    if (CustomizeDialog* dlg = CustomizeDialog::Current()) dlg->Refresh();
}

// ---- the dialog ----

namespace {
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Each label stands directly before the control it names, so that its & key leads there.
constexpr DlgItemTemplate kCustomizeItems[] = {
    {CtlClass::staticText, 0xFFFF, "&Categories:", 7, 7, 110, 8, WS_CHILD | WS_VISIBLE, 0, 0, {}},
    {CtlClass::comboBox, CustomizeDialog::kCategories, "", 7, 18, 110, 80, kChild | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 0, {}},
    {CtlClass::staticText, 0xFFFF, "Co&mmands:", 7, 36, 110, 8, WS_CHILD | WS_VISIBLE, 0, 0, {}},
    {CtlClass::listBox, CustomizeDialog::kCommands, "", 7, 47, 110, 110, kChild | WS_BORDER | WS_VSCROLL, 0, 0, {}},
    {CtlClass::button, CustomizeDialog::kAdd, "&Add >", 123, 70, 50, 14, kChild, 0, 0, {}},
    {CtlClass::button, CustomizeDialog::kRemove, "< &Remove", 123, 88, 50, 14, kChild, 0, 0, {}},
    {CtlClass::staticText, 0xFFFF, "&Toolbar:", 179, 7, 110, 8, WS_CHILD | WS_VISIBLE, 0, 0, {}},
    {CtlClass::comboBox, CustomizeDialog::kToolBars, "", 179, 18, 110, 80, kChild | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 0, {}},
    {CtlClass::staticText, 0xFFFF, "&Buttons:", 179, 36, 110, 8, WS_CHILD | WS_VISIBLE, 0, 0, {}},
    {CtlClass::listBox, CustomizeDialog::kButtons, "", 179, 47, 110, 110, kChild | WS_BORDER | WS_VSCROLL, 0, 0, {}},
    {CtlClass::staticText, 0xFFFF, "New toolbar &name:", 7, 166, 70, 8, WS_CHILD | WS_VISIBLE, 0, 0, {}},
    {CtlClass::edit, CustomizeDialog::kName, "", 80, 164, 93, 12, kChild | WS_BORDER | ES_AUTOHSCROLL, 0, 0, {}},
    {CtlClass::button, CustomizeDialog::kNew, "&New", 179, 163, 50, 14, kChild, 0, 0, {}},
    {CtlClass::button, CustomizeDialog::kDelete, "&Delete", 239, 163, 50, 14, kChild, 0, 0, {}},
    {CtlClass::button, IDOK, "Close", 239, 184, 50, 14, kChild | BS_DEFPUSHBUTTON, 0, 0, {}},
};
constexpr DialogTemplate kCustomize = {0, "Customize", 0, 0, 296, 205, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                                       "MS Shell Dlg", 8, kCustomizeItems};
}  // namespace

CustomizeDialog::CustomizeDialog(ToolbarCustomizer& customizer, Wnd* parent)
    : Dialog(&kCustomize, parent), customizer_(customizer) {}

CustomizeDialog* CustomizeDialog::Current() { return gCustomize; }

const MessageMap* CustomizeDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CustomizeDialog::OnCategory>(CBN_SELCHANGE, kCategories),
      MapControl<&CustomizeDialog::OnToolBar>(CBN_SELCHANGE, kToolBars),
      MapCommand<&CustomizeDialog::OnAdd>(kAdd),
      MapCommand<&CustomizeDialog::OnRemove>(kRemove),
      MapCommand<&CustomizeDialog::OnNew>(kNew),
      MapCommand<&CustomizeDialog::OnDelete>(kDelete),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

// Marks the dialog as open, from which point presses on the bars arrange buttons. The category
// must be selected before FillCommands, which reads the selection.
bool CustomizeDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  gCustomize = this;
  if (auto* c = dynamic_cast<ComboBox*>(GetDlgItem(kCategories))) {
    for (const CustomizeCategory& cat : customizer_.Categories()) c->AddString(cat.name);
    c->SetCurSel(0);
  }
  FillCommands();
  FillToolBars();
  return true;
}

// Row i of the list is command i of the chosen category; OnAdd and PreTranslateMessage count on
// that.
void CustomizeDialog::FillCommands() {
  auto* list = dynamic_cast<ListBox*>(GetDlgItem(kCommands));
  auto* c = dynamic_cast<ComboBox*>(GetDlgItem(kCategories));
  if (!list || !c) return;
  list->ResetContent();
  const int32_t at = c->GetCurSel();
  if (at < 0 || at >= static_cast<int32_t>(customizer_.Categories().size())) return;
  for (const ToolButtonSource& s : customizer_.Categories()[static_cast<size_t>(at)].commands)
    list->AddString(CommandName(s.command));
  if (list->GetCount() > 0) list->SetCurSel(0);
}

// Keeps the selected row if it still exists, else takes the first, and then refills the button
// list to match.
void CustomizeDialog::FillToolBars() {
  auto* c = dynamic_cast<ComboBox*>(GetDlgItem(kToolBars));
  if (!c) return;
  const int32_t was = c->GetCurSel();
  c->ResetContent();
  for (ToolBar* bar : customizer_.ToolBars()) c->AddString(bar->GetWindowText());
  c->SetCurSel(was >= 0 && was < c->GetCount() ? was : 0);
  FillButtons();
}

// Shows the chosen bar's buttons, one row per button with separators included, so a row number
// serves as the button index.
void CustomizeDialog::FillButtons() {
  auto* list = dynamic_cast<ListBox*>(GetDlgItem(kButtons));
  if (!list) return;
  const int32_t was = list->GetCurSel();
  list->ResetContent();
  if (ToolBar* bar = ChosenBar())
    for (const ToolButtonSource& s : customizer_.Buttons(*bar)) list->AddString(CommandName(s.command));
  // Keeps the selection near its place: after the last of 6 rows is removed, row 5 becomes row 4.
  // No selection (-1) becomes row 0.
  if (list->GetCount() > 0) list->SetCurSel(std::clamp(was, 0, list->GetCount() - 1));
  if (Wnd* del = GetDlgItem(kDelete)) del->EnableWindow(customizer_.IsUserToolBar(ChosenBar()));
}

// Turns the combo box row into a bar through ToolBars(), so it holds only while the combo box was
// filled from the same set of bars. Null when nothing is chosen.
ToolBar* CustomizeDialog::ChosenBar() {
  auto* c = dynamic_cast<ComboBox*>(GetDlgItem(kToolBars));
  const std::vector<ToolBar*> bars = customizer_.ToolBars();
  const int32_t at = c ? c->GetCurSel() : -1;
  return at >= 0 && at < static_cast<int32_t>(bars.size()) ? bars[static_cast<size_t>(at)] : nullptr;
}

// Catches the press on a command before the list box gets it and starts a drag with no source bar.
bool CustomizeDialog::PreTranslateMessage(Msg& msg) {
  auto* commands = dynamic_cast<ListBox*>(GetDlgItem(kCommands));
  auto* cats = dynamic_cast<ComboBox*>(GetDlgItem(kCategories));
  if (msg.message == WM_LBUTTONDOWN && commands && cats && msg.hwnd == commands) {
    const int32_t cat = cats->GetCurSel(), item = commands->ItemFromPoint(PointFromLParam(msg.lParam));
    if (cat >= 0 && cat < static_cast<int32_t>(customizer_.Categories().size()) && item >= 0) {
      const auto& list = customizer_.Categories()[static_cast<size_t>(cat)].commands;
      // The list still takes the press and selects the command.
      if (item < static_cast<int32_t>(list.size())) customizer_.BeginDrag(list[static_cast<size_t>(item)], nullptr, -1);
    }
  }
  return Dialog::PreTranslateMessage(msg);
}

void CustomizeDialog::OnCategory() { FillCommands(); }
void CustomizeDialog::OnToolBar() { FillButtons(); }

// Inserts the chosen command before the selected button, or at the end when none is selected, and
// then selects the new button.
void CustomizeDialog::OnAdd() {
  auto* commands = dynamic_cast<ListBox*>(GetDlgItem(kCommands));
  auto* cats = dynamic_cast<ComboBox*>(GetDlgItem(kCategories));
  auto* buttons = dynamic_cast<ListBox*>(GetDlgItem(kButtons));
  ToolBar* bar = ChosenBar();
  if (!commands || !cats || !buttons || !bar) return;
  const int32_t cat = cats->GetCurSel(), cmd = commands->GetCurSel();
  if (cat < 0 || cat >= static_cast<int32_t>(customizer_.Categories().size())) return;
  const auto& list = customizer_.Categories()[static_cast<size_t>(cat)].commands;
  if (cmd < 0 || cmd >= static_cast<int32_t>(list.size())) return;
  const int32_t before = buttons->GetCurSel() < 0 ? buttons->GetCount() : buttons->GetCurSel();
  if (customizer_.InsertButton(*bar, before, list[static_cast<size_t>(cmd)])) {
    FillButtons();
    buttons->SetCurSel(before);
  }
}

void CustomizeDialog::OnRemove() {
  auto* buttons = dynamic_cast<ListBox*>(GetDlgItem(kButtons));
  ToolBar* bar = ChosenBar();
  if (!buttons || !bar || buttons->GetCurSel() < 0) return;
  if (customizer_.RemoveButton(*bar, buttons->GetCurSel())) FillButtons();
}

// Makes a bar with the typed name or a numbered one. The name field is cleared only on success, so
// a failed attempt keeps the text.
void CustomizeDialog::OnNew() {
  std::string name = GetDlgItemText(kName);
  if (name.empty()) name = "Custom " + std::to_string(customizer_.UserToolBarCount() + 1);
  ToolBar* bar = customizer_.NewUserToolBar(name);
  if (!bar) return;
  SetDlgItemText(kName, "");
  FillToolBars();
  const std::vector<ToolBar*> bars = customizer_.ToolBars();
  // The bar's row has to be looked up: a reused id can place it among the older user bars instead
  // of last.
  const auto at = std::find(bars.begin(), bars.end(), bar) - bars.begin();
  if (auto* c = dynamic_cast<ComboBox*>(GetDlgItem(kToolBars))) c->SetCurSel(static_cast<int32_t>(at));
  FillButtons();
}

void CustomizeDialog::OnDelete() {
  if (customizer_.DeleteUserToolBar(ChosenBar())) FillToolBars();
}

// Both ways of closing destroy the window, which leads to PostNcDestroy. There is nothing to undo
// on cancel, since button changes are stored as they are made.
void CustomizeDialog::OnOK() { DestroyWindow(); }
void CustomizeDialog::OnCancel() { DestroyWindow(); }

// The dialog frees itself here, so it must be created with new and not be used after its window is
// destroyed.
void CustomizeDialog::PostNcDestroy() {
  if (gCustomize == this) gCustomize = nullptr;
  delete this;
}

}  // namespace plat
