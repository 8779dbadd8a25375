/*
 * Runs both size dialogs on one base that keeps the new size in whole pixels, whichever unit the
 * fields show. Typed text passes through FromUnit into newWidth or newHeight; with the proportion
 * kept, the other side is worked out and written to its field. Units, proportion, resampling kind
 * and anchor change in the action settings as the user picks them, while the resampling parameter
 * and the outline flag are stored only on OK. Text set by code is written with the exchanging
 * counter raised, so that its change notification is not taken for typing.
 */
#include "editor/dialogs/size_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "editor/actions/size_actions.h"
#include "editor/dialogs/sampled_dialog.h"
#include "editor/views/image_action.h"
#include "editor/views/targets.h"
#include "imagedoc/document/new_image_limits.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/controls.h"

using namespace plat;

// Row is the chosen anchor, column the button, both counted row by row in a 3 by 3 grid. Entries 0
// to 7 tell in which direction a neighbour lies from the anchor; 8 marks the anchor itself and
// buttons that do not touch it. With anchor 4, button 0 gets 0 and button 5 gets 5.
const int8_t kAnchorPictures[9][9] = {
    {8, 5, 8, 7, 1, 8, 8, 8, 8}, {4, 8, 5, 3, 7, 1, 8, 8, 8}, {8, 4, 8, 8, 3, 7, 8, 8, 8},
    {6, 2, 8, 8, 5, 8, 7, 1, 8}, {0, 6, 2, 4, 8, 5, 3, 7, 1}, {8, 0, 6, 8, 4, 8, 8, 3, 7},
    {8, 8, 8, 6, 2, 8, 8, 5, 8}, {8, 8, 8, 0, 6, 2, 4, 8, 5}, {8, 8, 8, 8, 0, 6, 8, 4, 8},
};

namespace {

// The order matters: list index plus 1 is the stored unit, so 1 is pixels and 2 percent.
constexpr const char* kUnits[] = {"Pixels", "Percent"};
constexpr const char* kResampleKinds[] = {"Simple",   "Nearest Neighbor", "Bilinear",
                                          "Gaussian", "Hamming",          "Blackman"};

// Reads a leading number and ignores what follows it, so "12abc" gives 12. Empty text, infinity
// and NaN return false and leave value untouched.
bool ParseNumber(const std::string& text, double& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(v)) return false;
  value = v;
  return true;
}

ComboBox* Combo(Dialog& dlg, uint32_t id) { return dynamic_cast<ComboBox*>(dlg.GetDlgItem(id)); }

void Show(Dialog& dlg, uint32_t id, bool on) {
  if (Wnd* w = dlg.GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

// Clamps before the cast, because converting a double outside the range of uint32_t is undefined.
// Negative input becomes 0 and fractions are cut off.
uint32_t Saturate(double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 4294967295.0)); }

constexpr uint32_t kMaxSide = 32767;

}  // namespace

// ---- shared part ----

CSizeDialogBase::CSizeDialogBase(CImageAction* action, uint32_t templateId, int32_t& wu, int32_t& hu,
                                 int32_t& p)
    : Dialog(templateId), widthUnit(wu), heightUnit(hu), proportional(p) {
  const CPixMap* image = action && action->target ? action->target->image : nullptr;
  if (image) {
    // At least 1, since both the ratio and the percentages divide by the current size. With no
    // image the defaults of 1 by 1 stay.
    currentWidth = static_cast<uint32_t>(std::max(1, image->Width()));
    currentHeight = static_cast<uint32_t>(std::max(1, image->Height()));
    depth = image->GetDepth();
    grey = image->HasGrayPalette() ? 1 : 0;
  }
  newWidth = currentWidth;
  newHeight = currentHeight;
  // Height over width: an image of 400 by 200 gives 0.5.
  ratio = static_cast<double>(currentHeight) / static_cast<double>(currentWidth);
}

const MessageMap* CSizeDialogBase::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CSizeDialogBase::OnWidthEdited>(EN_CHANGE, kSizeWidthEdit),
      MapControl<&CSizeDialogBase::OnHeightEdited>(EN_CHANGE, kSizeHeightEdit),
      MapControl<&CSizeDialogBase::OnUnitChanged>(CBN_SELCHANGE, kSizeWidthUnit),
      MapControl<&CSizeDialogBase::OnUnitChanged>(CBN_SELCHANGE, kSizeHeightUnit),
      MapControl<&CSizeDialogBase::OnProportional>(BN_CLICKED, kSizeProportional),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

