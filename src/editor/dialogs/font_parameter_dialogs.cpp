/*
 * Answers a font action's request for parameters by running the matching dialog, and returns true
 * when the user accepts. Filter and transform dialogs edit the image actions' records, which
 * PassToFontActions copies into FontDialogValues(), where the font actions read; the other dialogs
 * work on that record or are copied to it on OK. The object puts itself in as the parameter source
 * when built. Requests it has no dialog for are handed to the source that was there before.
 */
#include "editor/dialogs/font_parameter_dialogs.h"

#include <algorithm>

#include "bitmapfont/dialogs/font_command_dialogs.h"
#include "bitmapfont/actions/font_action.h"
#include "editor/actions/color_mode.h"
#include "editor/actions/filter_actions.h"
#include "editor/actions/transform_actions.h"
#include "editor/dialogs/change_depth_dialog.h"
#include "editor/dialogs/fill_dialog.h"
#include "editor/dialogs/filter_dialogs.h"
#include "editor/dialogs/font_setting_dialogs.h"
#include "editor/dialogs/font_size_dialogs.h"
#include "editor/dialogs/pixel_export_dialog.h"
#include "editor/dialogs/tracing_dialog.h"
#include "editor/dialogs/transform_dialogs.h"
#include "editor/views/image_action.h"
#include "editor/editor_res.h"
#include "platform/core/string_table.h"
#include "platform/ui/common_dialogs.h"
#include "imagedoc/dialogs/new_image_dialogs.h"
#include "pixmap/core/pix_map.h"
#include "platform/ui/wnd.h"
#include "ui/folder_ranges.h"

