/*
 * Runs the program's main MDI window: it builds the bars, four floating panels and the tablet
 * context, and keeps them in step with the active child window. A child answers WM_PW_FRAME_KIND
 * with a kind number, and that number decides which panels show and which status panes exist. Slot
 * numbers 0 to 3 tie a panel's frame to its command, id, profile names and wanted state in
 * panelState. Long operations reach the window as busy and progress messages, and the answer to a
 * progress message carries the user's stop request back. Closing runs in a fixed order: documents
 * first, then the panel placement is saved, then the window is destroyed.
 */
#include "app/main_frame.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "app/brushes_panel.h"
#include "app/color_info.h"
#include "app/image_frame.h"
#include "app/message_dialogs.h"
#include "app/palette_panel.h"
#include "app/pixwright.h"
#include "app/progress.h"
#include "app/splash_wnd.h"
#include "app/user_images.h"
#include "editor/editor_res.h"
#include "editor/panels/tool_frame.h"
#include "editor/panels/tool_options.h"
#include "editor/tools/draw_brush.h"
#include "editor/views/color_strip.h"
#include "foundation/ldocument.h"
#include "imagedoc/document/image_doc.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/string_table.h"
#include "platform/core/profile_store.h"
#include "platform/core/text.h"
#include "platform/gdi/picture.h"
#include "platform/ui/customize.h"
#include "platform/ui/keyboard_map.h"
#include "platform/ui/tablet.h"
#include "resources/kv_res.h"

using namespace plat;

namespace {

constexpr uintptr_t kFocusTimer = 38;
// The user's own toolbars: their control ids and the Toolbars popup's commands for them.
constexpr uint32_t kFirstUserToolBar = 59432;
constexpr int32_t kUserToolBars = 10;
constexpr uint32_t kFirstUserToolBarCommand = 32501;
// Entry i belongs to panel slot i, as it does in kPanelIds, kPanelNames, panelFrame_ and the
// k...Slot constants. A change of order has to be made in all of them together.
constexpr uint32_t kPanelCommands[4] = {ID_VIEW_PALETTE_PANEL, ID_VIEW_INFO_PANEL, ID_VIEW_BRUSHES_PANEL,
                                        ID_VIEW_TOOL_OPTIONS_PANEL};
constexpr uint32_t kPanelIds[4] = {1001, 1002, 1003, 1006};

// Gives -1 for a command that belongs to no panel, so callers test the result before they index
// panelFrame_ or panelState with it.
int32_t PanelIndexOfCommand(uint32_t id) {
  for (int32_t i = 0; i < 4; ++i)
    if (kPanelCommands[i] == id) return i;
  return -1;
}

constexpr int32_t kPaletteSlot = 0;
constexpr int32_t kInfoSlot = 1;
constexpr int32_t kBrushesSlot = 2;
constexpr int32_t kToolOptionsSlot = 3;
constexpr const char* kPanelSection = "General";

// Kind 0, which stands for no child window, is not an image kind, so passing 0 to ApplyPanelStates
// hides the panels.
bool IsImageKind(int32_t kind) { return kind == 5003 || kind == kImageFrameKind; }

}  // namespace

// Keeps a strip of the panel within reach. With a work area of 0..1920 by 0..1080 and a width of
// 200, x ends up in -150..1870 and y in -10..1030: an x of 3000 becomes 1870, and an x of -500
// becomes -150, which leaves 50 pixels on screen. The left and top limits are applied last, so
// they win in a very small area.
Point ClampPanelPosition(Point p, const Rect& work, int32_t width) {
  p.x = std::min(p.x, work.right - 50);
  p.x = std::max(p.x, work.left - width + 50);
  p.y = std::min(p.y, work.bottom - 50);
  p.y = std::max(p.y, work.top - 10);
  return p;
}

// ---- the MDI area ----

const MessageMap* CPWMDIClient::ThisMap() {
  static constexpr MsgEntry entries[] = {MapMessage<&CPWMDIClient::OnRButtonDown>(WM_RBUTTONDOWN)};
  static constexpr MessageMap map{&MDIClient::ThisMap, entries};
  return &map;
}

// The default handling comes first, then the point is turned into screen coordinates, because
// OnToolbarMenu opens its popup at the point exactly as it arrives.
void CPWMDIClient::OnRButtonDown(uint32_t flags, Point p) {
  DefWindowProc(WM_RBUTTONDOWN, flags, MAKELPARAM(p.x, p.y));
  ClientToScreen(p);
  if (Wnd* frame = GetParent()) frame->SendMessage(WM_PW_TOOLBAR_MENU, reinterpret_cast<WPARAM>(this), MAKELPARAM(p.x, p.y));
}

// ---- the frame ----

CMainFrame::CMainFrame() = default;

// Repeats part of DestroyWindow for a frame that goes without it, for example after LoadFrame
// failed half way. CloseTablet and DestroyPanels do nothing the second time. The application is
// told only while it still holds this frame as its main one.
CMainFrame::~CMainFrame() {
  CloseTablet();
  DestroyPanels();
  customizer_.reset();
  if (CPixwright* app = ThePixwright(); app && app->MainFrame() == this) app->MainFrameGone();
}

