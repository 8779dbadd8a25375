/*
 * Runs the dialogs that choose an image's colour mode and its size. In the colour part the mode
 * decides the list of depths and the depth decides the list of tables, so a change refills the
 * lists below it and ends in UpdateControls, which turns list positions into the fields of values.
 * New Image adds a width and a height that can be linked by a fixed proportion, and the Open Image
 * dialog has the size part alone. The counters echo_ and exchanging_ keep handlers from answering
 * changes the code makes itself.
 */
#include "imagedoc/dialogs/new_image_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bitmapfont/tables/color_tables.h"
#include "foundation/larray.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "imagedoc/document/new_image_limits.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/core/user_prompt.h"

using namespace plat;

namespace {

// Indexed by mode - 1, so mode 1 is black and white, 2 grey and 3 colour. The method names below
// follow values.method in the same way.
constexpr const char* kModeNames[] = {"Black & White", "Grayscale", "Color"};
constexpr const char* kMethodNames[] = {"Luminosity", "Opacity", "Color"};
// In the order of adaptiveLevel 1 to 3. FillTableList puts them after the standard tables, and
// UpdateControls works the level out from the position.
constexpr const char* kAdaptiveNames[] = {"Adaptive (poor quality)", "Adaptive (normal quality)",
                                          "Adaptive (fine quality)"};
constexpr uint32_t kProgramTitle = 51566;
constexpr int32_t kMaxHeight = 32767;

// Null when the template lacks the control or has another kind there. The callers test for it, so
// one class can serve templates with fewer controls.
ComboBox* Combo(Dialog& dlg, uint32_t id) { return dynamic_cast<ComboBox*>(dlg.GetDlgItem(id)); }

void Show(Dialog& dlg, uint32_t id, bool on) {
  if (Wnd* w = dlg.GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

// The depth a mode starts with: 1 bit for black and white, 8 for grey and 32 for colour.
int32_t DepthOfMode(int32_t mode) { return mode == 2 ? 8 : mode == 3 ? 32 : 1; }

}  // namespace

// One set shared by the dialogs built without values of their own, so they see each other's
// choices.
SColorModeValues& ColorModeValues() {
  static SColorModeValues values;
  return values;
}

void LoadColorModeValues() {
  SColorModeValues& v = ColorModeValues();
  const SAppSettings* s = AppSettings();
  // Without settings the values stay as they were.
  if (!s) return;
  v.mode = std::clamp(s->General.ColorMode, 1, 3);
  v.depth = DepthOfMode(v.mode);
  v.adaptiveLevel = std::clamp(s->General.Quality, 1, 3);
  // An adaptive choice is saved as table 0. The next load turns that into table 1 with adaptive
  // off.
  v.colorTable = std::max(1, s->Editor.ColorTable);
  v.adaptive = 0;
}

// The depths rise within each list. FillDepthList relies on that when it stops at the first depth
// that is not allowed.
const std::vector<int32_t>& ModeDepths(int32_t mode) {
  static const std::vector<int32_t> lists[3] = {{1}, {2, 4, 8}, {2, 4, 8, 16, 32}};
  return lists[std::clamp(mode, 1, 3) - 1];
}

// Runs parallel to ModeDepths: the same position names the same depth, so the two must change
// together.
const std::vector<std::string>& ModeDepthNames(int32_t mode) {
  static const std::vector<std::string> lists[3] = {
      {"Black & White (1 bit)"},
      {"4 (2 bits)", "16 (4 bits)", "256 (8 bits)"},
      {"4 (2 bits)", "16 (4 bits)", "256 (8 bits)", "Thousands (16 bits)", "Millions (32 bits)"}};
  return lists[std::clamp(mode, 1, 3) - 1];
}

// ---- the colour-mode part ----

CFontColorModeDialog::CFontColorModeDialog(uint32_t templateId, Wnd* parent)
    : Dialog(templateId, parent), values(ColorModeValues()) {
  // The member values refers to the shared set, so loading after it is bound still fills what the
  // dialog uses.
  LoadColorModeValues();
}

// Works on the caller's values and does not load the settings over them.
CFontColorModeDialog::CFontColorModeDialog(uint32_t templateId, SColorModeValues& ownValues, Wnd* parent)
    : Dialog(templateId, parent), values(ownValues) {}

const MessageMap* CFontColorModeDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CFontColorModeDialog::OnModeSel>(CBN_SELCHANGE, IDC_COLOR_MODE),
      MapControl<&CFontColorModeDialog::OnDepthSel>(CBN_SELCHANGE, IDC_COLOR_DEPTH),
      MapControl<&CFontColorModeDialog::OnTableSel>(CBN_SELCHANGE, IDC_COLOR_TABLE),
      MapControl<&CFontColorModeDialog::OnMethodSel>(CBN_SELCHANGE, IDC_COLOR_METHOD),
      MapControl<&CFontColorModeDialog::OnQualityEdited>(EN_CHANGE, IDC_COLOR_QUALITY),
      MapMessage<&CFontColorModeDialog::OnQualityScrolled>(WM_HSCROLL),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

void CFontColorModeDialog::DoDataExchange(DataExchange* dx) {
  Dialog::DoDataExchange(dx);
  if (dx->saveAndValidate) {
    // Reads the lists as positions; values.depth and values.colorTable follow later, in
    // UpdateControls.
    ReadControls();
    if (hasConversion) ExchangeThresholdColour(dx);
    return;
  }
  if (ComboBox* c = Combo(*this, IDC_COLOR_MODE)) {
    // The position is looked up because the grey mode may be missing: with modes 1 and 3 offered,
    // mode 3 stands at position 1.
    const auto at = std::find(modes.begin(), modes.end(), values.mode);
    c->SetCurSel(at == modes.end() ? 0 : static_cast<int32_t>(at - modes.begin()));
  }
  if (ComboBox* c = Combo(*this, IDC_COLOR_DEPTH)) c->SetCurSel(depthIndex);
  if (ComboBox* c = Combo(*this, IDC_COLOR_TABLE)) c->SetCurSel(tableIndex);
  if (!hasConversion) return;
  // Setting the quality text sends EN_CHANGE, which OnQualityEdited must not take for typing.
  ++echo_;
  if (ComboBox* c = Combo(*this, IDC_COLOR_METHOD)) c->SetCurSel(std::clamp(values.method, 1, 3) - 1);
  DDX_Slider(dx, IDC_COLOR_QUALITY_SLIDER, values.quality);
  DDX_Text(dx, IDC_COLOR_QUALITY, values.quality);
  ExchangeThresholdColour(dx);
  --echo_;
}

void CFontColorModeDialog::ReadControls() {
  if (ComboBox* c = Combo(*this, IDC_COLOR_MODE)) {
    const int32_t k = c->GetCurSel();
    // With nothing selected the position is -1 and the mode stays. Depth and table fall back to
    // position 0 instead.
    if (k >= 0 && k < static_cast<int32_t>(modes.size())) values.mode = modes[static_cast<size_t>(k)];
  }
  if (ComboBox* c = Combo(*this, IDC_COLOR_DEPTH)) depthIndex = std::max(0, c->GetCurSel());
  if (ComboBox* c = Combo(*this, IDC_COLOR_TABLE)) tableIndex = std::max(0, c->GetCurSel());
  if (!hasConversion) return;
  if (ComboBox* c = Combo(*this, IDC_COLOR_METHOD)) values.method = std::clamp(c->GetCurSel() + 1, 1, 3);
  if (auto* slider = dynamic_cast<SliderCtrl*>(GetDlgItem(IDC_COLOR_QUALITY_SLIDER)))
    values.quality = std::clamp(slider->GetPos(), 0, 100);
}

// Picks the largest allowed depth of the mode that is not above the present one, and goes to black
// and white if there is none. The lower bound of 2 lets a change from 1 bit succeed: the limit
// becomes 2, so 2 bits are chosen if allowed.
void CFontColorModeDialog::AdjustDepthToAllowed() {
  SColorModeValues& v = values;
  auto blackWhite = [&] {
    v.mode = 1;
    v.depth = 1;
  };
  if (blackWhiteOnly) return blackWhite();
  if (v.mode == 3) {
    for (int32_t d : {32, 16, 8, 4, 2})
      if (d <= std::max(v.depth, 2) && IsDepthAllowed(d, false)) {
        v.depth = d;
        return;
      }
    return blackWhite();
  }
  if (v.mode == 2) {
    for (int32_t d : {8, 4, 2})
      if (d <= std::max(v.depth, 2) && IsDepthAllowed(d, true)) {
        v.depth = d;
        return;
      }
    return blackWhite();
  }
  blackWhite();
}

bool CFontColorModeDialog::OnInitDialog() {
  const bool r = Dialog::OnInitDialog();
  // Settles mode and depth before the lists are filled, since both lists depend on them.
  AdjustDepthToAllowed();
  modes.clear();
  modes.push_back(1);
  // A mode is offered when its smallest depth, 2 bits, is allowed.
  if (IsDepthAllowed(2, true)) modes.push_back(2);
  if (IsDepthAllowed(2, false)) modes.push_back(3);
  if (modes.size() == 1) {
    values.mode = 1;
    values.depth = 1;
    // Black and white is all that is left, so UpdateControls disables the mode list.
    blackWhiteOnly = 1;
  }
  if (ComboBox* c = Combo(*this, IDC_COLOR_MODE)) {
    c->ResetContent();
    for (int32_t m : modes) c->AddString(kModeNames[m - 1]);
  }
  if (!hasConversion) values.quality = 50;
  FillDepthList();
  UpdateControls();
  if (hasConversion) {
    if (ComboBox* c = Combo(*this, IDC_COLOR_METHOD)) {
      c->ResetContent();
      for (const char* name : kMethodNames) c->AddString(name);
    }
    if (auto* slider = dynamic_cast<SliderCtrl*>(GetDlgItem(IDC_COLOR_QUALITY_SLIDER))) slider->SetRange(0, 100);
    SetUpThresholdColour();
  }
  // Comes last, because a selection can be set only once its list has its entries.
  UpdateData(false);
  return r;
}

void CFontColorModeDialog::FillDepthList() {
  if (blackWhiteOnly) values.mode = 1;
  const std::vector<int32_t>& depths = ModeDepths(values.mode);
  const auto at = std::find(depths.begin(), depths.end(), values.depth);
  // A depth the mode does not have falls back to the first one in its list.
  depthIndex = at == depths.end() ? 0 : static_cast<int32_t>(at - depths.begin());
  if (ComboBox* c = Combo(*this, IDC_COLOR_DEPTH)) {
    c->ResetContent();
    for (size_t i = 0; i < depths.size(); ++i) {
      // Stops instead of skipping, so that positions in the list box equal positions in
      // ModeDepths.
      if (!IsDepthAllowed(depths[i], values.mode == 2)) break;
      c->AddString(ModeDepthNames(values.mode)[i]);
    }
    // If 16 bits are asked for in colour but the list ends at 8, position 3 drops to 2, and the
    // depth below becomes 8.
    depthIndex = std::min(depthIndex, std::max(0, c->GetCount() - 1));
    c->SetCurSel(depthIndex);
  }
  values.depth = depths[static_cast<size_t>(depthIndex)];
  FillTableList();
}

// Uses depthIndex, not the old values.depth, so the index must be current before the call.
void CFontColorModeDialog::FillTableList() {
  values.depth = ModeDepths(values.mode)[static_cast<size_t>(std::clamp(
      depthIndex, 0, static_cast<int32_t>(ModeDepths(values.mode).size()) - 1))];
  std::vector<std::string> items;
  tableValues.clear();
  if (ColorTableArray* tables = GetColorTableArray()) {
    LArray indexes(sizeof(int32_t));
    tables->FillComboBox(items, values.depth, values.mode == 2, false, {}, indexes);
    // LArray counts its items from 1. The table numbers are copied to tableValues, whose positions
    // match those in the list box.
    for (uint32_t i = 1; i <= indexes.GetCount(); ++i) {
      int32_t v = 0;
      indexes.GetItem(static_cast<int32_t>(i), &v);
      tableValues.push_back(v);
    }
  }
  // Marks where the standard tables end and the adaptive entries begin.
  standardTables = static_cast<int32_t>(tableValues.size());
  const auto at = std::find(tableValues.begin(), tableValues.end(), values.colorTable);
  // A table that is not offered at this depth gives way to the first in the list.
  tableIndex = at == tableValues.end() ? 0 : static_cast<int32_t>(at - tableValues.begin());
  if (values.mode == 3 && hasConversion) {
    for (const char* name : kAdaptiveNames) items.push_back(name);
    // With 5 standard tables, level 2 gives 5 + 2 - 1 = 6, the normal-quality entry.
    if (values.adaptive) tableIndex = standardTables + std::clamp(values.adaptiveLevel, 1, 3) - 1;
  }
  if (ComboBox* c = Combo(*this, IDC_COLOR_TABLE)) {
    c->ResetContent();
    for (const std::string& name : items) c->AddString(name);
    c->SetCurSel(items.empty() ? -1 : tableIndex);
  }
}

// Shows the controls that suit the present choice and stores the depth and table that the
// positions stand for. It runs after the lists are filled, because it trusts depthIndex,
// tableIndex and standardTables.
void CFontColorModeDialog::UpdateControls() {
  if (blackWhiteOnly)
    if (Wnd* w = GetDlgItem(IDC_COLOR_MODE)) w->EnableWindow(false);
  const bool blackWhite = values.mode == 1;
  Show(*this, IDC_COLOR_DEPTH, !blackWhite);
  Show(*this, IDC_COLOR_DEPTH_LABEL, !blackWhite);
  if (hasConversion) {
    // The conversion settings matter for black and white alone, and not when the dialog has a
    // threshold of its own.
    const bool conversion = blackWhite && !HasOwnThreshold() && !HasOwnThresholdColor();
    for (uint32_t id : {IDC_COLOR_QUALITY_SLIDER, IDC_COLOR_METHOD, IDC_COLOR_QUALITY, IDC_COLOR_QUALITY_LABEL})
      Show(*this, id, conversion);
    // The threshold colour belongs to the third method, Color.
    for (uint32_t id : {IDC_COLOR_THRESHOLD_COLOR, IDC_COLOR_THRESHOLD_PICKER})
      Show(*this, id, conversion && values.method == 3);
  }
  values.depth = ModeDepths(values.mode)[static_cast<size_t>(std::clamp(
      depthIndex, 0, static_cast<int32_t>(ModeDepths(values.mode).size()) - 1))];
  // Depths of 16 and 32 bits hold colours directly and need no table.
  const bool table = values.depth > 1 && values.depth <= 8;
  Show(*this, IDC_COLOR_TABLE, table);
  Show(*this, IDC_COLOR_TABLE_LABEL, table);
  if (values.mode == 2) {
    SetDlgItemText(IDC_COLOR_DEPTH_LABEL, "Grays:");
    SetDlgItemText(IDC_COLOR_TABLE_LABEL, "Grays table:");
  } else if (values.mode == 3) {
    SetDlgItemText(IDC_COLOR_DEPTH_LABEL, "Colors:");
    SetDlgItemText(IDC_COLOR_TABLE_LABEL, "Color table:");
  }
  // Black and white takes table 1. A position below standardTables is a standard table; the three
  // after it are adaptive, where position 6 with 5 standard tables gives level 6 - 5 + 1 = 2. Any
  // other position leaves the stored choice alone.
  if (values.depth == 1) {
    values.colorTable = 1;
    values.adaptive = 0;
  } else if (tableIndex >= 0 && tableIndex < standardTables) {
    values.colorTable = tableValues[static_cast<size_t>(tableIndex)];
    values.adaptive = 0;
  } else if (values.mode == 3 && hasConversion && tableIndex >= standardTables && tableIndex < standardTables + 3) {
    values.colorTable = 0;
    values.adaptive = 1;
    values.adaptiveLevel = tableIndex - standardTables + 1;
  }
}

void CFontColorModeDialog::OnColorModeChanged() {
  // Fills the table list as well, through FillTableList.
  FillDepthList();
  UpdateControls();
}

void CFontColorModeDialog::OnDepthChanged() {
  FillTableList();
  UpdateControls();
}

void CFontColorModeDialog::OnTableChanged() { UpdateControls(); }

void CFontColorModeDialog::OnMethodChanged() { UpdateControls(); }

void CFontColorModeDialog::OnMethodSel() {
  ReadControls();
  OnMethodChanged();
}

void CFontColorModeDialog::OnQualityEdited() {
  if (echo_ || !hasConversion) return;
  ++echo_;
  const std::string text = GetDlgItemText(IDC_COLOR_QUALITY);
  char* end = nullptr;
  const long typed = std::strtol(text.c_str(), &end, 10);
  // Text without a number leaves the quality as it was. A typed 150 counts as 100 and moves the
  // slider there, while the text is left alone so as not to disturb typing.
  if (end != text.c_str()) values.quality = static_cast<int32_t>(std::clamp<long>(typed, 0, 100));
  if (auto* slider = dynamic_cast<SliderCtrl*>(GetDlgItem(IDC_COLOR_QUALITY_SLIDER))) slider->SetPos(values.quality);
  --echo_;
}

LRESULT CFontColorModeDialog::OnQualityScrolled(WPARAM, LPARAM lParam) {
  auto* slider = dynamic_cast<SliderCtrl*>(GetDlgItem(IDC_COLOR_QUALITY_SLIDER));
  // WM_HSCROLL can come from other scrolling controls too, so the sender is compared with the
  // slider.
  if (echo_ || !hasConversion || !slider || reinterpret_cast<Wnd*>(lParam) != slider) return 0;
  ++echo_;
  values.quality = std::clamp(slider->GetPos(), 0, 100);
  // Sends EN_CHANGE in turn; echo_ keeps OnQualityEdited from moving the slider back.
  SetDlgItemText(IDC_COLOR_QUALITY, std::to_string(values.quality));
  --echo_;
  return 0;
}

void CFontColorModeDialog::OnModeSel() {
  ReadControls();
  // Another mode: its depth falls back to one it offers (colour 32 to grey gives 8).
  AdjustDepthToAllowed();
  OnColorModeChanged();
}

void CFontColorModeDialog::OnDepthSel() {
  // The new position must be read first, since FillTableList takes the depth from it.
  ReadControls();
  OnDepthChanged();
}

void CFontColorModeDialog::OnTableSel() {
  ReadControls();
  OnTableChanged();
}

void CFontColorModeDialog::OnOK() {
  if (!UpdateData(true)) return;
  // UpdateData has read positions only; this turns them into the depth and table saved below.
  UpdateControls();
  if (SAppSettings* s = AppSettings()) {
    // The depth is not saved. The next load derives it from the mode, so a choice of 4-bit colour
    // comes back as 32 bits.
    s->General.ColorMode = values.mode;
    s->General.Quality = values.adaptiveLevel;
    s->Editor.ColorTable = values.colorTable;
  }
  EndDialog(IDOK);
}

// ---- New Image ----

CNewImageDlg::CNewImageDlg(Wnd* parent) : CFontColorModeDialog(IDD_NEW_IMAGE, parent) {}

const MessageMap* CNewImageDlg::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CNewImageDlg::OnWidthEdited>(EN_CHANGE, IDC_NEW_WIDTH),
      MapControl<&CNewImageDlg::OnHeightEdited>(EN_CHANGE, IDC_NEW_HEIGHT),
      MapControl<&CNewImageDlg::OnLinked>(BN_CLICKED, IDC_NEW_LINKED),
      MapControl<&CNewImageDlg::OnUseClipboard>(BN_CLICKED, IDC_NEW_CLIPBOARD),
  };
  // Chains to the colour part, so its list handlers work in this dialog too.
  static constexpr MessageMap map{&CFontColorModeDialog::ThisMap, entries};
  return &map;
}

