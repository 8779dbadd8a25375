/*
 * Lets the user choose a brush from a chart of presets or set its diameter, hardness, angle and
 * roundness by edits and sliders, with two live samples. Values travel two ways: an edit or slider
 * changes the panel's fields, which ApplyValues sends to the samples and the shared current brush,
 * while choosing a preset sets the brush first and RefreshFromBrush copies it back into the
 * fields. The showing_ flag keeps text written by the panel from being taken for typing. Edit and
 * size messages are ignored until OnInitDialog has set up the controls. Layout hangs the controls
 * from the bottom edge and gives the chart the space above them.
 */
#include "app/brushes_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "editor/panels/tool_frame.h"
#include "editor/tools/brushes_file.h"
#include "pixmap/io/pix_map_dib.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/ui/controls.h"
#include "resources/kv_res.h"
#include "ui/expr_calc.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {

// Screens are taken at 96 dots per inch here.
constexpr int32_t kScreenDpi = 96;

// The order of kButtons is the order of buttons_, and ToggleExpanded relies on the expand button
// being number 3. The tips are looked up by id in OnNotify.
struct SButton {
  uint32_t id;
  uint32_t picture;
  const char* tip;
};
constexpr SButton kButtons[] = {
    {IDC_BRUSH_ADD, IDB_BRUSH_ADD, "Add"},
    {IDC_BRUSH_REMOVE, IDB_BRUSH_REMOVE, "Remove"},
    {IDC_BRUSH_ACCEPT, IDB_BRUSH_ACCEPT, "Accept Changes"},
    {IDC_BRUSH_EXPAND, IDB_BRUSH_COLLAPSED, "Expand"},
};

// Grey levels (255 - coverage) of an 8-bit image placed at (x0, y0) into 32-bit rows.
void PutCoverage(std::vector<uint32_t>& rows, int32_t width, int32_t height, const CPixMap& coverage, int32_t x0,
                 int32_t y0, bool inverted) {
  const Rect b = coverage.GetBounds();
  for (int32_t y = b.top; y < b.bottom; ++y) {
    const uint8_t* row = coverage.RowAddress(y);
    const int32_t ty = y0 + y - b.top;
    // Pixels outside the target are skipped, so a tip larger than its window, placed at a negative
    // x0 or y0, is cropped evenly.
    if (ty < 0 || ty >= height) continue;
    for (int32_t x = b.left; x < b.right; ++x) {
      const int32_t tx = x0 + x - b.left;
      if (tx < 0 || tx >= width) continue;
      // Full coverage gives black on white, or white on black when inverted. Coverage 200 gives 55
      // and the word 0x373737; inverted it gives 200 and 0xC8C8C8. Zero coverage writes the plain
      // background colour.
      uint32_t grey = 255u - row[x - b.left];
      if (inverted) grey = 255u - grey;
      rows[static_cast<size_t>(ty) * static_cast<size_t>(width) + static_cast<size_t>(tx)] =
          grey | (grey << 8) | (grey << 16);
    }
  }
}

// The rows must hold exactly Width times Height words for the target rectangle, since they are
// copied without scaling.
void CopyRows(DC& dc, const Rect& at, const std::vector<uint32_t>& rows) {
  dc.SetDIBitsToDevice(at.left, at.top, at.Width(), at.Height(), 0, 0, reinterpret_cast<const uint8_t*>(rows.data()),
                       at.Width(), at.Height());
}

}  // namespace

// ---- the preset chart ----

CBrushChartView::CBrushChartView() {
  // At 96 dots per inch these come to 32 and 12, the same as the lower limits.
  cellWidth = cellHeight = std::max(32, kScreenDpi * 32 / 96);
  labelHeight = std::max(12, kScreenDpi * 12 / 96);
}

int32_t CBrushChartView::Count() const { return BrushPresets().Count(); }

// An index out of range still reaches the base class but leaves the brush alone. Otherwise the
// preset becomes the current brush, and the panel, once OnInitDialog has linked it, reloads its
// fields from there.
void CBrushChartView::Select(int32_t index) {
  CCellChartView::Select(index);
  if (index < 0 || index >= BrushPresets().Count()) return;
  CurrentBrush().SetParams(BrushPresets().At(index));
  if (panel) panel->RefreshFromBrush();
}