// Messages and commands without an entry go on to MDIFrameWnd's map. The Tool Options command has
// entries of its own beside the range that runs from the Brushes to the Info command.
const MessageMap* CMainFrame::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CMainFrame::OnCloseMsg>(WM_CLOSE),
      MapMessage<&CMainFrame::OnFrameActivated>(WM_PW_FRAME_ACTIVATED),
      MapMessage<&CMainFrame::OnDDEExecute>(WM_DDE_EXECUTE),
      MapMessage<&CMainFrame::OnDropFiles>(WM_DROPFILES),
      MapMessage<&CMainFrame::OnProgress>(WM_PW_PROGRESS),
      MapMessage<&CMainFrame::OnBusy>(WM_PW_BUSY),
      MapMessage<&CMainFrame::OnScannedImage>(WM_PW_SCANNED_IMAGE),
      MapMessage<&CMainFrame::OnPanelQuery>(WM_PW_PANEL_QUERY),
      MapMessage<&CMainFrame::OnPanelClosed>(WM_PW_PANEL_CLOSED),
      MapMessage<&CMainFrame::OnToolbarMenu>(WM_PW_TOOLBAR_MENU),
      MapMessage<&CMainFrame::OnMenuSelect>(WM_MENUSELECT),
      MapMessage<&CMainFrame::OnTimerMsg>(WM_TIMER),
      MapMessage<&CMainFrame::OnSizeMsg>(WM_SIZE),
      MapMessage<&CMainFrame::OnActivateApp>(WM_ACTIVATEAPP),
      MapCommandEx<&CMainFrame::OnBarToggle>(ID_STANDARD_TOOLBAR),
      MapCommandEx<&CMainFrame::OnBarToggle>(ID_OPERATIONS_TOOLBAR),
      MapCommandEx<&CMainFrame::OnBarToggle>(ID_TOOLS_TOOLBAR),
      MapCommandEx<&CMainFrame::OnBarToggle>(ID_MAIN_STATUS_BAR),
      MapCommandEx<&CMainFrame::OnBarToggle>(ID_WORKFLOW_BAR),
      MapUpdate<&CMainFrame::OnUpdateBarToggle>(ID_STANDARD_TOOLBAR),
      MapUpdate<&CMainFrame::OnUpdateBarToggle>(ID_OPERATIONS_TOOLBAR),
      MapUpdate<&CMainFrame::OnUpdateBarToggle>(ID_TOOLS_TOOLBAR),
      MapUpdate<&CMainFrame::OnUpdateBarToggle>(ID_MAIN_STATUS_BAR),
      MapUpdate<&CMainFrame::OnUpdateBarToggle>(ID_WORKFLOW_BAR),
      MapCommandRange<&CMainFrame::OnPanelCommand>(ID_VIEW_BRUSHES_PANEL, ID_VIEW_INFO_PANEL),
      MapUpdateRange<&CMainFrame::OnUpdatePanelCommand>(ID_VIEW_BRUSHES_PANEL, ID_VIEW_INFO_PANEL),
      MapCommand<&CMainFrame::OnPanelCommand>(ID_VIEW_TOOL_OPTIONS_PANEL),
      MapUpdate<&CMainFrame::OnUpdatePanelCommand>(ID_VIEW_TOOL_OPTIONS_PANEL),
      MapCommand<&CMainFrame::OnWindowsDialog>(ID_WINDOWS_DIALOG),
      MapCommand<&CMainFrame::OnAbout>(ID_HELP_ABOUT_LUMITRAC),
      MapUpdate<&CMainFrame::OnUpdateAbout>(ID_HELP_ABOUT_LUMITRAC),
      MapCommand<&CMainFrame::OnAboutProducts>(ID_HELP_ABOUT_PRODUCTS),
      MapCommand<&CMainFrame::OnKeyboardMap>(ID_HELP_KEYBOARD_MAP),
      MapCommand<&CMainFrame::OnCustomize>(ID_TOOLS_CUSTOMIZE),
      MapCommandRange<&CMainFrame::OnUserToolBar>(kFirstUserToolBarCommand, kFirstUserToolBarCommand + kUserToolBars - 1),
      MapUpdateRange<&CMainFrame::OnUpdateUserToolBar>(kFirstUserToolBarCommand,
                                                        kFirstUserToolBarCommand + kUserToolBars - 1),
      MapCommand<&CMainFrame::OnPasteModeButtons>(3500),
      MapCommand<&CMainFrame::OnPasteModeButtons>(3501),
      MapMessage<&CMainFrame::OnTabletPacket>(WT_PACKET),
      MapMessage<&CMainFrame::OnTabletProximity>(WT_PROXIMITY),
  };
  static constexpr MessageMap map{&MDIFrameWnd::ThisMap, entries};
  return &map;
}

