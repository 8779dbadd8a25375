/*
 * Turns an image into a list of cells, with three dialogs that set how this is done. The dialogs
 * and the action share no parameters directly: the dialogs write to the block returned by
 * Options(), and ProcessInPlace takes a copy of that block when it runs. The full dialog writes
 * there while it is still open, so it keeps the former values and restores them on Cancel. The two
 * smaller dialogs store their own fields on OK. Combo indexes start at 0 while the stored mode and
 * method start at 1, so a conversion is needed in both directions.
 */
#include "editor/actions/separate_shapes.h"

#include <algorithm>

#include "editor/editor_res.h"
#include "editor/views/import_view.h"
#include "editor/views/targets.h"
#include "imagedoc/separation/shape_separators.h"
#include "imagedoc/separation/shapes_list.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "ui/dialogs/ddx_text_expr.h"

using namespace plat;

namespace {

// The position in these two lists is the stored value minus one, so entries can't be reordered or
// inserted without changing the meaning of saved settings. ShowColourControls also relies on
// "Color" being at index 2, and kBookSmart on the last method being number 4.
constexpr const char* kThresholdModes[] = {"Luminosity", "Opacity", "Color"};
constexpr const char* kMethods[] = {"Table with borders", "Table without borders", "Book simple", "Book smart"};
constexpr int32_t kBookSmart = 4;

// Returns a reference, so assigning through it changes the settings themselves. Without
// application settings, a static block takes their place; it lasts as long as the program, so the
// dialogs and the action still see the same values.
SAutosplitOptions& Options() {
  static SAutosplitOptions fallback;
  SAppSettings* s = AppSettings();
  return s ? s->Autosplit : fallback;
}

// A control absent from the dialog template is skipped, here and in ShowItem.
void EnableItem(Dialog& dlg, uint32_t id, bool on) {
  if (Wnd* w = dlg.GetDlgItem(id)) w->EnableWindow(on);
}

void ShowItem(Dialog& dlg, uint32_t id, bool on) {
  if (Wnd* w = dlg.GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

// Turns a stored method into a combo index and pulls out-of-range values to the nearest valid one:
// 0 gives 0, 4 gives 3 and 9 also gives 3.
int32_t MethodIndex(int32_t method) { return std::clamp(method, 1, 4) - 1; }

}  // namespace

// ---- the action ----

CSeparateShapesImageAction::CSeparateShapesImageAction(CImgImportView* v, CImageActionTarget* t, CShapesList* l)
    : CImageAction(t, false, false, false, false), view(v), list(l) {}

// A 1-bit image has nothing left to threshold, so the short dialog omits those fields and isn't
// given the action. Without a target or image, the full dialog is used.
bool CSeparateShapesImageAction::AskParameters() {
  Wnd* owner = view;
  if (target && target->image && target->image->GetDepth() == 1) {
    CSeparateShapesDialogBW dlg(owner);
    return dlg.DoModal() == IDOK;
  }
  CSeparateShapesDialog dlg(this, owner);
  return dlg.DoModal() == IDOK;
}

// The image itself is not read: the result is a new 1-bit map with the bounds of the rectangle,
// whose pixels ProcessInPlace sets later. An empty rectangle gives null, and the caller takes over
// the new map.
CPixMap* CSeparateShapesImageAction::CopyRegion(const CPixMap&, const Rect& rect) {
  if (rect.IsEmpty()) return nullptr;
  return new CPixMap(rect, 1);
}

void CSeparateShapesImageAction::ProcessInPlace(CPixMap* image, const CPixMap* source) {
  // A copy, so that one run works with a single set of values.
  const SAutosplitOptions o = Options();
  if (source) {
    if (image) MakeSeparationMask(*source, *image, o);
    return;
  }
  if (!image || !list) return;
  // Into a list of its own first: a run that finds nothing leaves the cells and the undo list.
  CShapesList found;
  SeparateImage(*image, found, o);
  // Set before the early return, so a run without result reports 0 instead of the count of an
  // earlier run.
  foundCells = found.GetCount();
  if (foundCells == 0) return;
  // Must come before the exchange, while the list still holds the former cells that the undo
  // record is to keep.
  if (view) view->PushCellsUndo();
  list->Exchange(found);
  // Baselines are fitted to the outline after the exchange, because the call works on the list's
  // new cells. A pixelsPerEm of 0 or less is passed on as 1.
  if (o.CreateBaselines && target && target->hasOutline && target->outline)
    list->AdjustBaselinesToOutline(*target->outline, std::max(1, target->pixelsPerEm));
}

// ---- the full dialog ----

CSeparateShapesDialog::CSeparateShapesDialog(CSeparateShapesImageAction* action, Wnd* parent)
    : CWholeFontDialog(action, IDD_SEPARATE_SHAPES, parent) {
  const SAutosplitOptions& o = Options();
  threshold = o.Threshold;
  // Stored modes run from 1 to 3: mode 3 becomes index 2, and a stored 0 is treated as mode 1.
  modeIndex = std::clamp(o.ThrMode, 1, 3) - 1;
  colour = o.ThrColor;
  inverted = o.AdjustScale;
  methodIndex = MethodIndex(o.Method);
  skip = o.SkipNoise;
  noiseArea = o.NoiseArea;
  baselines = o.CreateBaselines;
}

const MessageMap* CSeparateShapesDialog::ThisMap() {
  // Controls on which nothing else in the dialog depends go straight to Changed. The threshold,
  // mode, colour and method have handlers of their own, which also update another control or fetch
  // a value that the exchange doesn't carry.
  static constexpr MsgEntry entries[] = {
      MapControl<&CSeparateShapesDialog::OnThresholdEdited>(EN_CHANGE, IDC_SEP_THRESHOLD),
      MapControl<&CSeparateShapesDialog::OnModeChanged>(CBN_SELCHANGE, IDC_SEP_THRESHOLD_BY),
      MapControl<&CSeparateShapesDialog::OnColourChosen>(BN_CLICKED, IDC_THRESHOLD_COLOR),
      MapControl<&CSeparateShapesDialog::OnMethodChanged>(CBN_SELCHANGE, IDC_SEP_METHOD),
      MapControl<&CSeparateShapesDialog::Changed>(BN_CLICKED, IDC_SEP_INVERTED),
      MapControl<&CSeparateShapesDialog::Changed>(BN_CLICKED, IDC_SEP_SKIP),
      MapControl<&CSeparateShapesDialog::Changed>(BN_CLICKED, IDC_SEP_BASELINES),
      MapControl<&CSeparateShapesDialog::Changed>(EN_CHANGE, IDC_SEP_NOISE),
      MapCommand<&CSeparateShapesDialog::OnMoreOptions>(IDC_SEP_MORE),
      MapMessage<&CSeparateShapesDialog::OnHScrollMsg>(WM_HSCROLL),
  };
  static constexpr MessageMap map{&CWholeFontDialog::ThisMap, entries};
  return &map;
}

void CSeparateShapesDialog::DoDataExchange(DataExchange* dx) {
  CWholeFontDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_SEP_THRESHOLD_SLIDER, slider);
  DDX_Control(dx, IDC_THRESHOLD_COLOR, colourButton);
  DDX_Control(dx, IDC_THRESHOLD_PICKER, picker);
  DDX_CBIndex(dx, IDC_SEP_THRESHOLD_BY, modeIndex);
  DDX_TextExpr(dx, IDC_SEP_THRESHOLD, threshold);
  DDX_Check(dx, IDC_SEP_INVERTED, inverted);
  DDX_CBIndex(dx, IDC_SEP_METHOD, methodIndex);
  DDX_Check(dx, IDC_SEP_SKIP, skip);
  DDX_TextExpr(dx, IDC_SEP_NOISE, noiseArea);
  DDX_Check(dx, IDC_SEP_BASELINES, baselines);
  // The limit applies on reading from the controls, so a typed 150 is used as 100 and a negative
  // entry as 0. The noise area has no such limit here.
  if (dx->saveAndValidate) threshold = std::clamp(threshold, 0, 100);
}

bool CSeparateShapesDialog::OnInitDialog() {
  // Taken before any control can send a notice, since OnCancel needs the values from before the
  // first change.
  stored = Options();
  // The lists are filled before the base call, so that an exchange made there finds entries to
  // select. The slider and colour button are set up after it, because they must first be attached
  // to their windows by DDX_Control.
  FillComboBox(*this, IDC_SEP_THRESHOLD_BY, kThresholdModes, std::size(kThresholdModes));
  FillComboBox(*this, IDC_SEP_METHOD, kMethods, std::size(kMethods));
  // Raised while the controls are being set up: their change notices then reach Changed or
  // OnHScrollMsg without writing half-initialised values to the settings.
  ++exchanging_;
  const bool r = CWholeFontDialog::OnInitDialog();
  slider.SetRange(0, 100);
  slider.SetTicFreq(1);
  slider.SetBitmaps(0, 0, 0, kSliderDialogFlags);
  slider.SetPos(threshold, true);
  colourButton.EnableOtherButton("Other...");
  colourButton.SetColor(static_cast<ColorRef>(colour));
  picker.SetTarget(&colourButton);
  EnableItem(*this, IDC_SEP_MORE, methodIndex + 1 == kBookSmart);
  ShowColourControls();
  boldFont = MakeBold({IDC_SEP_MASK_LABEL, IDC_SEP_METHOD_LABEL});
  --exchanging_;
  return r;
}

// The reverse of the constructor, with 1 added to both indexes. The five fields of the options
// dialog are left alone, so what that dialog stored survives later changes made here.
void CSeparateShapesDialog::WriteSettings() {
  SAutosplitOptions& o = Options();
  o.Threshold = threshold;
  o.ThrMode = modeIndex + 1;
  o.ThrColor = colour;
  o.Method = methodIndex + 1;
  o.AdjustScale = inverted;
  o.SkipNoise = skip;
  o.NoiseArea = noiseArea;
  o.CreateBaselines = baselines;
}

void CSeparateShapesDialog::Changed() {
  // Writing the fields back during an exchange sends their change notices again.
  if (exchanging_) return;
  // A counter used as a lock: notices raised by MarkChanged itself return at the check above
  // instead of recursing.
  ++exchanging_;
  MarkChanged();
  WriteSettings();
  --exchanging_;
}

void CSeparateShapesDialog::ShowColourControls() {
  const bool byColour = modeIndex == 2;
  ShowItem(*this, IDC_THRESHOLD_COLOR, byColour);
  ShowItem(*this, IDC_THRESHOLD_PICKER, byColour);
}

void CSeparateShapesDialog::OnThresholdEdited() {
  // When the slider writes the field, OnHScrollMsg calls Changed itself, so the notice from the
  // field is dropped here. Typed input goes on and moves the slider to the new threshold.
  if (sliderWriting || exchanging_) return;
  Changed();
  slider.SetPos(threshold, true);
}

LRESULT CSeparateShapesDialog::OnHScrollMsg(WPARAM, LPARAM) {
  if (exchanging_) return 0;
  threshold = slider.GetPos();
  // Setting the text sends EN_CHANGE before the call returns, so the count has to be raised around
  // it. Changed then runs once per scroll message, not twice.
  ++sliderWriting;
  SetDlgItemText(IDC_SEP_THRESHOLD, std::to_string(threshold));
  --sliderWriting;
  Changed();
  return 0;
}

void CSeparateShapesDialog::OnModeChanged() {
  Changed();
  // Comes after Changed because the visibility depends on modeIndex, which has to match the combo
  // by then.
  ShowColourControls();
}

void CSeparateShapesDialog::OnColourChosen() {
  // The colour has no line in DoDataExchange, so it is fetched from the button before Changed
  // stores it.
  colour = static_cast<int32_t>(colourButton.GetColor());
  Changed();
}

void CSeparateShapesDialog::OnMethodChanged() {
  Changed();
  EnableItem(*this, IDC_SEP_MORE, methodIndex + 1 == kBookSmart);
}

void CSeparateShapesDialog::OnMoreOptions() {
  CSeparateShapesOptionsDialog options(this);
  options.DoModal();
  // Runs whatever button closed the options dialog. After OK it makes the preview follow the new
  // options; after Cancel the settings are the same as before.
  Changed();
}

void CSeparateShapesDialog::OnOK() {
  // A field that fails the exchange keeps the dialog open and leaves the final write undone.
  if (!UpdateData(true)) return;
  WriteSettings();
  EndDialog(IDOK);
}

void CSeparateShapesDialog::OnCancel() {
  // Undoes what this dialog and its options dialog wrote.
  Options() = stored;
  EndDialog(IDCANCEL);
}

// ---- the short dialog ----

CSeparateShapesDialogBW::CSeparateShapesDialogBW(Wnd* parent) : Dialog(IDD_SEPARATE_SHAPES_BW, parent) {
  const SAutosplitOptions& o = Options();
  methodIndex = MethodIndex(o.Method);
  skip = o.SkipNoise;
  // A negative stored noise area is shown as 0.
  noiseArea = std::max(0, o.NoiseArea);
  baselines = o.CreateBaselines;
}

const MessageMap* CSeparateShapesDialogBW::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CSeparateShapesDialogBW::OnMethodChanged>(CBN_SELCHANGE, IDC_SEP_METHOD),
      MapCommand<&CSeparateShapesDialogBW::OnMoreOptions>(IDC_SEP_MORE),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

void CSeparateShapesDialogBW::DoDataExchange(DataExchange* dx) {
  Dialog::DoDataExchange(dx);
  DDX_CBIndex(dx, IDC_SEP_METHOD, methodIndex);
  DDX_Check(dx, IDC_SEP_SKIP, skip);
  DDX_TextExpr(dx, IDC_SEP_NOISE, noiseArea);
  DDX_Check(dx, IDC_SEP_BASELINES, baselines);
}

bool CSeparateShapesDialogBW::OnInitDialog() {
  FillComboBox(*this, IDC_SEP_METHOD, kMethods, std::size(kMethods));
  const bool r = Dialog::OnInitDialog();
  EnableItem(*this, IDC_SEP_MORE, methodIndex + 1 == kBookSmart);
  return r;
}

void CSeparateShapesDialogBW::OnMethodChanged() {
  // Brings methodIndex up to date with the combo before it is compared; index 3 is the one that
  // enables the button.
  UpdateData(true);
  EnableItem(*this, IDC_SEP_MORE, methodIndex + 1 == kBookSmart);
}

void CSeparateShapesDialogBW::OnMoreOptions() {
  CSeparateShapesOptionsDialog options(this);
  options.DoModal();
}

void CSeparateShapesDialogBW::OnOK() {
  if (!UpdateData(true)) return;
  SAutosplitOptions& o = Options();
  o.Method = methodIndex + 1;
  o.SkipNoise = skip;
  o.NoiseArea = noiseArea;
  o.CreateBaselines = baselines;
  EndDialog(IDOK);
}

// ---- the options dialog ----

CSeparateShapesOptionsDialog::CSeparateShapesOptionsDialog(Wnd* parent) : Dialog(IDD_SEPARATE_OPTIONS, parent) {
  const SAutosplitOptions& o = Options();
  smartSplit = o.SmartSplit;
  mergeCells = o.MergeCells;
  intersectionArea = o.IntersectionArea;
  mergeUnderlaying = o.MergeUnderlaying;
  underlayingArea = o.UnderlayingArea;
}

const MessageMap* CSeparateShapesOptionsDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapControl<&CSeparateShapesOptionsDialog::UpdateEnabling>(BN_CLICKED, IDC_SEP_SMART),
      MapControl<&CSeparateShapesOptionsDialog::UpdateEnabling>(BN_CLICKED, IDC_SEP_MERGE),
      MapControl<&CSeparateShapesOptionsDialog::UpdateEnabling>(BN_CLICKED, IDC_SEP_STACK),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

void CSeparateShapesOptionsDialog::DoDataExchange(DataExchange* dx) {
  Dialog::DoDataExchange(dx);
  DDX_Check(dx, IDC_SEP_SMART, smartSplit);
  DDX_Check(dx, IDC_SEP_MERGE, mergeCells);
  DDX_TextExpr(dx, IDC_SEP_MERGE_AREA, intersectionArea);
  DDX_Check(dx, IDC_SEP_STACK, mergeUnderlaying);
  DDX_TextExpr(dx, IDC_SEP_STACK_AREA, underlayingArea);
}

bool CSeparateShapesOptionsDialog::OnInitDialog() {
  // The base call comes first, because UpdateEnabling reads the check boxes and not the members.
  const bool r = Dialog::OnInitDialog();
  UpdateEnabling();
  return r;
}

// Reads the boxes directly, so a click takes effect without an exchange. With the smart box off,
// both merge boxes and their fields are disabled but keep their ticks, which count again once it
// is switched on. A missing control or an undetermined state counts as unchecked.
void CSeparateShapesOptionsDialog::UpdateEnabling() {
  auto checked = [&](uint32_t id) {
    auto* b = dynamic_cast<Button*>(GetDlgItem(id));
    return b && b->GetCheck() == 1;
  };
  const bool smart = checked(IDC_SEP_SMART);
  EnableItem(*this, IDC_SEP_MERGE, smart);
  EnableItem(*this, IDC_SEP_STACK, smart);
  const bool merge = smart && checked(IDC_SEP_MERGE);
  const bool stack = smart && checked(IDC_SEP_STACK);
  for (uint32_t id : {IDC_SEP_MERGE_LABEL, IDC_SEP_MERGE_AREA, IDC_SEP_MERGE_PERCENT}) EnableItem(*this, id, merge);
  for (uint32_t id : {IDC_SEP_STACK_LABEL, IDC_SEP_STACK_AREA, IDC_SEP_STACK_PERCENT}) EnableItem(*this, id, stack);
}

void CSeparateShapesOptionsDialog::OnOK() {
  // Disabled fields are read and stored as well, so their values are kept for the next time.
  if (!UpdateData(true)) return;
  SAutosplitOptions& o = Options();
  o.SmartSplit = smartSplit;
  o.MergeCells = mergeCells;
  o.IntersectionArea = intersectionArea;
  o.MergeUnderlaying = mergeUnderlaying;
  o.UnderlayingArea = underlayingArea;
  EndDialog(IDOK);
}