// A brush equal to a stored preset is not added again. The new cell is marked through the base
// class's Select, because the override would set the brush once more and rewrite the panel's
// edits.
void CBrushChartView::Add() {
  const BRUSHPARAMS p = CurrentBrush().Params();
  if (BrushPresets().IndexOf(p) < 0) {
    const int32_t at = BrushPresets().Add(p);
    Refresh();
    CCellChartView::Select(at);
  }
  Refresh();
}

void CBrushChartView::Remove(int32_t index) {
  if (index < 0 || index >= BrushPresets().Count()) return;
  BrushPresets().Remove(index);
  Refresh();
}

// Overwrites the preset with the current brush unless they are already equal. The selection
// follows the index Replace returns, which need not be the one passed in.
void CBrushChartView::Accept(int32_t index) {
  if (index < 0 || index >= BrushPresets().Count()) return;
  const BRUSHPARAMS p = CurrentBrush().Params();
  if (BrushPresets().At(index) != p) {
    const int32_t at = BrushPresets().Replace(index, p);
    Refresh();
    CCellChartView::Select(at);
  }
  Refresh();
}

void CBrushChartView::DrawCell(DC& dc, int32_t index, bool selected, const Rect& cell) {
  if (index < 0 || index >= BrushPresets().Count()) return;
  const BRUSHPARAMS p = BrushPresets().At(index);
  const int32_t w = cell.Width(), h = cell.Height();
  std::vector<uint32_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h), selected ? 0u : 0xFFFFFFu);
  // The tip is shown at its true size up to what fits above the label. In a cell 32 wide the limit
  // is 32 - 12 - 3 = 17, so a brush of 250 is drawn at 17 and one of 5 at 5.
  const int32_t tipSize = std::min(w - labelHeight - 3, p.size);
  if (tipSize > 0) {
    const auto tip = MakeBrushTipMask(tipSize, p.hardness, p.roundness, p.angle, 255);
    const Rect b = tip->GetBounds();
    // Centred across the cell, but only over the height less 11, to stay clear of the label. A 17
    // by 17 mask in a 32 by 32 cell lands at (7, 2) and ends above the label, which starts at row
    // 21.
    PutCoverage(rows, w, h, *tip, (w - b.Width()) / 2, (h - 11 - b.Height()) / 2, selected);
  }
  CopyRows(dc, cell, rows);
  Rect label{cell.left, cell.bottom - labelHeight + 1, cell.right, cell.bottom - 1};
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(selected ? 0xFFFFFF : 0x000000);
  if (CGdiResources* gdi = GdiResources()) dc.SelectFont(gdi->Font(0));
  dc.DrawText(std::to_string(p.size), &label, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
}

// ---- the samples ----

const MessageMap* CBrushSampleWnd::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CBrushSampleWnd::OnPaintMsg>(WM_PAINT),
      MapMessage<&CBrushSampleWnd::OnEraseBkgnd>(WM_ERASEBKGND),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

// The whole client area is composed in memory and copied in one go, so the background need not be
// erased first.
void CBrushSampleWnd::OnPaintMsg() {
  PaintDC paint(this);
  const Rect client = GetClientRect();
  std::vector<uint32_t> rows(static_cast<size_t>(std::max(0, client.Width() * client.Height())), 0xFFFFFFu);
  // Leaves five pixels above and below the largest tip. A diameter of 0 or a very low window gives
  // s <= 0 and a plain white sample.
  const int32_t s = std::min(client.Height() - 10, brush.size);
  if (s > 0) {
    const auto tip = MakeBrushTipMask(s, brush.hardness, brush.roundness, brush.angle, 255);
    const Rect b = tip->GetBounds();
    PutCoverage(rows, client.Width(), client.Height(), *tip, (client.Width() - b.Width()) / 2,
                (client.Height() - b.Height()) / 2, false);
  }
  CopyRows(*paint, client, rows);
}