// Returns false as soon as the window or one of the bars cannot be made. The later steps have not
// run then, so customizer_ is still null and the panel slots are empty, while the tablet context
// may already be open and is left to CloseTablet.
bool CMainFrame::LoadFrame(uint32_t resourceId, uint32_t style, Wnd* parent) {
  if (!MDIFrameWnd::LoadFrame(resourceId, style, parent)) return false;
  // From here a right click on the empty MDI area reaches CPWMDIClient::OnRButtonDown, which asks
  // this frame for the toolbar menu.
  SubclassMDIClient(&client_);
  // Opened even when no tablet is known yet: the toolkit hears of a pen only once it is used.
  TabletState().present = IsTabletPresent() ? 1 : 0;
  tabletContext_ = OpenTabletContext(this);
  EnableDocking(CBRS_ALIGN_ANY);
  const uint32_t one[] = {ID_SEPARATOR};
  if (!status_.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, ID_MAIN_STATUS_BAR) || !status_.SetIndicators(one, 1))
    return false;
  // panes_ mirrors what the status bar shows. SetIndicatorsForKind compares against it, so the two
  // have to change together.
  panes_.assign(std::begin(one), std::end(one));
  const uint32_t barStyle = WS_CHILD | WS_VISIBLE | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC;
  if (!standard_.Create(this, barStyle | CBRS_TOP, ID_STANDARD_TOOLBAR) || !standard_.LoadToolBar(IDR_MAINFRAME))
    return false;
  standard_.SetWindowText("Standard");
  if (!tools_.Create(this, barStyle | CBRS_LEFT | CBRS_FLYBY, ID_TOOLS_TOOLBAR) || !tools_.LoadToolBar(IDR_TOOLS_TOOLBAR))
    return false;
  tools_.SetWindowText("Tools");
  if (!workflow_.Create(this, IDD_WORKFLOW_BAR, WS_CHILD | WS_VISIBLE, ID_WORKFLOW_BAR)) return false;
  workflow_.SetWindowText("Workflow");
  if (Dialog* d = workflow_.GetDialog()) {
    const std::pair<uint32_t, uint32_t> pictures[] = {{ID_FILE_NEW_IMAGE, IDB_WORKFLOW_NEW},
                                                       {ID_FILE_OPEN, IDB_WORKFLOW_OPEN},
                                                       {ID_IMAGE_SEPARATE_SHAPES, IDB_WORKFLOW_SEPARATE},
                                                       {ID_IMAGE_PLACE_INTO_FONT, IDB_WORKFLOW_PLACE}};
    // The cast gives null both for an id the dialog lacks and for a control that is not a button,
    // and such an entry is skipped.
    for (const auto& [id, picture] : pictures)
      if (auto* b = dynamic_cast<Button*>(d->GetDlgItem(id))) b->SetIcon(LoadResourcePicture(picture, ImageKind::icon));
  }
  if (!operations_.Create(this, barStyle | CBRS_TOP | CBRS_FLYBY, ID_OPERATIONS_TOOLBAR) ||
      !operations_.LoadToolBar(IDR_OPERATIONS_TOOLBAR))
    return false;
  operations_.SetWindowText("Operations");
  standard_.EnableDocking(CBRS_ALIGN_ANY);
  tools_.EnableDocking(CBRS_ALIGN_ANY);
  operations_.EnableDocking(CBRS_ALIGN_ANY);
  // With no side allowed the Workflow bar cannot be docked, so it is floated below while the other
  // three are docked.
  workflow_.EnableDocking(0);
  DockControlBar(&standard_, CBRS_ALIGN_TOP);
  DockControlBar(&tools_, CBRS_ALIGN_LEFT);
  FloatControlBar(&workflow_, {200, 200});
  DockControlBar(&operations_, CBRS_ALIGN_TOP);
  customizer_ = std::make_unique<ToolbarCustomizer>(this, "Settings", kFirstUserToolBar, kUserToolBars);
  customizer_->AddCategory({"Standard Bar", ToolbarResourceCommands(IDR_MAINFRAME)});
  customizer_->AddCategory({"Tools Bar", ToolbarResourceCommands(IDR_TOOLS_TOOLBAR)});
  customizer_->AddCategory({"Operations Bar", ToolbarResourceCommands(IDR_OPERATIONS_TOOLBAR)});
  // Every command of the three bars, for the user's own toolbars.
  CustomizeCategory user{"User", {}};
  // Has to run before the User category itself is added. The order of the commands gathered here
  // also decides which of the user's pictures a command gets.
  for (const CustomizeCategory& c : customizer_->Categories())
    user.commands.insert(user.commands.end(), c.commands.begin(), c.commands.end());
  // The user's own pictures, when there are any, for those commands in turn.
  ToolBarCtrl::SetUserImages(LoadUserImages(UserImagesPath()));
  if (const Picture* mine = ToolBarCtrl::UserImages()) {
    const int32_t cx = std::max(tools_.GetToolBarCtrl().GetBitmapSize().cx, 1);
    // The picture is a row of images, each cx wide, and only whole ones count. At cx 16 and a
    // width of 50, commands 0, 1 and 2 get images (16, 32 and 48 fit) and the loop stops at 64;
    // later commands keep their own pictures. The lower limit of 1 on cx matters, since a width of
    // 0 would let the test pass for the whole list.
    for (size_t i = 0; i < user.commands.size() && static_cast<int64_t>(i + 1) * cx <= mine->Width(); ++i)
      user.commands[i] = {user.commands[i].command, ToolBarCtrl::kUserImages, static_cast<int32_t>(i)};
  }
  customizer_->AddCategory(std::move(user));
  customizer_->EnableQuickCustomize(true);
  customizer_->AddToolBar(&standard_);
  customizer_->AddToolBar(&tools_);
  customizer_->AddToolBar(&operations_);
  customizer_->LoadUserToolBars();
  CreatePanels();
  CStatusDlg::CreateOrReuse(this);
  CStatusDlg::ResetLevelCount();
  RecalcLayout();
  return true;
}

// Everything that hangs on this window goes while the window still exists. The status dialog is
// destroyed only when this frame is its parent. The panels' placement must already be saved,
// because the slots are empty after DestroyPanels.
bool CMainFrame::DestroyWindow() {
  // The scanner's dialog and worker go before the window they report to.
  if (CPixwright* app = ThePixwright()) app->Twain().CloseAll();
  if (CustomizeDialog* customize = CustomizeDialog::Current()) customize->DestroyWindow();
  if (CStatusDlg::Instance() && CStatusDlg::Instance()->GetParent() == this) CStatusDlg::DestroyInstance();
  DestroyPanels();
  CloseTablet();
  return MDIFrameWnd::DestroyWindow();
}

void CMainFrame::CloseTablet() {
  if (!tabletContext_) return;
  // The member is zeroed before the context is closed, so the call from the destructor after
  // DestroyWindow returns at its first test.
  CloseTabletContext(std::exchange(tabletContext_, 0));
  // The pen's last state means nothing without the frame that heard it.
  ResetTabletState();
}

LRESULT CMainFrame::OnTabletPacket(WPARAM serial, LPARAM context) {
  TabletPacket packet;
  // The message carries only the packet's serial number and its context; the data is fetched here.
  // When the packet can no longer be had, the last pressure stays in force.
  if (GetTabletPacket(static_cast<uintptr_t>(context), static_cast<uint32_t>(serial), &packet)) {
    TabletState().present = 1;
    TabletState().pressure = packet.normalPressure;
  }
  return 0;
}

LRESULT CMainFrame::OnTabletProximity(WPARAM, LPARAM proximity) {
  TabletState().present = 1;
  // The low word is nonzero when the pen enters the context and zero when it leaves.
  TabletState().inProximity = LOWORD(static_cast<uintptr_t>(proximity));
  return 0;
}

// ---- panels ----

