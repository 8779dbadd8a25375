// Frames on the toolkit: main windows with menu bars, tool bars, status bars and docks; the MDI
// area with its sub-windows; tool mini-frames; popup menus.
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

#include "platform/core/profile_store.h"
#include "platform/core/string_table.h"
#include "platform/ui/frame.h"
#include "platform/ui/qt/qt_host.h"
#include "platform/ui/ui_internal.h"

namespace plat {

using namespace qtl;

namespace {

// Closing a frame from its title bar asks the program.
template <class Base>
class AsksToClose : public Base {
public:
  using Base::Base;

protected:
  void closeEvent(QCloseEvent* e) override {
    // The toolkit's own close is refused in every case. The window goes away only if the handling
    // of WM_CLOSE destroys it.
    e->ignore();
    if (Wnd* w = WndAt(this)) w->SendMessage(WM_CLOSE);
  }
};
using FrameWindow = AsksToClose<QMainWindow>;
using ChildSubWindow = AsksToClose<QMdiSubWindow>;

// The main window of a frame (plain or MDI), over the owner's window.
FrameWindow* NewFrameWindow(Wnd* owner) {
  // Qt::Window keeps this a top-level window even though it has the owner's widget as its parent.
  auto* mw = new FrameWindow(OwnerWidget(owner), Qt::Window);
  // Keeps the menu bar inside the window on desktops that would otherwise move it to a shared bar.
  mw->menuBar()->setNativeMenuBar(false);
  mw->setDockNestingEnabled(true);
  return mw;
}

// Mouse buttons on a widget the program does not paint (the MDI area's background) become
// messages to its window.
class MouseMessages : public QObject {
public:
  // The watched widget may differ from the one whose window gets the messages: the MDI frame
  // watches the area's viewport and passes the area as from. The area is also the parent there, so
  // the filter does not outlive it.
  MouseMessages(QObject* parent, QWidget* from) : QObject(parent), from_(from) {}
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick)
      return false;
    auto* m = static_cast<QMouseEvent*>(e);
    const bool right = m->button() == Qt::RightButton, left = m->button() == Qt::LeftButton;
    // Stays 0 for events that have no message here, such as a middle button or a double click with
    // the right one; those are passed over.
    uint32_t msg = 0;
    if (t == QEvent::MouseButtonPress) msg = right ? WM_RBUTTONDOWN : left ? WM_LBUTTONDOWN : 0u;
    else if (t == QEvent::MouseButtonRelease) msg = right ? WM_RBUTTONUP : left ? WM_LBUTTONUP : 0u;
    else msg = left ? static_cast<uint32_t>(WM_LBUTTONDBLCLK) : 0u;
    Wnd* w = WndAt(from_);
    if (!msg || !w) return false;
    // Goes through screen coordinates because the event's own position is relative to the watched
    // widget, not to the window that receives the message.
    const QPoint g = m->globalPosition().toPoint();
    Point p{g.x(), g.y()};
    w->ScreenToClient(p);
    w->SendMessage(msg, MouseKeyFlags(m->buttons(), m->modifiers()), PointToLParam(p));
    // The event is not consumed, so the toolkit still acts on the click itself.
    return false;
  }

private:
  QWidget* from_;
};

// Null when the window has no outer widget or one that is not a main window; callers take that as
// failure or do nothing.
QMainWindow* MainOf(const Wnd* w) { return qobject_cast<QMainWindow*>(OuterWidget(w)); }

// Picks one area. If several bits are set, left wins over right and right over bottom; with none
// of these the answer is top.
Qt::ToolBarArea ToolArea(uint32_t side) {
  if (side & CBRS_ALIGN_LEFT) return Qt::LeftToolBarArea;
  if (side & CBRS_ALIGN_RIGHT) return Qt::RightToolBarArea;
  if (side & CBRS_ALIGN_BOTTOM) return Qt::BottomToolBarArea;
  return Qt::TopToolBarArea;
}

Qt::DockWidgetArea DockArea(uint32_t side) {
  if (side & CBRS_ALIGN_LEFT) return Qt::LeftDockWidgetArea;
  if (side & CBRS_ALIGN_RIGHT) return Qt::RightDockWidgetArea;
  if (side & CBRS_ALIGN_BOTTOM) return Qt::BottomDockWidgetArea;
  return Qt::TopDockWidgetArea;
}

