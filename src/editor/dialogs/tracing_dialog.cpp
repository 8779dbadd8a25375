/*
 * Lets the user tune the tracing options while a sample outline shows their effect. Control values
 * go into the dialog's members, Changed() copies these into the shared block of
 * TracingWorkingOptions(), and the sampled part calls UpdateSamplePreview() after its update,
 * which traces the sample and hands it to the CSampleGlyphWnd. The caller's options are copied in
 * at the start and written back only on OK. While exchanging_ is raised, the edit, list and scroll
 * handlers ignore notifications caused by the dialog's own writes.
 */
#include "editor/dialogs/tracing_dialog.h"

#include <algorithm>
#include <cmath>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/font_parameters.h"
#include "bitmapfont/model/glyph.h"
#include "editor/editor_res.h"
#include "editor/views/image_action.h"
#include "editor/views/targets.h"
#include "engine/outline/master_view.h"
#include "engine/core/placement.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/rasterizer.h"
#include "ui/draw_dc.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/ddx_text_expr.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {

// Entry 0 stands for no preset, so preset i of kTracePresets sits at list index i + 1.
constexpr const char* kPresets[] = {"Custom", "Very tight", "Tight", "Normal", "Loose", "Very loose"};
constexpr const char* kThresholdModes[] = {"Luminosity", "Opacity", "Color"};

// Rounds to whole tenths, which also removes float noise: 0.3f times 10 is slightly above 3 and
// still gives 3. Presets can thus be compared as integers.
int32_t Tenths(float curveFit) { return static_cast<int32_t>(std::ceil(curveFit * 10.0 - 0.5)); }

}  // namespace

// One block for the whole program, not one per dialog: each new dialog overwrites it in Start().
TRACEOPTIONS& TracingWorkingOptions() {
  static TRACEOPTIONS working;
  return working;
}

// Returns the first preset whose three values all match, or -1. Callers add 1, which turns -1 into
// list entry 0, "Custom".
int32_t MatchTracePreset(int32_t tolerance, int32_t angle, int32_t curveFitTenths) {
  for (int32_t i = 0; i < 5; ++i) {
    const STracePreset& p = kTracePresets[i];
    if (p.tolerance == tolerance && p.angle == angle && Tenths(p.curveFit) == curveFitTenths) return i;
  }
  return -1;
}

// ---- the sample glyph window ----

CSampleGlyphWnd::CSampleGlyphWnd() = default;

CSampleGlyphWnd::~CSampleGlyphWnd() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CSampleGlyphWnd::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CSampleGlyphWnd::OnPaintMsg>(WM_PAINT),
      MapMessage<&CSampleGlyphWnd::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CSampleGlyphWnd::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CSampleGlyphWnd::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CSampleGlyphWnd::OnEraseBkgnd>(WM_ERASEBKGND),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

// Keeps a copy of the contour and builds from it the version that is drawn, at newEm units per em.
// A null contour empties the window.
void CSampleGlyphWnd::SetGlyph(const COutlineContour* contour, int32_t newEm, int32_t advance) {
  if (contour) glyph = *contour;
  else glyph.Clear();
  hasGlyph = contour ? 1 : 0;
  shown.Clear();
  glyph.ToContour(shown, newEm, true);
  // Clamped because the metrics are 16-bit: an advance of 40000 is stored as 32767 instead of
  // wrapping to a negative number.
  shown.metrics[0] = {static_cast<int16_t>(std::clamp(advance, -32767, 32767)), 0};
  flags = glyph.PointCount() > 100000 ? 256 : 2177;
  // Fits only the first time or when the em changes, so that the user's zoom and position survive
  // each new trace of the same sample.
  if (!fitted || newEm != em) {
    em = newEm;
    Fit();
  } else if (IsWindow()) {
    Invalidate(false);
  }
}

