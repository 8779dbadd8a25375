// Toolbar controls on the toolkit's tool bar.
#include <QAction>
#include <QActionGroup>
#include <QSignalBlocker>
#include <QToolBar>

#include <algorithm>

#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_control_helpers.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

using namespace qtl;

// ---------------------------------------------------------------------------------------------
// Toolbar control.

namespace {
// Keeps a toolbar's buttons in a list of its own and mirrors them as actions on a toolkit tool
// bar. The list is what counts: changes to its entries go through Rebuild, which makes the actions
// anew, while SetState updates a single action in place. Each entry, separators included, has one
// action, so an index means the same in both. A click comes back through NativeTriggered, which
// stores the check state and sends WM_COMMAND to the owner. Most methods also work on the list
// alone when there is no tool bar yet.
QToolBar* ToolsOf(const Wnd* w) { return qobject_cast<QToolBar*>(ClientWidget(w)); }

void ShowState(QAction* a, uint8_t state) {
  a->setEnabled((state & TBSTATE_ENABLED) != 0);
  a->setChecked((state & TBSTATE_CHECKED) != 0);
  a->setVisible(!(state & TBSTATE_HIDDEN));
}
}  // namespace

namespace {
// One strip for all toolbars. Setting another redraws none of them: each picks it up at its next
// Rebuild.
std::shared_ptr<const Picture>& UserStrip() {
  static std::shared_ptr<const Picture> strip;
  return strip;
}
}  // namespace

void ToolBarCtrl::SetUserImages(std::shared_ptr<const Picture> strip) { UserStrip() = std::move(strip); }
const Picture* ToolBarCtrl::UserImages() { return UserStrip().get(); }

struct ToolBarAccess {
  // Hands out the list itself and no copy; entries added or removed through it reach the tool bar
  // only with the next Rebuild.
  static std::vector<TBBUTTON>& Buttons(ToolBarCtrl& t) { return t.buttons_; }
};

bool ToolBarCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* tb = new QToolBar(qp);
  tb->setMovable(false);
  tb->setFloatable(false);
  tb->setIconSize(QSize(cx_, cy_));
  tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return MakeControl(this, tb, {}, style, rect, parent, id);
}

void ToolBarCtrl::SetVertical(bool vertical) {
  if (QToolBar* tb = ToolsOf(this)) tb->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
}

// The id and sizes are kept even if the result is false, which only says that the picture could
// not be loaded. Sizes below 1 become 1.
bool ToolBarCtrl::SetBitmap(uint32_t bitmapId, int32_t cx, int32_t cy) {
  bitmapId_ = bitmapId;
  cx_ = std::max(cx, 1);
  cy_ = std::max(cy, 1);
  if (QToolBar* tb = ToolsOf(this)) tb->setIconSize(QSize(cx_, cy_));
  Rebuild();
  return LoadResourcePicture(bitmapId, ImageKind::bitmap) != nullptr;
}

bool ToolBarCtrl::AddButtons(const std::vector<TBBUTTON>& buttons) {
  buttons_.insert(buttons_.end(), buttons.begin(), buttons.end());
  Rebuild();
  return true;
}

bool ToolBarCtrl::InsertButton(int32_t index, const TBBUTTON& button) {
  // An index out of range is pulled in: -1 inserts at the front, one past the end appends.
  const auto at = static_cast<size_t>(std::clamp<int32_t>(index, 0, static_cast<int32_t>(buttons_.size())));
  buttons_.insert(buttons_.begin() + static_cast<std::ptrdiff_t>(at), button);
  Rebuild();
  return true;
}

bool ToolBarCtrl::DeleteButton(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(buttons_.size())) return false;
  buttons_.erase(buttons_.begin() + index);
  Rebuild();
  return true;
}

int32_t ToolBarCtrl::GetButtonCount() const { return static_cast<int32_t>(buttons_.size()); }

// Gives the first button with the command, or -1. Separators are passed over, as their command
// field names no button.
int32_t ToolBarCtrl::CommandToIndex(uint32_t command) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].command == command && !(buttons_[i].style & TBSTYLE_SEP)) return static_cast<int32_t>(i);
  return -1;
}

bool ToolBarCtrl::GetButton(int32_t index, TBBUTTON& out) const {
  if (index < 0 || index >= static_cast<int32_t>(buttons_.size())) return false;
  out = buttons_[static_cast<size_t>(index)];
  return true;
}