// Unlike ToolArea this gathers every side that is set, and no bits give no areas at all.
Qt::ToolBarAreas ToolAreas(uint32_t sides) {
  Qt::ToolBarAreas a;
  if (sides & CBRS_ALIGN_LEFT) a |= Qt::LeftToolBarArea;
  if (sides & CBRS_ALIGN_RIGHT) a |= Qt::RightToolBarArea;
  if (sides & CBRS_ALIGN_TOP) a |= Qt::TopToolBarArea;
  if (sides & CBRS_ALIGN_BOTTOM) a |= Qt::BottomToolBarArea;
  return a;
}

Qt::DockWidgetAreas DockAreas(uint32_t sides) {
  Qt::DockWidgetAreas a;
  if (sides & CBRS_ALIGN_LEFT) a |= Qt::LeftDockWidgetArea;
  if (sides & CBRS_ALIGN_RIGHT) a |= Qt::RightDockWidgetArea;
  if (sides & CBRS_ALIGN_TOP) a |= Qt::TopDockWidgetArea;
  if (sides & CBRS_ALIGN_BOTTOM) a |= Qt::BottomDockWidgetArea;
  return a;
}

// Fills a toolkit menu from the program's menu, each time it opens, after the items' states
// were updated from the frame. Commands from menus reach the frame after the menu has closed.
void FillMenu(QMenu* qm, Menu* model, uint64_t frameSerial);

void AddFrameItems(QMenu* qm, Menu* model, uint64_t frameSerial) {
  AddMenuItems(
      qm, *model,
      [frameSerial](uint32_t id) {
        // The frame is looked up by serial when the item is chosen, because it may have been
        // destroyed since the menu was filled.
        if (Wnd* f = Wnd::FromSerial(frameSerial)) f->PostMessage(WM_COMMAND, id, 0);
      },
      [frameSerial](QMenu* sub, Menu* subModel) {
        // A nested menu gets no items yet; they are made when it opens. The model is held as a
        // plain pointer, so the program's menu must live as long as the toolkit menu can open.
        QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, subModel, frameSerial] { FillMenu(sub, subModel, frameSerial); });
      });
}

void FillMenu(QMenu* qm, Menu* model, uint64_t frameSerial) {
  // Menus also open inside the program's own calls (popup menus), below the toolkit's frames.
  internal::ToolkitTurn turn;
  internal::CallProgram([&] {
    // If the serial no longer leads to a frame, the update is skipped and the items keep the
    // states they had. The refill must come after this step, since it copies those states.
    if (auto* f = dynamic_cast<FrameWnd*>(Wnd::FromSerial(frameSerial))) UpdateMenuItems(*model, f, f->autoMenuEnable);
  });
  qm->clear();
  AddFrameItems(qm, model, frameSerial);
}

}  // namespace

namespace qtl {
void AddMenuItems(QMenu* into, Menu& model, const std::function<void(uint32_t)>& chosen,
                  const std::function<void(QMenu*, Menu*)>& submenu) {
  // Order matters for each item: separators are taken first, then popups, and what remains is a
  // command.
  for (int32_t pos = 0; pos < model.GetMenuItemCount(); ++pos) {
    const Menu::Item* it = model.ItemAt(pos);
    if (it->flags & MFT_SEPARATOR) {
      into->addSeparator();
    } else if (it->popup) {
      // The caller decides what a nested menu does; this function neither fills it nor descends
      // into it.
      submenu(into->addMenu(ToQ(it->text)), it->popup.get());
    } else {
      QAction* a = into->addAction(ToQ(it->text));
      a->setEnabled(!(it->flags & MFS_GRAYED));
      // An unchecked item is not made checkable. The toolkit may flip the mark on a click, but
      // FillMenu rebuilds the items from the model at the next opening.
      a->setCheckable((it->flags & MFS_CHECKED) != 0);
      a->setChecked((it->flags & MFS_CHECKED) != 0);
      // Copied out so that the handler does not depend on the item still being in the model when
      // the click comes.
      const uint32_t id = it->id;
      QObject::connect(a, &QAction::triggered, into, [chosen, id] { chosen(id); });
    }
  }
}
}  // namespace qtl

// ---------------------------------------------------------------------------------------------
// Frame windows.