// Drops any zoom or drag and takes scale and offsets from the bounds of the outline, leaving a
// margin of 5 pixels inside the client area.
void CSampleGlyphWnd::Fit() {
  fitted = 1;
  Rect client = IsWindow() ? GetClientRect() : Rect{};
  client.Inflate(-5, -5);
  PLACEMENT placement;
  const MASTERVIEW view(0, nullptr, flags);
  shown.GetViewBounds(placement, view, 100.0, IRECT{client.left, client.top, client.right, client.bottom}, nullptr);
  scale = placement.sx;
  offsetX = placement.dx;
  offsetY = placement.dy;
  if (IsWindow()) Invalidate(false);
}

void CSampleGlyphWnd::ZoomIn() {
  // Tested before doubling, so the scale can end up above 7 but stays below 14.
  if (scale >= 7.0) return;
  const Rect c = GetClientRect();
  scale *= 2;
  // Keeps the point at the middle of the window in place. In a window 200 wide, an offset of 60
  // becomes 20: what lay 40 right of the origin now lies 80 right of it, at 100 both times.
  offsetX = 2 * offsetX - c.Width() / 2.0;
  offsetY = 2 * offsetY - c.Height() / 2.0;
  Invalidate(false);
}

void CSampleGlyphWnd::ZoomOut() {
  if (scale <= 0.005) return;
  const Rect c = GetClientRect();
  scale /= 2;
  // The exact inverse of the step in ZoomIn(): at width 200 an offset of 20 goes back to 60.
  offsetX = (c.Width() / 2.0 + offsetX) / 2;
  offsetY = (c.Height() / 2.0 + offsetY) / 2;
  Invalidate(false);
}

// Rounds to the nearest percent, halves going up: a scale of 0.125 shows as 13%.
std::string CSampleGlyphWnd::FormatZoomPercent() const {
  return std::to_string(static_cast<int64_t>(std::floor(scale * 100 + 0.5))) + "%";
}

void CSampleGlyphWnd::OnPaintMsg() {
  PaintDC paint(this);
  const Rect client = GetClientRect();
  // Drawn off screen and put up at once, so that a drag does not flicker.
  Surface buffer(client.Width(), client.Height());
  buffer.Fill(0xFFFFFFFFu);
  DC memory(&buffer);
  {
    CDrawDC draw;
    draw.AttachDIBSection(&memory, &buffer, 0, 0);
    if (CGdiResources* gdi = GdiResources())
      if (const Brush* frame = gdi->Brush(7)) memory.FrameRect(client, frame);
    if (hasGlyph && shown.NodeCount() > 0) {
      Rect inside = client;
      inside.Inflate(-1, -1);
      // Clipped one pixel inside the edge, so that a zoomed or dragged outline cannot paint over
      // the frame.
      memory.IntersectClipRect(inside);
      PLACEMENT placement;
      placement.sx = scale;
      // Negative because the outline has y pointing up, while window rows count downwards.
      placement.sy = -scale;
      // Rounded only for drawing; the members stay unrounded, so repeated zooming does not pile up
      // rounding errors.
      placement.dx = static_cast<int32_t>(std::lround(offsetX));
      placement.dy = static_cast<int32_t>(std::lround(offsetY));
      const MASTERVIEW view(0, nullptr, flags, &placement);
      CGlyphPainter painter;
      painter.glyph = &shown;
      painter.DrawMetrics(view, draw, inside);
      painter.DrawGlyph(view, draw, nullptr, 0.0);
    }
    draw.DetachDIBSection();
    draw.drawDC = nullptr;
  }
  paint->BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
}

void CSampleGlyphWnd::OnLButtonDown(uint32_t, Point p) {
  // With the mouse captured, the drag goes on when the pointer leaves this small window, and the
  // button release still arrives here.
  SetCapture();
  captured = 1;
  last = p;
}

void CSampleGlyphWnd::OnMouseMove(uint32_t, Point p) {
  if (!captured) return;
  offsetX += p.x - last.x;
  offsetY += p.y - last.y;
  // Each move adds only the distance since the previous one, so the last point has to follow the
  // pointer.
  last = p;
  Invalidate(false);
}

