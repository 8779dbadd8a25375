/*
 * Runs the dialogs for font command settings, with the controls exchanging straight with the
 * FontCommandSettings() and FontDialogValues() records. Where a dialog has combo boxes,
 * OnInitDialog fills their lists before it calls the base class, whose initial exchange selects
 * the stored entry. Most combo values are stored as the list position plus one, through
 * DDX_CBValue. Reset Kerning differs in that typing into a field also moves its radio choice, so
 * it has to tell the user's typing from its own writes.
 */
#include "editor/dialogs/font_setting_dialogs.h"

#include <algorithm>
#include <iterator>

#include "bitmapfont/actions/font_parameters.h"
#include "bitmapfont/actions/font_settings.h"
#include "editor/editor_res.h"
#include "ui/dialogs/ddx_text_expr.h"

using namespace plat;

namespace {

constexpr const char* kSubpixelOrders[] = {"RGB", "RBG", "BRG", "GRB", "BGR", "GBR"};
// The order of these lists is part of the stored settings: an entry moved or inserted changes what
// a saved number means.
constexpr const char* kSidebearingModes[] = {"Don't change", "Set to", "Increase by", "Decrease by"};
constexpr const char* kWidthModes[] = {"Set to", "Increase by", "Decrease by"};
constexpr const char* kUnits[] = {"pixels", "% of the width"};
constexpr const char* kWidthKeeps[] = {"Center the glyph", "Keep the left sidebearing", "Keep the right sidebearing"};
constexpr const char* kImageFormats[] = {"Windows Bitmap (BMP)", "(Portable Network Graphics (PNG)"};
constexpr const char* kNameBy[] = {"Name of the glyph", "Unicode index of the glyph"};
constexpr const char* kCropBy[] = {"Glyph's metrics", "Font bounding box"};
constexpr const char* kPlainDepths[] = {"1 (Black and White)",    "2 (Four grays/colors)",  "4 (16 grays/colors)",
                                        "8 (256 grays/colors)",   "16 (Thousands Colors)", "32 (Millions Colors)"};
// Runs parallel to kPlainDepths, so both must keep the same order and length: entry 3 is "8 (256
// grays/colors)" and depth 8.
constexpr int32_t kPlainDepthValues[] = {1, 2, 4, 8, 16, 32};

// The length comes from the array type, so a list can grow without a count to update.
template <size_t N>
void Fill(Dialog& dlg, uint32_t id, const char* const (&items)[N]) {
  FillComboBox(dlg, id, items, N);
}

// A combo box whose value is its selection + 1 (0 for none chosen).
void DDX_CBValue(DataExchange* dx, uint32_t id, int32_t& value) {
  // A stored 4 selects index 3, and saving index 3 stores 4. No selection is index -1, which is
  // how 0 survives a round trip.
  int32_t index = value - 1;
  DDX_CBIndex(dx, id, index);
  if (dx->saveAndValidate) value = index + 1;
}

}  // namespace

// ---- Subpixel Antialiasing ----

CMakeCTDialog::CMakeCTDialog(CFontAction* action, Wnd* parent) : CWholeFontDialog(action, IDD_MAKE_CT, parent) {}

bool CMakeCTDialog::OnInitDialog() {
  // The list has to be filled first: the base call loads the fields, and an entry cannot be
  // selected in an empty combo.
  Fill(*this, IDC_MAKE_CT_ORDER, kSubpixelOrders);
  const bool r = CWholeFontDialog::OnInitDialog();
  // The order shows on a screen, not in a preview.
  if (CPixMapView* preview = Preview()) preview->ShowWindow(SW_HIDE);
  return r;
}

void CMakeCTDialog::DoDataExchange(DataExchange* dx) {
  CWholeFontDialog::DoDataExchange(dx);
  // Stored from 1 in the order of kSubpixelOrders, so 1 is "RGB" and 5 is "BGR".
  DDX_CBValue(dx, IDC_MAKE_CT_ORDER, FontDialogValues().makeCTMode);
}

// ---- Make Names from Unicode ----

CMakeNamesFromUnicodeDialog::CMakeNamesFromUnicodeDialog(CFontAction* action, Wnd* parent)
    : CWholeFontDialog(action, IDD_MAKE_NAMES, parent) {}