bool FrameWnd::MakeNative(std::string_view title, uint32_t style, const Rect& rect, Wnd* parent) {
  // Fails if this object already has a window or if there is no application object.
  if (IsWindow() || !App::Get()) return false;
  FrameWindow* mw = NewFrameWindow(parent);
  auto* central = new SurfaceWidget(mw);
  mw->setCentralWidget(central);
  SetBackgroundBrush(GetSysColorBrush(COLOR_BTNFACE));
  // A frame is a top-level window, so a child style passed in is dropped.
  CreateStruct cs{0, style & ~WS_CHILD, std::string(title), rect, parent, 0};
  // The central widget is the client part and the main window the outer one, which MainOf relies
  // on.
  return FinishCreate(qtl::MakeNative(this, central, mw, true), cs);
}

void FrameWnd::DrawMenuBar() {
  QMainWindow* mw = MainOf(this);
  if (!mw) return;
  QMenuBar* bar = mw->menuBar();
  // The bar is rebuilt from nothing, so a change to the top-level items shows only after another
  // call.
  bar->clear();
  if (!menu_) {
    bar->hide();
    return;
  }
  // The handlers keep the serial, not this pointer, so a command arriving after the frame has gone
  // finds no window and is dropped.
  const uint64_t serial = Serial();
  for (int32_t pos = 0; pos < menu_->GetMenuItemCount(); ++pos) {
    const Menu::Item* it = menu_->ItemAt(pos);
    if (it->popup) {
      QMenu* qm = bar->addMenu(ToQ(it->text));
      Menu* model = it->popup.get();
      // Refills the menu at every opening, which brings the item states up to date through
      // UpdateMenuItems.
      QObject::connect(qm, &QMenu::aboutToShow, qm, [qm, model, serial] { FillMenu(qm, model, serial); });
      // Filled once now so that the bar knows its items (and tests can read them).
      AddFrameItems(qm, model, serial);
    } else if (!(it->flags & MFT_SEPARATOR)) {
      // A top-level item without a popup acts as a button and posts its command; separators at
      // this level are left out.
      QAction* a = bar->addAction(ToQ(it->text));
      const uint32_t id = it->id;
      QObject::connect(a, &QAction::triggered, bar, [id, serial] {
        if (Wnd* f = Wnd::FromSerial(serial)) f->PostMessage(WM_COMMAND, id, 0);
      });
    }
  }
  bar->show();
}

void FrameWnd::EnableMenuBar(bool enable) {
  if (QMainWindow* mw = MainOf(this)) mw->menuBar()->setEnabled(enable);
}

bool FrameWnd::IsMenuBarEnabled() const {
  QMainWindow* mw = MainOf(this);
  return mw && mw->menuBar()->isEnabled();
}

void FrameWnd::DockControlBar(ControlBar* bar, uint32_t side) {
  QMainWindow* mw = MainOf(this);
  QWidget* o = OuterWidget(bar);
  if (!mw || !o) return;
  if (auto* tb = qobject_cast<QToolBar*>(o)) {
    mw->addToolBar(ToolArea(side), tb);
  } else if (auto* dw = qobject_cast<QDockWidget*>(o)) {
    // A panel that floats is brought back first, so that it really lands in the area chosen next.
    dw->setFloating(false);
    mw->addDockWidget(DockArea(side), dw);
  }
  // Reached for other kinds of bar too: one that is neither a tool bar nor a dock is not moved but
  // is still registered.
  AddControlBar(bar);
}

void FrameWnd::FloatControlBar(ControlBar* bar, Point screen) {
  QMainWindow* mw = MainOf(this);
  QWidget* o = OuterWidget(bar);
  if (!mw || !o) return;
  if (auto* dw = qobject_cast<QDockWidget*>(o)) {
    // A dock widget has to belong to the main window before it can float, so one without an area
    // is first given the top one.
    if (mw->dockWidgetArea(dw) == Qt::NoDockWidgetArea) mw->addDockWidget(Qt::TopDockWidgetArea, dw);
    dw->setFloating(true);
    // Moved after floating, because only then is the position in screen coordinates; a docked
    // widget's position is relative to its parent.
    dw->move(screen.x, screen.y);
    dw->adjustSize();
  } else if (auto* tb = qobject_cast<QToolBar*>(o)) {
    // A tool bar is docked at the top here, and the given point is not used.
    mw->addToolBar(Qt::TopToolBarArea, tb);
  }
  AddControlBar(bar);
}