void CSampleGlyphWnd::OnLButtonUp(uint32_t, Point) {
  captured = 0;
  // Releases the capture only if this window still holds it, so as not to take it from another
  // window.
  if (GetCapture() == this) ReleaseCapture();
}

// Puts a sample window where the template has a placeholder, with the same place and id. The
// rectangle is read before the placeholder is destroyed and converted to client coordinates, which
// a child window needs. Returns null if the control is missing; the caller owns the result.
std::unique_ptr<CSampleGlyphWnd> ReplaceWithSampleGlyphWnd(Dialog& dialog, uint32_t id) {
  Wnd* placeholder = dialog.GetDlgItem(id);
  if (!placeholder) return nullptr;
  Rect rect = placeholder->GetWindowRect();
  dialog.ScreenToClient(rect);
  placeholder->DestroyWindow();
  auto sample = std::make_unique<CSampleGlyphWnd>();
  sample->Create("", WS_CHILD | WS_VISIBLE, rect, &dialog, id);
  sample->flags = 0;
  return sample;
}

// A positive step zooms in, a negative one out, and 0 fits the outline again. The caption is
// refreshed in each case.
void ZoomSampleGlyphWnd(Dialog& dialog, CSampleGlyphWnd* sample, int32_t step, uint32_t caption) {
  if (!sample) return;
  if (step > 0) sample->ZoomIn();
  else if (step < 0) sample->ZoomOut();
  else sample->Fit();
  dialog.SetDlgItemText(caption, sample->FormatZoomPercent());
}

// ---- the dialog ----

CTracingOptionsDialog::CTracingOptionsDialog(TRACEOPTIONS* o, CImageAction* action, bool notOne, Wnd* parent)
    : CSampledActionDialog<Dialog>(action, IDD_TRACE_OPTIONS, parent), options(o), notOneBit(notOne ? 1 : 0) {
  Start();
}

// Differs from the constructor above only in the kind of action. When notOne is false, the dialog
// runs without its threshold section.
CTracingOptionsDialog::CTracingOptionsDialog(TRACEOPTIONS* o, CFontAction* action, bool notOne, Wnd* parent)
    : CSampledActionDialog<Dialog>(action, IDD_TRACE_OPTIONS, parent), options(o), notOneBit(notOne ? 1 : 0) {
  Start();
}

void CTracingOptionsDialog::Start() {
  if (!options) throw PixMapException(ErrCode::kInternalCheck, "tracing options without a block");
  // The copy must come first, because LoadFields() and PassOptionsToFontAction() both read the
  // working block and not the caller's.
  TracingWorkingOptions() = *options;
  LoadFields();
  PassOptionsToFontAction();
  sampled.afterUpdate = [this] { UpdateSamplePreview(); };
}

void CTracingOptionsDialog::PassOptionsToFontAction() {
  if (sampled.isFontAction) FontDialogValues().tracing.preview = TracingWorkingOptions();
}

void CTracingOptionsDialog::LoadFields() {
  const TRACEOPTIONS& w = TracingWorkingOptions();
  tolerance = w.Tolerance;
  curveFitTenths = Tenths(w.CurveFit);
  angle = w.StraightenAngle;
  threshold = w.Threshold;
  // Maps the stored -1 to 4 onto list index 0 to 5, and Changed() subtracts the 1 again.
  presetIndex = std::clamp(w.PresetMode, -1, 4) + 1;
  // Modes 1 to 3 become list index 0 to 2. Mode 0 shares index 0 with mode 1, so it becomes 1 once
  // Changed() has run.
  modeIndex = w.ThrMode == 0 ? 0 : std::clamp(w.ThrMode, 1, 3) - 1;
}

