/*
 * Shows the options of the current tool in one dialog whose control groups overlap, so a change of
 * tool hides them all and then shows those that GroupsOf names. Values live in ToolSettings() and
 * in the cell tools' scale: UpdateToolOptions copies them to the controls, while SyncToolOptions
 * reads the tolerance and check boxes back. Setting text raises change notifications, so
 * `syncing_` marks text written by the panel itself. Commands go to the main window first, and the
 * panel then brings its own buttons and fields into line.
 */
#include "editor/panels/tool_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor_res.h"
#include "editor/panels/tool_frame.h"
#include "editor/panels/tool_settings.h"
#include "editor/views/zoom_view.h"
#include "imagedoc/separation/shapes_list.h"
#include "platform/core/cmd_ui.h"
#include "platform/ui/controls.h"

using namespace plat;

namespace {

struct SToolTitle {
  uint32_t id;
  const char* title;
};
constexpr SToolTitle kTitles[] = {
    {ID_TOOL_ZOOM, "Zoom tool"},       {ID_TOOL_SELECT, "Select tool"},     {ID_TOOL_SELECT_REGION, "Select Region tool"},
    {ID_TOOL_WAND, "Magic Wand tool"}, {ID_TOOL_PEN, "Pencil tool"},        {ID_TOOL_BRUSH, "Brush tool"},
    {ID_TOOL_ERASER, "Eraser tool"},   {ID_TOOL_FILL, "Fill tool"},         {ID_TOOL_LINE, "Line tool"},
    {ID_TOOL_POLYGON, "Polygon tool"}, {ID_TOOL_RECT, "Rectangle tool"},    {ID_TOOL_ELLIPSE, "Ellipse tool"},
    {ID_TOOL_TEXT, "Text tool"},       {ID_TOOL_SCALE, "Scale tool"},       {ID_TOOL_METRICS, "Metrics tool"},
    {ID_TOOL_EYEDROPPER, "Eye Dropper tool"}, {ID_TOOL_CELL_SELECT, "Cell tool"}, {ID_TOOL_CELL_KNIFE, "Knife tool"},
};

// The groups a tool may show; the paste-mode buttons always show.
enum Group : uint32_t { kSelection = 1, kZoom = 2, kTablet = 4, kScale = 8, kTolerance = 16, kPencil = 32, kShapes = 64 };

// Unused places in `ids` hold 0, which the loops over the groups skip.
struct SGroupControls {
  Group group;
  uint32_t ids[4];
};
constexpr SGroupControls kGroups[] = {
    {kSelection, {ID_SELECTION_NEW, ID_SELECTION_ADD, ID_SELECTION_SUBTRACT, ID_SELECTION_INTERSECT}},
    {kZoom, {ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT, ID_VIEW_FIT_TO_WINDOW, ID_VIEW_ACTUAL_PIXELS}},
    {kTablet, {ID_TABLET_SETUP, 0, 0, 0}},
    {kScale, {ID_CELLS_AUTO_SCALE, IDC_TOOL_SCALE_LABEL, ID_CELLS_SCALE_FIELD, IDC_TOOL_SCALE_SPIN}},
    {kTolerance, {IDC_TOOL_TOLERANCE_LABEL, IDC_TOOL_TOLERANCE, IDC_TOOL_TOLERANCE_SPIN, 0}},
    {kPencil, {IDC_TOOL_ANTIALIASED, 0, 0, 0}},
    {kShapes, {IDC_TOOL_FILL_INTERIOR, 0, 0, 0}},
};

// The result is a set of bits, so the wand's selection and tolerance groups give 1 | 16 = 17.
// Tools not listed get 0 and show just the paste buttons.
uint32_t GroupsOf(uint32_t toolId) {
  switch (toolId) {
    case ID_TOOL_ZOOM: return kZoom;
    case ID_TOOL_SELECT:
    case ID_TOOL_SELECT_REGION: return kSelection;
    case ID_TOOL_WAND: return kSelection | kTolerance;
    case ID_TOOL_PEN: return kPencil;
    case ID_TOOL_BRUSH:
    case ID_TOOL_ERASER:
    case ID_TOOL_LINE: return kTablet;
    case ID_TOOL_FILL: return kTolerance;
    case ID_TOOL_POLYGON:
    case ID_TOOL_RECT:
    case ID_TOOL_ELLIPSE: return kShapes;
    case ID_TOOL_SCALE: return kScale;
    default: return 0;
  }
}

// The picture buttons: id, picture, tooltip.
struct SPictureButton {
  uint32_t id;
  uint32_t picture;
  const char* tip;
};
constexpr SPictureButton kPictureButtons[] = {
    {ID_PASTE_TRANSPARENT, IDB_PASTE_TRANSPARENT, "Transparent"},
    {ID_PASTE_OPAQUE, IDB_PASTE_OPAQUE, "Opaque"},
    {ID_SELECTION_NEW, IDB_SELECT_NEW, "New selection"},
    {ID_SELECTION_ADD, IDB_SELECT_ADD, "Add to selection"},
    {ID_SELECTION_SUBTRACT, IDB_SELECT_SUBTRACT, "Subtract from selection"},
    {ID_SELECTION_INTERSECT, IDB_SELECT_INTERSECT, "Intersect with selection"},
    {ID_VIEW_ZOOM_IN, IDB_TOOL_ZOOM_IN, "Zoom In"},
    {ID_VIEW_ZOOM_OUT, IDB_TOOL_ZOOM_OUT, "Zoom Out"},
    {ID_VIEW_FIT_TO_WINDOW, IDB_TOOL_ZOOM_FIT, "Fit to Window"},
    {ID_VIEW_ACTUAL_PIXELS, IDB_TOOL_ZOOM_ACTUAL, "Actual Pixels"},
    {ID_CELLS_AUTO_SCALE, IDB_AUTO_SCALE, "Auto Scale"},
};
// Indexed by a button's distance from ID_SELECTION_NEW, so the four command ids must be
// consecutive and in this order. The values are not the indexes: the fourth button stands for 4.
constexpr int32_t kSelectionModes[] = {0, 1, 2, 4};
// The table and `buttons_` are walked with the same index and must stay equally long.
static_assert(std::size(kPictureButtons) == CDlgToolOptions::kPictureButtonCount);

std::string FormatScale(double value) {
  // A huge value is cut at 63 characters instead of running over the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

std::string_view ToolOptionsTitle(uint32_t toolId) {
  for (const SToolTitle& t : kTitles)
    if (t.id == toolId) return t.title;
  return "Tool Options";
}

// `transparency` runs against its name: 1 is opaque and 0 transparent.
CDlgToolOptions::CDlgToolOptions(Wnd* parent) : Dialog(IDD_TOOL_OPTIONS, parent) {
  // Paste mode 0 of the views is opaque.
  transparency = CZoomView::SharedDrawMode() == 0 ? 1 : 0;
}

CDlgToolOptions::~CDlgToolOptions() {
  // The window is destroyed while this class and its buttons are still whole, as its last messages
  // may reach them.
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CDlgToolOptions::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CDlgToolOptions::OnShowWindowMsg>(WM_SHOWWINDOW),
      MapMessage<&CDlgToolOptions::OnTimerMsg>(WM_TIMER),
      MapMessage<&CDlgToolOptions::OnIdleUpdate>(WM_IDLEUPDATECMDUI),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CDlgToolOptions::OnInitDialog() {
  Dialog::OnInitDialog();
  // The buttons must be attached before SetUp, which gives them their pictures and pressed states.
  for (size_t i = 0; i < std::size(kPictureButtons); ++i) buttons_[i].SubclassDlgItem(kPictureButtons[i].id, this);
  for (CCheckButton& b : buttons_) b.flat = 1;
  EnableToolTips(true);
  SetUp();
  // False tells the system not to move the keyboard focus to a default control.
  return false;
}

void CDlgToolOptions::SetUp() {
  // Several paths call this, and only the first with a window does the work.
  if (setUp || !IsWindow()) return;
  for (size_t i = 0; i < std::size(kPictureButtons); ++i) buttons_[i].SetBitmap(kPictureButtons[i].picture);
  if (auto* s = dynamic_cast<SpinButtonCtrl*>(GetDlgItem(IDC_TOOL_SCALE_SPIN))) s->SetRange32(1, 1000);
  if (auto* s = dynamic_cast<SpinButtonCtrl*>(GetDlgItem(IDC_TOOL_TOLERANCE_SPIN))) {
    // The spin writes its own position into the field it takes: not a value the user chose.
    syncing_ = true;
    s->SetRange32(1, 100);
    s->SetBuddy(GetDlgItem(IDC_TOOL_TOLERANCE));
    syncing_ = false;
  }
  // Every group overlaps another in the template: none shows until a tool asks for it.
  for (const SGroupControls& g : kGroups)
    for (uint32_t id : g.ids)
      if (Wnd* c = id ? GetDlgItem(id) : nullptr) c->ShowWindow(SW_HIDE);
  ShowTransparencyButtons();
  ShowSelectionButtons();
  // Set last, because OnCommand ignores changes of the scale field until then and so does not take
  // setup text for typing.
  setUp = 1;
}

void CDlgToolOptions::ShowToolOptions(uint32_t toolId) {
  if (!IsWindow()) return;
  SetUp();
  UpdateToolOptions();
  UpdateCommandStates();
  // Values and command states are refreshed on each call; the groups are rearranged only when the
  // tool differs.
  if (toolId == currentTool) return;
  for (const SGroupControls& g : kGroups)
    for (uint32_t id : g.ids)
      if (Wnd* c = id ? GetDlgItem(id) : nullptr) c->ShowWindow(SW_HIDE);
  for (uint32_t id : {ID_PASTE_TRANSPARENT, ID_PASTE_OPAQUE})
    if (Wnd* c = GetDlgItem(id)) c->ShowWindow(SW_SHOW);
  currentTool = toolId;
  if (Wnd* frame = GetParent()) frame->SetWindowText(ToolOptionsTitle(toolId));
  if (toolId == ID_TOOL_SCALE) SetWindowText("Scale Options");
  // This must follow the hiding above, or groups sharing a place would show on top of each other.
  const uint32_t groups = GroupsOf(toolId);
  for (const SGroupControls& g : kGroups)
    if (groups & g.group)
      for (uint32_t id : g.ids)
        if (Wnd* c = id ? GetDlgItem(id) : nullptr) c->ShowWindow(SW_SHOW);
}

CCheckButton* CDlgToolOptions::PictureButton(uint32_t id) {
  for (size_t i = 0; i < std::size(kPictureButtons); ++i)
    if (kPictureButtons[i].id == id) return &buttons_[i];
  return nullptr;
}

bool CDlgToolOptions::IsPressed(uint32_t id) const {
  for (size_t i = 0; i < std::size(kPictureButtons); ++i)
    if (kPictureButtons[i].id == id) return buttons_[i].GetCheck() != 0;
  return false;
}

void CDlgToolOptions::Press(uint32_t id, bool pressed) {
  // A press is dropped while the button is not yet attached to its control.
  if (CCheckButton* b = PictureButton(id); b && b->IsWindow()) b->SetCheck(pressed ? 1 : 0);
}

bool CDlgToolOptions::IsGroupShown(uint32_t controlId) const {
  const Wnd* c = GetDlgItem(controlId);
  // Reads the control's own style bit, so the answer holds even while the frame around it is
  // hidden.
  return c && (c->GetStyle() & WS_VISIBLE) != 0;
}

void CDlgToolOptions::SyncToolOptions() {
  // Rewriting a field below sends EN_CHANGE back through OnCommand to this method; the flag ends
  // that round at once.
  if (!IsWindow() || syncing_) return;
  syncing_ = true;
  SToolSettings& s = ToolSettings();
  s.fillInterior = IsDlgButtonChecked(IDC_TOOL_FILL_INTERIOR) ? 1 : 0;
  s.antialiased = IsDlgButtonChecked(IDC_TOOL_ANTIALIASED) ? 1 : 0;
  // The leading digits count; what follows them goes when the text is rewritten.
  toleranceText = GetDlgItemText(IDC_TOOL_TOLERANCE);
  // "12px" gives 12 and is rewritten as "12", while "abc" gives 0. Numbers too large for the
  // setting stop at the int32_t limits.
  const long value = std::strtol(toleranceText.c_str(), nullptr, 10);
  s.tolerance = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
  toleranceText = std::to_string(s.tolerance);
  // Written only when different, which spares the caret and a needless notification.
  if (GetDlgItemText(IDC_TOOL_TOLERANCE) != toleranceText) SetDlgItemText(IDC_TOOL_TOLERANCE, toleranceText);
  // The scale runs the other way from the tolerance: the field is refreshed from the cell tools,
  // and typed scales are taken by OnScaleChanged.
  scaleText = FormatScale(GetCellToolsScale());
  if (GetDlgItemText(ID_CELLS_SCALE_FIELD) != scaleText) SetDlgItemText(ID_CELLS_SCALE_FIELD, scaleText);
  ShowSpinPositions();
  syncing_ = false;
}

void CDlgToolOptions::UpdateToolOptions() {
  // During a sync the controls are the source, so they must not be overwritten from here.
  if (!IsWindow() || syncing_) return;
  syncing_ = true;
  const SToolSettings& s = ToolSettings();
  toleranceText = std::to_string(s.tolerance);
  if (GetDlgItemText(IDC_TOOL_TOLERANCE) != toleranceText) SetDlgItemText(IDC_TOOL_TOLERANCE, toleranceText);
  CheckDlgButton(IDC_TOOL_ANTIALIASED, s.antialiased ? 1 : 0);
  CheckDlgButton(IDC_TOOL_FILL_INTERIOR, s.fillInterior ? 1 : 0);
  scaleText = FormatScale(GetCellToolsScale());
  if (GetDlgItemText(ID_CELLS_SCALE_FIELD) != scaleText) SetDlgItemText(ID_CELLS_SCALE_FIELD, scaleText);
  ShowSpinPositions();
  syncing_ = false;
}

void CDlgToolOptions::ShowSpinPositions() {
  // A step goes on from the value shown, not from where the arrows were last left.
  if (auto* s = dynamic_cast<SpinButtonCtrl*>(GetDlgItem(IDC_TOOL_TOLERANCE_SPIN)))
    s->SetPos32(ToolSettings().tolerance);
  if (auto* s = dynamic_cast<SpinButtonCtrl*>(GetDlgItem(IDC_TOOL_SCALE_SPIN)))
    s->SetPos32(static_cast<int32_t>(std::lround(std::clamp(GetCellToolsScale(), -1e9, 1e9))));
}

void CDlgToolOptions::SetSelectionMode(int32_t mode) {
  // A mode outside kSelectionModes, such as 3, leaves all four buttons up.
  selectionMode = mode;
  ShowSelectionButtons();
}

void CDlgToolOptions::SetTransparency(int32_t opaque) {
  transparency = opaque ? 1 : 0;
  ShowTransparencyButtons();
}

void CDlgToolOptions::ShowSelectionButtons() {
  if (!IsWindow()) return;
  for (uint32_t i = 0; i < 4; ++i) Press(ID_SELECTION_NEW + i, selectionMode == kSelectionModes[i]);
}

void CDlgToolOptions::ShowTransparencyButtons() {
  if (!IsWindow()) return;
  Press(ID_PASTE_TRANSPARENT, transparency == 0);
  Press(ID_PASTE_OPAQUE, transparency == 1);
}

void CDlgToolOptions::UpdateCommandStates() {
  Wnd* main = PanelsMainWindow();
  Wnd* tablet = GetDlgItem(ID_TABLET_SETUP);
  if (!main || !tablet) return;
  CmdUI ui(ID_TABLET_SETUP);
  main->OnCmdMsg(ID_TABLET_SETUP, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  // The main window's handlers decide. If none of them sets a state, the button is disabled.
  const bool enable = ui.WasEnableSet() && ui.IsEnabled();
  // This runs at idle time, so the button is touched only when its state really changes.
  if (tablet->IsWindowEnabled() != enable) tablet->EnableWindow(enable);
}

LRESULT CDlgToolOptions::OnIdleUpdate(WPARAM, LPARAM) {
  UpdateCommandStates();
  return 0;
}

bool CDlgToolOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The active view's handlers run first, as for the menu's commands.
  if (Wnd* main = PanelsMainWindow()) main->SendMessage(WM_COMMAND, wParam, lParam);
  // The forwarded command may have taken the panel's window down, and then there are no controls
  // left to update.
  if (!IsWindow()) return true;
  const uint32_t id = LOWORD(wParam);
  const uint32_t code = HIWORD(wParam);
  switch (id) {
    case ID_SELECTION_NEW:
    case ID_SELECTION_ADD:
    case ID_SELECTION_SUBTRACT:
    case ID_SELECTION_INTERSECT:
      // A click that released the active button leaves the mode alone, and the redraw presses it
      // again, so the four act as radio buttons.
      if (IsPressed(id)) selectionMode = kSelectionModes[id - ID_SELECTION_NEW];
      ShowSelectionButtons();
      return true;
    case ID_PASTE_TRANSPARENT:
    case ID_PASTE_OPAQUE:
      // The view took the command whatever the button showed, so the panel shows the mode it set.
      SetTransparency(id == ID_PASTE_OPAQUE ? 1 : 0);
      return true;
    case IDC_TOOL_FILL_INTERIOR:
    case IDC_TOOL_ANTIALIASED:
    case IDC_TOOL_TOLERANCE:
      // The edit field counts on EN_CHANGE and the boxes on BN_CLICKED. Other notifications, such
      // as focus changes, go on to the base class.
      if (id == IDC_TOOL_TOLERANCE ? code != EN_CHANGE : code != BN_CLICKED) break;
      // The sync below does the work of a waiting commit, so its timer is dropped.
      if (pendingTimer) {
        KillTimer(kCommitTimer);
        pendingTimer = 0;
      }
      SyncToolOptions();
      return true;
    case ID_CELLS_AUTO_SCALE:
      // The view ran Auto Scale through the forward above: once, one undo record.
      SyncToolOptions();
      return true;
    case ID_CELLS_SCALE_FIELD:
      // Text the panel writes itself during setup or a sync is not a scale the user entered.
      if (code == EN_CHANGE && setUp && !syncing_) OnScaleChanged();
      return true;
    default: break;
  }
  return Dialog::OnCommand(wParam, lParam);
}

void CDlgToolOptions::OnScaleChanged() {
  scaleText = GetDlgItemText(ID_CELLS_SCALE_FIELD);
  // Only a leading number is needed, so "1.5x" sets 1.5. With "abc" nothing is read and the scale
  // stays as it was.
  double value = 0;
  // "nan" and "inf" read as numbers too, but no cell can take them.
  if (std::sscanf(scaleText.c_str(), "%lf", &value) == 1 && std::isfinite(value)) {
    // The field already shows what the user typed; the value coming back must not rewrite it.
    syncing_ = true;
    SetCellToolsScale(value);
    syncing_ = false;
  }
  // The forward in OnCommand reached the main window before the new scale was stored. This second
  // command, with code 0, follows it, and is sent even when the text held no number.
  if (Wnd* main = PanelsMainWindow()) main->SendMessage(WM_COMMAND, ID_CELLS_SCALE_FIELD, 0);
}

bool CDlgToolOptions::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && hdr->code == UDN_DELTAPOS && hdr->idFrom == IDC_TOOL_SCALE_SPIN) {
    // The scale keeps its hundredths: the arrows step the value shown, which the field's
    // change then hands on like typing.
    const auto* step = reinterpret_cast<NMUPDOWN*>(hdr);
    // `syncing_` is left clear on purpose so that the change reaches OnScaleChanged. From 1.25 a
    // step of 1 gives 2.25, and from 0.50 a step of -1 stops at 0.00.
    SetDlgItemText(ID_CELLS_SCALE_FIELD, FormatScale(std::max(GetCellToolsScale() + step->iDelta, 0.0)));
    if (result) *result = 0;
    return true;
  }
  if (!hdr || (hdr->code != TTN_NEEDTEXT && hdr->code != TTN_NEEDTEXTW))
    return Dialog::OnNotify(wParam, lParam, result);
  auto* info = reinterpret_cast<NMTTDISPINFO*>(hdr);
  uintptr_t id = hdr->idFrom;
  // With TTF_IDISHWND the notification identifies the tool by its window instead of its id, so the
  // control id is fetched from that window.
  if ((info->uFlags & TTF_IDISHWND) && id != 0) id = reinterpret_cast<Wnd*>(id)->GetDlgCtrlID();
  // A control found in neither place gets an empty tip.
  const char* tip = id == ID_TABLET_SETUP ? "Tablet Options" : "";
  for (const SPictureButton& b : kPictureButtons)
    if (b.id == id) tip = b.tip;
  // The tip is cut to leave room for the terminator in the fixed buffer.
  const size_t n = std::min(std::strlen(tip), sizeof info->szText - 1);
  std::memcpy(info->szText, tip, n);
  info->szText[n] = '\0';
  info->lpszText = nullptr;
  if (result) *result = 0;
  return true;
}

void CDlgToolOptions::OnShowWindowMsg(bool show, uint32_t) {
  if (!show) return;
  SetUp();
  // Passing the tool already shown refreshes values and states without rearranging the groups.
  ShowToolOptions(currentTool);
}

void CDlgToolOptions::OnTimerMsg(uintptr_t id) {
  if (id != kCommitTimer) return;
  // A window timer repeats until it is killed, so this makes the commit happen once.
  KillTimer(kCommitTimer);
  pendingTimer = 0;
  SyncToolOptions();
}
