/*
 * Moves the choices of four modal dialogs between their controls and public members, which the
 * caller can read once the dialog has closed. Combo boxes are filled from tables whose order gives
 * the stored indexes their meaning, and OnOK turns those indexes into option bits or an
 * SAutoKerning. In DAFM and DAKG, ready_ stays 0 until initialisation ends, so changes made while
 * the fields are being filled do not count as edits. The other two go through the platform's file
 * dialog, one to load sample text into its field, the other to close with a chosen path.
 */
#include "bitmapfont/dialogs/font_command_dialogs.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "bitmapfont/actions/font_settings.h"
#include "bitmapfont/dialogs/bitmapfont_dialogs_res.h"
#include "bitmapfont/dialogs/font_texts.h"
#include "foundation/data_folders.h"
#include "platform/ui/common_dialogs.h"
#include "ui/folder_ranges.h"

using namespace plat;

namespace {

// Null both for a missing control and for one that is no combo box; Fill and Select then do
// nothing.
ComboBox* Combo(Dialog& dlg, uint32_t id) { return dynamic_cast<ComboBox*>(dlg.GetDlgItem(id)); }

// The list is emptied first and takes the items in array order, because callers store an entry's
// position, not its text.
template <size_t N>
void Fill(Dialog& dlg, uint32_t id, const char* const (&items)[N]) {
  if (ComboBox* c = Combo(dlg, id)) {
    c->ResetContent();
    for (const char* item : items) c->AddString(item);
  }
}

void Select(Dialog& dlg, uint32_t id, int32_t index) {
  if (ComboBox* c = Combo(dlg, id)) c->SetCurSel(index);
}

// The option bits of each entry of the two choices.
constexpr uint16_t kKerningBits[] = {0, 0x10, 0x20};
// Runs parallel to kWidthNames, not in the order of the bits: entry 3, for narrower widths in the
// file, gives 0x02.
constexpr uint16_t kWidthBits[] = {0, 0x01, 0x08, 0x02, 0x04};
constexpr int32_t kWithinToleranceEntry = 2;

constexpr const char* kKerningNames[] = {"Don't import", "Replace the existing pairs", "Add to the existing pairs"};
constexpr const char* kWidthNames[] = {"Don't change", "Always set", "Set when within the tolerance",
                                       "Set when the file's are narrower", "Set when the file's are wider"};

// Unit entries divide the em; the last takes the field's value.
constexpr int32_t kUnitDivisors[] = {25, 17, 10, 7, 5};
// One past the last divisor, so this index must not reach kUnitDivisors; DAKG::OnOK tests for it
// first.
constexpr int32_t kCustomUnitEntry = 5;
constexpr const char* kUnitNames[] = {"1/25 em", "1/17 em", "1/10 em", "1/7 em", "1/5 em", "Custom:"};
constexpr const char* kFactorNames[] = {"Full", "Scaled to:"};
// In this full list an entry's position plus 1 is the resulting SAutoKerning mode, so a new order
// would change what the caller gets.
constexpr const char* kModeNames[] = {"The current pair", "All pairs of the font", "The pairs of the file"};

}  // namespace

// ---- DAFM ----

DAFM::DAFM(Wnd* parent) : Dialog(IDD_METRICS_OPTIONS, parent) {}

const MessageMap* DAFM::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&DAFM::OnToleranceEdited>(EN_CHANGE, IDC_METRICS_TOLERANCE),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool DAFM::OnInitDialog() {
  // The lists are filled before the base class initialises the dialog, since an index can only
  // select an entry that is already there.
  Fill(*this, IDC_METRICS_KERNING, kKerningNames);
  Fill(*this, IDC_METRICS_WIDTHS, kWidthNames);
  const bool r = Dialog::OnInitDialog();
  CenterWindow();
  ready_ = 1;
  return r;
}

void DAFM::DoDataExchange(DataExchange* dx) {
  DDX_Text(dx, IDC_METRICS_REPORT, report);
  DDX_CBIndex(dx, IDC_METRICS_KERNING, kerningIndex);
  DDX_CBIndex(dx, IDC_METRICS_WIDTHS, widthsIndex);
  DDX_Text(dx, IDC_METRICS_TOLERANCE, tolerance);
}

void DAFM::OnToleranceEdited() {
  if (!ready_) return;
  // The fields are read before widthsIndex is set; the other way round, the exchange would
  // overwrite it with the list's old selection.
  UpdateData(true);
  widthsIndex = kWithinToleranceEntry;
  Select(*this, IDC_METRICS_WIDTHS, widthsIndex);
}

