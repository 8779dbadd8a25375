/*
 * Ties the controls of the transform dialogs to the one shared TransformParameters() block. Each
 * constructor calls the base with its template and then describes its controls as pointers into
 * that block, so the dialogs hold hardly any values of their own. Changes come back through
 * OnFieldChanged or the measure button, which adjust related parameters and must then call
 * ShowField for each control whose value they altered.
 */
#include "editor/dialogs/transform_dialogs.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "editor/actions/transform_actions.h"

using namespace plat;

namespace {

constexpr const char* kResampleKinds[] = {"Simple", "Nearest Neighbor", "Bilinear", "Gaussian", "Hamming", "Blackman"};
constexpr uint32_t kScaleWidth = 1306, kScaleHeight = 1307, kProportional = 1308, kResample = 245;
constexpr uint32_t kParameterSlider = 1265, kParameterEdit = 1378, kParameterLabel = 1309;
constexpr uint32_t kAngleEdit = 1393, kAngleSlider = 1341, kMeasureButton = 1221;

}  // namespace

CScaleDialog::CScaleDialog(CImageAction* action) : CTransformFieldsDialog(action, kDlgScale) { Bind(); }

CScaleDialog::CScaleDialog(CFontAction* action) : CTransformFieldsDialog(action, kDlgScale) { Bind(); }

void CScaleDialog::Bind() {
  STransformParameters& p = TransformParameters();
  SNumberField f;
  // Width and height get no range, so clamping is switched off for both.
  f.clamp = false;
  f.edit = kScaleWidth;
  f.valueU = &p.scaleWidth;
  Number(f);
  f.edit = kScaleHeight;
  f.valueU = &p.scaleHeight;
  Number(f);
  Check(kProportional, &p.proportional);
  Combo({kResample, &p.resample, kResampleKinds, std::size(kResampleKinds)});
  SNumberField q;
  q.edit = kParameterEdit;
  q.slider = kParameterSlider;
  q.value = &p.resampleParameter;
  q.lo = q.sliderLo = -100;
  q.hi = q.sliderHi = 100;
  Number(q);
  // Without this the first notification could look like a change of kind: with kind 3 and
  // parameter 40 stored, the default of 1 would differ and OnFieldChanged would zero the 40.
  lastResample_ = p.resample;
}

void CScaleDialog::OnFieldChanged(uint32_t id) {
  STransformParameters& p = TransformParameters();
  // Proportional means equal numbers, not a kept ratio. Checking the box lets the width lead, so
  // 200 by 150 becomes 200 by 200.
  if (p.proportional && (id == kScaleWidth || id == kProportional)) {
    p.scaleHeight = p.scaleWidth;
    ShowField(kScaleHeight);
  } else if (p.proportional && id == kScaleHeight) {
    p.scaleWidth = p.scaleHeight;
    ShowField(kScaleWidth);
  }
  if (id == kResample && p.resample != lastResample_) {
    p.resampleParameter = 0;
    ShowField(kParameterEdit);
  }
  lastResample_ = p.resample;
}

void CScaleDialog::UpdateVisibility() {
  // Value 1 alone works without the parameter, so its slider, field and label are hidden together.
  const bool withParameter = TransformParameters().resample != 1;
  for (uint32_t id : {kParameterSlider, kParameterEdit, kParameterLabel}) ShowItem(id, withParameter);
}

CAngleDialog::CAngleDialog(CImageAction* action, bool rotate)
    : CTransformFieldsDialog(action, rotate ? kDlgRotate : kDlgSlant) {
  Bind(rotate);
}

CAngleDialog::CAngleDialog(CFontAction* action, bool rotate)
    : CTransformFieldsDialog(action, rotate ? kDlgRotate : kDlgSlant) {
  Bind(rotate);
}

void CAngleDialog::Bind(bool rotate) {
  STransformParameters& p = TransformParameters();
  SNumberField f;
  f.edit = kAngleEdit;
  f.slider = kAngleSlider;
  f.real = rotate ? &p.rotateAngle : &p.slantAngle;
  f.lo = f.sliderLo = rotate ? -180 : -36;
  f.hi = f.sliderHi = rotate ? 180 : 36;
  Number(f);
}

CAngleDialog::~CAngleDialog() = default;

const MessageMap* CAngleDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CAngleDialog::OnMeasured>(BN_CLICKED, kMeasureButton),
  };
  static constexpr MessageMap map{&CTransformFieldsDialog::ThisMap, entries};
  return &map;
}

void CAngleDialog::DoDataExchange(DataExchange* dx) {
  CTransformFieldsDialog::DoDataExchange(dx);
  // The exchange runs many times but the button may be attached only once. A template without the
  // button leaves `measure` null.
  if (!measure && GetDlgItem(kMeasureButton)) {
    measure = std::make_unique<CHorizontalButton>();
    DDX_Control(dx, kMeasureButton, *measure);
  }
}

void CAngleDialog::OnMeasured() {
  if (!measure) return;
  // The line's slope turned back, in hundredths of a degree.
  double& angle = TransformParameters().rotateAngle;
  // Rounds to the nearest hundredth: a measured 12.346 gives ceil(-1234.6 - 0.5) = -1235, so
  // -12.35. The clamp repeats the Rotate range from Bind.
  angle = std::clamp(std::ceil(-measure->angle * 100 - 0.5) * 0.01, -180.0, 180.0);
  ShowField(kAngleEdit);
  MarkChanged();
}

CMakeBoldDialog::CMakeBoldDialog(CImageAction* action) : CTransformFieldsDialog(action, kDlgMakeBold) { Bind(); }

CMakeBoldDialog::CMakeBoldDialog(CFontAction* action) : CTransformFieldsDialog(action, kDlgMakeBold) { Bind(); }

void CMakeBoldDialog::Bind() {
  SNumberField f;
  f.edit = 1388;
  f.slider = 1342;
  f.value = &TransformParameters().boldShift;
  f.lo = f.sliderLo = 1;
  f.hi = f.sliderHi = 10;
  Number(f);
}

CShiftGlyphsDialog::CShiftGlyphsDialog(CImageAction* action) : CTransformFieldsDialog(action, kDlgShift) {
  SNumberField f;
  f.clamp = false;
  f.edit = 1346;
  // The signed `value` is used here, so a shift can go either way, again without a range.
  f.value = &TransformParameters().shiftX;
  Number(f);
  f.edit = 1347;
  f.value = &TransformParameters().shiftY;
  Number(f);
}
