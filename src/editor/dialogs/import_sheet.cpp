/*
 * Lets the user choose a font, colour mode, resolutions and point sizes for an import, with a live
 * sample. One process-wide SImportSheetValues is filled from the application settings when the
 * sheet is constructed, and the settings are written back on OK. Edits read the fields into it,
 * parse the size list again and call OnSizesChanged, which the sheet answers by updating the
 * sample. A nesting counter, exchanging_, holds off the edit handlers while the code itself writes
 * to the fields. CreateImporter then packs the chosen values for the import.
 */
#include "editor/dialogs/import_sheet.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "bitmapfont/model/font_dimensions.h"
#include "editor/dialogs/change_depth_dialog.h"
#include "editor/editor_res.h"
#include "editor/views/sample_view.h"
#include "fontfiles/link/editor_font_importer.h"
#include "fontfiles/link/font_list_source.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "platform/core/app_settings.h"
#include "platform/ui/controls.h"
#include "ui/dialogs/color_button.h"
#include "ui/dialogs/service_button.h"

using namespace plat;

namespace {

// Where the sheet's values sit among the eleven BDF defaults.
constexpr size_t kBdfResolutionX = 6;
constexpr size_t kBdfResolutionY = 7;
constexpr size_t kBdfDepth = 8;
constexpr int32_t kMaxResolution = 32767;
constexpr int32_t kMaxPoints = 1024;
constexpr int32_t kMaxPixels = 2048;

// A number at the start of a text, as "%d" reads it; false when there is none.
bool LeadingNumber(const std::string& text, int32_t& value) {
  // Text after the number is ignored, so "12pt" gives 12, while "pt" returns false and leaves
  // value alone. Numbers too large for 32 bits stop at the nearest limit.
  const char* start = text.c_str();
  char* end = nullptr;
  const long long v = std::strtoll(start, &end, 10);
  if (end == start) return false;
  value = static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  return true;
}

int32_t Resolution(int32_t r) { return std::clamp(r, 1, kMaxResolution); }

}  // namespace

SImportSheetValues& ImportSheetValues() {
  static SImportSheetValues values;
  return values;
}

void LoadImportSheetValues(SImportSheetValues& v) {
  const SAppSettings* s = AppSettings();
  // Without settings v stays as it is. The same-resolution flag, the sample text and keepOutlines
  // are not loaded here either, so in the shared values they carry over from one opening to the
  // next.
  if (!s) return;
  SColorModeValues& c = v.colorMode;
  c.mode = std::clamp(s->General.ColorMode, 1, 3);
  c.depth = s->BDFDefaults[kBdfDepth];
  c.adaptiveLevel = std::clamp(s->General.Quality, 1, 3);
  // Table 0 is the adaptive palette, which only colours have.
  c.adaptive = c.mode == 3 && s->Editor.ColorTable == 0 ? 1 : 0;
  c.colorTable = std::max(1, s->Editor.ColorTable);
  v.resolutionX = Resolution(s->BDFDefaults[kBdfResolutionX]);
  v.resolutionY = v.sameResolution ? v.resolutionX : Resolution(s->BDFDefaults[kBdfResolutionY]);
  v.sizeText = s->General.MultiPointSizes;
}

std::vector<int32_t> ParseImportSizes(std::string_view text, int32_t resolution) {
  resolution = Resolution(resolution);
  std::vector<int32_t> sizes;
  // The full stop separates too, so "10.5" is read as the two sizes 10 and 5.
  constexpr std::string_view separators = " ,.\t\n\r";
  size_t at = 0;
  while (at < text.size() && sizes.size() < kMaxImportSizes) {
    const size_t start = text.find_first_not_of(separators, at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(text.find_first_of(separators, start), text.size());
    // Moved on before the number is read, since a word without one skips the rest of the loop and
    // would otherwise be met again forever.
    at = end;
    int32_t points = 0;
    if (!LeadingNumber(std::string(text.substr(start, end - start)), points)) continue;
    points = std::clamp(points, 1, kMaxPoints);
    // Going to pixels and back limits the height as well as the points: at a resolution of 288,
    // 1024 points would be 4096 pixels, so 2048 are used and 512 points are listed.
    const int32_t pixels = std::clamp(PointsToPixels(points, resolution, false), 1, kMaxPixels);
    points = PixelsToPoints(pixels, resolution, false);
    // Duplicates are looked for after the conversion, so two typed sizes that end at the same
    // point size are listed once. A size that comes back as 0 points is dropped.
    if (points > 0 && std::find(sizes.begin(), sizes.end(), points) == sizes.end()) sizes.push_back(points);
  }
  return sizes;
}

// ---- resolutions and sizes ----

CFontMultiDimensionsDialog::CFontMultiDimensionsDialog(uint32_t templateId, SImportSheetValues& v, Wnd* parent)
    : CFontColorModeDialog(templateId, v.colorMode, parent), sheetValues(v) {
  LoadImportSheetValues(v);
}

const MessageMap* CFontMultiDimensionsDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CFontMultiDimensionsDialog::OnSizesEdited>(EN_CHANGE, IDC_SHEET_SIZES),
      MapControl<&CFontMultiDimensionsDialog::OnFirstResolutionEdited>(EN_CHANGE, IDC_SHEET_RESOLUTION_X),
      MapControl<&CFontMultiDimensionsDialog::OnSizesEdited>(EN_CHANGE, IDC_SHEET_RESOLUTION_Y),
      MapControl<&CFontMultiDimensionsDialog::OnSameResolution>(BN_CLICKED, IDC_SHEET_SAME_RESOLUTION),
  };
  static constexpr MessageMap map{&CFontColorModeDialog::ThisMap, entries};
  return &map;
}