namespace {

// The image actions' values are the ones both kinds of action run with: the font actions read
// their copy in their own record.
void PassToFontActions() {
  // Copies the whole set and not just the values of the open dialog, so one function serves them
  // all. A value added to a filter or transform dialog must be added here too, or the font action
  // keeps running with its old one.
  const SFilterParameters& f = FilterParameters();
  const STransformParameters& t = TransformParameters();
  SFontDialogValues& v = FontDialogValues();
  v.scale.horizontal = t.scaleWidth;
  v.scale.vertical = t.scaleHeight;
  v.scale.kind = t.resample;
  // Limited before narrowing to 16 bits: 250 is passed on as 100.
  v.scale.parameter = static_cast<int16_t>(std::clamp(t.resampleParameter, -100, 100));
  v.boldAmount = t.boldShift;
  v.slantAngle = t.slantAngle;
  v.rotateAngle = t.rotateAngle;
  v.alsoTransformOutlines = ApplyToOutline();
  v.filter.kernel.assign(std::begin(f.kernel), std::end(f.kernel));
  // The nine kernel cells are read as 3 by 3, so the size must change along with the array.
  v.filter.size = 3;
  v.sharpenAmount = f.sharpenLevel;
  v.softenAmount = f.softenLevel;
  v.smartBlurRadius = f.smartBlurLevel;
  v.medianSize = f.medianRadius;
  v.gaussianRadius = f.gaussianRadius;
  v.removeBackground = f.removeBackground;
  // Braced initialisation refuses narrowing, hence the explicit casts here and for the contrast
  // values.
  v.emboss = {static_cast<double>(f.embossAngle), static_cast<int16_t>(f.embossHeight), f.embossAmount};
  v.threshold = f.threshold;
  v.adjust = {f.hue, f.saturation, f.lightness};
  v.contrast = {static_cast<int16_t>(f.brightness), static_cast<int16_t>(f.contrast),
                static_cast<int16_t>(f.transparency)};
  v.smartDeNoise.level = f.enhanceLevel;
  v.squareFilter = {f.noiseThreshold, f.noiseArea};
  const SFilterParameters::Colorize& c = f.colorize;
  v.colorize.mode = c.assignMode;
  v.colorize.colour = OpaqueColour(c.newColour);
  v.colorize.flagsOn = c.addNoise != 0;
  for (int i = 0; i < 3; ++i) v.colorize.channels[i] = c.channels[i] != 0;
  v.colorize.amount = c.amount;
  v.colorize.type = c.assignBy;
  v.colorize.reference = OpaqueColour(c.assignColour);
  // A borrowed pointer: the picture stays owned by the filter record. After Browse replaces the
  // picture this one is out of date until the next copy.
  v.colorize.pattern = c.picture.get();
  v.colorize.placement = c.alignment;
}

// Runs a dialog over the image values while keeping the font actions' copy current. The extra
// arguments go to the dialog's constructor after the action.
template <class Dialog, class... Args>
bool RunWithFontValues(CFontAction* action, Args... args) {
  Dialog dlg(action, args...);
  // The preview runs the font action, which reads only the copied values; without this hook it
  // would show the values from before the edit.
  dlg.beforePreview = PassToFontActions;
  // Brings the copy up to date before the dialog opens, since the image dialogs may have changed
  // the shared values since the last run.
  PassToFontActions();
  const bool ok = dlg.DoModal() == plat::IDOK;
  // Cancel keeps what was shown, as for the images.
  PassToFontActions();
  return ok;
}

constexpr const char* kMetricsFolderKey = "MetricsOpen";

bool AskMetricsFile() {
  SFontDialogValues::MetricsOpen& v = FontDialogValues().metricsOpen;
  plat::FileDialogRequest req;
  req.open = true;
  // If the filter string is missing from the resources, the dialog still opens and lists all
  // files.
  req.filter = plat::LoadStringResource(IDS_METRICS_FILTER).value_or("All Files|*.*||");
  req.defaultExt = "afm";
  req.flags = plat::OFN_HIDEREADONLY | plat::OFN_FILEMUSTEXIST | plat::OFN_ENABLESIZING;
  req.initialDir = GetProfileDirectory(kMetricsFolderKey).value_or("");
  req.fileName = v.path;
  const plat::FileDialogResult chosen = plat::GetFileName(req);
  // Cancelling leaves the earlier path, type and remembered folder untouched.
  if (!chosen.ok || chosen.paths.empty()) return false;
  v.path = chosen.paths[0];
  // The filter, not the extension, says how the file reads.
  v.fileType = chosen.filterIndex;
  SaveProfileDirectory(v.path.c_str(), kMetricsFolderKey);
  return true;
}

bool AskMetricsOptions() {
  // Edits a copy: the flags and tolerance return on OK alone. The report is passed in for display
  // and is not read back.
  SFontDialogValues::MetricsOptions& o = FontDialogValues().metricsOptions;
  DAFM dlg;
  dlg.report = o.report;
  dlg.flags = o.flags;
  dlg.tolerance = o.tolerance;
  if (dlg.DoModal() != plat::IDOK) return false;
  o.flags = dlg.flags;
  o.tolerance = dlg.tolerance;
  return true;
}

bool AskMissingFile() {
  // Takes the missing path in and gives the chosen one back in a separate field, so the original
  // name stays available to the caller.
  SFontDialogValues::LocateFile& l = FontDialogValues().locateFile;
  CLinkFileDialog dlg(l.missingPath);
  if (dlg.DoModal() != plat::IDOK) return false;
  l.chosenPath = dlg.chosenPath;
  return true;
}

// The colour-mode dialog of the images over a sample of the font: its values become the font
// action's.
bool AskFontColorMode(CFontAction* action) {
  SFontDialogValues::ChangeDepth& d = FontDialogValues().changeDepth;
  // Without a sample glyph there is nothing to preview, and the request counts as cancelled.
  if (!d.sample) return false;
  // The preview works on this local picture. The order of the three objects matters: the dialog
  // uses the action and the action uses the picture, so they must be destroyed in reverse.
  CPixMap sample(*d.sample, true);
  CChangeDepthImageAction preview(&sample, action->Font());
  CChangeDepthDialog dlg(&preview, d.depth, d.tableIndex, d.greyscale);
  if (dlg.DoModal() != plat::IDOK) return false;
  const SColorModeValues& v = ColorModeValues();
  const SColorModeChange& change = ColorModeChange();
  d.depth = static_cast<int16_t>(v.depth);
  // The font's table index starts at 1; a smaller stored value is raised to it.
  d.tableIndex = static_cast<int16_t>(std::max(1, v.colorTable));
  d.optimised = v.adaptive != 0;
  // The number of colours for the depth, held between 2 and 256: depth 4 gives 16, while depth 24
  // is treated as 8 and gives 256.
  d.colours = 1 << std::clamp(v.depth, 1, 8);
  // Copies as many items as the matte has, so background must be at least that long.
  std::copy(std::begin(change.matte), std::end(change.matte), d.background);
  d.dither = change.dithering;
  d.conversion = ColorModeThreshold();
  return true;
}

}  // namespace

// SetFontParameterSource returns the source it replaces, which is kept for the fallback in Ask and
// for the destructor.
CFontParameterDialogs::CFontParameterDialogs() : previous_(SetFontParameterSource(this)) {}

