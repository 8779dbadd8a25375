/*
 * Runs the size dialogs for a new font and for resizing an existing one, on top of the template
 * that keeps point size, pixel size and resolutions in step. The new-font dialogs load the shared
 * new-font settings when constructed and write them back on OK. The resizing dialog instead hands
 * its sizes and resampling to the action's shared values on every data exchange, so the sample can
 * follow the typing. Its parameter field and slider update each other under a counter that keeps
 * them from answering their own writes.
 */
#include "editor/dialogs/font_size_dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "bitmapfont/actions/font_parameters.h"
#include "editor/actions/transform_actions.h"
#include "editor/editor_res.h"

using namespace plat;

namespace {

constexpr const char* kResampleNames[] = {"Simple", "Nearest Neighbor", "Bilinear", "Gaussian", "Hamming", "Blackman"};
constexpr int32_t kParameterLimit = 100;

}  // namespace

// ---- a new font ----

CNewFontDimensionsDialog::CNewFontDimensionsDialog(uint32_t templateId, Wnd* parent)
    : CFontDimensionsDialog<CFontColorModeDialog>(templateId, parent) {
  const SNewFontValues::Settings& s = NewFontValues().settings;
  values.mode = std::clamp(s.paletteMode, 1, 3);
  values.depth = s.depth;
  values.colorTable = std::max(1, s.tableIndex);
  values.adaptive = 0;
  LoadSizes(s.pointSize, s.resolutionX, s.resolutionY);
}

void CNewFontDimensionsDialog::OnOK() {
  if (!UpdateData(true)) return;
  SNewFontValues::Settings& s = NewFontValues().settings;
  s.pointSize = sizes.pointSize;
  s.resolutionX = sizes.resolutionX;
  s.resolutionY = sizes.resolutionY;
  s.depth = values.depth;
  s.tableIndex = values.colorTable;
  s.paletteMode = values.mode;
  // Shifting a 32-bit 1 by 31 or more would overflow, so such depths take the largest value: depth
  // 8 gives 256, depth 32 gives INT32_MAX.
  s.colourCount = values.depth < 31 ? 1 << values.depth : INT32_MAX;
  EndDialog(IDOK);
}

CFontDimensionsADDialog::CFontDimensionsADDialog(uint32_t templateId, Wnd* parent)
    : CNewFontDimensionsDialog(templateId, parent) {
  // LoadSizes in the base constructor does not call this hook, so the first ascent and descent are
  // worked out here from the pixel size it has set.
  OnPixelSizeChanged();
}

void CFontDimensionsADDialog::DoDataExchange(DataExchange* dx) {
  CNewFontDimensionsDialog::DoDataExchange(dx);
  DDX_TextExpr(dx, kAscentField, ascent);
  DDX_TextExpr(dx, kDescentField, descent);
}

void CFontDimensionsADDialog::OnPixelSizeChanged() {
  // 70% and 20% of the pixel size, cut to whole pixels, with the descent negative: 33 gives 23 and
  // -6. Typed values last until the pixel size next changes.
  ascent = static_cast<int16_t>(sizes.pixelSize * 70 / 100);
  descent = static_cast<int16_t>(-(sizes.pixelSize * 20 / 100));
}

// ---- Change Size ----

CChangePPMDialog::CChangePPMDialog(CFontAction* action, Wnd* parent)
    : CFontDimensionsDialog<CSampledActionDialog<Dialog>>(action, IDD_CHANGE_SIZE, parent) {
  const SFontDialogValues::ChangePPM& p = FontDialogValues().changePPM;
  LoadSizes(p.pointSize, p.resolutionX, p.resolutionY);
  // The resampling is Scale's.
  const STransformParameters& t = TransformParameters();
  // Stored methods count from 1 and the combo box from 0, so a stored 4 selects index 3, Gaussian.
  // Reordering kResampleNames would change what stored numbers select.
  resampleIndex = std::clamp(t.resample, 1, static_cast<int32_t>(std::size(kResampleNames))) - 1;
  parameter = std::clamp(t.resampleParameter, -kParameterLimit, kParameterLimit);
}

const MessageMap* CChangePPMDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CChangePPMDialog::OnResampleChosen>(CBN_SELCHANGE, IDC_SIZE_RESAMPLE),
      MapControl<&CChangePPMDialog::OnParameterEdited>(EN_CHANGE, IDC_SIZE_PARAMETER),
      MapMessage<&CChangePPMDialog::OnParameterScrolled>(WM_HSCROLL),
  };
  static constexpr MessageMap map{&CFontDimensionsDialog::ThisMap, entries};
  return &map;
}

bool CChangePPMDialog::OnInitDialog() {
  ++echo_;
  FillComboBox(*this, IDC_SIZE_RESAMPLE, kResampleNames, std::size(kResampleNames));
  const bool r = CFontDimensionsDialog::OnInitDialog();
  slider.SetRange(-kParameterLimit, kParameterLimit);
  slider.SetBitmaps(0, 0, 0, kSliderDialogFlags);
  slider.SetPos(parameter, true);
  --echo_;
  return r;
}

void CChangePPMDialog::DoDataExchange(DataExchange* dx) {
  CFontDimensionsDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_SIZE_PARAMETER_SLIDER, slider);
  DDX_CBIndex(dx, IDC_SIZE_RESAMPLE, resampleIndex);
  DDX_TextExpr(dx, IDC_SIZE_PARAMETER, parameter);
  parameter = std::clamp(parameter, -kParameterLimit, kParameterLimit);
  // The action previews and runs with what the dialog shows.
  SFontDialogValues::ChangePPM& p = FontDialogValues().changePPM;
  // Done both when reading and when writing: the template recalculates the sizes between the two,
  // and the second pass carries the results to the action.
  p.pointSize = sizes.pointSize;
  p.resolutionX = sizes.resolutionX;
  p.resolutionY = sizes.resolutionY;
  p.kind = std::max(resampleIndex, 0) + 1;
  p.parameter = static_cast<int16_t>(parameter);
  sampled.MarkChanged(*this);
}

void CChangePPMDialog::OnOK() {
  if (!UpdateData(true)) return;
  // UpdateData has already passed the sizes on; what remains is Scale's own resampling, which the
  // next opening starts from.
  STransformParameters& t = TransformParameters();
  t.resample = std::max(resampleIndex, 0) + 1;
  t.resampleParameter = parameter;
  EndDialog(IDOK);
}

void CChangePPMDialog::OnResampleChosen() {
  if (echo_) return;
  UpdateData(true);
}

void CChangePPMDialog::OnParameterEdited() {
  if (echo_) return;
  ++echo_;
  UpdateData(true);
  // The field holds the evaluated value by now; one past the ends shows the end it stops at
  // (text still being typed, such as "-", is left alone).
  const std::string text = GetDlgItemText(IDC_SIZE_PARAMETER);
  char* end = nullptr;
  const long typed = std::strtol(text.c_str(), &end, 10);
  // With 250 typed, parameter is already 100, so the field is rewritten as 100.
  if (!text.empty() && *end == '\0' && typed != parameter) SetDlgItemText(IDC_SIZE_PARAMETER, std::to_string(parameter));
  slider.SetPos(parameter, true);
  --echo_;
}

LRESULT CChangePPMDialog::OnParameterScrolled(WPARAM, LPARAM) {
  if (echo_) return 0;
  ++echo_;
  parameter = slider.GetPos();
  // The text goes first because UpdateData reads parameter back from the field and would otherwise
  // restore the old number.
  SetDlgItemText(IDC_SIZE_PARAMETER, std::to_string(parameter));
  UpdateData(true);
  --echo_;
  return 0;
}