const MessageMap* CBrushRunningSampleWnd::ThisMap() {
  // Only painting differs; WM_ERASEBKGND falls through to the map of CBrushSampleWnd.
  static constexpr MsgEntry entries[] = {
      MapMessage<&CBrushRunningSampleWnd::OnPaintMsg>(WM_PAINT),
  };
  static constexpr MessageMap map{&CBrushSampleWnd::ThisMap, entries};
  return &map;
}

// Paints a trial stroke along one period of a sine wave. It uses a local brush made from a reduced
// copy of the parameters, so the current brush is not touched.
void CBrushRunningSampleWnd::OnPaintMsg() {
  PaintDC paint(this);
  const Rect client = GetClientRect();
  const int32_t w = client.Width(), h = client.Height();
  std::vector<uint32_t> rows(static_cast<size_t>(std::max(0, w * h)), 0xFFFFFFu);
  const int32_t s = std::min(h / 2, brush.size);
  if (s > 0 && w > 0) {
    BRUSHPARAMS p = brush;
    p.size = s;
    CDrawBrush stroke(p);
    CAlphaChannel coverage(Rect{0, 0, w, h});
    const int32_t m = h / 4;
    // Whole-number division on purpose of the types: a height of 64 gives 32 / 3 = 10.
    const double amplitude = (h / 2) / 3;
    const double y0 = h / 2;
    const int32_t length = w - 2 * m;
    DPOINT from{static_cast<double>(m), y0};
    int32_t counter = 0;
    bool first = true;
    for (int32_t o = 5; o < length; o += 5) {
      // With a client of 210 by 60, m is 15, the length 180 and the amplitude 10. At o = 45 the
      // sine is 1 and the point is (60, 40), below the middle line because y grows downwards.
      const DPOINT to{static_cast<double>(m + o), y0 + amplitude * std::sin(2 * std::numbers::pi * o / length)};
      // Each segment starts where the last one ended, and only the first is passed with the !first
      // flag false.
      stroke.PaintStroke(from, to, coverage, 255, !first, counter, false);
      first = false;
      from = to;
    }
    PutCoverage(rows, w, h, coverage, 0, 0, false);
  }
  CopyRows(*paint, client, rows);
}

// ---- the panel ----

CBrushesPanel::CBrushesPanel(Wnd* parent) : Dialog(IDD_BRUSHES, parent) {}

// The window must go while the chart, buttons and sliders still exist: they are members and would
// be destroyed before the base class's destructor runs.
CBrushesPanel::~CBrushesPanel() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CBrushesPanel::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CBrushesPanel::OnSizeMsg>(WM_SIZE),
      MapMessage<&CBrushesPanel::OnHScrollMsg>(WM_HSCROLL),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CBrushesPanel::OnInitDialog() {
  Dialog::OnInitDialog();
  // The template's control only marks the place. Its id becomes 0 so that IDC_BRUSH_CHART finds
  // the chart alone, and Layout passes over children with id 0.
  if (Wnd* place = GetDlgItem(IDC_BRUSH_CHART)) {
    Rect r = place->GetWindowRect();
    ScreenToClient(r);
    place->SetDlgCtrlID(0);
    place->ShowWindow(SW_HIDE);
    chart_.Create(r, this, IDC_BRUSH_CHART);
  }
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    buttons_[i].SubclassDlgItem(kButtons[i].id, this);
    buttons_[i].flat = 1;
    buttons_[i].SetBitmap(kButtons[i].picture);
  }
  EnableToolTips(true);
  sample_.SubclassDlgItem(IDC_BRUSH_SAMPLE, this);
  running_.SubclassDlgItem(IDC_BRUSH_RUNNING, this);
  // The diameter slider covers 1 to 250, but its edit accepts larger numbers. Both sliders start
  // from the panel's fields.
  const struct {
    CZipSliderCtl& slider;
    uint32_t id, buddy;
    int32_t lo, hi, pos;
  } sliders[] = {{diameterSlider_, IDC_BRUSH_DIAMETER_SLIDER, IDC_BRUSH_DIAMETER, 1, 250, diameter},
                 {hardnessSlider_, IDC_BRUSH_HARDNESS_SLIDER, IDC_BRUSH_HARDNESS, 0, 100, hardness}};
  for (const auto& s : sliders) {
    if (!s.slider.SubclassDlgItem(s.id, this)) continue;
    s.slider.SetRange(s.lo, s.hi);
    s.slider.SetBitmaps(0, 0, 0, kSliderDialogFlags);
    s.slider.SetBuddy(GetDlgItem(s.buddy));
    s.slider.SetPos(s.pos, true);
  }
  chart_.owner = this;
  chart_.ownerButtons[0] = IDC_BRUSH_REMOVE;
  chart_.ownerButtons[1] = IDC_BRUSH_ACCEPT;
  chart_.panel = this;
  Wnd* top = GetDlgItem(IDC_BRUSH_SEPARATOR_TOP);
  Wnd* bottom = GetDlgItem(IDC_BRUSH_SEPARATOR_BOTTOM);
  // Measured before Layout moves anything: the height ToggleExpanded adds to or takes from the
  // frame.
  if (top && bottom) expandHeight = bottom->GetWindowRect().top - top->GetWindowRect().top;
  // From here on edits and size changes are acted on. Size messages that came earlier were
  // ignored, which is why Layout is called directly below.
  initialised = 1;
  ShowValues();
  const Rect client = GetClientRect();
  Layout(client.Width(), client.Height());
  // The panel's starting values replace those of the current brush, not the other way round.
  ApplyValues();
  chart_.Refresh();
  return false;
}