// Profile value names of each slot; a null size name: the frame keeps its own size.
struct SPanelNames {
  const char* posX;
  const char* posY;
  const char* sizeX;
  const char* sizeY;
  const char* state;
};
constexpr SPanelNames kPanelNames[4] = {
    {"PalettePanelPosX", "PalettePanelPosY", "PalettePanelSizeX", "PalettePanelSizeY", "PalettePanelState"},
    {"ColorInfoPanelPosX", "ColorInfoPanelPosY", nullptr, nullptr, "ColorInfoPanelState"},
    {"BrushesPanelPosX", "BrushesPanelPosY", "BrushesPanelSizeX", "BrushesPanelSizeY", "BrushesPanelState"},
    {"ToolOptionsPanelPosX", "ToolOptionsPanelPosY", nullptr, nullptr, "ToolOptionsPanelState"},
};
constexpr const char* kBrushesExpanded = "BrushesPanelExpanded";

// The frame takes over the panel, and the slot points to the frame without owning it. Through
// ownerSlot the frame can clear the slot when it is deleted, so panelFrame_ does not keep a dead
// pointer. Returns null when the window cannot be made.
CTTFrame* CMainFrame::CreatePanel(int32_t slot, std::unique_ptr<Dialog> panel, int32_t templateId,
                                  std::string_view caption, bool resizable) {
  auto* frame = new CTTFrame;
  frame->panel_ = std::move(panel);
  frame->panelId = kPanelIds[slot];
  frame->templateId = templateId;
  frame->ownerSlot = &panelFrame_[slot];
  frame->resizable = resizable ? 1 : 0;
  panelFrame_[slot] = frame;
  if (!frame->Create(caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, this)) {
    delete frame;  // clears the slot
    return nullptr;
  }
  // From here on DestroyWindow also frees the frame. The failure path above runs before this is
  // set and therefore deletes the frame by hand.
  frame->SetAutoDelete(true);
  AppendPanel(frame);
  return frame;
}

