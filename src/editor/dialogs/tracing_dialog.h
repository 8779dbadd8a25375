// Trace Options: edits the tracer's option block before Trace Bitmap (while Ctrl is held). It
// previews the black-and-white picture the threshold makes of the shown part of the image and,
// beside it, that picture traced with the options, in a sample glyph window with its own zoom.
// OK stores the options in the caller's block and the settings' "Tracer" block; Cancel keeps
// both. On a 1-bit image the threshold section is gone and the dialog is shorter by it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/dialogs/sampled_dialog.h"
#include "engine/glyph/glyph.h"
#include "outlineview/outline_contour.h"
#include "platform/core/trace_options.h"
#include "ui/dialogs/color_button.h"
#include "ui/dialogs/service_button.h"
#include "ui/dialogs/zip_slider.h"

// The block the dialog edits; Trace Bitmap's preview reads its threshold.
TRACEOPTIONS& TracingWorkingOptions();

// Tolerance, straighten angle and curve fit of the presets 0 ("Very tight") to 4 ("Very loose").
struct STracePreset {
  int32_t tolerance;
  int32_t angle;
  float curveFit;
};
inline constexpr STracePreset kTracePresets[5] = {{1, 1, 0.0f}, {1, 2, 0.5f}, {1, 3, 1.0f}, {2, 5, 2.0f}, {4, 10, 5.0f}};
// The preset with exactly these values, or -1.
int32_t MatchTracePreset(int32_t tolerance, int32_t angle, int32_t curveFitTenths);

// The traced sample, drawn at a scale (1.0 = one font unit a pixel) that the user zooms and drags.
class CSampleGlyphWnd : public plat::Wnd {
public:
  CSampleGlyphWnd();
  ~CSampleGlyphWnd() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Fits the glyph when the window never was, or the em changed. The advance is in units of
  // the em.
  void SetGlyph(const COutlineContour* glyph, int32_t em, int32_t advance = 0);
  void Fit();
  void ZoomIn();
  void ZoomOut();
  std::string FormatZoomPercent() const;

  COutlineContour glyph;
  GLYPH shown{1};  // the glyph as the painter draws it
  int32_t hasGlyph = 0;
  double scale = 1.0;
  double offsetX = 0, offsetY = 0;
  uint32_t flags = 2177;
  int32_t em = 1000;
  int32_t fitted = 0;
  int32_t captured = 0;
  plat::Point last;

private:
  void OnPaintMsg();
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
};

// A sample glyph window in place of the dialog's static `id`; none without that static.
std::unique_ptr<CSampleGlyphWnd> ReplaceWithSampleGlyphWnd(plat::Dialog& dialog, uint32_t id);
// Zooms the sample (1 in, -1 out, 0 fit) and shows the zoom on the caption button.
void ZoomSampleGlyphWnd(plat::Dialog& dialog, CSampleGlyphWnd* sample, int32_t step, uint32_t caption);

class CTracingOptionsDialog : public CSampledActionDialog<plat::Dialog> {
public:
  // Throws 0x61737274 for a null action.
  CTracingOptionsDialog(TRACEOPTIONS* options, CImageAction* action, bool notOneBit, plat::Wnd* parent = nullptr);
  // For a font's trace: the preview is the action's sample glyph, thresholded, and its trace.
  CTracingOptionsDialog(TRACEOPTIONS* options, CFontAction* action, bool notOneBit, plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;
  // The thresholded picture, then its trace in the sample window.
  void UpdateSamplePreview();

  TRACEOPTIONS* options;
  int32_t notOneBit;
  int32_t tolerance, curveFitTenths, angle, threshold, presetIndex, modeIndex;
  int32_t alwaysUse = 0;
  CZipSliderCtl thresholdSlider, toleranceSlider, curveFitSlider, angleSlider;
  CColorButton colourButton;
  CColorPickerButton picker;
  std::unique_ptr<plat::Font> boldFont;
  std::unique_ptr<CSampleGlyphWnd> sample;
  int32_t dialogInitialised = 0;
  int32_t sectionHeight = 0;  // what a 1-bit image took away

private:
  void Start();
  void Changed();
  void LoadFields();
  // The font action's preview traces with the working options.
  void PassOptionsToFontAction();
  // Answers the glyph's advance in thousandths of its em.
  int32_t TraceSampleGlyph(COutlineContour& traced);
  void OnThresholdEdited();
  void OnToleranceEdited();
  void OnAngleEdited();
  void OnCurveFitEdited();
  void OnPresetChanged();
  void OnModeChanged();
  void OnColourChosen();
  void OnSampleZoomIn();
  void OnSampleZoomOut();
  void OnSampleFit();
  void ShowColourControls();
  void RemoveThresholdSection();
  plat::LRESULT OnHScrollMsg(plat::WPARAM, plat::LPARAM);
  int32_t exchanging_ = 0;
};
