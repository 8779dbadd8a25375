/*
 * Runs the options dialog for exporting a bitmap font as outlines built from pixel primitives. The
 * constructor copies the program-wide export values, the controls edit that copy, and OnOK alone
 * writes it back. Edits end in Changed, which has the base save the controls and start the preview
 * pause; when the pause is over, the base's update calls UpdateSample, which clamps the values and
 * shows the converted glyph. Writes to controls made in code are bracketed by exchanging_, so that
 * the notifications they raise are not taken for edits.
 */
#include "editor/dialogs/pixel_export_dialog.h"

#include <algorithm>
#include <charconv>

#include "bitmapfont/actions/font_action.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/glyph.h"
#include "editor/editor_res.h"
#include "engine/glyph/glyph.h"
#include "fontfiles/dialogs/kv_export_ff_action.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "ui/dialogs/ddx_text_expr.h"

using namespace plat;

namespace {

// The order is part of the stored data: a kind is its list position plus one, so Squares is 1 and
// Shapes by Luminance is 10. The "-" entry keeps position 9 occupied; removing it would shift the
// last kind.
constexpr const char* kKinds[] = {"Squares",         "Circles",      "Horizontal Lines", "Vertical Lines",
                                  "Slash Lines",     "Backslash Lines", "Plus Crosses",  "X Crosses",
                                  "-",               "Shapes by Luminance"};
constexpr const char* kSizes[] = {"8", "10", "12"};
constexpr int32_t kLuminance = 10;

}  // namespace

CKorvaneExportFFDialog::CKorvaneExportFFDialog(CFontAction* action, Wnd* parent)
    : CWholeFontDialog(action, IDD_EXPORT_PIXELFONT, parent), values(FontDialogValues().pixelExport) {
  targetText = std::to_string(values.targetSize);
  // A stored kind out of range still selects an entry: 0 becomes index 0 and 14 becomes index 9.
  kindIndex = std::clamp(values.kind, 1, 10) - 1;
  overlapChoice = values.overlap != 0 ? 1 : 0;
  // Called at the end of each glyph update, inside its try block, so an exception from the
  // conversion does not leave the dialog.
  sampled.afterUpdate = [this] { UpdateSample(); };
}

const MessageMap* CKorvaneExportFFDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CKorvaneExportFFDialog::Changed>(CBN_EDITCHANGE, IDC_PIXEL_TARGET_SIZE),
      MapControl<&CKorvaneExportFFDialog::Changed>(CBN_SELCHANGE, IDC_PIXEL_TARGET_SIZE),
      MapControl<&CKorvaneExportFFDialog::OnKindChanged>(CBN_SELCHANGE, IDC_PIXEL_KIND),
      MapControl<&CKorvaneExportFFDialog::Changed>(EN_CHANGE, IDC_PIXEL_WIDTH),
      MapControl<&CKorvaneExportFFDialog::OnHorizontalEdited>(EN_CHANGE, IDC_PIXEL_HSCALE),
      MapControl<&CKorvaneExportFFDialog::Changed>(EN_CHANGE, IDC_PIXEL_VSCALE),
      MapControl<&CKorvaneExportFFDialog::OnLinkedClicked>(BN_CLICKED, IDC_PIXEL_LINKED),
      MapControl<&CKorvaneExportFFDialog::Changed>(BN_CLICKED, IDC_PIXEL_EDITABLE),
      MapControl<&CKorvaneExportFFDialog::Changed>(BN_CLICKED, IDC_PIXEL_OVERLAP),
      MapControl<&CKorvaneExportFFDialog::Changed>(BN_CLICKED, IDC_WHOLE_FONT),
      MapCommand<&CKorvaneExportFFDialog::OnSampleZoomIn>(IDC_SAMPLE_ZOOM_IN),
      MapCommand<&CKorvaneExportFFDialog::OnSampleZoomOut>(IDC_SAMPLE_ZOOM_OUT),
      MapCommand<&CKorvaneExportFFDialog::OnSampleReset>(IDC_SAMPLE_ZOOM_CAPTION),
  };
  static constexpr MessageMap map{&CWholeFontDialog::ThisMap, entries};
  return &map;
}