namespace {
// Saved bar states start with this, so that a value of some other kind is never taken for one.
constexpr char kBarStateMagic[] = "LumiBars1";
// The toolkit refuses a state saved under another number, so changing this discards the layouts
// users have stored.
constexpr int kBarStateVersion = 1;
}  // namespace

void FrameWnd::SaveBarState(std::string_view section) const {
  QMainWindow* mw = MainOf(this);
  Profile* p = AppProfile();
  if (!mw || !p) return;
  QByteArray bytes(kBarStateMagic);
  // The value is the mark without its closing zero, followed directly by the toolkit's state. That
  // state knows bars by object name, which is why the Create methods set the name from the id; ids
  // must differ within a frame.
  bytes += mw->saveState(kBarStateVersion);
  p->WriteBinary(section, "BarState", bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool FrameWnd::LoadBarState(std::string_view section) {
  QMainWindow* mw = MainOf(this);
  Profile* p = AppProfile();
  if (!mw || !p) return false;
  const auto stored = p->GetBinary(section, "BarState");
  // The array's size counts the closing zero, so the ten bytes give a mark of nine.
  const size_t magic = sizeof kBarStateMagic - 1;
  // The size test comes first so that the comparison cannot read past a short value. A mark with
  // nothing after it is refused as well.
  if (!stored || stored->size() <= magic || !std::equal(kBarStateMagic, kBarStateMagic + magic, stored->begin()))
    return false;
  const QByteArray state(reinterpret_cast<const char*>(stored->data() + magic),
                         static_cast<qsizetype>(stored->size() - magic));
  // Bars are matched by object name, so they should be created before the state is loaded.
  if (!mw->restoreState(state, kBarStateVersion)) return false;
  RecalcLayout();
  return true;
}

void ControlBar::EnableDocking(uint32_t sides) {
  dockSides_ = sides;
  if (auto* dw = qobject_cast<QDockWidget*>(OuterWidget(this))) {
    dw->setAllowedAreas(DockAreas(sides));
    // With no sides a panel loses the right to be moved but can still float and be closed.
    dw->setFeatures(sides ? QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                                QDockWidget::DockWidgetClosable
                          : QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
  } else if (auto* tb = qobject_cast<QToolBar*>(OuterWidget(this))) {
    tb->setAllowedAreas(ToolAreas(sides));
    // A tool bar with no permitted side is fixed where it is.
    tb->setMovable(sides != 0);
  }
}

bool ControlBar::IsFloating() const {
  if (auto* dw = qobject_cast<QDockWidget*>(OuterWidget(this))) return dw->isFloating();
  if (auto* tb = qobject_cast<QToolBar*>(OuterWidget(this))) return tb->isFloating();
  return false;
}

bool ToolBar::Create(FrameWnd* frame, uint32_t style, uint32_t id) {
  QMainWindow* mw = MainOf(frame);
  if (!mw) return false;
  auto* tb = new QToolBar(mw);
  // The saved bar state finds the bar again by this name.
  tb->setObjectName(QString::number(id));
  tb->setMovable((style & CBRS_GRIPPER) != 0);
  barStyle_ = style;
  // Just the visible and disabled bits pass into the window style; the full value, with its
  // alignment and gripper bits, is kept in barStyle_.
  CreateStruct cs{0, (style & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD, {}, {}, frame, id};
  if (!FinishCreate(MakeNative(this, tb, tb, false), cs)) return false;
  ctrl_ = std::make_unique<ToolBarCtrl>();
  // The bar is an outer shell, and the buttons live in this inner control. It needs the bar's
  // window as parent, so it comes after FinishCreate.
  if (!ctrl_->Create(WS_CHILD | WS_VISIBLE, {}, this, id)) return false;
  ctrl_->SetOwner(frame);
  if (QWidget* inner = OuterWidget(ctrl_.get())) tb->addWidget(inner);
  QObject::connect(tb, &QToolBar::orientationChanged, tb, [tb](Qt::Orientation o) {
    // The bar is looked up again at each turn instead of being captured, so a widget no longer
    // tied to a ToolBar is ignored.
    if (auto* me = dynamic_cast<ToolBar*>(WndAt(tb))) me->GetToolBarCtrl().SetVertical(o == Qt::Vertical);
  });
  mw->addToolBar(ToolArea(style), tb);
  frame->AddControlBar(this);
  // A child that was not expressly hidden appears together with its parent, so a bar without
  // WS_VISIBLE needs this call.
  if (!(style & WS_VISIBLE)) tb->hide();
  return true;
}

bool ToolBar::LoadToolBar(uint32_t resourceId) {
  const ToolbarTemplate* t = FindToolbarTemplate(resourceId);
  // The inner control must exist, so Create has to succeed before this is called.
  if (!t || !ctrl_) return false;
  ctrl_->SetBitmap(resourceId, t->buttonWidth, t->buttonHeight);
  std::vector<TBBUTTON> buttons;
  // Counts pictures, not positions, since separators have none: commands 10, 0, 11 get images 0,
  // -1 and 1.
  int32_t image = 0;
  for (uint32_t cmd : t->commands) {
    TBBUTTON b;
    if (cmd == 0) {
      b.style = TBSTYLE_SEP;
      b.bitmap = -1;
    } else {
      b.command = cmd;
      b.bitmap = image++;
    }
    buttons.push_back(b);
  }
  ctrl_->AddButtons(buttons);
  return true;
}

void ToolBar::SetButtonText(int32_t index, std::string_view text) {
  TBBUTTON b;
  if (!ctrl_ || !ctrl_->GetButton(index, b)) return;
  // Relies on the inner tool bar holding one action for each button, separators included, so that
  // both share an index.
  if (QWidget* w = OuterWidget(ctrl_.get()))
    if (auto* tb = qobject_cast<QToolBar*>(w); tb && index < tb->actions().size()) tb->actions()[index]->setText(ToQ(text));
}

bool StatusBar::Create(FrameWnd* frame, uint32_t style, uint32_t id) {
  QMainWindow* mw = MainOf(frame);
  if (!mw) return false;
  auto* sb = new QStatusBar(mw);
  sb->setSizeGripEnabled(true);
  barStyle_ = style;
  CreateStruct cs{0, (style & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD, {}, {}, frame, id};
  if (!FinishCreate(MakeNative(this, sb, sb, false), cs)) return false;
  mw->setStatusBar(sb);
  frame->AddControlBar(this);
  if (!(style & WS_VISIBLE)) sb->hide();
  return true;
}

bool StatusBar::SetIndicators(const uint32_t* ids, int32_t count) {
  auto* sb = qobject_cast<QStatusBar*>(ClientWidget(this));
  if (!sb || count < 0) return false;
  for (QLabel* l : sb->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    sb->removeWidget(l);
    // Deletion waits for the event loop, so the old labels are still children for a while. Without
    // clearing the name, Apply could find an old "pane0" instead of the new one.
    l->setObjectName(QString());
    l->deleteLater();
  }
  panes_.clear();
  for (int32_t i = 0; i < count; ++i) {
    Pane p{ids[i], {}, true};
    auto* l = new QLabel(sb);
    // The number in the name is the pane's index in panes_, and Apply finds the label by it.
    l->setObjectName(QString("pane%1").arg(i));
    if (p.id != ID_SEPARATOR) {
      p.text = LoadStringResource(p.id).value_or(std::string());
      // The text from the resource sets the least width, plus 8 pixels, so the pane does not
      // shrink when it is disabled and blank. A missing string leaves just the 8.
      l->setMinimumWidth(l->fontMetrics().horizontalAdvance(ToQ(p.text)) + 8);
      l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      sb->addPermanentWidget(l);
    } else {
      // A separator pane takes the free space on the left, while the permanent panes stay at the
      // right end.
      sb->addWidget(l, 1);
    }
    panes_.push_back(p);
  }
  Apply();
  return true;
}

void StatusBar::Apply() {
  auto* sb = qobject_cast<QStatusBar*>(ClientWidget(this));
  if (!sb) return;
  // Copies panes_ to the labels, so it has to run after a change to a pane for the change to be
  // seen.
  for (size_t i = 0; i < panes_.size(); ++i) {
    auto* l = sb->findChild<QLabel*>(QString("pane%1").arg(i), Qt::FindDirectChildrenOnly);
    if (!l) continue;
    const Pane& p = panes_[i];
    // A disabled pane shows nothing.
    l->setText(p.enabled ? LabelText(p.text, true) : QString());
  }
}

DialogBar::DialogBar() = default;
DialogBar::~DialogBar() {
  // The dialog is a child of the bar's window, so it is destroyed first. Either window may already
  // be gone, hence the checks.
  if (dlg_ && dlg_->IsWindow()) dlg_->DestroyWindow();
  if (IsWindow()) DestroyWindow();
}

namespace {
// The dialog inside a bar: its controls send commands to the frame, and Enter and Escape do
// not close it.
class BarDialog : public Dialog {
public:
  BarDialog(uint32_t id, Wnd* parent, FrameWnd* frame) : Dialog(id, parent), frame_(frame) {}
  bool OnCommand(WPARAM w, LPARAM l) override {
    // The dialog's own handlers come first; the frame sees just the commands they leave unhandled.
    if (Dialog::OnCommand(w, l)) return true;
    return frame_ && frame_->IsWindow() && frame_->SendMessage(WM_COMMAND, w, l) != 0;
  }
  void OnOK() override {}
  void OnCancel() override {}

private:
  FrameWnd* frame_;
};
}  // namespace

bool DialogBar::Create(FrameWnd* frame, uint32_t templateId, uint32_t style, uint32_t id) {
  QMainWindow* mw = MainOf(frame);
  const DialogTemplate* t = FindDialogTemplate(templateId);
  // Checked before anything is made, so an unknown template leaves no empty dock behind.
  if (!mw || !t) return false;
  auto* dw = new QDockWidget(ToQ(t->caption), mw);
  dw->setObjectName(QString::number(id));
  auto* box = new QWidget(dw);
  dw->setWidget(box);
  barStyle_ = style;
  CreateStruct cs{0, (style & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD, std::string(t->caption), {}, frame, id};
  if (!FinishCreate(MakeNative(this, box, dw, false), cs)) return false;
  // Made after FinishCreate because the dialog needs the bar's window as its parent.
  dlg_ = std::make_unique<BarDialog>(templateId, this, frame);
  if (!dlg_->CreateModeless(this, WS_CHILD | WS_VISIBLE)) return false;
  const Rect r = dlg_->GetWindowRect();
  // Moves the dialog to the corner of the box at its own size. The box is then fixed to that size,
  // so the dock cannot clip or stretch the dialog.
  dlg_->MoveWindow(Rect{0, 0, r.Width(), r.Height()});
  box->setFixedSize(r.Width(), r.Height());
  // Starts at the top whatever side the style names; DockControlBar can move it later.
  mw->addDockWidget(Qt::TopDockWidgetArea, dw);
  frame->AddControlBar(this);
  if (!(style & WS_VISIBLE)) dw->hide();
  return true;
}

bool DockPanel::Create(FrameWnd* frame, std::string_view title, uint32_t style, uint32_t id) {
  QMainWindow* mw = MainOf(frame);
  if (!mw) return false;
  auto* dw = new QDockWidget(ToQ(title), mw);
  dw->setObjectName(QString::number(id));
  auto* box = new SurfaceWidget(dw);
  dw->setWidget(box);
  barStyle_ = style;
  SetBackgroundBrush(GetSysColorBrush(COLOR_BTNFACE));
  CreateStruct cs{0, (style & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD, std::string(title), {}, frame, id};
  if (!FinishCreate(MakeNative(this, box, dw, true), cs)) return false;
  // Here the alignment bits of the style choose the first side, with top as the fallback.
  mw->addDockWidget(DockArea(style), dw);
  frame->AddControlBar(this);
  if (!(style & WS_VISIBLE)) dw->hide();
  return true;
}

// ---------------------------------------------------------------------------------------------
// MDI.

bool MDIFrameWnd::MakeNative(std::string_view title, uint32_t style, const Rect& rect, Wnd* parent) {
  if (IsWindow() || !App::Get()) return false;
  FrameWindow* mw = NewFrameWindow(parent);
  auto* area = new QMdiArea(mw);
  area->setBackground(QBrush(ToQColor(GetSysColor(COLOR_BTNSHADOW))));
  mw->setCentralWidget(area);
  CreateStruct cs{0, style & ~WS_CHILD, std::string(title), rect, parent, 0};
  // The main window serves as both client and outer widget, because the area in the middle belongs
  // to a window of its own. The frame has to exist before that window can be attached to it.
  if (!FinishCreate(qtl::MakeNative(this, mw, mw, false), cs)) return false;
  ownClient_ = std::make_unique<MDIClient>();
  // client_ is the window in use, while ownClient_ only holds the default one. They part when
  // SubclassMDIClient puts another in its place.
  client_ = ownClient_.get();
  client_->AttachChildNative(qtl::MakeNative(client_, area, area, false), this, AFX_IDW_PANE_FIRST);
  // Clicks on the empty background go to the viewport, but the client window is tied to the area
  // itself, so both are needed.
  area->viewport()->installEventFilter(new MouseMessages(area, area));
  const uint64_t serial = Serial();
  QObject::connect(area, &QMdiArea::subWindowActivated, area, [area, serial](QMdiSubWindow* sub) {
    auto* frame = dynamic_cast<MDIFrameWnd*>(Wnd::FromSerial(serial));
    if (!frame) return;
    // The area reports no active window when the whole program loses activation; only an
    // empty area has no active child.
    if (!sub) {
      if (area->subWindowList().isEmpty()) frame->ChildActivated(nullptr);
      return;
    }
    if (auto* child = dynamic_cast<MDIChildWnd*>(WndAt(sub))) frame->ChildActivated(child);
  });
  return true;
}

bool MDIFrameWnd::SubclassMDIClient(Wnd* client) {
  // Taken over before the first child frame is made, as the main frame does when it is created.
  if (!client || !client_ || client == client_ || client->IsWindow() || !client_->Children().empty()) return false;
  // Takes the toolkit area away from the default client, so that the area survives when that
  // object is deleted just below.
  WndNative* n = client_->DetachNative();
  if (!n) return false;
  ownClient_.reset();
  client->AttachChildNative(n, this, AFX_IDW_PANE_FIRST);
  // Points the widget at the new object, so that lookups from the area, such as those for mouse
  // messages, reach it.
  Map(n->widget, client);
  // The frame does not own this client; the caller must keep it alive while the frame uses it.
  client_ = client;
  return true;
}

void MDIFrameWnd::MDIActivate(MDIChildWnd* child) {
  if (!child || !child->IsWindow()) return;
  auto* area = qobject_cast<QMdiArea*>(ClientWidget(client_));
  auto* sub = qobject_cast<QMdiSubWindow*>(OuterWidget(child));
  if (area && sub) area->setActiveSubWindow(sub);
  // Called directly as well, because the area sends no signal when the child is already the active
  // one. On a real change the signal may report the same child too, so ChildActivated has to bear
  // being told twice.
  ChildActivated(child);
}

void MDIFrameWnd::MDINext() {
  if (auto* area = qobject_cast<QMdiArea*>(ClientWidget(client_))) area->activateNextSubWindow();
}

void MDIFrameWnd::MDICascade() {
  if (auto* area = qobject_cast<QMdiArea*>(ClientWidget(client_))) area->cascadeSubWindows();
}

// The direction flag is ignored; the area arranges the windows in its own way.
void MDIFrameWnd::MDITile(bool) {
  if (auto* area = qobject_cast<QMdiArea*>(ClientWidget(client_))) area->tileSubWindows();
}

bool MDIChildWnd::MakeNative(std::string_view title, uint32_t style, const Rect& rect, Wnd* parent) {
  auto* frame = dynamic_cast<MDIFrameWnd*>(parent);
  // The parent must be an MDI frame that already has its client, since the child goes into that
  // client's area.
  if (IsWindow() || !frame || !frame->GetMDIClient()) return false;
  auto* area = qobject_cast<QMdiArea*>(ClientWidget(frame->GetMDIClient()));
  if (!area) return false;
  mdiFrame_ = frame;
  auto* sub = new ChildSubWindow(area);
  auto* inner = new SurfaceWidget(sub);
  sub->setWidget(inner);
  // The widget must not vanish on a close by the toolkit; its life follows the window object.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  // No toolkit logo in the child's caption.
  QPixmap none(16, 16);
  none.fill(Qt::transparent);
  sub->setWindowIcon(QIcon(none));
  area->addSubWindow(sub);
  Rect r = rect;
  if (r.IsEmpty()) {
    // The new child is already in the list, so one is taken off. The third child gives n = 2 and
    // is offset by 48; in a 900 by 600 area it measures 600 by 400, so its rectangle is (48, 48,
    // 648, 448).
    const int n = static_cast<int>(area->subWindowList().size()) - 1;
    const int w = std::max(area->width() * 2 / 3, 200), h = std::max(area->height() * 2 / 3, 150);
    r = {n * 24, n * 24, n * 24 + w, n * 24 + h};
  }
  SetBackgroundBrush(GetSysColorBrush(COLOR_WINDOW));
  // The child's parent is the MDI client, although the caller passed the frame.
  CreateStruct cs{0, style | WS_CHILD, std::string(title), r, frame->GetMDIClient(), 0};
  const bool ok = FinishCreate(qtl::MakeNative(this, inner, sub, true), cs);
  // Activated only once the window exists, because the frame's MDIActivate ignores a child without
  // one.
  if (ok && (style & WS_VISIBLE)) frame->MDIActivate(this);
  return ok;
}

void MDIChildWnd::MDIActivate() {
  if (mdiFrame_) mdiFrame_->MDIActivate(this);
}

void MDIChildWnd::MDIMaximize() {
  if (QWidget* o = OuterWidget(this)) o->showMaximized();
}

void MDIChildWnd::MDIRestore() {
  if (QWidget* o = OuterWidget(this)) o->showNormal();
}

// ---------------------------------------------------------------------------------------------
// Mini-frames.

namespace {

// A drag of the frame by its title bar reaches the program as the frame moves.
class MiniFrameMoves : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Spontaneous moves come from the window system, so moves made by the program are left out.
    // busy_ stops a move that arrives while the handler runs from calling it again.
    if (e->type() == QEvent::Move && e->spontaneous() && !busy_)
      if (auto* frame = dynamic_cast<MiniFrameWnd*>(WndAt(static_cast<QWidget*>(o)))) {
        busy_ = true;
        const QPoint p = static_cast<QWidget*>(o)->frameGeometry().topLeft();
        internal::CallProgram([&] { frame->UserMoved({p.x(), p.y()}); });
        busy_ = false;
      }
    return false;
  }

private:
  bool busy_ = false;
};

}  // namespace

void MiniFrameWnd::UserMoved(Point screen) {
  if (!IsWindow()) return;
  Rect r = GetWindowRect();
  // Shifts the rectangle without changing its size: (100, 100, 300, 200) dragged to (120, 90)
  // becomes (120, 90, 320, 190).
  r.Offset(screen.x - r.left, screen.y - r.top);
  // The handler gets a pointer to the rectangle and may change it, for instance to snap the frame
  // to an edge.
  SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
  // The handler may also have destroyed the window, so that is tested again. If it left the
  // rectangle where the window already is, nothing is moved.
  if (IsWindow() && r != GetWindowRect()) SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool MiniFrameWnd::MakeNative(std::string_view title, uint32_t style, const Rect& rect, Wnd* parent) {
  if (IsWindow() || !App::Get()) return false;
  auto* w = new SurfaceWidget(OwnerWidget(parent), Qt::Tool);
  // The widget owns the filter, so both go together.
  w->installEventFilter(new MiniFrameMoves(w));
  SetBackgroundBrush(GetSysColorBrush(COLOR_BTNFACE));
  // The caption is added whatever style is passed, which gives the user a title bar to drag.
  CreateStruct cs{WS_EX_TOOLWINDOW, (style & ~WS_CHILD) | WS_CAPTION, std::string(title), rect, parent, 0};
  return FinishCreate(qtl::MakeNative(this, w, w, true), cs);
}

bool MiniFrameWnd::CreateMini(std::string_view title, uint32_t style, const Rect& rect, Wnd* owner, uint32_t id) {
  if (!MakeNative(title, style, rect, owner)) return false;
  // The window is created with id 0 and receives its own here, so code that runs during creation
  // does not see it yet.
  SetDlgCtrlID(id);
  return true;
}

void MiniFrameWnd::SetResizable(bool on) {
  QWidget* o = OuterWidget(this);
  if (!o) return;
  if (on) {
    // Undoes setFixedSize, which had set both limits to one size. It also clears a minimum from
    // SetMinTrackSize, so set that afterwards.
    o->setMinimumSize(0, 0);
    o->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    // Freezes the size the window has now, so give it the right size before this call.
    o->setFixedSize(o->size());
  }
}

void MiniFrameWnd::SetMinTrackSize(Size s) {
  if (QWidget* o = OuterWidget(this)) o->setMinimumSize(s.cx, s.cy);
}

}  // namespace plat