void CFontMultiDimensionsDialog::DoDataExchange(DataExchange* dx) {
  CFontColorModeDialog::DoDataExchange(dx);
  // Setting a field's text raises EN_CHANGE, whose handlers would start another exchange. A
  // counter rather than a flag, because OnInitDialog already holds it when an exchange runs
  // inside.
  ++exchanging_;
  // The check box is read first because the resolutions depend on it: when it is set, the
  // horizontal value replaces whatever the vertical field holds.
  DDX_Check(dx, IDC_SHEET_SAME_RESOLUTION, sheetValues.sameResolution);
  if (dx->saveAndValidate) {
    // A field that holds no number keeps its value.
    int32_t r = 0;
    if (LeadingNumber(GetDlgItemText(IDC_SHEET_RESOLUTION_X), r)) sheetValues.resolutionX = Resolution(r);
    if (LeadingNumber(GetDlgItemText(IDC_SHEET_RESOLUTION_Y), r)) sheetValues.resolutionY = Resolution(r);
    if (sheetValues.sameResolution) sheetValues.resolutionY = sheetValues.resolutionX;
  } else {
    SetDlgItemText(IDC_SHEET_RESOLUTION_X, std::to_string(sheetValues.resolutionX));
    SetDlgItemText(IDC_SHEET_RESOLUTION_Y, std::to_string(sheetValues.resolutionY));
  }
  DDX_Text(dx, IDC_SHEET_SIZES, sheetValues.sizeText);
  --exchanging_;
}

bool CFontMultiDimensionsDialog::OnInitDialog() {
  ++exchanging_;
  const bool r = CFontColorModeDialog::OnInitDialog();
  if (Wnd* w = GetDlgItem(IDC_SHEET_RESOLUTION_Y)) w->EnableWindow(!sheetValues.sameResolution);
  // Parsed here because the edit handlers that would do it are held off while the fields are being
  // filled.
  ParseSizes();
  --exchanging_;
  return r;
}

// Sizes are matched to whole pixels at the vertical resolution, so the horizontal one affects them
// only while the two are tied together.
void CFontMultiDimensionsDialog::ParseSizes() { sizes = ParseImportSizes(sheetValues.sizeText, sheetValues.resolutionY); }

void CFontMultiDimensionsDialog::OnSizesEdited() {
  if (exchanging_) return;
  UpdateData(true);
  ParseSizes();
  OnSizesChanged();
}

void CFontMultiDimensionsDialog::OnFirstResolutionEdited() {
  if (exchanging_) return;
  UpdateData(true);
  if (sheetValues.sameResolution) {
    ++exchanging_;
    // Only the other field is written. UpdateData(false) would also rewrite the one being typed
    // in, and an emptied field would get its old number back.
    SetDlgItemText(IDC_SHEET_RESOLUTION_Y, std::to_string(sheetValues.resolutionY));
    --exchanging_;
  }
  ParseSizes();
  OnSizesChanged();
}

void CFontMultiDimensionsDialog::OnSameResolution() {
  if (exchanging_) return;
  UpdateData(true);
  if (Wnd* w = GetDlgItem(IDC_SHEET_RESOLUTION_Y)) w->EnableWindow(!sheetValues.sameResolution);
  // The click came from the check box, so no field is in the middle of being typed and all can be
  // rewritten; this shows the vertical resolution the reading pass has just set.
  UpdateData(false);
  ParseSizes();
  OnSizesChanged();
}