void CNewImageDlg::DoDataExchange(DataExchange* dx) {
  CFontColorModeDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_NEW_WIDTH, width);
  DDX_Text(dx, IDC_NEW_HEIGHT, height);
  DDX_Check(dx, IDC_NEW_LINKED, linked);
  DDX_Check(dx, IDC_NEW_CLIPBOARD, useClipboard);
}

bool CNewImageDlg::OnInitDialog() {
  // Filling the fields sends EN_CHANGE, which would otherwise run the edit handlers as if the user
  // had typed.
  ++exchanging_;
  if (clipboardSizeAvailable) {
    width = clipboardWidth;
    height = clipboardHeight;
    useClipboard = 1;
    linked = 1;
    // Height over width: a clipboard picture of 300 by 150 gives 0.5. A width of 0 keeps the
    // earlier proportion and avoids the division.
    if (width > 0) proportion = double(height) / width;
  }
  boldFont = MakeBold({IDC_NEW_SIZE_HEADING, IDC_NEW_COLOR_HEADING});
  const bool r = CFontColorModeDialog::OnInitDialog();
  if (Wnd* w = GetDlgItem(IDC_NEW_CLIPBOARD)) w->EnableWindow(clipboardSizeAvailable != 0);
  UpdateData(false);
  --exchanging_;
  return r;
}