// An unknown command gives 0, the same as a button with no state bits, so the IsButton... queries
// all answer false for it.
uint8_t ToolBarCtrl::GetState(uint32_t command) const {
  const int32_t i = CommandToIndex(command);
  return i < 0 ? 0 : buttons_[static_cast<size_t>(i)].state;
}

// False only for an unknown command. The list is changed first, so the state holds even without a
// tool bar and shows at the next Rebuild.
bool ToolBarCtrl::SetState(uint32_t command, uint8_t state) {
  const int32_t i = CommandToIndex(command);
  if (i < 0) return false;
  TBBUTTON& b = buttons_[static_cast<size_t>(i)];
  if (b.state == state) return true;
  b.state = state;
  QToolBar* tb = ToolsOf(this);
  if (!tb) return true;
  const auto actions = tb->actions();
  if (i < actions.size()) {
    // A state set by the program is not a click, so the action's signals are held back while it
    // changes.
    const QSignalBlocker block(actions[i]);
    ShowState(actions[i], state);
  }
  return true;
}

bool ToolBarCtrl::EnableButton(uint32_t command, bool enable) {
  const uint8_t s = GetState(command);
  // Only the one bit changes: disabling a checked button leaves it checked. CheckButton and
  // HideButton work the same way.
  return SetState(command, enable ? (s | TBSTATE_ENABLED) : (s & ~TBSTATE_ENABLED));
}

bool ToolBarCtrl::CheckButton(uint32_t command, bool check) {
  const uint8_t s = GetState(command);
  return SetState(command, check ? (s | TBSTATE_CHECKED) : (s & ~TBSTATE_CHECKED));
}

bool ToolBarCtrl::HideButton(uint32_t command, bool hide) {
  const uint8_t s = GetState(command);
  return SetState(command, hide ? (s | TBSTATE_HIDDEN) : (s & ~TBSTATE_HIDDEN));
}

bool ToolBarCtrl::IsButtonEnabled(uint32_t command) const { return (GetState(command) & TBSTATE_ENABLED) != 0; }
bool ToolBarCtrl::IsButtonChecked(uint32_t command) const { return (GetState(command) & TBSTATE_CHECKED) != 0; }
bool ToolBarCtrl::IsButtonHidden(uint32_t command) const { return (GetState(command) & TBSTATE_HIDDEN) != 0; }

// The index counts separators too. The rectangle is in the tool bar's coordinates, which is what
// HitTest compares with; it is empty if there is no widget.
Rect ToolBarCtrl::GetItemRect(int32_t index) const {
  QToolBar* tb = ToolsOf(this);
  if (!tb || index < 0 || index >= tb->actions().size()) return {};
  QWidget* w = tb->widgetForAction(tb->actions()[index]);
  return w ? qtl::FromQ(w->geometry()) : Rect{};
}

// Hidden buttons are passed over, but separators are not, so the index of one can come back.
int32_t ToolBarCtrl::HitTest(Point client) const {
  for (int32_t i = 0; i < GetButtonCount(); ++i)
    if (!(buttons_[static_cast<size_t>(i)].state & TBSTATE_HIDDEN) && GetItemRect(i).Contains(client)) return i;
  return -1;
}