// Restores position, size and wanted state from the profile, each value falling back on its own
// when it is missing. The panel is left hidden even if its state is 1; ApplyPanelStates shows it
// once an image window becomes active.
void CMainFrame::PlacePanel(int32_t slot) {
  CTTFrame* frame = panelFrame_[slot];
  if (!frame) return;
  const SPanelNames& names = kPanelNames[slot];
  const Rect own = frame->GetWindowRect();
  Rect client = GetClientRect();
  ClientToScreen(client);
  // The default place, in screen coordinates because the panel is a popup. With a client area
  // whose right edge is 1000 and top is 100, a panel of 200 by 150 goes to x = 1000 - 400 = 600
  // and y = 100 + 150 + 54 = 304.
  Point p{client.right - 2 * own.Width(), client.top + own.Height() + 54};
  int32_t sx = 0, sy = 0;
  if (const Profile* profile = AppProfile()) {
    p.x = profile->GetInt(kPanelSection, names.posX).value_or(p.x);
    p.y = profile->GetInt(kPanelSection, names.posY).value_or(p.y);
    if (names.sizeX) {
      sx = profile->GetInt(kPanelSection, names.sizeX).value_or(0);
      sy = profile->GetInt(kPanelSection, names.sizeY).value_or(0);
    }
    // A stored value other than 0 becomes 1, since ApplyPanelStates and InfoSource compare the
    // state with exactly 1.
    panelState[slot] = profile->GetInt(kPanelSection, names.state).value_or(0) ? 1 : 0;
  }
  p = ClampPanelPosition(p, GetWorkArea(), own.Width());
  // Panels without size names, and those with no stored size, arrive here with zeros and keep the
  // size they were made with. One missing dimension is enough to ignore the other.
  if (sx >= 1 && sy >= 1)
    frame->SetWindowPos(nullptr, p.x, p.y, sx, sy, SWP_NOZORDER | SWP_NOACTIVATE);
  else
    frame->SetWindowPos(nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  frame->ShowWindow(SW_HIDE);
}

// Null when there is no main window, no active child, a child of another kind, or one that is not
// a CImageDocFrame. The frame may also have no view yet, so callers test the result in any case.
CZoomView* ActiveImageView() {
  auto* main = dynamic_cast<CMainFrame*>(PanelsMainWindow());
  MDIChildWnd* child = main ? main->MDIGetActive() : nullptr;
  if (!child || !IsImageKind(static_cast<int32_t>(child->SendMessage(WM_PW_FRAME_KIND)))) return nullptr;
  auto* frame = dynamic_cast<CImageDocFrame*>(child);
  return frame ? frame->GetViewHolder() : nullptr;
}

// A drag out of an image view's colour strip tears off the Info panel (0) or the Palette
// panel (1) while it is hidden and an image window is active.
static CTTFrame* StripPanelFrame(int32_t panel, CMainFrame** main = nullptr) {
  auto* frame = dynamic_cast<CMainFrame*>(PanelsMainWindow());
  if (main) *main = frame;
  return frame ? frame->PanelFrame(panel == 0 ? kInfoSlot : kPaletteSlot) : nullptr;
}

static void InstallStripPanels() {
  SStripPanels& hooks = StripPanels();
  // The hooks look the panel up anew at each call and capture nothing, so no frame pointer is kept
  // between calls.
  hooks.canTearOff = [](int32_t panel) {
    CTTFrame* frame = StripPanelFrame(panel);
    return frame && frame->IsWindow() && !frame->IsWindowVisible() && ActiveImageView() != nullptr;
  };
  hooks.size = [](int32_t panel) {
    CTTFrame* frame = StripPanelFrame(panel);
    const Rect r = frame && frame->IsWindow() ? frame->GetWindowRect() : Rect{};
    return Size{r.Width(), r.Height()};
  };
  hooks.tearOff = [](int32_t panel, Point screen) {
    CMainFrame* main = nullptr;
    CTTFrame* frame = StripPanelFrame(panel, &main);
    if (!frame || !frame->IsWindow()) return;
    frame->SetWindowPos(nullptr, screen.x, screen.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    frame->ShowWindow(SW_SHOWNOACTIVATE);
    // Recording the state keeps the torn-off panel on screen: the next activation of an image
    // window runs ApplyPanelStates, which would hide it again if this were still 0.
    main->panelState[panel == 0 ? kInfoSlot : kPaletteSlot] = 1;
  };
}

// What the Info panel reads: the Palette panel's colour map while the pointer is over it,
// else the active image view.
static const CColorMeterMixIn* InfoSource() {
  auto* main = dynamic_cast<CMainFrame*>(PanelsMainWindow());
  if (!main) return nullptr;
  if (CPalettePanel* palette = main->PalettePanel(); palette && main->panelState[kPaletteSlot] == 1) {
    const Point p = GetCursorPos();
    const CTTFrame* frame = main->PanelFrame(kPaletteSlot);
    const CCmdPaletteView& view = palette->View();
    // The pointer has to be inside both the panel's frame and the view, so a part of the view that
    // reaches beyond the frame does not count.
    if (frame && frame->IsWindowVisible() && frame->GetWindowRect().Contains(p) && view.IsWindow() &&
        view.GetWindowRect().Contains(p))
      return &view;
  }
  return ActiveImageView();
}

// A panel that cannot be built leaves its slot null and the others are still made, which is why
// users of the slots test them. An Info source that was set earlier is kept.
void CMainFrame::CreatePanels() {
  if (!CColorInfoPalette::source) CColorInfoPalette::source = &InfoSource;
  InstallStripPanels();
  if (CTTFrame* frame =
          CreatePanel(kPaletteSlot, std::make_unique<CPalettePanel>(), IDD_PALETTE, "Palette", true)) {
    frame->SetMinTrackSize({70, 80});
    PlacePanel(kPaletteSlot);
  }
  if (CreatePanel(kInfoSlot, std::make_unique<CColorInfoPalette>(), IDD_COLOR_INFO, "Info", false))
    PlacePanel(kInfoSlot);
  if (CreatePanel(kBrushesSlot, std::make_unique<CBrushesPanel>(), IDD_BRUSHES, "Brushes", true)) {
    CTTFrame* frame = panelFrame_[kBrushesSlot];
    auto* panel = static_cast<CBrushesPanel*>(frame->Panel());
    // The frame may not get narrower than the panel was made.
    const Rect own = frame->GetWindowRect();
    frame->SetMinTrackSize({own.Width(), own.Height()});
    // Without a stored value the panel's own state stands. The two are compared as yes or no, so a
    // stored 5 and a current 1 count as equal and nothing is toggled. PlacePanel follows the
    // toggle, so a stored size is applied last.
    const int32_t expanded =
        AppProfile() ? AppProfile()->GetInt(kPanelSection, kBrushesExpanded).value_or(panel->expanded) : panel->expanded;
    if ((expanded != 0) != (panel->expanded != 0)) panel->ToggleExpanded();
    PlacePanel(kBrushesSlot);
  }
  if (CreatePanel(kToolOptionsSlot, std::make_unique<CDlgToolOptions>(), IDD_TOOL_OPTIONS, "Tool Options", false))
    PlacePanel(kToolOptionsSlot);
}

void CMainFrame::DestroyPanels() {
  for (CTTFrame*& frame : panelFrame_)
    if (CTTFrame* f = frame) {
      // The slot is emptied and the way back to it cut before the window goes, so code that runs
      // during the destruction finds no panel and the frame does not write to the slot.
      frame = nullptr;
      f->ownerSlot = nullptr;
      if (f->IsWindow())
        f->DestroyWindow();  // deletes itself
      else
        delete f;
    }
  panelList_.clear();
}

// The static casts in this and the next three getters rely on CreatePanels putting exactly that
// panel type into the slot. Null means the panel does not exist.
CPalettePanel* CMainFrame::PalettePanel() const {
  CTTFrame* frame = panelFrame_[kPaletteSlot];
  return frame ? static_cast<CPalettePanel*>(frame->Panel()) : nullptr;
}

CColorInfoPalette* CMainFrame::InfoPanel() const {
  CTTFrame* frame = panelFrame_[kInfoSlot];
  return frame ? static_cast<CColorInfoPalette*>(frame->Panel()) : nullptr;
}

CBrushesPanel* CMainFrame::BrushesPanel() const {
  CTTFrame* frame = panelFrame_[kBrushesSlot];
  return frame ? static_cast<CBrushesPanel*>(frame->Panel()) : nullptr;
}

CDlgToolOptions* CMainFrame::ToolOptionsPanel() const {
  CTTFrame* frame = panelFrame_[kToolOptionsSlot];
  return frame ? static_cast<CDlgToolOptions*>(frame->Panel()) : nullptr;
}

void CMainFrame::AppendPanel(Wnd* frame) {
  // The list holds serial numbers, not pointers, so OnPanelQuery can look a window up again and
  // answers null once it is gone.
  if (frame) panelList_.push_back(frame->Serial());
}

void CMainFrame::ForwardToolCommand(uint32_t toolId) {
  if (CDlgToolOptions* panel = ToolOptionsPanel()) panel->ShowToolOptions(toolId);
}

// Hides or shows without touching panelState. A panel hidden because another kind of window became
// active therefore returns with the next image window, and showing it does not take the
// activation.
void CMainFrame::ApplyPanelStates(int32_t kind) {
  for (int32_t i = 0; i < 4; ++i)
    if (CTTFrame* frame = panelFrame_[i]; frame && frame->IsWindow())
      frame->ShowWindow(panelState[i] == 1 && IsImageKind(kind) ? SW_SHOWNOACTIVATE : SW_HIDE);
}

std::vector<uint32_t> CMainFrame::StatusPanes() const { return panes_; }

std::vector<MDIChildWnd*> CMainFrame::ImageWindows() const {
  std::vector<MDIChildWnd*> windows;
  for (MDIChildWnd* c : Children())
    if (c->SendMessage(WM_PW_FRAME_KIND) == kImageFrameKind) windows.push_back(c);
  return windows;
}

bool CMainFrame::CloseAllDocuments(bool stopAtFirstRefusal) {
  // A running operation holds a document's image; its progress lets commands run meanwhile.
  if (busy_) return false;
  std::vector<LDocument*> docs;
  auto& list = LDocument::DocumentList();
  // The list counts from 1 and shrinks as documents close, so the loop below walks a copy and
  // checks that a document is still listed before using its pointer.
  for (int32_t i = 1; i <= static_cast<int32_t>(list.GetCount()); ++i) docs.push_back(*list.ItemAt(i));
  bool all = true;
  for (LDocument* doc : docs) {
    if (list.FindIndexOf(doc) <= 0) continue;  // went with an earlier one
    // The serial is taken before the close, since the frame pointer may be dead afterwards.
    auto* frame = static_cast<Wnd*>(doc->GetFrame());
    const uint64_t serial = frame ? frame->Serial() : 0;
    // A result of 0 means the document stays open. Documents closed before a refusal stay closed;
    // without stopAtFirstRefusal the rest are still asked, and the final answer is false.
    if (doc->CloseWithPrompt(0, 2) == 0) {
      all = false;
      if (stopAtFirstRefusal) return false;
      continue;
    }
    if (Wnd* w = serial ? Wnd::FromSerial(serial) : nullptr) w->DestroyWindow();
  }
  return all;
}

void CMainFrame::SavePanelPositions() {
  // A panel that was never made keeps the values an earlier run stored.
  Profile* profile = AppProfile();
  if (!profile) return;
  for (int32_t slot = 0; slot < 4; ++slot) {
    CTTFrame* frame = panelFrame_[slot];
    if (!frame || !frame->IsWindow()) continue;
    const SPanelNames& names = kPanelNames[slot];
    const Rect r = frame->GetWindowRect();
    profile->WriteInt(kPanelSection, names.posX, r.left);
    profile->WriteInt(kPanelSection, names.posY, r.top);
    if (names.sizeX) {
      profile->WriteInt(kPanelSection, names.sizeX, r.Width());
      profile->WriteInt(kPanelSection, names.sizeY, r.Height());
    }
    // Stores the wanted state rather than the visibility. By now the documents are closed and the
    // panels may be hidden for that reason alone, yet an open panel should come back in the next
    // run.
    profile->WriteInt(kPanelSection, names.state, panelState[slot]);
  }
  if (CBrushesPanel* brushes = BrushesPanel()) profile->WriteInt(kPanelSection, kBrushesExpanded, brushes->expanded);
}

void CMainFrame::OnCloseMsg() {
  if (!CloseAllDocuments(true)) return;  // the program stays open with all its windows
  // Must come before DestroyWindow, which destroys the panels; SavePanelPositions skips a panel
  // that has no window.
  SavePanelPositions();
  DestroyWindow();
}

// ---- child activation ----

int32_t CMainFrame::ActiveChildKind() {
  MDIChildWnd* child = MDIGetActive();
  return child ? static_cast<int32_t>(child->SendMessage(WM_PW_FRAME_KIND)) : 0;
}

void CMainFrame::SetIndicatorsForKind(int32_t kind) {
  std::vector<uint32_t> ids;
  if (IsImageKind(kind))
    ids = {ID_SEPARATOR, ID_INDICATOR_X, ID_INDICATOR_Y};
  else if (kind == 5001 || kind == 5006)
    ids = {ID_SEPARATOR, 22023, 22022, 22036};
  else
    ids = {ID_SEPARATOR};
  // Going from one image window to another gives the same list and leaves the status bar alone, so
  // its panes are rebuilt only when the set really changes.
  if (ids == panes_) return;
  if (status_.IsWindow()) status_.SetIndicators(ids.data(), static_cast<int32_t>(ids.size()));
  panes_ = ids;
}

LRESULT CMainFrame::OnFrameActivated(WPARAM none, LPARAM frame) {
  // A nonzero first parameter says that no child is active. The second one is not read then, and
  // kind 0 hides the panels and leaves a single status pane.
  if (none != 0) {
    ApplyPanelStates(0);
    SetIndicatorsForKind(0);
    return 0;
  }
  auto* child = reinterpret_cast<Wnd*>(frame);
  const int32_t kind = child && child->IsWindow() ? static_cast<int32_t>(child->SendMessage(WM_PW_FRAME_KIND)) : 0;
  ApplyPanelStates(kind);
  SetIndicatorsForKind(kind);
  if (kind != 0)
    if (CPalettePanel* palette = PalettePanel(); palette && palette->IsWindow()) palette->Rebuild();
  return 0;
}

// ---- busy state and progress ----

LRESULT CMainFrame::OnBusy(WPARAM on, LPARAM param) {
  // Children are gathered into a list of their own, the active one first and without listing it
  // twice, and each is checked again just before its turn in case an earlier handler closed it.
  std::vector<MDIChildWnd*> children;
  if (MDIChildWnd* active = MDIGetActive()) children.push_back(active);
  for (MDIChildWnd* c : Children())
    if (std::find(children.begin(), children.end(), c) == children.end()) children.push_back(c);
  for (MDIChildWnd* c : children)
    if (c->IsWindow()) c->SendMessage(WM_PW_BUSY, on, param);
  for (CTTFrame* frame : panelFrame_)
    if (frame && frame->IsWindow()) frame->SendMessage(WM_PW_BUSY, on, param);
  // Only a value of exactly 1 means busy. While it is set, CloseAllDocuments refuses, the menu bar
  // is off and the bars are disabled, except the status bar.
  busy_ = on == 1 ? 1 : 0;
  for (ControlBar* bar : ControlBars())
    if (bar != &status_ && bar->IsWindow()) bar->EnableWindow(busy_ == 0);
  EnableMenuBar(busy_ == 0);
  return 0;
}

LRESULT CMainFrame::OnProgress(WPARAM codeParam, LPARAM value) {
  const int32_t code = static_cast<int32_t>(codeParam);
  CStatusDlg* dlg = CStatusDlg::Instance();
  CPixwright* app = ThePixwright();
  // Handles waiting messages in the middle of an operation that does not return to the main loop,
  // so the progress dialog can react. It runs before and after the code is handled, and only while
  // a level is open.
  auto pump = [&] {
    if (dlg && dlg->IsWindow() && CStatusDlg::LevelCount() > 0)
      if (App* a = App::Get()) a->PumpMessages();
  };
  pump();
  switch (code) {
    case kProgressPosition:
      if (!dlg || CStatusDlg::LevelCount() <= 0) return 0;
      dlg->SetPosition(static_cast<int32_t>(value));
      break;
    case kProgressRange:
      if (!dlg || CStatusDlg::LevelCount() <= 0) return 0;
      if (const auto* r = reinterpret_cast<const SStatusRange*>(value)) dlg->SetRange(r->low, r->high);
      break;
    case kProgressBeginWait:
      if (App* a = App::Get()) a->BeginWaitCursor();
      return 0;
    case kProgressEndWait:
      if (App* a = App::Get()) a->EndWaitCursor();
      return 0;
    case kProgressPushLevel: {
      if (!dlg) return 0;
      int32_t* stop = app ? &app->StopFlag() : nullptr;
      // Cleared before the dialog gets its address, so a stop left over from an earlier operation
      // does not end this one at once.
      if (stop) *stop = 0;
      dlg->PushLevel(stop);
      if (const auto* level = reinterpret_cast<const SStatusLevel*>(value)) {
        // A textId of -1 means the text pointer is used instead; when that is null too, the dialog
        // keeps its present text. A string resource that is not found gives an empty text.
        if (level->textId != -1)
          dlg->SetText(LoadStringResource(static_cast<uint32_t>(level->textId)).value_or(""));
        else if (level->text)
          dlg->SetText(level->text);
      }
      break;
    }
    case kProgressPopLevel:
      if (dlg) dlg->PopLevel();
      break;
    default:
      if (!dlg || CStatusDlg::LevelCount() <= 0) return 0;
      break;
  }
  pump();
  // A nonzero answer tells the sender that the user asked to stop. The early returns above answer
  // 0, so without an open level an operation simply goes on.
  return dlg ? dlg->StopRequested() : 0;
}

LRESULT CMainFrame::OnScannedImage(WPARAM, LPARAM imageParam) {
  // The sender gives the image away with the message and must not use it afterwards.
  std::unique_ptr<CPixMap> image(reinterpret_cast<CPixMap*>(imageParam));
  if (image) NewImageFromScan(image);  // a failure leaves the image with us, which frees it
  return -1;
}

// ---- panels ----

LRESULT CMainFrame::OnPanelQuery(WPARAM what, LPARAM index) {
  switch (what) {
    case kPanelRaiseMain: BringWindowToTop(); return 0;
    case kPanelCount: return static_cast<LRESULT>(panelList_.size());
    // Indexes run from 0 to the count less 1. The count includes panels that have gone since, so a
    // caller walking the list must expect null for a valid index.
    case kPanelAt:
      if (index < 0 || static_cast<size_t>(index) >= panelList_.size()) return 0;
      return reinterpret_cast<LRESULT>(Wnd::FromSerial(panelList_[static_cast<size_t>(index)]));
    default: return 0;
  }
}

LRESULT CMainFrame::OnPanelClosed(WPARAM id, LPARAM state) {
  // An id that matches no panel changes nothing. The new state keeps ApplyPanelStates from showing
  // a closed panel again at the next activation.
  for (int32_t i = 0; i < 4; ++i)
    if (kPanelIds[i] == id) panelState[i] = static_cast<int32_t>(state);
  return 0;
}

void CMainFrame::OnPanelCommand(uint32_t id) {
  const int32_t i = PanelIndexOfCommand(id);
  CTTFrame* frame = i >= 0 ? panelFrame_[i] : nullptr;
  if (!frame || !frame->IsWindow() || !IsImageKind(ActiveChildKind())) return;
  // The toggle goes by what is on screen, not by panelState, and then brings panelState into line
  // with it.
  const bool shown = frame->IsWindowVisible();
  panelState[i] = shown ? 0 : 1;
  frame->ShowWindow(shown ? SW_HIDE : SW_SHOWNOACTIVATE);
}

void CMainFrame::OnUpdatePanelCommand(CmdUI* ui) {
  const int32_t i = PanelIndexOfCommand(ui->Id());
  CTTFrame* frame = i >= 0 ? panelFrame_[i] : nullptr;
  // A panel that is not built has nothing to show.
  ui->Enable(frame && frame->IsWindow() && IsImageKind(ActiveChildKind()));
  // The check mark follows the visibility, so a panel wanted but hidden for a window of another
  // kind shows unchecked.
  ui->SetCheck(frame && frame->IsWindow() && frame->IsWindowVisible() ? 1 : 0);
}

// ---- the toolbar menu, timers, size and activation ----

LRESULT CMainFrame::OnToolbarMenu(WPARAM, LPARAM point) {
  auto menu = Menu::Load(IDR_TOOLBARS_MENU);
  if (!menu) return 0;
  Menu* popup = menu->GetSubMenu(0) ? menu->GetSubMenu(0) : menu.get();
  // The user's toolbars by name, before the separator above Customize.
  int32_t at = popup->GetMenuItemCount() - 2;
  // With 7 items in the popup the first name goes in at 5 and pushes the last two down. The
  // command comes from the toolbar's slot, not its place in the menu: slot 3 gets 32504 even when
  // it is the only one.
  for (int32_t i = 0; i < kUserToolBars; ++i)
    if (ToolBar* bar = customizer_ ? customizer_->UserToolBar(i) : nullptr)
      popup->InsertItem(at++, kFirstUserToolBarCommand + static_cast<uint32_t>(i), bar->GetWindowText());
  TrackPopupMenu(*popup, TPM_LEFTALIGN, PointFromLParam(point), this);
  return 0;
}

void CMainFrame::OnTimerMsg(uintptr_t id) {
  if (id != kFocusTimer) return;
  if (!focusRestore_) return;
  // The count starts at 0, so the focus is tried on 11 ticks of 100 ms, and the twelfth finds 11
  // and stops the timer. Trying repeatedly covers focus changes that arrive shortly after the
  // activation.
  if (focusTicks_ > 10) {
    focusRestore_ = 0;
    KillTimer(kFocusTimer);
    return;
  }
  ++focusTicks_;
  if (Wnd* w = Wnd::FromSerial(focusSerial_); w && GetFocus() != w) w->SetFocus();
}

void CMainFrame::OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy) {
  FrameWnd::OnSizeMsg(kind, cx, cy);
  if (kind == SIZE_MAXIMIZED) showCommand_ = 3;
}

void CMainFrame::OnActivateApp(bool active, uint32_t) {
  if (!active) {
    // When no window has the focus, the serial from the last time is kept.
    if (Wnd* f = GetFocus()) focusSerial_ = f->Serial();
    return;
  }
  // The timer is started only if the remembered window still exists; OnTimerMsg then does the
  // actual restoring.
  if (Wnd::FromSerial(focusSerial_)) {
    focusRestore_ = 1;
    focusTicks_ = 0;
    SetTimer(kFocusTimer, 100);
  }
}

// ---- the shell's open command ----

LRESULT CMainFrame::OnDDEExecute(WPARAM, LPARAM text) {
  const char* command = reinterpret_cast<const char*>(text);
  // Accepts at most 519 characters. The bounded length test stops at 520, so a text without an end
  // is not read further.
  if (!command || strnlen(command, 520) >= 520) return 0;
  const std::string copy(command);
  // A disabled main window, as under a modal dialog, ignores the command; the answer is 0 either
  // way.
  if (IsWindowEnabled())
    if (CPixwright* app = ThePixwright()) app->OnDDECommand(copy);
  return 0;
}

// Files dropped from the desktop open as files named on the command line do, in the order the
// desktop gave them.
LRESULT CMainFrame::OnDropFiles(WPARAM drop, LPARAM) {
  const auto* files = reinterpret_cast<const DropFiles*>(drop);
  CPixwright* app = ThePixwright();
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  if (app && IsWindowEnabled())
    for (uint32_t i = 0, n = DragQueryFile(files, 0xFFFFFFFFu, nullptr); i < n; ++i) {
      std::string path;
      if (DragQueryFile(files, i, &path) > 0) app->OpenWorker(path);
    }
  // Runs even when the files were ignored, because it releases the memory of the drop.
  DragFinish(files);
  return 0;
}

// ---- Windows... and About ----

namespace {

// The open image windows by caption; OK activates the chosen one.
class CWindowsDlg : public Dialog {
public:
  CWindowsDlg(CMainFrame* frame) : Dialog(IDD_WINDOWS), frame_(frame) {}
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    windows_ = frame_->ImageWindows();
    if (auto* list = dynamic_cast<ListBox*>(GetDlgItem(IDC_WINDOWS_LIST))) {
      // The row number serves OnOK as index into windows_, so the rows must keep the order in
      // which they are added.
      for (MDIChildWnd* w : windows_) list->AddString(w->GetWindowText());
      if (!windows_.empty()) list->SetCurSel(0);
    }
    return true;
  }
  void OnOK() override {
    if (auto* list = dynamic_cast<ListBox*>(GetDlgItem(IDC_WINDOWS_LIST))) {
      const int32_t i = list->GetCurSel();
      // Without a selection the index is negative, and OK then just closes the dialog.
      if (i >= 0 && i < static_cast<int32_t>(windows_.size()) && windows_[static_cast<size_t>(i)]->IsWindow())
        windows_[static_cast<size_t>(i)]->MDIActivate();
    }
    EndDialog(IDOK);
  }

private:
  CMainFrame* frame_;
  std::vector<MDIChildWnd*> windows_;
};

}  // namespace