const MessageMap* CTracingOptionsDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CTracingOptionsDialog::OnThresholdEdited>(EN_CHANGE, IDC_TRACE_THRESHOLD),
      MapControl<&CTracingOptionsDialog::OnToleranceEdited>(EN_CHANGE, IDC_TRACE_TOLERANCE),
      MapControl<&CTracingOptionsDialog::OnAngleEdited>(EN_CHANGE, IDC_TRACE_ANGLE),
      MapControl<&CTracingOptionsDialog::OnCurveFitEdited>(EN_CHANGE, IDC_TRACE_CURVE_FIT),
      MapControl<&CTracingOptionsDialog::OnPresetChanged>(CBN_SELCHANGE, IDC_TRACE_PRESET),
      MapControl<&CTracingOptionsDialog::OnModeChanged>(CBN_SELCHANGE, IDC_SEP_THRESHOLD_BY),
      MapControl<&CTracingOptionsDialog::OnColourChosen>(BN_CLICKED, IDC_TRACE_COLOR),
      MapControl<&CTracingOptionsDialog::Changed>(BN_CLICKED, IDC_TRACE_CURVES),
      MapControl<&CTracingOptionsDialog::Changed>(BN_CLICKED, IDC_TRACE_EXTREMES),
      MapCommand<&CTracingOptionsDialog::OnSampleZoomIn>(IDC_SAMPLE_ZOOM_IN),
      MapCommand<&CTracingOptionsDialog::OnSampleZoomOut>(IDC_SAMPLE_ZOOM_OUT),
      MapCommand<&CTracingOptionsDialog::OnSampleFit>(IDC_SAMPLE_ZOOM_CAPTION),
      MapMessage<&CTracingOptionsDialog::OnHScrollMsg>(WM_HSCROLL),
  };
  static constexpr MessageMap map{&CSampledActionDialog<Dialog>::ThisMap, entries};
  return &map;
}

void CTracingOptionsDialog::DoDataExchange(DataExchange* dx) {
  CSampledActionDialog<Dialog>::DoDataExchange(dx);
  TRACEOPTIONS& w = TracingWorkingOptions();
  DDX_Control(dx, IDC_TRACE_TOLERANCE_SLIDER, toleranceSlider);
  DDX_Control(dx, IDC_TRACE_CURVE_FIT_SLIDER, curveFitSlider);
  DDX_Control(dx, IDC_TRACE_ANGLE_SLIDER, angleSlider);
  DDX_TextExpr(dx, IDC_TRACE_TOLERANCE, tolerance);
  DDX_TextExpr(dx, IDC_TRACE_CURVE_FIT, curveFitTenths);
  DDX_TextExpr(dx, IDC_TRACE_ANGLE, angle);
  // These two boxes exchange directly with the working options, which is why Changed() has no
  // members to copy for them.
  DDX_Check(dx, IDC_TRACE_CURVES, w.Curves);
  DDX_Check(dx, IDC_TRACE_EXTREMES, w.ExtremePoints);
  DDX_Check(dx, IDC_TRACE_ALWAYS, alwaysUse);
  DDX_CBIndex(dx, IDC_TRACE_PRESET, presetIndex);
  // Without the threshold section its controls are neither attached nor read, and threshold and
  // modeIndex keep what LoadFields() gave them.
  if (notOneBit) {
    DDX_Control(dx, IDC_TRACE_THRESHOLD_SLIDER, thresholdSlider);
    DDX_Control(dx, IDC_TRACE_COLOR, colourButton);
    DDX_Control(dx, IDC_THRESHOLD_PICKER, picker);
    DDX_TextExpr(dx, IDC_TRACE_THRESHOLD, threshold);
    DDX_CBIndex(dx, IDC_SEP_THRESHOLD_BY, modeIndex);
  }
  if (dx->saveAndValidate) {
    // Holds the tolerance within 1 to 4: 9 becomes 4 and -2 becomes 1.
    tolerance = tolerance > 3 ? 4 : tolerance <= 0 ? 1 : tolerance;
    curveFitTenths = std::clamp(curveFitTenths, 0, 50);
    angle = std::clamp(angle, 0, 10);
    threshold = std::clamp(threshold, 0, 100);
  } else {
    toleranceSlider.SetPos(tolerance, true);
    curveFitSlider.SetPos(curveFitTenths, true);
    angleSlider.SetPos(angle, true);
    if (notOneBit) thresholdSlider.SetPos(threshold, true);
  }
}