void CNewImageDlg::OnUseClipboard() {
  if (exchanging_) return;
  ++exchanging_;
  // Reads the new state of the check box before it is tested. Switching the box off leaves the
  // sizes as they are.
  UpdateData(true);
  if (useClipboard && clipboardSizeAvailable) {
    width = clipboardWidth;
    height = clipboardHeight;
    if (width > 0) proportion = double(height) / width;
    UpdateData(false);
  }
  --exchanging_;
}

void CNewImageDlg::OnLinked() {
  if (exchanging_) return;
  ++exchanging_;
  UpdateData(true);
  // Linking fixes the proportion of the sizes in the fields at that moment. Later edits use it
  // unchanged, so rounding does not build up.
  if (linked && width > 0) proportion = double(height) / width;
  --exchanging_;
}

void CNewImageDlg::OnWidthEdited() {
  if (exchanging_) return;
  ++exchanging_;
  int32_t typed = width;
  // An empty or unfinished field gives no number, and then nothing changes while the user is still
  // typing.
  if (SimpleScanf(GetDlgItemText(IDC_NEW_WIDTH).c_str(), "%d", &typed)) {
    // The widest row allowed depends on the chosen depth.
    const int32_t limit = GetMaxRowPixels(values.depth);
    width = typed <= 0 ? 1 : std::min(typed, limit);
    // At proportion 0.5 a width of 300 gives height 150. The lower bound keeps a flat picture from
    // reaching height 0.
    if (linked) height = std::clamp(static_cast<int32_t>(width * proportion), 1, kMaxHeight);
    // The fields are rewritten only if the number was corrected or the other side follows, so
    // ordinary typing is not disturbed.
    if (width != typed || linked) {
      SetDlgItemText(IDC_NEW_WIDTH, std::to_string(width));
      SetDlgItemText(IDC_NEW_HEIGHT, std::to_string(height));
    }
  }
  --exchanging_;
}