// Rounds to the nearest percent with an exact half going down: 25 of 1000 pixels is 2.5 and shows
// as 2.
uint32_t CSizeDialogBase::ToUnit(uint32_t pixels, uint32_t current, int32_t unit) {
  if (unit != 2 || current == 0) return pixels;
  return Saturate(std::ceil(pixels * 100.0 / current - 0.5));
}

// Pixels are cut to whole numbers, percent is rounded. A trip through percent can shift the size:
// 50 of 300 pixels shows as 17, and 17 typed gives 51. So the pixel size is the one kept, and the
// percentage is only a view of it.
uint32_t CSizeDialogBase::FromUnit(double value, uint32_t current, int32_t unit) {
  if (unit != 2) return Saturate(value);
  return Saturate(std::ceil(current * value * 0.01 - 0.5));
}

bool CSizeDialogBase::OnInitDialog() {
  ++exchanging;
  const bool r = Dialog::OnInitDialog();
  boldFont = MakeBold({kSizeHeading});
  for (uint32_t id : {kSizeWidthUnit, kSizeHeightUnit}) FillComboBox(*this, id, kUnits, std::size(kUnits));
  // The units are references into the settings, so an out-of-range stored value is corrected there
  // too, before it serves as a list index.
  widthUnit = std::clamp(widthUnit, 1, 2);
  heightUnit = std::clamp(heightUnit, 1, 2);
  if (ComboBox* c = Combo(*this, kSizeWidthUnit)) c->SetCurSel(widthUnit - 1);
  if (ComboBox* c = Combo(*this, kSizeHeightUnit)) c->SetCurSel(heightUnit - 1);
  CheckDlgButton(kSizeProportional, proportional ? 1 : 0);
  ShowSizes();
  --exchanging;
  return r;
}

void CSizeDialogBase::ShowSize(uint32_t edit, uint32_t pixels, uint32_t current, int32_t unit) {
  // A counter rather than a flag, so that this can nest inside OnInitDialog without ending the
  // outer block early.
  ++exchanging;
  SetDlgItemText(edit, std::to_string(ToUnit(pixels, current, unit)));
  --exchanging;
}

void CSizeDialogBase::ShowSizes() {
  ShowSize(kSizeWidthEdit, newWidth, currentWidth, widthUnit);
  ShowSize(kSizeHeightEdit, newHeight, currentHeight, heightUnit);
}

void CSizeDialogBase::Typed(bool width) {
  if (exchanging) return;
  const uint32_t edit = width ? kSizeWidthEdit : kSizeHeightEdit;
  double value = 0;
  // Text that is no number yet, such as an emptied field, leaves the last good size in place.
  if (!ParseNumber(GetDlgItemText(edit), value)) return;
  uint32_t pixels = FromUnit(value, width ? currentWidth : currentHeight, width ? widthUnit : heightUnit);
  // The capped size is written back to the field being typed in; a limit of 0 turns this off.
  if (typedLimit && pixels > typedLimit) {
    pixels = typedLimit;
    ShowSize(edit, pixels, width ? currentWidth : currentHeight, width ? widthUnit : heightUnit);
  }
  (width ? newWidth : newHeight) = pixels;
  if (!proportional) return;
  // Only the other side is derived, from the pixels just stored and cut down: at ratio 0.5 a width
  // of 151 gives a height of 75. A width of 1 gives 0, which SizeAccepted() refuses.
  if (width)
    newHeight = Saturate(std::trunc(ratio * newWidth));
  else
    newWidth = ratio > 0 ? Saturate(std::trunc(newHeight / ratio)) : newWidth;
  if (width)
    ShowSize(kSizeHeightEdit, newHeight, currentHeight, heightUnit);
  else
    ShowSize(kSizeWidthEdit, newWidth, currentWidth, widthUnit);
}

// Serves both unit lists by rereading both. The pixel sizes do not change, only how they are
// shown; a list without a selection returns -1 and falls to unit 1, pixels.
void CSizeDialogBase::OnUnitChanged() {
  if (exchanging) return;
  if (ComboBox* c = Combo(*this, kSizeWidthUnit)) widthUnit = std::clamp(c->GetCurSel() + 1, 1, 2);
  if (ComboBox* c = Combo(*this, kSizeHeightUnit)) heightUnit = std::clamp(c->GetCurSel() + 1, 1, 2);
  ShowSizes();
}