void CMakeNamesFromUnicodeDialog::DoDataExchange(DataExchange* dx) {
  CWholeFontDialog::DoDataExchange(dx);
  SFontCommandSettings::NamesFromUnicode& n = FontCommandSettings().names;
  // Takes the first button of the group; choice is the index within the group counted from 0,
  // unlike the combo values elsewhere.
  DDX_Radio(dx, IDC_NAMES_STANDARD, n.choice);
  DDX_Text(dx, IDC_NAMES_PREFIX, n.prefix);
}

// ---- Adjust Sidebearings ----

CSidebearingsAdjustDialog::CSidebearingsAdjustDialog(CFontAction* action, Wnd* parent)
    : CWholeFontDialog(action, IDD_SIDEBEARINGS, parent) {}

bool CSidebearingsAdjustDialog::OnInitDialog() {
  Fill(*this, IDC_SB_LEFT_MODE, kSidebearingModes);
  Fill(*this, IDC_SB_RIGHT_MODE, kSidebearingModes);
  Fill(*this, IDC_SB_LEFT_UNIT, kUnits);
  Fill(*this, IDC_SB_RIGHT_UNIT, kUnits);
  return CWholeFontDialog::OnInitDialog();
}

void CSidebearingsAdjustDialog::DoDataExchange(DataExchange* dx) {
  CWholeFontDialog::DoDataExchange(dx);
  SFontCommandSettings::Sidebearings& s = FontCommandSettings().sidebearings;
  // Each side has its own mode, unit and amount. Mode 1 is "Don't change", 2 to 4 set, increase or
  // decrease; unit 1 is pixels and 2 is per cent of the width.
  DDX_CBValue(dx, IDC_SB_LEFT_MODE, s.leftMode);
  DDX_CBValue(dx, IDC_SB_LEFT_UNIT, s.leftUnit);
  DDX_CBValue(dx, IDC_SB_RIGHT_MODE, s.rightMode);
  DDX_CBValue(dx, IDC_SB_RIGHT_UNIT, s.rightUnit);
  DDX_TextExpr(dx, IDC_SB_LEFT, s.left);
  DDX_TextExpr(dx, IDC_SB_RIGHT, s.right);
}

// ---- Adjust Width ----

CWidthAdjustDialog::CWidthAdjustDialog(CFontAction* action, Wnd* parent)
    : CWholeFontDialog(action, IDD_WIDTH_ADJUST, parent) {}

bool CWidthAdjustDialog::OnInitDialog() {
  Fill(*this, IDC_WIDTH_MODE, kWidthModes);
  Fill(*this, IDC_WIDTH_UNIT, kUnits);
  Fill(*this, IDC_WIDTH_KEEP, kWidthKeeps);
  return CWholeFontDialog::OnInitDialog();
}

void CWidthAdjustDialog::DoDataExchange(DataExchange* dx) {
  CWholeFontDialog::DoDataExchange(dx);
  SFontCommandSettings::Width& w = FontCommandSettings().width;
  // This list has no "Don't change", so 1 means "Set to" here, where the sidebearing modes use 2
  // for it. The numbers of the two dialogs are not interchangeable.
  DDX_CBValue(dx, IDC_WIDTH_MODE, w.mode);
  DDX_CBValue(dx, IDC_WIDTH_UNIT, w.unit);
  DDX_CBValue(dx, IDC_WIDTH_KEEP, w.keep);
  DDX_TextExpr(dx, IDC_WIDTH_VALUE, w.value);
}

// ---- Reset Kerning ----

DRESET::DRESET(Wnd* parent) : Dialog(IDD_RESET_KERNING, parent) {}

const MessageMap* DRESET::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&DRESET::OnLimitEdited>(EN_CHANGE, IDC_RESET_LIMIT),
      MapControl<&DRESET::OnLessEdited>(EN_CHANGE, IDC_RESET_LESS),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool DRESET::OnInitDialog() {
  // Filling the fields is not the user choosing.
  ++closing_;
  const bool r = Dialog::OnInitDialog();
  --closing_;
  // The first option can be used only if the dialog opens with it chosen; with any other starting
  // choice it is greyed out.
  if (Wnd* pair = GetDlgItem(IDC_RESET_PAIR)) pair->EnableWindow(choice == 0);
  CenterWindow();
  return r;
}