void CBrushesPanel::SetEditNumber(uint32_t id, int32_t value) {
  if (Wnd* e = GetDlgItem(id)) {
    const std::string text = std::to_string(value);
    // Equal text is left alone, so the caret stays put and no needless change is announced while
    // the user types.
    if (e->GetWindowText() != text) e->SetWindowText(text);
  }
}

// Reads the edit as an expression and returns the fallback, in practice the present value, when no
// finite number results. The fraction is cut off: a result of "12.9" gives 12.
int32_t CBrushesPanel::EditNumber(uint32_t id, int32_t fallback) const {
  const Wnd* e = GetDlgItem(id);
  if (!e) return fallback;
  const std::string text = EvaluateExpression(e->GetWindowText());
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(v)) return fallback;
  // Clamped before the cast, since converting a double outside the range of int32_t is undefined.
  // A result of 3e9 becomes 1000000.
  return static_cast<int32_t>(std::clamp(v, -1e6, 1e6));
}

void CBrushesPanel::ShowValues() {
  // Writing to an edit sends EN_CHANGE back to this panel; the flag makes OnEditChanged ignore it,
  // so half-updated fields are not applied.
  showing_ = true;
  SetEditNumber(IDC_BRUSH_DIAMETER, diameter);
  SetEditNumber(IDC_BRUSH_HARDNESS, hardness);
  SetEditNumber(IDC_BRUSH_ANGLE, angle);
  SetEditNumber(IDC_BRUSH_ROUNDNESS, roundness);
  if (diameterSlider_.IsWindow()) diameterSlider_.SetPos(diameter, true);
  if (hardnessSlider_.IsWindow()) hardnessSlider_.SetPos(hardness, true);
  showing_ = false;
}

void CBrushesPanel::ApplyValues() {
  // The hardness slider goes down to 0 but the brush is given at least 1. The field and the edit
  // keep the 0, as nothing is written back here. A diameter of 0 reaches the samples unchanged and
  // leaves them blank.
  BRUSHPARAMS p{diameter, std::clamp(hardness, 1, 100), roundness, angle};
  for (CBrushSampleWnd* s : {static_cast<CBrushSampleWnd*>(&sample_), static_cast<CBrushSampleWnd*>(&running_)}) {
    s->brush = p;
    if (s->IsWindow()) s->Invalidate(false);
  }
  // The brush keeps its own ranges (a diameter of 0 paints as 1).
  CurrentBrush().SetParams(ClampedBrushParams(p));
}

// The reverse of ApplyValues. It does not set the brush, so a preset choice ends here instead of
// looping back.
void CBrushesPanel::RefreshFromBrush() {
  const BRUSHPARAMS p = CurrentBrush().Params();
  diameter = p.size;
  hardness = p.hardness;
  angle = p.angle;
  roundness = p.roundness;
  ShowValues();
  BRUSHPARAMS shown{diameter, std::clamp(hardness, 1, 100), roundness, angle};
  for (CBrushSampleWnd* s : {static_cast<CBrushSampleWnd*>(&sample_), static_cast<CBrushSampleWnd*>(&running_)}) {
    s->brush = shown;
    if (s->IsWindow()) s->Invalidate(false);
  }
}