// Puts back the source seen at construction, so nested objects must be destroyed in reverse order,
// as local variables are.
CFontParameterDialogs::~CFontParameterDialogs() { SetFontParameterSource(previous_); }

bool CFontParameterDialogs::Ask(FontDialog dialog, CFontAction* action) {
  // The dialogs preview a glyph of the action's font: without an action there is none.
  if (action && dialog == FontDialog::tracingOptions) {
    SFontDialogValues::Tracing& t = FontDialogValues().tracing;
    CTracingOptionsDialog dlg(&t.options, action, t.colour);
    // The "always use" box and dontAsk are the same flag; it is written back on OK only, so
    // cancelling cannot silence later questions.
    dlg.alwaysUse = t.dontAsk;
    if (dlg.DoModal() != plat::IDOK) return false;
    t.dontAsk = dlg.alwaysUse;
    return true;
  }
  if (action && dialog == FontDialog::changeDepth) return AskFontColorMode(action);
  if (action && dialog == FontDialog::fillContour) {
    CFillContourDialog dlg(action);
    return dlg.DoModal() == plat::IDOK;
  }
  // These three show no glyph, so they are answered even when the action is null.
  switch (dialog) {
    case FontDialog::metricsOpen: return AskMetricsFile();
    case FontDialog::metricsOptions: return AskMetricsOptions();
    case FontDialog::locateFile: return AskMissingFile();
    default: break;
  }
  if (action && dialog == FontDialog::changePPM) {
    CChangePPMDialog dlg(action);
    return dlg.DoModal() == plat::IDOK;
  }
  if (action && dialog == FontDialog::pixelExport) {
    CKorvaneExportFFDialog dlg(action);
    return dlg.DoModal() == plat::IDOK;
  }
  if (action && dialog == FontDialog::makeCT) {
    CMakeCTDialog dlg(action);
    return dlg.DoModal() == plat::IDOK;
  }
  if (action) {
    using K = FilterDialogKind;
    // One class serves several requests, told apart by its argument: CAngleDialog slants with
    // false and rotates with true. The pairs must agree with PassToFontActions, where the enhance
    // level feeds smartDeNoise and the noise rule feeds squareFilter.
    switch (dialog) {
      case FontDialog::scale: return RunWithFontValues<CScaleDialog>(action);
      case FontDialog::makeBold: return RunWithFontValues<CMakeBoldDialog>(action);
      case FontDialog::italize: return RunWithFontValues<CAngleDialog>(action, false);
      case FontDialog::rotate: return RunWithFontValues<CAngleDialog>(action, true);
      case FontDialog::filter: return RunWithFontValues<CSimpleFilterDialog>(action, K::custom);
      case FontDialog::sharpen: return RunWithFontValues<CSimpleFilterDialog>(action, K::sharpen);
      case FontDialog::soften: return RunWithFontValues<CSimpleFilterDialog>(action, K::soften);
      case FontDialog::smartBlur: return RunWithFontValues<CSimpleFilterDialog>(action, K::smartBlur);
      case FontDialog::medianFilter: return RunWithFontValues<CSimpleFilterDialog>(action, K::median);
      case FontDialog::gaussianBlur: return RunWithFontValues<CSimpleFilterDialog>(action, K::gaussianBlur);
      case FontDialog::removeBackground: return RunWithFontValues<CRemoveBackgroundDialog>(action);
      case FontDialog::emboss: return RunWithFontValues<CSimpleFilterDialog>(action, K::emboss);
      case FontDialog::threshold: return RunWithFontValues<CThresholdFilterDialog>(action, false);
      case FontDialog::adjust: return RunWithFontValues<CSimpleFilterDialog>(action, K::adjust);
      case FontDialog::contrast: return RunWithFontValues<CSimpleFilterDialog>(action, K::contrast);
      case FontDialog::smartDeNoise: return RunWithFontValues<CSimpleFilterDialog>(action, K::enhance);
      case FontDialog::squareFilter: return RunWithFontValues<CThresholdFilterDialog>(action, true);
      case FontDialog::colorize: return RunWithFontValues<CColorizeDialog>(action);
      default: break;
    }
  }
  // The earlier source is in charge while AskFontDialog runs; with this object still installed the
  // request would come back to Ask and recurse without end.
  SetFontParameterSource(previous_);
  // Reinstalls this object on the way out, also when the dialog throws.
  struct Back {
    CFontParameterSource* self;
    ~Back() { SetFontParameterSource(self); }
  } back{this};
  return AskFontDialog(dialog, action);
}