void CKorvaneExportFFDialog::DoDataExchange(DataExchange* dx) {
  CWholeFontDialog::DoDataExchange(dx);
  DDX_CBString(dx, IDC_PIXEL_TARGET_SIZE, targetText);
  DDX_CBIndex(dx, IDC_PIXEL_KIND, kindIndex);
  DDX_TextExpr(dx, IDC_PIXEL_WIDTH, values.primitiveWidth);
  DDX_TextExpr(dx, IDC_PIXEL_HSCALE, values.horizontalScale);
  DDX_TextExpr(dx, IDC_PIXEL_VSCALE, values.verticalScale);
  DDX_Check(dx, IDC_PIXEL_LINKED, values.linked);
  DDX_Radio(dx, IDC_PIXEL_EDITABLE, overlapChoice);
  if (dx->saveAndValidate) {
    // The old size is the fallback: from_chars leaves it alone when the text is empty, does not
    // start with a number or overflows, while "12pt" gives 12.
    int32_t size = values.targetSize;
    std::from_chars(targetText.data(), targetText.data() + targetText.size(), size);
    values.targetSize = size;
    values.kind = kindIndex + 1;
    values.overlap = overlapChoice == 1 ? 1 : 0;
  }
}

bool CKorvaneExportFFDialog::OnInitDialog() {
  ++exchanging_;
  // The lists must be filled before the base call, whose MarkChanged already reads the selection
  // back into kindIndex.
  FillComboBox(*this, IDC_PIXEL_KIND, kKinds, std::size(kKinds));
  if (auto* sizes = dynamic_cast<ComboBox*>(GetDlgItem(IDC_PIXEL_TARGET_SIZE)))
    for (const char* s : kSizes) sizes->AddString(s);
  sample = ReplaceWithSampleGlyphWnd(*this, IDC_SAMPLE_GLYPH);
  const bool r = CWholeFontDialog::OnInitDialog();
  DressZoomButtons(*this, IDC_SAMPLE_ZOOM_IN, IDC_SAMPLE_ZOOM_OUT, sampled.tips);
  const CBmpFont* font = sampled.fontAction ? sampled.fontAction->Font() : nullptr;
  SetDlgItemText(IDC_PIXEL_SOURCE_PPM, "Source PPM: " + std::to_string(font ? font->PixelSize(false) : 0));
  ShowKindControls();
  UpdateData(false);
  // Shows the first sample at once instead of waiting for the pause.
  sampled.Update();
  --exchanging_;
  return r;
}

// The result tells the caller that the controls no longer match the values: a typed size of 5000
// becomes 2048 and gives true. Kind and overlap are not checked, as they come from fixed choices.
bool CKorvaneExportFFDialog::ClampValues() {
  const SFontDialogValues::PixelExport before = values;
  values.targetSize = std::clamp(values.targetSize, 1, 2048);
  values.primitiveWidth = std::clamp(values.primitiveWidth, 0.0, 10000.0);
  values.horizontalScale = std::clamp(values.horizontalScale, 0, 1000);
  values.verticalScale = std::clamp(values.verticalScale, 0, 1000);
  return before.targetSize != values.targetSize || before.primitiveWidth != values.primitiveWidth ||
         before.horizontalScale != values.horizontalScale || before.verticalScale != values.verticalScale;
}

void CKorvaneExportFFDialog::UpdateSample() {
  if (!sample) return;
  if (ClampValues()) {
    // The size box is exchanged through targetText, so the text has to follow the clamped number
    // before UpdateData shows it.
    targetText = std::to_string(values.targetSize);
    ++exchanging_;
    UpdateData(false);
    --exchanging_;
  }
  CBmpFont* font = sampled.sampleFont;
  CGlyph* glyph = sampled.sampleGlyph;
  if (!font || !glyph) {
    sample->SetGlyph(nullptr, 1000);
    return;
  }
  SPixelPrimitiveOptions o;
  o.kind = values.kind;
  o.overlap = values.overlap;
  o.extension = values.overlap ? 3 : 0;
  o.horizontalScale = values.horizontalScale;
  o.verticalScale = values.verticalScale;
  o.primitiveWidth = values.primitiveWidth;
  o.step = CKVExportFFAction::StepForSize(values.targetSize);
  const int32_t pixels = font->PixelSize(false);
  // Source pixels per target pixel: a 12-pixel font exported at 8 gives 1.5. The cast avoids
  // integer division, which would give 1, and the clamp above keeps the divisor at 1 or more.
  o.outlineScale = pixels > 0 ? static_cast<double>(pixels) / values.targetSize : 1.0;
  CPixMap work;
  font->InitPixMap(&work);
  const std::unique_ptr<GLYPH> converted = CKVExportFFAction::ConvertGlyph(work, *glyph, o);
  COutlineContour shown(1000);
  shown.AppendContour(*converted, 1000);
  sample->SetGlyph(&shown, 1000, converted->metrics[0].x);
  SetDlgItemText(IDC_SAMPLE_ZOOM_CAPTION, sample->FormatZoomPercent());
}