void CSizeDialogBase::OnProportional() {
  if (exchanging) return;
  proportional = IsDlgButtonChecked(kSizeProportional) ? 1 : 0;
  if (!proportional) return;
  // Switching the proportion on lets the width lead and replaces the height; switching it off
  // changes neither.
  newHeight = Saturate(std::trunc(ratio * newWidth));
  ShowSize(kSizeHeightEdit, newHeight, currentHeight, heightUnit);
}

void CSizeDialogBase::OnOK() {
  if (SizeAccepted()) EndDialog(IDOK);
}

bool CSizeDialogBase::SizeAccepted() {
  // A size that is no image at all is refused as the size check refuses the others.
  if (newWidth < 1 || newHeight < 1) {
    ShowMessageDlg(0, "The width and the height must be at least 1 pixel.", 51566, MB_ICONSTOP);
    return false;
  }
  // Undo keeps an image in a record whose sides stop at 32767.
  if (newWidth > kMaxSide || newHeight > kMaxSide) {
    ShowMessageDlg(0, "The width and the height can be at most 32767 pixels.", 51566, MB_ICONSTOP);
    return false;
  }
  // The checks above keep both sides within 1 to 32767, so this cast cannot overflow.
  const auto side = [](uint32_t v) { return static_cast<int32_t>(v); };
  return CheckNewImageSize(depth, side(newWidth), side(newHeight), grey != 0) == 1;
}

// ---- Image Size ----

CImageSizeDialog::CImageSizeDialog(CImageSizeAction* action)
    : CSizeDialogBase(action, kDlgImageSize, ImageSizeSettings().widthUnit, ImageSizeSettings().heightUnit,
                      ImageSizeSettings().proportional),
      parameter(ImageSizeSettings().parameter),
      action_(action) {}

const MessageMap* CImageSizeDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CImageSizeDialog::OnResampleChanged>(CBN_SELCHANGE, kSizeResample),
      MapControl<&CImageSizeDialog::OnParameterEdited>(EN_CHANGE, kSizeParameterEdit),
      MapMessage<&CImageSizeDialog::OnSliderScrolled>(WM_HSCROLL),
  };
  // Chains to the base map, which handles the width, height, unit and proportion controls.
  static constexpr MessageMap map{&CSizeDialogBase::ThisMap, entries};
  return &map;
}

bool CImageSizeDialog::OnInitDialog() {
  const bool r = CSizeDialogBase::OnInitDialog();
  // Raised again because the base has already lowered its own count, and the writes below would
  // otherwise reach the edit handlers.
  ++exchanging;
  SImageSizeSettings& s = ImageSizeSettings();
  s.resample = std::clamp(s.resample, 1, 6);
  FillComboBox(*this, kSizeResample, kResampleKinds, std::size(kResampleKinds));
  if (ComboBox* c = Combo(*this, kSizeResample)) c->SetCurSel(s.resample - 1);
  if (auto* slider = dynamic_cast<SliderCtrl*>(GetDlgItem(kSizeParameterSlider))) {
    slider->SetRange(-100, 100);
    slider->SetTicFreq(1);
    slider->SetPos(parameter);
  }
  SetDlgItemText(kSizeParameterEdit, std::to_string(parameter));
  outlineShown = action_ && action_->WouldProcessOutline() ? 1 : 0;
  Show(*this, kOutlineTooCheck, outlineShown != 0);
  CheckDlgButton(kOutlineTooCheck, ApplyToOutline() ? 1 : 0);
  UpdateParameterControls();
  --exchanging;
  return r;
}

// Kind 1 has no parameter to set, so its controls are shown for kinds 2 to 6 only.
void CImageSizeDialog::UpdateParameterControls() {
  const bool on = ImageSizeSettings().resample >= 2;
  for (uint32_t id : {kSizeParameterSlider, kSizeParameterEdit, kSizeParameterLabel}) Show(*this, id, on);
}

void CImageSizeDialog::OnResampleChanged() {
  if (exchanging) return;
  if (ComboBox* c = Combo(*this, kSizeResample))
    ImageSizeSettings().resample = std::clamp(c->GetCurSel() + 1, 1, 6);
  // A parameter belongs to the kind it was set for, so each change of kind starts again at 0.
  parameter = 0;
  ++exchanging;
  SetDlgItemText(kSizeParameterEdit, "0");
  if (auto* slider = dynamic_cast<SliderCtrl*>(GetDlgItem(kSizeParameterSlider))) slider->SetPos(0);
  --exchanging;
  UpdateParameterControls();
}