void CBrushesPanel::OnEditChanged(uint32_t id) {
  if (showing_ || !initialised) return;
  switch (id) {
    case IDC_BRUSH_DIAMETER:
      diameter = EditNumber(id, diameter);
      // A negative entry is replaced in both the field and the edit. The flag is raised around the
      // write because its EN_CHANGE would otherwise enter this method again.
      if (diameter < 0) {
        diameter = 0;
        showing_ = true;
        SetEditNumber(id, 0);
        showing_ = false;
      }
      if (diameterSlider_.IsWindow()) diameterSlider_.SetPos(diameter, true);
      break;
    case IDC_BRUSH_HARDNESS:
      // Kept as typed, even outside 0 to 100: with 150 the edit stays as it is, and ApplyValues
      // limits what the samples and the brush receive to 100.
      hardness = EditNumber(id, hardness);
      if (hardnessSlider_.IsWindow()) hardnessSlider_.SetPos(hardness, true);
      break;
    case IDC_BRUSH_ROUNDNESS:
      roundness = EditNumber(id, roundness);
      if (roundness < 0) {
        roundness = 0;
        showing_ = true;
        SetEditNumber(id, 0);
        showing_ = false;
      }
      break;
    case IDC_BRUSH_ANGLE: angle = EditNumber(id, angle); break;
    default: return;
  }
  ApplyValues();
}

void CBrushesPanel::OnHScrollMsg(uint32_t, uint32_t, ScrollBar* bar) {
  // A slider shows its place in its edit, which then acts as if typed into.
  const auto* w = reinterpret_cast<Wnd*>(bar);
  // The pointer is only compared with the sliders' addresses, never read through as a ScrollBar.
  if (w == &diameterSlider_) {
    SetEditNumber(IDC_BRUSH_DIAMETER, diameterSlider_.GetPos());
    OnEditChanged(IDC_BRUSH_DIAMETER);
  } else if (w == &hardnessSlider_) {
    SetEditNumber(IDC_BRUSH_HARDNESS, hardnessSlider_.GetPos());
    OnEditChanged(IDC_BRUSH_HARDNESS);
  }
}

bool CBrushesPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  const uint32_t id = LOWORD(wParam);
  const uint32_t code = HIWORD(wParam);
  if (code == EN_CHANGE) {
    OnEditChanged(id);
    return true;
  }
  // BN_CLICKED is 0, the code that menu commands also carry, so ids not handled here must go on to
  // Dialog.
  if (code == BN_CLICKED) switch (id) {
      case IDC_BRUSH_ADD: chart_.Add(); return true;
      case IDC_BRUSH_REMOVE: chart_.Remove(chart_.Selection()); return true;
      case IDC_BRUSH_ACCEPT: chart_.Accept(chart_.Selection()); return true;
      case IDC_BRUSH_EXPAND: ToggleExpanded(); return true;
      default: break;
    }
  return Dialog::OnCommand(wParam, lParam);
}

bool CBrushesPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr || (hdr->code != TTN_NEEDTEXT && hdr->code != TTN_NEEDTEXTW)) return Dialog::OnNotify(wParam, lParam, result);
  auto* info = reinterpret_cast<NMTTDISPINFO*>(hdr);
  uintptr_t id = hdr->idFrom;
  // With TTF_IDISHWND the id field holds a window instead of a control id, so the id is fetched
  // from that window.
  if ((info->uFlags & TTF_IDISHWND) && id != 0) id = reinterpret_cast<Wnd*>(id)->GetDlgCtrlID();
  std::string_view tip;
  for (const SButton& b : kButtons)
    if (b.id == id) tip = b.tip;
  // A longer tip is cut to leave room for the terminator, and an id not in kButtons gives an empty
  // text.
  const size_t n = std::min(tip.size(), sizeof info->szText - 1);
  std::memcpy(info->szText, tip.data(), n);
  info->szText[n] = '\0';
  info->lpszText = nullptr;
  if (result) *result = 0;
  return true;
}