bool CTracingOptionsDialog::OnInitDialog() {
  // Held until the end, since filling lists and fields sends the same notifications as the user's
  // own changes.
  ++exchanging_;
  FillComboBox(*this, IDC_TRACE_PRESET, kPresets, std::size(kPresets));
  FillComboBox(*this, IDC_SEP_THRESHOLD_BY, kThresholdModes, std::size(kThresholdModes));
  boldFont = MakeBold({IDC_SEP_MASK_LABEL, IDC_SEP_METHOD_LABEL});
  bool r = true;
  if (notOneBit) {
    r = CSampledActionDialog<Dialog>::OnInitDialog();
    picker.SetTarget(&colourButton);
    colourButton.EnableOtherButton("Other...");
    colourButton.SetColor(static_cast<ColorRef>(TracingWorkingOptions().ThrColor));
    ShowColourControls();
  } else {
    // Without the threshold section the initialisation of the sampled base is passed over, so its
    // initialised mark is set by hand below.
    r = Dialog::OnInitDialog();
    RemoveThresholdSection();
    sampled.initialised = 1;
  }
  for (CZipSliderCtl* s : {&thresholdSlider, &toleranceSlider, &curveFitSlider, &angleSlider})
    if (s->IsWindow()) {
      s->SetTicFreq(1);
      s->SetBitmaps(0, 0, 0, kSliderDialogFlags);
    }
  if (thresholdSlider.IsWindow()) thresholdSlider.SetRange(0, 100);
  toleranceSlider.SetRange(1, 4);
  angleSlider.SetRange(0, 10);
  curveFitSlider.SetRange(0, 50);
  DressZoomButtons(*this, IDC_SAMPLE_ZOOM_IN, IDC_SAMPLE_ZOOM_OUT, sampled.tips);
  sample = ReplaceWithSampleGlyphWnd(*this, IDC_SAMPLE_GLYPH);
  // The sample window and this mark must both be in place before the update on the next line, or
  // UpdateSamplePreview() returns without drawing.
  dialogInitialised = 1;
  sampled.Update();
  // Comes after the slider ranges are set, as it also moves the sliders to their values.
  UpdateData(false);
  if (notOneBit) sampled.UpdateZoomCaption(*this);
  --exchanging_;
  return r;
}

// Hides all controls whose top is at or above the divider, including the divider itself, and
// closes the gap. With the divider at 120, a control at 150 moves to 30 and the window gets 120
// shorter.
void CTracingOptionsDialog::RemoveThresholdSection() {
  Wnd* divider = GetDlgItem(IDC_TRACE_DIVIDER);
  if (!divider) return;
  Rect d = divider->GetWindowRect();
  ScreenToClient(d);
  const int32_t t = d.top;
  const std::vector<Wnd*> children = Children();
  for (Wnd* child : children) {
    Rect r = child->GetWindowRect();
    ScreenToClient(r);
    if (r.top <= t) {
      // Disabled as well as hidden, so that the keyboard cannot reach these controls either.
      child->EnableWindow(false);
      child->ShowWindow(SW_HIDE);
    } else {
      r.Offset(0, -t);
      child->MoveWindow(r, false);
    }
  }
  Rect w = GetWindowRect();
  w.bottom -= t;
  MoveWindow(w, true);
  sectionHeight = t;
}

void CTracingOptionsDialog::ShowColourControls() {
  // Index 2 is "Color", the only mode that uses the colour button and the picker.
  const bool byColour = modeIndex == 2;
  for (uint32_t id : {IDC_TRACE_COLOR, IDC_THRESHOLD_PICKER})
    if (Wnd* w = GetDlgItem(id)) w->ShowWindow(byColour ? SW_SHOW : SW_HIDE);
}