void CImageSizeDialog::OnParameterEdited() {
  if (exchanging) return;
  double value = 0;
  if (!ParseNumber(GetDlgItemText(kSizeParameterEdit), value)) return;
  // The cast drops the fraction: 12.7 becomes 12 and 150 becomes 100. As either differs from the
  // typed value, the field is rewritten; a whole number in range is left as typed.
  const int32_t clamped = static_cast<int32_t>(std::clamp(value, -100.0, 100.0));
  parameter = clamped;
  ++exchanging;
  if (clamped != value) SetDlgItemText(kSizeParameterEdit, std::to_string(clamped));
  if (auto* slider = dynamic_cast<SliderCtrl*>(GetDlgItem(kSizeParameterSlider))) slider->SetPos(clamped);
  --exchanging;
}

LRESULT CImageSizeDialog::OnSliderScrolled(WPARAM, LPARAM lParam) {
  auto* slider = dynamic_cast<SliderCtrl*>(GetDlgItem(kSizeParameterSlider));
  // lParam carries the Wnd pointer of the scrolled control, so scrolling by any other bar is
  // ignored here.
  if (exchanging || !slider || reinterpret_cast<Wnd*>(lParam) != slider) return 0;
  parameter = slider->GetPos();
  ++exchanging;
  SetDlgItemText(kSizeParameterEdit, std::to_string(parameter));
  --exchanging;
  return 0;
}

// Replaces the base version because the parameter and the outline flag must be stored between the
// size check and closing. A refused size stores neither.
void CImageSizeDialog::OnOK() {
  if (!SizeAccepted()) return;
  ImageSizeSettings().parameter = parameter;
  // The box shows what the run does with the outline; hidden, the flag stays as it was.
  if (outlineShown) ApplyToOutline() = IsDlgButtonChecked(kOutlineTooCheck) ? 1 : 0;
  EndDialog(IDOK);
}

// ---- Canvas Size ----

CCanvasSizeDialog::CCanvasSizeDialog(CCanvasSizeAction* action)
    : CSizeDialogBase(action, kDlgCanvasSize, CanvasSizeSettings().widthUnit, CanvasSizeSettings().heightUnit,
                      CanvasSizeSettings().proportional) {
  typedLimit = 32768;
}

bool CCanvasSizeDialog::OnInitDialog() {
  const bool r = CSizeDialogBase::OnInitDialog();
  for (int32_t i = 0; i < 9; ++i) {
    CCheckButton& b = AnchorButton(i);
    // The nine buttons have consecutive ids starting at kFirstAnchorButton. They must be attached
    // before SetAnchor(), which passes over buttons without a window.
    b.SubclassDlgItem(kFirstAnchorButton + static_cast<uint32_t>(i), this);
    b.SetCheck(0);
  }
  SetAnchor(CanvasSizeSettings().anchor);
  return r;
}

// Stores the anchor in the settings at once, without waiting for OK, then redraws all nine
// buttons, since each picture depends on the anchor.
void CCanvasSizeDialog::SetAnchor(int32_t anchor) {
  anchor = std::clamp(anchor, 0, 8);
  CanvasSizeSettings().anchor = anchor;
  for (int32_t i = 0; i < 9; ++i) {
    CCheckButton& b = AnchorButton(i);
    if (!b.IsWindow()) continue;
    // Anchor 0 and button 1 give entry 5, hence picture 805.
    b.SetBitmap(kFirstAnchorPicture + static_cast<uint32_t>(kAnchorPictures[anchor][i]));
    b.SetCheck(i == anchor ? 1 : 0);
  }
  if (IsWindow()) RedrawWindow();
}

// Turns the id range of the anchor buttons into an index from 0 to 8; every other command goes on
// to the base.
bool CCanvasSizeDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const uint32_t id = LOWORD(wParam);
  if (id >= kFirstAnchorButton && id < kFirstAnchorButton + 9 && HIWORD(wParam) == BN_CLICKED) {
    SetAnchor(static_cast<int32_t>(id - kFirstAnchorButton));
    return true;
  }
  return CSizeDialogBase::OnCommand(wParam, lParam);
}