void CNewImageDlg::OnHeightEdited() {
  if (exchanging_) return;
  ++exchanging_;
  int32_t typed = height;
  if (SimpleScanf(GetDlgItemText(IDC_NEW_HEIGHT).c_str(), "%d", &typed)) {
    height = typed <= 0 ? 1 : std::min(typed, kMaxHeight);
    // A proportion of 0 or less cannot be divided by, so the width then stays.
    if (linked && proportion > 0)
      width = std::clamp(static_cast<int32_t>(height / proportion), 1, GetMaxRowPixels(values.depth));
    if (height != typed || linked) {
      SetDlgItemText(IDC_NEW_WIDTH, std::to_string(width));
      SetDlgItemText(IDC_NEW_HEIGHT, std::to_string(height));
    }
  }
  --exchanging_;
}

void CNewImageDlg::OnOK() {
  if (!UpdateData(true)) return;
  // Sets values.depth from the list position before the size check uses it.
  UpdateControls();
  // Any result but 1 leaves the dialog open with the sizes as typed. Unlike the colour part's
  // OnOK, this one does not write the choice to the settings.
  if (CheckNewImageSize(values.depth, width, height, values.mode == 2) != 1) return;
  EndDialog(IDOK);
}

// ---- Open Image ----

int32_t& CNewImageDimDlg::Linked() {
  // Static, so the check box keeps its state from one opening of the dialog to the next while the
  // program runs.
  static int32_t linked = 0;
  return linked;
}

