/*
 * Edits two sets of settings behind one dialog: the inherited values (depth, mode, table,
 * threshold) and the process-wide record from ColorModeChange(), which holds the matte and the
 * dithering flag. Control handlers write to one of them and then go through Changed(), which
 * refreshes the matte controls and marks the preview due. The two free functions attach and
 * exchange the threshold colour button for whichever dialog passes in its own pointers. OK reads
 * the controls once more and closes only when the size check passes.
 */
#include "editor/dialogs/change_depth_dialog.h"

#include <algorithm>
#include <cstdlib>

#include "bitmapfont/model/bmp_font.h"
#include "editor/actions/color_mode.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "imagedoc/document/new_image_limits.h"
#include "pixmap/core/pix_map.h"
#include "platform/ui/controls.h"

using namespace plat;

namespace {

// Packs the matte with its first component in the low byte: {255, 128, 0} becomes 0x0080FF.
// OnMattePicked unpacks in the same order, so the two must change together.
ColorRef MatteRef() {
  const SColorModeChange& c = ColorModeChange();
  return static_cast<ColorRef>(c.matte[0] | c.matte[1] << 8 | c.matte[2] << 16);
}

}  // namespace

CChangeDepthDialog::CChangeDepthDialog(CImageChangeColorAction* a, int32_t depth, int32_t tableIndex,
                                       bool grey)
    : CSampledActionDialog<CFontColorModeDialog>(a, kDlgChangeDepth), action(a) {
  hasConversion = 1;
  SColorModeChange& change = ColorModeChange();
  // White is set only for the first dialog of the run; later ones open with the matte last picked.
  if (change.firstUse) {
    change.matte[0] = change.matte[1] = change.matte[2] = 255;
    change.firstUse = 0;
  }
  values.depth = depth;
  values.colorTable = std::max(1, tableIndex);
  values.adaptive = 0;
  // One bit starts in mode 1. Depths 2 to 8 start in mode 2 for a grey palette and 3 otherwise,
  // and deeper images start in 3 whatever grey says: 8 bits grey gives 2, 24 bits gives 3.
  values.mode = depth == 1 ? 1 : depth <= 8 ? (grey ? 2 : 3) : 3;
}

CChangeDepthDialog::~CChangeDepthDialog() = default;

const MessageMap* CChangeDepthDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CChangeDepthDialog::OnMattePicked>(BN_CLICKED, kMatteButton),
      MapControl<&CChangeDepthDialog::OnThresholdColourPicked>(BN_CLICKED, IDC_COLOR_THRESHOLD_COLOR),
      MapControl<&CChangeDepthDialog::OnDithering>(BN_CLICKED, kDitheringCheck),
      MapControl<&CChangeDepthDialog::OnThresholdTyped>(EN_CHANGE, IDC_COLOR_QUALITY),
  };
  static constexpr MessageMap map{&CSampledActionDialog<CFontColorModeDialog>::ThisMap, entries};
  return &map;
}

void CChangeDepthDialog::DoDataExchange(DataExchange* dx) {
  CSampledActionDialog<CFontColorModeDialog>::DoDataExchange(dx);
  // An exchange runs many times, so each button is wrapped only while its pointer is null and the
  // template has the control.
  if (!matte && GetDlgItem(kMatteButton)) {
    matte = std::make_unique<CColorButton>();
    DDX_Control(dx, kMatteButton, *matte);
  }
  if (!mattePicker && GetDlgItem(kMattePicker)) {
    mattePicker = std::make_unique<CColorPickerButton>();
    DDX_Control(dx, kMattePicker, *mattePicker);
  }
  if (GetDlgItem(kDitheringCheck)) {
    DDX_Check(dx, kDitheringCheck, ColorModeChange().dithering);
    // The check box is enabled only up to 8 bits. UpdateMatte repeats this, because the depth can
    // change between exchanges.
    if (!dx->saveAndValidate)
      if (Wnd* w = GetDlgItem(kDitheringCheck)) w->EnableWindow(values.depth < 9);
  }
}

void SetUpThresholdColourButtons(Dialog& dialog, std::unique_ptr<CColorButton>& colour,
                                 std::unique_ptr<CColorPickerButton>& picker, uint32_t rgb) {
  if (!colour && dialog.GetDlgItem(IDC_COLOR_THRESHOLD_COLOR)) {
    colour = std::make_unique<CColorButton>();
    colour->SubclassDlgItem(IDC_COLOR_THRESHOLD_COLOR, &dialog);
  }
  if (!picker && dialog.GetDlgItem(IDC_COLOR_THRESHOLD_PICKER)) {
    picker = std::make_unique<CColorPickerButton>();
    picker->SubclassDlgItem(IDC_COLOR_THRESHOLD_PICKER, &dialog);
  }
  // The picker needs the colour button as its target, so without that button there is nothing more
  // to set up.
  if (!colour) return;
  colour->EnableOtherButton("Other...");
  colour->SetColor(static_cast<ColorRef>(rgb & 0xFFFFFF));
  if (picker) picker->SetTarget(colour.get());
}

void ExchangeThresholdColourButton(DataExchange* dx, CColorButton* colour, uint32_t& rgb) {
  if (!colour) return;
  if (dx->saveAndValidate) rgb = static_cast<uint32_t>(colour->GetColor()) & 0xFFFFFF;
  else colour->SetColor(static_cast<ColorRef>(rgb & 0xFFFFFF));
}