void CFontMultiDimensionsDialog::StoreSettings() {
  SAppSettings* s = AppSettings();
  if (!s) return;
  s->General.ColorMode = values.mode;
  s->General.Quality = values.adaptiveLevel;
  s->Editor.ColorTable = values.colorTable;
  s->BDFDefaults[kBdfDepth] = values.depth;
  s->BDFDefaults[kBdfResolutionX] = sheetValues.resolutionX;
  s->BDFDefaults[kBdfResolutionY] = sheetValues.resolutionY;
  s->General.MultiPointSizes = sheetValues.sizeText;
}

void CFontMultiDimensionsDialog::OnOK() {
  if (!UpdateData(true)) return;
  UpdateControls();
  // Leaves sizes in agreement with the final text and resolution for the code that opened the
  // dialog.
  ParseSizes();
  StoreSettings();
  EndDialog(IDOK);
}

// ---- the sheet ----

CKVImportSheet::CKVImportSheet(Wnd* parent)
    : CFontMultiDimensionsDialog(IDD_IMPORT_SHEET, ImportSheetValues(), parent) {
  hasConversion = 1;
}

CKVImportSheet::~CKVImportSheet() = default;

const MessageMap* CKVImportSheet::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CKVImportSheet::OnFontSel>(LBN_SELCHANGE, IDC_SHEET_FONTS),
      MapControl<&CKVImportSheet::OnRefresh>(BN_CLICKED, IDC_SHEET_REFRESH),
      MapControl<&CKVImportSheet::OnSampleTextEdited>(EN_CHANGE, IDC_SHEET_SAMPLE_TEXT),
      MapMessage<&CKVImportSheet::OnTimerMsg>(WM_TIMER),
      MapMessage<&CKVImportSheet::OnActivateApp>(WM_ACTIVATEAPP),
  };
  static constexpr MessageMap map{&CFontMultiDimensionsDialog::ThisMap, entries};
  return &map;
}

void CKVImportSheet::DoDataExchange(DataExchange* dx) {
  CFontMultiDimensionsDialog::DoDataExchange(dx);
  ++exchanging_;
  DDX_Text(dx, IDC_SHEET_SAMPLE_TEXT, sheetValues.sampleText);
  DDX_Check(dx, IDC_SHEET_KEEP_OUTLINES, sheetValues.keepOutlines);
  --exchanging_;
}

bool CKVImportSheet::OnInitDialog() {
  ++exchanging_;
  boldFont_ = MakeBold({IDC_SHEET_FONTS_HEADING, IDC_SHEET_BITMAP_HEADING});
  // Change hooks that run in here come before the sample and the font list exist; UpdateSample
  // returns early while sampleView is null.
  const bool r = CFontMultiDimensionsDialog::OnInitDialog();
  if (Wnd* placeholder = GetDlgItem(IDC_SHEET_SAMPLE)) {
    Rect rect = placeholder->GetWindowRect();
    ScreenToClient(rect);
    placeholder->DestroyWindow();
    sampleView = std::make_unique<CKVSampleView>(&MakeKorvaneSampleViewer);
    // If the window cannot be created, the sheet goes on without a sample: UpdateSample and the
    // timer both check the pointer.
    if (!sampleView->Create("", WS_CHILD | WS_VISIBLE, rect, this, IDC_SHEET_SAMPLE)) sampleView.reset();
  }
  SetTimer(kSampleTimer, kSampleTimerPeriod);
  // Needed before FillFontList, which leaves the list empty without it.
  fonts = std::make_unique<CKorvaneFontListSource>();
  ShowExtras();
  FillFontList(false);
  UpdateData(false);
  --exchanging_;
  return r;
}

void CKVImportSheet::SetUpThresholdColour() {
  SetUpThresholdColourButtons(*this, thresholdColour_, thresholdPicker_, values.thresholdColor);
}

void CKVImportSheet::ExchangeThresholdColour(DataExchange* dx) {
  ExchangeThresholdColourButton(dx, thresholdColour_.get(), values.thresholdColor);
}

void CKVImportSheet::OnColorModeChanged() {
  // The base goes first so that the sample is updated with whatever it changes in values; the two
  // overrides below keep the same order.
  CFontMultiDimensionsDialog::OnColorModeChanged();
  UpdateSample();
}