CNewImageDimDlg::CNewImageDimDlg(Wnd* parent) : Dialog(IDD_OPEN_IMAGE_SIZE, parent) {}

const MessageMap* CNewImageDimDlg::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CNewImageDimDlg::OnWidthEdited>(EN_CHANGE, IDC_NEW_WIDTH),
      MapControl<&CNewImageDimDlg::OnHeightEdited>(EN_CHANGE, IDC_NEW_HEIGHT),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

void CNewImageDimDlg::DoDataExchange(DataExchange* dx) {
  Dialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_NEW_WIDTH, width);
  DDX_Text(dx, IDC_NEW_HEIGHT, height);
  DDX_Check(dx, IDC_NEW_LINKED, Linked());
}

bool CNewImageDimDlg::OnInitDialog() {
  // Covers the first filling of the fields, which would otherwise call the edit handlers.
  ++exchanging_;
  boldFont = MakeBold({IDC_NEW_SIZE_HEADING});
  const bool r = Dialog::OnInitDialog();
  --exchanging_;
  return r;
}

void CNewImageDimDlg::OnWidthEdited() {
  if (exchanging_) return;
  ++exchanging_;
  // Reads and rewrites all the fields through DoDataExchange; the rewriting sends EN_CHANGE again,
  // which exchanging_ stops.
  UpdateData(true);
  width = width <= 0 ? 1 : std::min(width, 8191);
  if (Linked()) height = std::clamp(static_cast<int32_t>(width * proportion), 1, kMaxHeight);
  UpdateData(false);
  --exchanging_;
}

void CNewImageDimDlg::OnHeightEdited() {
  if (exchanging_) return;
  ++exchanging_;
  UpdateData(true);
  height = height <= 0 ? 1 : std::min(height, kMaxHeight);
  // This width has no upper bound here: height 20000 at proportion 0.5 gives 40000, which OnOK
  // then refuses.
  if (Linked() && proportion > 0) width = std::max(1, static_cast<int32_t>(height / proportion));
  UpdateData(false);
  --exchanging_;
}

void CNewImageDimDlg::OnOK() {
  if (!UpdateData(true)) return;
  if (width > 32767 || height > 32767) {
    ShowMessageDlg(0, "The image width exceeded the limit. Please set the width value to less than 32767 pixels.",
                   kProgramTitle, MB_ICONSTOP);
    // The dialog stays open, so the user can correct the size.
    return;
  }
  EndDialog(IDOK);
}