void CMainFrame::OnWindowsDialog() {
  CWindowsDlg dlg(this);
  dlg.DoModal();
}

void CMainFrame::OnAbout() { CSplashWnd::ShowSplashScreen(this, false); }

// Started without the splash (-nologo), the program has no About box to show.
void CMainFrame::OnUpdateAbout(CmdUI* ui) { ui->Enable(CSplashWnd::SplashScreenEnabled()); }

void CMainFrame::OnAboutProducts() { CProductsWnd::Show(this); }

void CMainFrame::OnCustomize() {
  // At most one customize dialog is open; a second command brings it to the front. It is modeless,
  // so it outlives this call, and DestroyWindow finds it through Current().
  if (CustomizeDialog* open = CustomizeDialog::Current()) {
    open->BringWindowToTop();
    return;
  }
  auto* dlg = new CustomizeDialog(*customizer_, this);
  if (!dlg->CreateModeless(this)) {
    delete dlg;
    return;
  }
  dlg->CenterWindow();
  dlg->ShowWindow(SW_SHOW);
}

void CMainFrame::OnUserToolBar(uint32_t id) {
  ToolBar* bar = customizer_->UserToolBar(static_cast<int32_t>(id - kFirstUserToolBarCommand));
  if (!bar) return;
  // Flips the toolbar's present visibility, after which the layout is computed again so that the
  // MDI area fills or gives up the space.
  ShowControlBar(bar, !bar->IsWindowVisible());
  RecalcLayout();
}

void CMainFrame::OnUpdateUserToolBar(CmdUI* ui) {
  ToolBar* bar = customizer_ ? customizer_->UserToolBar(static_cast<int32_t>(ui->Id() - kFirstUserToolBarCommand)) : nullptr;
  ui->Enable(bar != nullptr);
  ui->SetCheck(bar && bar->IsWindowVisible() ? 1 : 0);
}

void CMainFrame::OnKeyboardMap() {
  // Stands in when the frame has no accelerator table, so the rows are built from an empty table
  // and the menu.
  const AccelTable none{};
  KeyboardMapDialog dlg(KeyboardMapRows(GetAccelTable() ? *GetAccelTable() : none, GetMenu()), this);
  dlg.DoModal();
}