void CBrushesPanel::ToggleExpanded() {
  // Switched before the frame is resized, because the resulting WM_SIZE runs Layout, which picks
  // its reference separator by this field.
  expanded = expanded ? 0 : 1;
  if (IsWindow()) {
    const Wnd* top = GetDlgItem(IDC_BRUSH_SEPARATOR_TOP);
    Rect topRect = top ? top->GetWindowRect() : Rect{};
    ScreenToClient(topRect);
    // Loops over a copy, so a change to the list of children during the loop does no harm.
    for (Wnd* child : std::vector<Wnd*>(Children())) {
      if (child == &chart_ || child->GetDlgCtrlID() == IDC_BRUSH_SEPARATOR_TOP) continue;
      Rect r = child->GetWindowRect();
      ScreenToClient(r);
      // Controls that begin above the lower edge of the top separator stay visible in both states;
      // the bottom separator is switched wherever it lies.
      if (r.top < topRect.bottom && child->GetDlgCtrlID() != IDC_BRUSH_SEPARATOR_BOTTOM) continue;
      child->ShowWindow(expanded ? SW_SHOWNA : SW_HIDE);
      child->EnableWindow(expanded != 0);
    }
    if (Wnd* frame = GetParent(); frame && frame->IsWindow()) {
      const Rect f = frame->GetWindowRect();
      // With an expandHeight of 120, a frame 300 high becomes 420 and returns to 300 on the next
      // click.
      frame->SetWindowPos(nullptr, 0, 0, f.Width(), f.Height() + (expanded ? expandHeight : -expandHeight),
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  buttons_[3].SetBitmap(expanded ? IDB_BRUSH_EXPANDED : IDB_BRUSH_COLLAPSED);
  if (buttons_[3].IsWindow()) buttons_[3].Invalidate(false);
}

void CBrushesPanel::OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy) {
  if (kind == SIZE_MINIMIZED || !initialised) return;
  Layout(cx, cy);
}

void CBrushesPanel::Layout(int32_t w, int32_t h) {
  const Wnd* ref = GetDlgItem(expanded ? IDC_BRUSH_SEPARATOR_BOTTOM : IDC_BRUSH_SEPARATOR_TOP);
  if (!ref) return;
  Rect refRect = ref->GetWindowRect();
  ScreenToClient(refRect);
  // The reference separator's top is brought to the bottom edge and the other controls move by the
  // same amount. With h = 400 and the separator at 280, dy is 120; a second call at the same size
  // gives 0.
  const int32_t dy = h - refRect.top;
  Wnd* add = GetDlgItem(IDC_BRUSH_ADD);
  Rect addRect = add ? add->GetWindowRect() : Rect{};
  ScreenToClient(addRect);
  for (Wnd* child : std::vector<Wnd*>(Children())) {
    if (child == &chart_ || child->GetDlgCtrlID() == 0) continue;
    Rect r = child->GetWindowRect();
    ScreenToClient(r);
    r.Offset(0, dy);
    switch (child->GetDlgCtrlID()) {
      // Ends three pixels short of a strip as wide as the add button, and never left of its own
      // start.
      case IDC_BRUSH_SPACER: r.right = std::max(r.left, w - addRect.Width() - 3); break;
      // Mirrors the add button's left margin. With w = 200, a margin of 4 and a right edge at 150,
      // the shift is 46 and the new right edge 196.
      case IDC_BRUSH_EXPAND: r.Offset(w - addRect.left - r.right, 0); break;
      case IDC_BRUSH_SEPARATOR_TOP: r.right = w; break;
      default: break;
    }
    child->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (add) {
    // The add button has moved in the loop, and the chart's height depends on its new top: at 300
    // the chart is 297 high and ends two pixels above it.
    addRect = add->GetWindowRect();
    ScreenToClient(addRect);
  }
  if (chart_.IsWindow()) {
    chart_.SetWindowPos(nullptr, 1, 1, std::max(0, w - 2), std::max(0, addRect.top - 2 - 1),
                        SWP_NOZORDER | SWP_NOACTIVATE);
    chart_.Refresh();
  }
}
