/*
 * Moves a fill's colour, opacity and shift between the controls and the shared FillSettings()
 * record. The edit boxes exchange with members, which DoDataExchange copies to the record on a
 * save; for a font action it then copies the record to the font's own values. A picked colour goes
 * straight into the record, so the font's copy follows at the next save. The handlers share the
 * exchanging_ counter, which keeps a control set by code from being taken for a user's edit.
 */
#include "editor/dialogs/fill_dialog.h"

#include <algorithm>

#include "bitmapfont/actions/font_parameters.h"
#include "editor/editor_res.h"
#include "editor/actions/outline_actions.h"
#include "ui/dialogs/ddx_text_expr.h"

using namespace plat;

CFillContourDialog::CFillContourDialog(CImageAction* action, Wnd* parent)
    : CWholeFontDialog(action, IDD_FILL_OUTLINE, parent) {
  LoadSettings();
}

CFillContourDialog::CFillContourDialog(CFontAction* action, Wnd* parent)
    : CWholeFontDialog(action, IDD_FILL_OUTLINE, parent) {
  // One dialog, two homes of its values: the font's are copied in and written back on each save.
  const auto& v = FontDialogValues().fillContour;
  SFillSettings& f = FillSettings();
  f.colour = SColorRGBA::FromWord(v.colour);
  // The packed colour carries the opacity as its alpha, so both are restored from one word.
  f.opacity = f.colour.alpha;
  f.shiftX = v.dx;
  f.shiftY = v.dy;
  LoadSettings();
}

void CFillContourDialog::LoadSettings() {
  const SFillSettings& f = FillSettings();
  opacity = f.opacity;
  shiftX = f.shiftX;
  shiftY = f.shiftY;
}

const MessageMap* CFillContourDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CFillContourDialog::OnOpacityEdited>(EN_CHANGE, IDC_FILL_OPACITY),
      MapControl<&CFillContourDialog::OnShiftEdited>(EN_CHANGE, IDC_FILL_SHIFT_X),
      MapControl<&CFillContourDialog::OnShiftEdited>(EN_CHANGE, IDC_FILL_SHIFT_Y),
      MapControl<&CFillContourDialog::OnColourChosen>(BN_CLICKED, IDC_FILL_COLOR),
      MapMessage<&CFillContourDialog::OnHScrollMsg>(WM_HSCROLL),
  };
  static constexpr MessageMap map{&CWholeFontDialog::ThisMap, entries};
  return &map;
}

void CFillContourDialog::DoDataExchange(DataExchange* dx) {
  CWholeFontDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_FILL_COLOR, colourButton);
  DDX_Control(dx, IDC_FILL_OPACITY_SLIDER, slider);
  DDX_TextExpr(dx, IDC_FILL_OPACITY, opacity);
  DDX_TextExpr(dx, IDC_FILL_SHIFT_X, shiftX);
  DDX_TextExpr(dx, IDC_FILL_SHIFT_Y, shiftY);
  SFillSettings& f = FillSettings();
  if (dx->saveAndValidate) {
    // A typed 300 becomes 255 before it is narrowed to the alpha byte; without the clamp it would
    // wrap to 44.
    opacity = std::clamp(opacity, 0, 255);
    f.opacity = opacity;
    f.shiftX = shiftX;
    f.shiftY = shiftY;
    f.colour.alpha = static_cast<uint8_t>(opacity);
    if (sampled.isFontAction) {
      auto& v = FontDialogValues().fillContour;
      v.colour = f.colour.Word();
      v.dx = f.shiftX;
      v.dy = f.shiftY;
    }
  } else {
    slider.SetPos(opacity, true);
  }
}

bool CFillContourDialog::OnInitDialog() {
  // Filling the edit boxes raises EN_CHANGE; the raised counter makes the handlers return at once.
  ++exchanging_;
  const bool r = CWholeFontDialog::OnInitDialog();
  slider.SetRange(0, 255);
  slider.SetTicFreq(1);
  slider.SetBitmaps(0, 0, 0, kSliderDialogFlags);
  // Set again here because an earlier position was given before the range was 0 to 255.
  slider.SetPos(opacity, true);
  colourButton.EnableOtherButton("Other...");
  const SColorRGBA& c = FillSettings().colour;
  colourButton.SetColor(Rgb(c.red, c.green, c.blue));
  --exchanging_;
  return r;
}

void CFillContourDialog::OnOpacityEdited() {
  if (exchanging_) return;
  ++exchanging_;
  MarkChanged();
  slider.SetPos(opacity, true);
  --exchanging_;
}

void CFillContourDialog::OnShiftEdited() {
  if (exchanging_) return;
  ++exchanging_;
  MarkChanged();
  --exchanging_;
}

void CFillContourDialog::OnColourChosen() {
  const ColorRef c = colourButton.GetColor();
  SColorRGBA& f = FillSettings().colour;
  // A ColorRef holds red in its lowest byte: 0x0080FF gives red 255, green 128, blue 0.
  f.red = static_cast<uint8_t>(c & 0xFF);
  f.green = static_cast<uint8_t>(c >> 8 & 0xFF);
  f.blue = static_cast<uint8_t>(c >> 16 & 0xFF);
  f.alpha = static_cast<uint8_t>(opacity);
  MarkChanged();
}

LRESULT CFillContourDialog::OnHScrollMsg(WPARAM, LPARAM) {
  if (exchanging_) return 0;
  ++exchanging_;
  opacity = slider.GetPos();
  // Writing the text raises EN_CHANGE, which would enter OnOpacityEdited from inside this handler
  // if the counter were not up.
  SetDlgItemText(IDC_FILL_OPACITY, std::to_string(opacity));
  MarkChanged();
  --exchanging_;
  return 0;
}