void DRESET::DoDataExchange(DataExchange* dx) {
  SFontCommandSettings::ResetKerning& k = FontCommandSettings().resetKerning;
  // The choice belongs to this dialog object, while the two amounts go to the shared settings and
  // are there the next time.
  DDX_Radio(dx, IDC_RESET_PAIR, choice);
  DDX_TextExpr(dx, IDC_RESET_LIMIT, k.limit);
  DDX_TextExpr(dx, IDC_RESET_LESS, k.lessThan);
}

void DRESET::OnOK() {
  // Evaluating a typed expression writes the field again.
  ++closing_;
  // Without the raised counter the rewritten field's EN_CHANGE would reach Choose and switch the
  // radio button in the middle of saving.
  Dialog::OnOK();
  --closing_;
}

void DRESET::Choose(int32_t index) {
  // The counter is up while the dialog itself writes the fields, at opening and on OK; only typing
  // in between may change the choice.
  if (closing_) return;
  choice = index;
  // Relies on the buttons having consecutive ids from IDC_RESET_PAIR to IDC_RESET_ALL. Each one is
  // set or cleared in turn, because checking a button from code does not clear its neighbours.
  for (uint32_t id = IDC_RESET_PAIR; id <= IDC_RESET_ALL; ++id)
    if (auto* b = dynamic_cast<Button*>(GetDlgItem(id))) b->SetCheck(id - IDC_RESET_PAIR == static_cast<uint32_t>(index));
}

// The distance from the first button's id is the index DDX_Radio uses, so the typed amount and the
// chosen option stay together.
void DRESET::OnLimitEdited() { Choose(IDC_RESET_LIMIT_CHOICE - IDC_RESET_PAIR); }

void DRESET::OnLessEdited() { Choose(IDC_RESET_LESS_CHOICE - IDC_RESET_PAIR); }

// ---- Export a Set of Images ----

CExportImagesDlg::CExportImagesDlg(Wnd* parent) : CSimpleWholeFontDialog(IDD_EXPORT_IMAGES, parent) {}

bool CExportImagesDlg::OnInitDialog() {
  Fill(*this, IDC_EXPORT_FORMAT, kImageFormats);
  Fill(*this, IDC_EXPORT_NAME_BY, kNameBy);
  Fill(*this, IDC_EXPORT_CROP_BY, kCropBy);
  return CSimpleWholeFontDialog::OnInitDialog();
}

void CExportImagesDlg::DoDataExchange(DataExchange* dx) {
  CSimpleWholeFontDialog::DoDataExchange(dx);
  SFontCommandSettings::ExportImages& e = FontCommandSettings().exportImages;
  // All three values count from 1: format 1 is BMP and 2 is PNG.
  DDX_CBValue(dx, IDC_EXPORT_FORMAT, e.format);
  DDX_CBValue(dx, IDC_EXPORT_NAME_BY, e.nameBy);
  DDX_CBValue(dx, IDC_EXPORT_CROP_BY, e.cropBy);
  DDX_TextExpr(dx, IDC_EXPORT_LEFT, e.left);
  DDX_TextExpr(dx, IDC_EXPORT_RIGHT, e.right);
}

// ---- Plain File Import ----

CPlainFileImportDialog::CPlainFileImportDialog(Wnd* parent) : Dialog(IDD_PLAIN_IMPORT, parent) {}

bool CPlainFileImportDialog::OnInitDialog() {
  Fill(*this, IDC_PLAIN_DEPTH, kPlainDepths);
  return Dialog::OnInitDialog();
}

void CPlainFileImportDialog::DoDataExchange(DataExchange* dx) {
  SFontCommandSettings::PlainImport& p = FontCommandSettings().plainImport;
  DDX_TextExpr(dx, IDC_PLAIN_WIDTH, p.cellWidth);
  DDX_TextExpr(dx, IDC_PLAIN_HEIGHT, p.cellHeight);
  // The depth itself is stored, not its position: 16 is found at index 4. A depth that is not in
  // the list, such as 24, shows as the first entry.
  const int32_t* found = std::find(std::begin(kPlainDepthValues), std::end(kPlainDepthValues), p.depth);
  int32_t index = found == std::end(kPlainDepthValues) ? 0 : static_cast<int32_t>(found - std::begin(kPlainDepthValues));
  DDX_CBIndex(dx, IDC_PLAIN_DEPTH, index);
  // With nothing selected the index is -1; the clamp makes it 0, so depth 1 is stored and the
  // table is not read outside its six entries.
  if (dx->saveAndValidate) p.depth = kPlainDepthValues[std::clamp(index, 0, 5)];
}