// The one way from the members into the working options. Tenths become a float again, 25 giving
// 2.5, and list index 0 becomes preset -1.
void CTracingOptionsDialog::Changed() {
  if (exchanging_) return;
  ++exchanging_;
  MarkChanged();
  TRACEOPTIONS& w = TracingWorkingOptions();
  w.Tolerance = tolerance;
  w.StraightenAngle = angle;
  w.CurveFit = static_cast<float>(curveFitTenths * 0.1);
  w.PresetMode = presetIndex - 1;
  // Without the threshold section the caller's threshold and mode pass through unchanged.
  if (notOneBit) {
    w.Threshold = threshold;
    w.ThrMode = modeIndex + 1;
  }
  PassOptionsToFontAction();
  --exchanging_;
}

void CTracingOptionsDialog::OnThresholdEdited() {
  if (exchanging_) return;
  UpdateData(true);
  // The slider follows the clamped value, while the text is not rewritten by this handler.
  threshold = std::clamp(threshold, 0, 100);
  thresholdSlider.SetPos(threshold, true);
  Changed();
}

void CTracingOptionsDialog::OnToleranceEdited() {
  if (exchanging_) return;
  UpdateData(true);
  tolerance = tolerance > 3 ? 4 : tolerance <= 0 ? 1 : tolerance;
  toleranceSlider.SetPos(tolerance, true);
  Changed();
}

void CTracingOptionsDialog::OnAngleEdited() {
  if (exchanging_) return;
  UpdateData(true);
  angle = std::clamp(angle, 0, 10);
  angleSlider.SetPos(angle, true);
  Changed();
}

void CTracingOptionsDialog::OnCurveFitEdited() {
  if (exchanging_) return;
  UpdateData(true);
  curveFitTenths = std::clamp(curveFitTenths, 0, 50);
  curveFitSlider.SetPos(curveFitTenths, true);
  Changed();
}

void CTracingOptionsDialog::OnPresetChanged() {
  if (exchanging_) return;
  UpdateData(true);
  const int32_t preset = presetIndex - 1;
  // Entry 0, "Custom", gives -1 here and leaves the three values as they are.
  if (preset >= 0 && preset <= 4) {
    tolerance = kTracePresets[preset].tolerance;
    angle = kTracePresets[preset].angle;
    curveFitTenths = Tenths(kTracePresets[preset].curveFit);
  }
  // Without the guard, writing the first field would trigger its edit handler, which reads all
  // fields and would put the old text of the others back over the preset's values.
  ++exchanging_;
  UpdateData(false);
  --exchanging_;
  Changed();
}

LRESULT CTracingOptionsDialog::OnHScrollMsg(WPARAM, LPARAM lParam) {
  if (exchanging_) return 0;
  Wnd* bar = reinterpret_cast<Wnd*>(lParam);
  if (bar == &thresholdSlider) {
    threshold = thresholdSlider.GetPos();
  } else {
    // All three sliders are read, so it does not matter which one moved. If the new values match a
    // preset it is selected, otherwise the list goes to "Custom". The threshold takes no part in
    // this.
    tolerance = toleranceSlider.GetPos();
    curveFitTenths = curveFitSlider.GetPos();
    angle = angleSlider.GetPos();
    presetIndex = MatchTracePreset(tolerance, angle, curveFitTenths) + 1;
  }
  ++exchanging_;
  UpdateData(false);
  --exchanging_;
  Changed();
  return 0;
}

void CTracingOptionsDialog::OnModeChanged() {
  if (exchanging_) return;
  // Must run before ShowColourControls(), which decides by modeIndex.
  UpdateData(true);
  ShowColourControls();
  Changed();
}

void CTracingOptionsDialog::OnColourChosen() {
  TracingWorkingOptions().ThrColor = static_cast<int32_t>(colourButton.GetColor());
  Changed();
}

void CTracingOptionsDialog::OnSampleZoomIn() { ZoomSampleGlyphWnd(*this, sample.get(), 1, IDC_SAMPLE_ZOOM_CAPTION); }

void CTracingOptionsDialog::OnSampleZoomOut() { ZoomSampleGlyphWnd(*this, sample.get(), -1, IDC_SAMPLE_ZOOM_CAPTION); }