// Bits the caller preset stay set. Kerning entry 1 and widths entry 2, for example, add 0x10 and
// 0x08, together 0x18; an index of -1, no selection, adds nothing.
void DAFM::OnOK() {
  if (!UpdateData(true)) return;
  if (kerningIndex >= 0 && kerningIndex < static_cast<int32_t>(std::size(kKerningBits)))
    flags |= kKerningBits[kerningIndex];
  if (widthsIndex >= 0 && widthsIndex < static_cast<int32_t>(std::size(kWidthBits))) flags |= kWidthBits[widthsIndex];
  EndDialog(IDOK);
}

// ---- DAKG ----

DAKG::DAKG(SAutoKerning* r, Wnd* parent) : Dialog(IDD_AUTO_KERNING, parent), result(r), folders(DataFoldersForScanning()) {}

const MessageMap* DAKG::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&DAKG::OnFactorEdited>(EN_CHANGE, IDC_KERN_FACTOR),
      MapControl<&DAKG::OnUnitEdited>(EN_CHANGE, IDC_KERN_UNIT_VALUE),
      MapControl<&DAKG::OnFileChosen>(CBN_SELCHANGE, IDC_KERN_FILE),
      MapControl<&DAKG::OnModeChosen>(CBN_SELCHANGE, IDC_KERN_MODE),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool DAKG::OnInitDialog() {
  Fill(*this, IDC_KERN_UNIT, kUnitNames);
  Fill(*this, IDC_KERN_FACTOR_MODE, kFactorNames);
  Fill(*this, IDC_KERN_MODE, kModeNames);
  // Without a current pair its entry goes.
  if (!result || result->mode != 1) {
    // With entry 0 gone, the remaining modes move up by one: "All pairs" is now 0 and "The pairs
    // of the file" 1. The offset makes up for this wherever a mode position is used.
    offset = 1;
    if (ComboBox* c = Combo(*this, IDC_KERN_MODE)) c->DeleteString(0);
    modeIndex = 1;
  }
  const bool r = Dialog::OnInitDialog();
  CenterWindow();
  // The paths are collected in step with the names added to the list, so fileIndex serves as an
  // index into both.
  files.clear();
  ComboBox* fileList = Combo(*this, IDC_KERN_FILE);
  if (fileList) fileList->ResetContent();
  for (const SKerningFile& f : ScanKerningFiles(folders)) {
    if (fileList) fileList->AddString(f.name);
    files.push_back(f.path);
  }
  if (!files.empty()) {
    fileIndex = 0;
    Select(*this, IDC_KERN_FILE, 0);
  } else {
    // Without files the file mode goes too. It stands at 2 in the full list and at 1 when the
    // current-pair entry was deleted before.
    if (ComboBox* c = Combo(*this, IDC_KERN_MODE)) c->DeleteString(2 - offset);
    modeIndex = 0;
    Select(*this, IDC_KERN_MODE, 0);
  }
  if (fileList) fileList->EnableWindow(!files.empty());
  ready_ = 1;
  return r;
}

// The four numbers are exchanged directly with the shared font command settings, the rest with
// this dialog's members. Any UpdateData(true) therefore stores the numbers, including the one in
// OnModeChosen before OK is pressed.
void DAKG::DoDataExchange(DataExchange* dx) {
  SFontCommandSettings::Kerning& k = FontCommandSettings().kerning;
  DDX_Check(dx, IDC_KERN_REMOVE_FIRST, removeFirst);
  DDX_CBIndex(dx, IDC_KERN_FILE, fileIndex);
  DDX_CBIndex(dx, IDC_KERN_FACTOR_MODE, factorIndex);
  DDX_CBIndex(dx, IDC_KERN_MODE, modeIndex);
  DDX_CBIndex(dx, IDC_KERN_UNIT, unitIndex);
  DDX_Text(dx, IDC_KERN_VALUE_A, k.valueA);
  DDX_Text(dx, IDC_KERN_VALUE_B, k.valueB);
  DDX_Text(dx, IDC_KERN_FACTOR, k.factor);
  DDX_Text(dx, IDC_KERN_UNIT_VALUE, k.unit);
}

void DAKG::OnFactorEdited() {
  if (ready_) Select(*this, IDC_KERN_FACTOR_MODE, 1);
}

void DAKG::OnUnitEdited() {
  if (ready_) Select(*this, IDC_KERN_UNIT, kCustomUnitEntry);
}