void CChangeDepthDialog::SetUpThresholdColour() {
  SetUpThresholdColourButtons(*this, thresholdColour, thresholdPicker, values.thresholdColor);
}

void CChangeDepthDialog::ExchangeThresholdColour(DataExchange* dx) {
  ExchangeThresholdColourButton(dx, thresholdColour.get(), values.thresholdColor);
}

bool CChangeDepthDialog::OnInitDialog() {
  const bool r = CSampledActionDialog<CFontColorModeDialog>::OnInitDialog();
  // The matte button is null when the template lacks it, and then its picker gets no target.
  if (matte) {
    matte->EnableOtherButton("Other...");
    matte->SetColor(MatteRef());
    if (mattePicker) mattePicker->SetTarget(matte.get());
  }
  UpdateMatte();
  // Only a CChangeDepthImageAction gets this step: the glyph box takes its font's pixel size if
  // there is a font, and it is set before the sample is updated.
  if (auto* sampleAction = dynamic_cast<CChangeDepthImageAction*>(action)) {
    if (CPixMapView* view = Preview(); view && sampleAction->Font()) {
      const int32_t size = sampleAction->Font()->PixelSize(false);
      view->SetGlyphBox(size, 0);
    }
    sampled.Update();
  }
  return r;
}

void CChangeDepthDialog::UpdateMatte() {
  const CPixMap* sample = sampled.sample;
  // With no sample yet, the source is assumed to need a matte. A 32-bit sample going to 8 bits
  // shows the controls; a 24-bit sample without a grey palette hides them, and so does any target
  // of 1 or 32 bits.
  const bool sourceNeedsMatte = !sample || sample->HasGrayPalette() || sample->GetDepth() == 32;
  const bool show = values.depth >= 2 && values.depth <= 31 && sourceNeedsMatte;
  for (uint32_t id : {kMatteButton, kMattePicker, kMatteLabel})
    if (Wnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
  if (Wnd* w = GetDlgItem(kDitheringCheck)) w->EnableWindow(values.depth < 9);
}

void CChangeDepthDialog::Changed() {
  UpdateMatte();
  // Controls can report changes while the dialog is still being set up; those must not mark a
  // preview before the sample is ready.
  if (sampled.initialised) MarkChanged();
}

void CChangeDepthDialog::OnColorModeChanged() {
  // The base handler goes first in all four of these overrides, so that UpdateMatte sees the depth
  // it leaves in values.
  CFontColorModeDialog::OnColorModeChanged();
  Changed();
}

void CChangeDepthDialog::OnDepthChanged() {
  CFontColorModeDialog::OnDepthChanged();
  Changed();
}

void CChangeDepthDialog::OnTableChanged() {
  CFontColorModeDialog::OnTableChanged();
  Changed();
}

void CChangeDepthDialog::OnMethodChanged() {
  CFontColorModeDialog::OnMethodChanged();
  Changed();
}

void CChangeDepthDialog::OnMattePicked() {
  if (!matte) return;
  const ColorRef c = matte->GetColor();
  SColorModeChange& change = ColorModeChange();
  change.matte[0] = static_cast<uint8_t>(c & 0xFF);
  change.matte[1] = static_cast<uint8_t>(c >> 8 & 0xFF);
  change.matte[2] = static_cast<uint8_t>(c >> 16 & 0xFF);
  Changed();
}

void CChangeDepthDialog::OnThresholdColourPicked() {
  if (!thresholdColour) return;
  values.thresholdColor = static_cast<uint32_t>(thresholdColour->GetColor()) & 0xFFFFFF;
  Changed();
}

void CChangeDepthDialog::OnDithering() {
  ColorModeChange().dithering = IsDlgButtonChecked(kDitheringCheck) ? 1 : 0;
  UpdateControls();
  Changed();
}

void CChangeDepthDialog::OnThresholdTyped() {
  const std::string text = GetDlgItemText(IDC_COLOR_QUALITY);
  char* end = nullptr;
  const long typed = std::strtol(text.c_str(), &end, 10);
  // Text with no leading number, such as an empty field or a lone "-", keeps the previous quality
  // and slider position. Otherwise "150" is stored as 100 and "-5" as 0.
  if (end == text.c_str()) return;
  values.quality = static_cast<int32_t>(std::clamp<long>(typed, 0, 100));
  if (auto* slider = dynamic_cast<SliderCtrl*>(GetDlgItem(IDC_COLOR_QUALITY_SLIDER)))
    slider->SetPos(values.quality);
  Changed();
}

bool CChangeDepthDialog::OnWndMsg(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const bool handled = CSampledActionDialog<CFontColorModeDialog>::OnWndMsg(msg, wParam, lParam, result);
  // The base handles the scroll first, so the preview is marked after its work is done. Its return
  // value is passed on unchanged.
  if (msg == WM_HSCROLL && sampled.initialised) Changed();
  return handled;
}

void CChangeDepthDialog::OnOK() {
  if (!UpdateData(true)) return;
  UpdateControls();
  // Width and height stay 0 when no image size is known, which skips the check. Any answer but 1
  // leaves the dialog open for another choice.
  if (width > 0 && height > 0 && CheckNewImageSize(values.depth, width, height, values.mode == 2) != 1)
    return;
  EndDialog(IDOK);
}