void CKorvaneExportFFDialog::Changed() {
  if (exchanging_) return;
  ++exchanging_;
  MarkChanged();
  --exchanging_;
}

void CKorvaneExportFFDialog::OnKindChanged() {
  if (exchanging_) return;
  // ShowKindControls works from kindIndex, so the new selection must be read first.
  UpdateData(true);
  ShowKindControls();
  Changed();
}

void CKorvaneExportFFDialog::OnHorizontalEdited() {
  if (exchanging_) return;
  UpdateData(true);
  if (values.linked) {
    values.verticalScale = values.horizontalScale;
    ++exchanging_;
    // The vertical box must hold the copied value before Changed runs, since that reads all
    // controls back and would otherwise restore the old scale. With the link on, typing 80 sets
    // both to 80.
    SetDlgItemText(IDC_PIXEL_VSCALE, std::to_string(values.verticalScale));
    --exchanging_;
  }
  Changed();
}

// Ticking the link copies the horizontal scale to the vertical one at once; unticking leaves both
// as they are.
void CKorvaneExportFFDialog::OnLinkedClicked() { OnHorizontalEdited(); }

// Scales apply to every kind but luminance, the width to kinds 3 to 9. Circles (2) thus show only
// the scales, Horizontal Lines (3) both groups, and Shapes by Luminance (10) neither.
void CKorvaneExportFFDialog::ShowKindControls() {
  const int32_t kind = kindIndex + 1;
  const bool scales = kind != kLuminance;
  for (uint32_t id : {IDC_PIXEL_HSCALE, IDC_PIXEL_VSCALE, IDC_PIXEL_LINKED, IDC_PIXEL_HSCALE_LABEL,
                      IDC_PIXEL_VSCALE_LABEL, IDC_PIXEL_HSCALE_UNIT, IDC_PIXEL_VSCALE_UNIT, IDC_PIXEL_SCALE_FRAME})
    if (Wnd* w = GetDlgItem(id)) {
      w->ShowWindow(scales ? SW_SHOW : SW_HIDE);
      w->EnableWindow(scales);
    }
  const bool width = kind >= 3 && kind <= 9;
  for (uint32_t id : {IDC_PIXEL_WIDTH_LABEL, IDC_PIXEL_WIDTH, IDC_PIXEL_WIDTH_UNIT})
    if (Wnd* w = GetDlgItem(id)) w->ShowWindow(width ? SW_SHOW : SW_HIDE);
}

void CKorvaneExportFFDialog::OnSampleZoomIn() { ZoomSampleGlyphWnd(*this, sample.get(), 1, IDC_SAMPLE_ZOOM_CAPTION); }

void CKorvaneExportFFDialog::OnSampleZoomOut() {
  ZoomSampleGlyphWnd(*this, sample.get(), -1, IDC_SAMPLE_ZOOM_CAPTION);
}

void CKorvaneExportFFDialog::OnSampleReset() {
  if (!sample) return;
  // The scale is set directly on the window, so the repaint and the caption have to be asked for
  // here.
  sample->scale = 1.0;
  sample->Invalidate(false);
  SetDlgItemText(IDC_SAMPLE_ZOOM_CAPTION, sample->FormatZoomPercent());
}

void CKorvaneExportFFDialog::OnOK() {
  if (!UpdateData(true)) return;
  // OK can come before the pause has ended, when UpdateSample has not yet clamped the last edit.
  ClampValues();
  FontDialogValues().pixelExport = values;
  EndDialog(IDOK);
}