// Choosing a file also switches the mode to "The pairs of the file", whose position depends on the
// offset.
void DAKG::OnFileChosen() {
  if (ready_) Select(*this, IDC_KERN_MODE, 2 - offset);
}

void DAKG::OnModeChosen() {
  if (ready_) UpdateData(true);
}

void DAKG::OnOK() {
  if (!UpdateData(true)) return;
  const SFontCommandSettings::Kerning& k = FontCommandSettings().kerning;
  SAutoKerning r;
  // Undoes the shift of the shortened list: "All pairs" gives mode 2 both as index 1 with offset 0
  // and as index 0 with offset 1. No selection counts as the first entry.
  r.mode = static_cast<int16_t>(std::max(modeIndex, 0) + offset + 1);
  // The division is in whole numbers: a base of 100 with entry 2 gives 100 / 10 = 10, and a base
  // of 0 with entry 0 gives 500 / 25 = 20. The clamp turns a missing selection into entry 0.
  const int32_t em = base == 0 ? 500 : base;
  if (unitIndex == kCustomUnitEntry)
    r.unit = k.unit;
  else
    r.unit = em / kUnitDivisors[std::clamp(unitIndex, 0, kCustomUnitEntry - 1)];
  // The field is a percentage: its hundredths, not whole hundreds only.
  r.factor = factorIndex > 0 ? k.factor / 100.0 : 0;
  r.file = fileIndex;
  r.valueA = k.valueA;
  r.flag = removeFirst;
  r.valueB = k.valueB;
  if (result) *result = r;
  EndDialog(IDOK);
}

// ---- CPreviewOptions ----

CPreviewOptions::CPreviewOptions(Wnd* parent) : Dialog(IDD_PREVIEW_TEXT, parent) {}

const MessageMap* CPreviewOptions::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&CPreviewOptions::OnOpen>(IDC_PREVIEW_OPEN),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CPreviewOptions::OnInitDialog() {
  const bool r = Dialog::OnInitDialog();
  if (tips_.Create(this))
    if (Wnd* button = GetDlgItem(IDC_PREVIEW_OPEN)) tips_.AddTool(button, "Open text file");
  return r;
}

void CPreviewOptions::DoDataExchange(DataExchange* dx) { DDX_Text(dx, IDC_PREVIEW_TEXT, text); }

// Cancelling changes nothing. Once a file is chosen its folder is remembered under "PreviewText",
// even if the file then cannot be read.
void CPreviewOptions::OnOpen() {
  FileDialogRequest req;
  req.open = true;
  req.filter = "Sample Text Files (*.txt)|*.txt||";
  req.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  req.initialDir = GetProfileDirectory("PreviewText").value_or("");
  req.owner = this;
  const FileDialogResult chosen = GetFileName(req);
  if (!chosen.ok || chosen.paths.empty()) return;
  SaveProfileDirectory(chosen.paths[0].c_str(), "PreviewText");
  // A file that cannot be read leaves the text as it was.
  if (std::optional<std::string> loaded = LoadPreviewText(chosen.paths[0])) {
    text = std::move(*loaded);
    // The field is set directly as well, so that a later exchange from the controls reads the
    // loaded text back and not the old one.
    SetDlgItemText(IDC_PREVIEW_TEXT, text);
  }
}

// ---- CLinkFileDialog ----

CLinkFileDialog::CLinkFileDialog(std::string missing, Wnd* parent)
    : Dialog(IDD_LOCATE_FILE, parent), missingPath(std::move(missing)) {}

bool CLinkFileDialog::OnInitDialog() {
  const bool r = Dialog::OnInitDialog();
  SetDlgItemText(IDC_LOCATE_PATH, missingPath);
  return r;
}

void CLinkFileDialog::OnOK() {
  FileDialogRequest req;
  req.open = true;
  req.title = "Locate font file";
  req.filter = "All files (*.*)|*.*||";
  req.flags = OFN_ENABLESIZING;
  // The file dialog is offered the bare name: "fonts/a.fnt" becomes "a.fnt", and a path without a
  // slash is used whole.
  const size_t slash = missingPath.find_last_of('/');
  req.fileName = slash == std::string::npos ? missingPath : missingPath.substr(slash + 1);
  req.owner = this;
  const FileDialogResult chosen = GetFileName(req);
  // Returning without EndDialog keeps the question open after a cancelled choice, so IDOK comes
  // with chosenPath set.
  if (!chosen.ok || chosen.paths.empty()) return;
  chosenPath = chosen.paths[0];
  EndDialog(IDOK);
}
