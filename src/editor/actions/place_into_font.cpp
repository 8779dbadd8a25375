/*
 * Asks how the glyphs made from images are to be named or numbered, and holds the replaceable
 * function that exports the resulting font. The dialog starts from a copy of the stored import
 * options, works on its own members and writes them back only when OK is accepted. Its choices are
 * stored from 1 but shown in lists that count from 0, so each exchange converts them. The
 * exchanging_ counter keeps the change handlers quiet while the code itself fills fields. A caller
 * gets the export function from PlaceIntoFontExporter and can swap it with SetPlaceIntoFontExport.
 */
#include "editor/actions/place_into_font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "editor/editor_res.h"
#include "editor/dialogs/sampled_dialog.h"
#include "fontfiles/dialogs/kv_export_action.h"
#include "foundation/name_range.h"
#include "platform/core/app_settings.h"
#include "platform/core/user_prompt.h"

using namespace plat;

namespace {

// To the outline editor, or into a KGX file.
void ExportToEditor(CBmpFont* font, TRACEOPTIONS* options, int32_t* asked, int32_t* outlineMode,
                    const std::string& imageName) {
  CKVExportAction action(1, font, 1, options, asked, outlineMode);
  // The name has to be set before Run, which does the export.
  action.SetImageName(imageName);
  action.Run();
}

PlaceIntoFontExport& InstalledExport() {
  // A static inside the function is ready whenever it is first asked for, and the returned
  // reference is what lets the setter replace it.
  static PlaceIntoFontExport exportFont = &ExportToEditor;
  return exportFont;
}

constexpr uint32_t kProgramTitle = 51566;

constexpr const char* kModes[] = {"Names", "Unicode indexes", "Names by template", "Nothing"};
constexpr const char* kBases[] = {"Decimal", "Octal", "Hexadecimal"};

SImageImportOptions& Options() {
  // Stands in when there are no application settings; being static, it keeps accepted choices for
  // the next dialog.
  static SImageImportOptions fallback;
  SAppSettings* s = AppSettings();
  return s ? s->ImageImport : fallback;
}

// Choices 1, 2 and 3 mean radix 10, 8 and 16, in the order of kBases. InBase and SampleName make
// the same mapping and must change together with it.
int Radix(int32_t base) { return base == 1 ? 10 : base == 2 ? 8 : 16; }

std::string InBase(int32_t value, int32_t base) {
  char text[40];
  // 255 comes out as 255, 377 or FF for bases 1, 2 and 3.
  std::snprintf(text, sizeof text, base == 1 ? "%d" : base == 2 ? "%o" : "%X", value);
  return text;
}

// The whole text as a number in the radix; false (value kept) otherwise.
bool ParseInBase(const std::string& text, int radix, int32_t& value) {
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') ++s;
  if (!*s) return false;
  char* end = nullptr;
  // strtol stops at the first character that does not fit the radix, so "1F" gives 31 in radix 16
  // but stops at the F in radix 10 and is then rejected.
  const long v = std::strtol(s, &end, radix);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // Anything left after the trailing blanks fails the whole text. The range test matters where
  // long is wider than 32 bits, as the cast below would otherwise cut the number.
  if (!end || *end || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

PlaceIntoFontExport SetPlaceIntoFontExport(PlaceIntoFontExport exportFont) {
  // The earlier function is handed back so that a caller can restore it later.
  PlaceIntoFontExport previous = InstalledExport();
  InstalledExport() = exportFont;
  return previous;
}

PlaceIntoFontExport PlaceIntoFontExporter() { return InstalledExport(); }

CGlyphImportDialog::CGlyphImportDialog(bool all, bool selected, Wnd* parent)
    : Dialog(IDD_GLYPH_IMPORT, parent), placeAll(all ? 1 : 0), cellsSelected(selected ? 1 : 0) {
  const SImageImportOptions& o = Options();
  prefix = o.Prefix;
  suffix = o.Suffix;
  nameIndexStart = o.NameIndexStartFrom;
  // The stored values are clamped because they become list positions and a printf precision below.
  // The place-all choice comes from the caller, not from the options.
  numericBase = std::clamp(o.NameIndexNumericBase, 1, 3);
  digits = std::clamp(o.NameIndexDigits, 1, 64);
  assignMode = std::clamp(o.AssignMode, 1, 4);
  unicodeStart = o.StartUnicodesFrom;
  skipEmpty = o.SkipEmpty;
  nameRange = o.NameRange;
}

const MessageMap* CGlyphImportDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CGlyphImportDialog::OnFieldsChanged>(CBN_SELCHANGE, IDC_IMPORT_MODE),
      MapControl<&CGlyphImportDialog::OnBaseChanged>(CBN_SELCHANGE, IDC_IMPORT_BASE),
      MapControl<&CGlyphImportDialog::OnFieldsChanged>(EN_CHANGE, IDC_IMPORT_PREFIX),
      MapControl<&CGlyphImportDialog::OnFieldsChanged>(EN_CHANGE, IDC_IMPORT_START),
      MapControl<&CGlyphImportDialog::OnFieldsChanged>(EN_CHANGE, IDC_IMPORT_DIGITS),
      MapControl<&CGlyphImportDialog::OnFieldsChanged>(EN_CHANGE, IDC_IMPORT_SUFFIX),
  };
  // Links to the base class's map, so messages not listed here are still looked up there.
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

void CGlyphImportDialog::DoDataExchange(DataExchange* dx) {
  Dialog::DoDataExchange(dx);
  // Converted to list positions here and back after the exchange: mode 3 is shown as row 2.
  int32_t modeIndex = assignMode - 1, baseIndex = numericBase - 1, targetIndex = target - 1;
  DDX_CBIndex(dx, IDC_IMPORT_MODE, modeIndex);
  DDX_CBIndex(dx, IDC_IMPORT_BASE, baseIndex);
  DDX_CBIndex(dx, IDC_IMPORT_TARGET, targetIndex);
  DDX_Text(dx, IDC_IMPORT_PREFIX, prefix);
  DDX_Text(dx, IDC_IMPORT_SUFFIX, suffix);
  DDX_Text(dx, IDC_IMPORT_DIGITS, digits);
  DDX_Check(dx, IDC_IMPORT_SKIP_EMPTY, skipEmpty);
  DDX_Check(dx, IDC_IMPORT_PLACE_ALL, placeAll);
  if (dx->saveAndValidate) {
    // An empty selection arrives as -1, becomes 0 and is clamped to the first choice.
    assignMode = std::clamp(modeIndex + 1, 1, 4);
    numericBase = std::clamp(baseIndex + 1, 1, 3);
    target = std::max(1, targetIndex + 1);
    // The base must be updated first, as the start number is read in it. Text that does not parse
    // leaves the previous number in place.
    ParseInBase(GetDlgItemText(IDC_IMPORT_START), Radix(numericBase), nameIndexStart);
    ParseInBase(GetDlgItemText(IDC_IMPORT_UNICODE), 16, unicodeStart);
  } else {
    SetDlgItemText(IDC_IMPORT_START, InBase(nameIndexStart, numericBase));
    char text[16];
    // At least four hexadecimal digits, so 65 is shown as 0041; longer values are not cut.
    std::snprintf(text, sizeof text, "%.4X", static_cast<unsigned>(unicodeStart));
    SetDlgItemText(IDC_IMPORT_UNICODE, text);
  }
}

bool CGlyphImportDialog::OnInitDialog() {
  // Raised until the controls are set up, so the change messages they send do not read half-filled
  // fields back into the members.
  ++exchanging_;
  FillComboBox(*this, IDC_IMPORT_MODE, kModes, std::size(kModes));
  FillComboBox(*this, IDC_IMPORT_BASE, kBases, std::size(kBases));
  if (auto* targets = dynamic_cast<ComboBox*>(GetDlgItem(IDC_IMPORT_TARGET))) {
    // No other fonts are offered: only "New font..." stays.
    targets->ResetContent();
    targets->AddString("New font...");
  }
  if (auto* ranges = dynamic_cast<ComboBox*>(GetDlgItem(IDC_IMPORT_NAME_RANGE))) {
    ranges->ResetContent();
    for (const auto& r : NameRangeList()) ranges->AddString(r->name);
    // The rows follow NameRangeList in order, and ChosenNameRange uses the selected row as an
    // index into it, so this list must not be sorted or given extra rows.
    ranges->SetCurSel(FindNameRange(nameRange.c_str()));
  }
  const bool r = Dialog::OnInitDialog();
  // Placing all cells is a real choice only when some cells are selected.
  if (Wnd* w = GetDlgItem(IDC_IMPORT_PLACE_ALL)) w->EnableWindow(cellsSelected != 0);
  if (auto* s = dynamic_cast<SpinButtonCtrl*>(GetDlgItem(IDC_IMPORT_DIGITS_SPIN))) s->SetRange32(0, 64);
  ShowModeControls();
  --exchanging_;
  return r;
}

std::string CGlyphImportDialog::SampleName() const {
  // The digits are the minimum length, padded with zeros: prefix "g", start 10, four digits and
  // base 3 give "g000A". At 64 digits, the number with its sign and terminator still fits the 80
  // characters below.
  const int32_t d = std::clamp(digits, 1, 64);
  const char kind = numericBase == 1 ? 'd' : numericBase == 2 ? 'o' : 'X';
  const std::string format = "%." + std::to_string(d) + kind;
  char number[80];
  std::snprintf(number, sizeof number, format.c_str(), nameIndexStart);
  std::string name = prefix;
  name += number;
  name += suffix;
  return name;
}

void CGlyphImportDialog::ShowModeControls() {
  static constexpr uint32_t kNames[] = {IDC_IMPORT_NAMES_LABEL, IDC_IMPORT_NAME_RANGE};
  static constexpr uint32_t kUnicode[] = {IDC_IMPORT_UNICODE_LABEL, IDC_IMPORT_UNICODE, IDC_IMPORT_HEX,
                                          IDC_IMPORT_UNICODE_NOTE};
  static constexpr uint32_t kTemplate[] = {IDC_IMPORT_PREFIX_LABEL, IDC_IMPORT_PREFIX, IDC_IMPORT_START,
                                           IDC_IMPORT_START_LABEL,  IDC_IMPORT_BASE,   IDC_IMPORT_DIGITS,
                                           IDC_IMPORT_DIGITS_SPIN,  IDC_IMPORT_DIGITS_LABEL, IDC_IMPORT_SUFFIX_LABEL,
                                           IDC_IMPORT_SUFFIX,       IDC_IMPORT_SAMPLE, IDC_IMPORT_SAMPLE_LABEL};
  // Hides and disables together, so controls of another mode cannot be reached from the keyboard
  // either.
  auto group = [&](const uint32_t* ids, size_t n, bool on) {
    for (size_t i = 0; i < n; ++i)
      if (Wnd* w = GetDlgItem(ids[i])) {
        w->ShowWindow(on ? SW_SHOW : SW_HIDE);
        w->EnableWindow(on);
      }
  };
  // The groups are exclusive, and mode 4, "Nothing", shows none of them.
  group(kNames, std::size(kNames), assignMode == 1);
  group(kUnicode, std::size(kUnicode), assignMode == 2);
  group(kTemplate, std::size(kTemplate), assignMode == 3);
  if (assignMode == 3) SetDlgItemText(IDC_IMPORT_SAMPLE, SampleName());
}

void CGlyphImportDialog::OnFieldsChanged() {
  // Writing the corrected digits below changes an edit field, which would call this handler again.
  if (exchanging_) return;
  ++exchanging_;
  UpdateData(true);
  const int32_t clamped = std::clamp(digits, 1, 64);
  // The field is rewritten only when the value was out of range, so ordinary typing is not
  // disturbed.
  if (clamped != digits) {
    digits = clamped;
    SetDlgItemText(IDC_IMPORT_DIGITS, std::to_string(digits));
  }
  ShowModeControls();
  --exchanging_;
}

void CGlyphImportDialog::OnBaseChanged() {
  if (exchanging_) return;
  ++exchanging_;
  // The number stays; its field is rewritten in the new base.
  const int32_t oldBase = numericBase;
  int32_t baseIndex = oldBase - 1;
  // The new base is read straight from the list instead of through UpdateData, which would parse
  // the old text in the new base. Going from decimal to hexadecimal, "10" must become "A", not
  // stay "10" and mean 16.
  if (auto* c = dynamic_cast<ComboBox*>(GetDlgItem(IDC_IMPORT_BASE))) baseIndex = c->GetCurSel();
  ParseInBase(GetDlgItemText(IDC_IMPORT_START), Radix(oldBase), nameIndexStart);
  numericBase = std::clamp(baseIndex + 1, 1, 3);
  SetDlgItemText(IDC_IMPORT_START, InBase(nameIndexStart, numericBase));
  ShowModeControls();
  --exchanging_;
}

int32_t CGlyphImportDialog::ChosenNameRange() const {
  const auto* ranges = dynamic_cast<const ComboBox*>(GetDlgItem(IDC_IMPORT_NAME_RANGE));
  const int32_t k = ranges ? ranges->GetCurSel() : -1;
  // One result, -1, covers a missing control, no selection and a row outside the list.
  return k >= 0 && k < static_cast<int32_t>(NameRangeList().size()) ? k : -1;
}

void CGlyphImportDialog::OnOK() {
  // Nothing is stored if the exchange fails, and the dialog stays open.
  if (!UpdateData(true)) return;
  const int32_t range = ChosenNameRange();
  if (assignMode == 1 && range < 0) {
    // Glyphs without names would get no Unicode values either: a font of unknown characters.
    ShowMessageDlg(0, "Choose a name range for the glyph names.", kProgramTitle, MB_ICONEXCLAMATION);
    if (Wnd* w = GetDlgItem(IDC_IMPORT_NAME_RANGE)) w->SetFocus();
    return;
  }
  SImageImportOptions& o = Options();
  o.SkipEmpty = skipEmpty;
  o.Prefix = prefix;
  o.Suffix = suffix;
  o.NameIndexStartFrom = nameIndexStart;
  o.NameIndexNumericBase = numericBase;
  o.NameIndexDigits = std::clamp(digits, 1, 64);
  o.AssignMode = assignMode;
  o.StartUnicodesFrom = unicodeStart;
  // Saved by name rather than by position, and only in names mode; the other modes keep the range
  // remembered earlier. The index is valid here because a negative one was turned away above.
  if (assignMode == 1) o.NameRange = NameRangeList()[static_cast<size_t>(range)]->name;
  EndDialog(IDOK);
}