void ToolBarCtrl::Rebuild() {
  QToolBar* tb = ToolsOf(this);
  if (!tb) return;
  // The old actions must go first, or the positions of the new ones would no longer match the
  // list.
  tb->clear();
  const Picture* strip = bitmapId_ ? LoadResourcePicture(bitmapId_, ImageKind::bitmap) : nullptr;
  const QImage all = strip ? ImageOf(*strip) : QImage();
  // The group of the current run of check buttons. A separator or a button without both styles
  // ends the run, and the next one starts a new group in which one button at a time is checked.
  QActionGroup* group = nullptr;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const TBBUTTON& b = buttons_[i];
    if (b.style & TBSTYLE_SEP) {
      tb->addSeparator();
      group = nullptr;
      continue;
    }
    QAction* a = tb->addAction(ToQ(b.text));
    QImage other;
    if (b.strip == kUserImages) {
      if (const Picture* p = UserImages()) other = ImageOf(*p);
    } else if (b.strip != 0 && b.strip != bitmapId_) {
      if (const Picture* p = LoadResourcePicture(b.strip, ImageKind::bitmap)) other = ImageOf(*p);
    }
    // Strip 0 or the toolbar's own id means the common bitmap; any other strip uses the picture
    // loaded just above, and without one the button has no icon.
    const QImage& pictures = b.strip != 0 && b.strip != bitmapId_ ? other : all;
    // Pictures lie side by side, each cx_ wide. With 16 and a strip 48 wide, number 2 ends at 48
    // and fits; number 3 would end at 64 and gets no icon.
    if (!pictures.isNull() && b.bitmap >= 0 && (b.bitmap + 1) * cx_ <= pictures.width())
      a->setIcon(QIcon(QPixmap::fromImage(pictures.copy(b.bitmap * cx_, 0, cx_, std::min(cy_, pictures.height())))));
    const std::string tip = LoadStringResource(b.command).value_or(std::string());
    const auto nl = tip.find('\n');
    // The tip is the part after the line break: "Open a file\nOpen" shows "Open". Without a break
    // the toolkit's default tip stays.
    if (nl != std::string::npos) a->setToolTip(ToQ(tip.substr(nl + 1)));
    // Must come before ShowState, since the check mark needs a checkable action.
    a->setCheckable((b.style & TBSTYLE_CHECK) != 0);
    if ((b.style & TBSTYLE_CHECK) && (b.style & TBSTYLE_GROUP)) {
      if (!group) group = new QActionGroup(a);
      group->addAction(a);
    } else {
      group = nullptr;
    }
    ShowState(a, b.state);
    if (buttonCx_ > 0 && buttonCy_ > 0)
      if (QWidget* w = tb->widgetForAction(a)) w->setFixedSize(buttonCx_, buttonCy_);
    a->setData(static_cast<int>(i));
    // Captures the index and looks the control up at click time, so no pointer to the control or
    // into the list is kept here.
    QObject::connect(a, &QAction::triggered, tb, [tb, i] {
      if (auto* me = ControlOf<ToolBarCtrl>(tb)) me->NativeTriggered(static_cast<int32_t>(i));
    });
  }
}

void ToolBarCtrl::NativeTriggered(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(buttons_.size())) return;
  TBBUTTON& b = buttons_[static_cast<size_t>(index)];
  if (!(b.state & TBSTATE_ENABLED)) return;
  // The toolkit has already flipped the check mark when triggered arrives, so the new state is
  // copied from the action.
  if (QToolBar* tb = ToolsOf(this); tb && index < tb->actions().size())
    b.state = tb->actions()[index]->isChecked() ? (b.state | TBSTATE_CHECKED) : (b.state & ~TBSTATE_CHECKED);
  // Sent last, because the handler may change the buttons and b would then no longer be valid.
  if (Wnd* to = GetOwner()) to->SendMessage(WM_COMMAND, MAKEWPARAM(b.command, BN_CLICKED), reinterpret_cast<LPARAM>(this));
}

// Triggers the action itself, so a press from code takes the same way as a click.
void ToolBarCtrl::PressCommand(uint32_t command) {
  const int32_t i = CommandToIndex(command);
  QToolBar* tb = ToolsOf(this);
  if (i < 0 || !tb || i >= tb->actions().size()) return;
  tb->actions()[i]->trigger();
}

void ToolBarCtrl::UpdateButtons(CmdTarget* target, bool disableIfNoHandler) {
  // Works on a copy, since the update handlers may change the button list while the loop runs.
  const std::vector<TBBUTTON> buttons(buttons_);
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].style & TBSTYLE_SEP) continue;
    CToolCtrlCmdUI ui(buttons[i].command, this, static_cast<int32_t>(i), static_cast<int32_t>(buttons.size()));
    UpdateCmdUI(ui, target, disableIfNoHandler);
  }
}

// The size applies only when both values are above 0; otherwise the toolkit chooses.
void ToolBarCtrl::SetButtonSize(int32_t cx, int32_t cy) {
  buttonCx_ = std::max(cx, 0);
  buttonCy_ = std::max(cy, 0);
  Rebuild();
}

void CToolCtrlCmdUI::Enable(bool on) {
  CmdUI::Enable(on);
  if (other) other->EnableButton(Id(), on);
}

void CToolCtrlCmdUI::SetCheck(int state) {
  CmdUI::SetCheck(state);
  MarkAnswered();
  // Any state above 0 shows as checked, so an undecided 2 looks the same as 1.
  if (other) other->CheckButton(Id(), state > 0);
}

}  // namespace plat