void CTracingOptionsDialog::OnSampleFit() { ZoomSampleGlyphWnd(*this, sample.get(), 0, IDC_SAMPLE_ZOOM_CAPTION); }

// Traces the sample glyph into the given contour at 1000 units per em and returns its advance in
// the same units. Without a font, a glyph or pixels it returns 0 and leaves the contour as it was.
int32_t CTracingOptionsDialog::TraceSampleGlyph(COutlineContour& traced) {
  CBmpFont* font = sampled.sampleFont;
  CGlyph* glyph = sampled.sampleGlyph;
  if (!font || !glyph) return 0;
  int32_t advance = 0;
  CPixMap bits;
  font->InitPixMap(&bits);
  glyph->ToPixMap(&bits, false);
  if (bits.HasPixels()) {
    // A glyph without its own size takes the font's.
    const int32_t ppmX = glyph->GetWidth(true) > 0 ? glyph->GetWidth(true) : font->PixelSize(true);
    const int32_t ppmY = glyph->GetWidth(false) > 0 ? glyph->GetWidth(false) : font->PixelSize(false);
    traced.TraceContours(bits, std::max(1, ppmX), std::max(1, ppmY), 1000, TracingWorkingOptions(), true);
    // Scales pixels to the em, rounded to the nearest unit: an advance of 12 at 20 pixels per em
    // gives 600. The lower bound of 1 prevents a division by zero.
    advance = static_cast<int32_t>(std::ceil(glyph->Advance() * 1000.0 / std::max(1, ppmX) - 0.5));
  }
  bits.Attach(nullptr, 0, 0, 0, 0, 0, false);
  return advance;
}

void CTracingOptionsDialog::UpdateSamplePreview() {
  if (!dialogInitialised || !sample) return;
  if (sampled.isFontAction) {
    COutlineContour traced(1000.0);
    const int32_t advance = TraceSampleGlyph(traced);
    // A trace without points is passed as null, which empties the window instead of leaving the
    // previous outline there.
    sample->SetGlyph(traced.PointCount() > 0 ? &traced : nullptr, 1000, advance);
    return;
  }
  CPixMap* result = sampled.result.get();
  if (!result || !result->HasPixels()) {
    sample->SetGlyph(nullptr, 1000);
    return;
  }
  // The picture is black and white already: trace it as it is, its height one em, y up.
  TRACEOPTIONS o = TracingWorkingOptions();
  // Set only in the local copy, so the threshold, mode and colour chosen by the user stay in the
  // working options.
  o.Threshold = 50;
  o.ThrMode = 1;
  o.ThrColor = 0;
  const CImageActionTarget* target = sampled.action->target;
  const bool yUp = target && target->yUp;
  const int32_t dx = yUp ? -target->originX : 0;
  // Without y up, the picture is moved so that its bottom edge lies at 0: a bottom of 64 gives a
  // shift of -64.
  const int32_t dy = yUp ? -target->originY : -result->GetBounds().bottom;
  result->Offset(dx, dy);
  const int32_t h = std::max(1, result->Height());
  COutlineContour traced;
  traced.TraceContours(*result, h, h, 1000, o, true);
  // The picture belongs to the sampled part, so the shift made for tracing is taken back.
  result->Offset(-dx, -dy);
  // The height counts as one em, so a picture 32 wide and 64 high gets an advance of 500.
  sample->SetGlyph(&traced, 1000, static_cast<int32_t>(std::ceil(result->Width() * 1000.0 / h - 0.5)));
}

void CTracingOptionsDialog::OnOK() {
  // If the fields cannot be read, the dialog stays open and the caller's options are not touched.
  if (!UpdateData(true)) return;
  Changed();
  *options = TracingWorkingOptions();
  // Also kept in the application settings, if there are any, besides the caller's block.
  if (SAppSettings* s = AppSettings()) s->Tracer = TracingWorkingOptions();
  EndDialog(IDOK);
}