void CKVImportSheet::OnDepthChanged() {
  CFontMultiDimensionsDialog::OnDepthChanged();
  UpdateSample();
}

void CKVImportSheet::OnTableChanged() {
  CFontMultiDimensionsDialog::OnTableChanged();
  UpdateSample();
}

void CKVImportSheet::OnSizesChanged() { UpdateSample(); }

void CKVImportSheet::ShowExtras() {
  if (Wnd* w = GetDlgItem(IDC_SHEET_SAMPLE_FRAME)) w->ShowWindow(SW_SHOW);
  UpdateSample();
}

void CKVImportSheet::UpdateSample() {
  if (!sampleView) return;
  const int32_t font = fonts ? fonts->GetFontIndex(selectedFont, style) : -1;
  // The index is passed as 16 bits, so it is clamped first rather than wrapping round to another
  // font; -1 stands for no font.
  sampleView->SetSample(static_cast<int16_t>(std::clamp<int32_t>(font, -1, INT16_MAX)), sheetValues.sampleText,
                        sizes.data(), static_cast<int32_t>(sizes.size()), values.depth > 1 ? 1 : 0);
}

void CKVImportSheet::FillFontList(bool keepSelection) {
  auto* list = dynamic_cast<ListBox*>(GetDlgItem(IDC_SHEET_FONTS));
  if (!list) return;
  // Read before ResetContent, which drops the selection. It is the row that is remembered, not the
  // font's name.
  const int32_t previous = list->GetCurSel();
  list->ResetContent();
  const int32_t count = fonts ? fonts->GetCount() : 0;
  for (int32_t i = 0; i < count; ++i)
    if (const char* name = fonts->GetFontName(i)) list->AddString(name);
  // The first row is the fallback when the old one no longer exists, such as row 9 in a list that
  // now has 5.
  list->SetCurSel(0);
  if (keepSelection && previous >= 0 && previous < list->GetCount()) list->SetCurSel(previous);
  // SetCurSel sends no LBN_SELCHANGE, so the new selection has to be taken over by hand.
  OnFontSelected();
}

void CKVImportSheet::OnFontSelected() {
  const auto* list = dynamic_cast<ListBox*>(GetDlgItem(IDC_SHEET_FONTS));
  const bool any = fonts && fonts->GetCount() > 0;
  selectedFont = any && list ? list->GetCurSel() : -1;
  const char* name = any ? fonts->GetFontName(selectedFont) : nullptr;
  importSheet_.name = name ? name : "";
  UpdateSample();
}

void CKVImportSheet::OnFontSel() {
  if (exchanging_) return;
  OnFontSelected();
}

void CKVImportSheet::RefreshFontList() {
  // When Reload returns false the list, its selection and the sample are left untouched.
  if (fonts && fonts->Reload()) FillFontList(true);
}

void CKVImportSheet::OnRefresh() { RefreshFontList(); }

void CKVImportSheet::OnActivateApp(bool active, uint32_t) {
  // Fonts may have come or gone while another application was active, so the list is checked on
  // return.
  if (active) RefreshFontList();
}

void CKVImportSheet::OnSampleTextEdited() {
  if (exchanging_) return;
  // The sample text changes neither sizes nor resolutions, so this one field is read without a
  // full exchange.
  sheetValues.sampleText = GetDlgItemText(IDC_SHEET_SAMPLE_TEXT);
  UpdateSample();
}

void CKVImportSheet::OnTimerMsg(uintptr_t id) {
  if (id == kSampleTimer && sampleView && sampleView->IsWindow()) sampleView->SendMessage(CKVSampleView::kUpdateMessage);
}

CKorvaneFontImporter* CKVImportSheet::CreateImporter() {
  // The old importer was given the address of importSheet_, so it is deleted before those values
  // change.
  importer_.reset();
  // Takes the values as last exchanged, so the fields must have been read before; the font's name
  // was already set by OnFontSelected.
  importSheet_.depth = static_cast<int16_t>(values.depth);
  importSheet_.tableIndex = static_cast<int16_t>(values.colorTable);
  importSheet_.resolutionX = sheetValues.resolutionX;
  importSheet_.resolutionY = sheetValues.resolutionY;
  importer_ = std::make_unique<CKorvaneFontImporter>(&importSheet_, selectedFont);
  importer_->keepOutlines = sheetValues.keepOutlines != 0;
  // The sheet keeps ownership: the pointer is good until the next call of CreateImporter or the
  // end of the sheet.
  return importer_.get();
}
