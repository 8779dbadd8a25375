// What the font actions ask the user: the values of each parameter dialog, file dialog and
// question, kept process-wide as the dialogs keep theirs between runs, and the source that
// asks. The shell installs a source that shows its dialogs over these values; tests install
// one that scripts them. Without a source every parameter dialog is answered OK with the
// values as they stand, and every file dialog is cancelled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pixmap/core/color_rgba.h"
#include "pixmap/core/gray_levels.h"
#include "pixmap/ops/threshold.h"
#include "platform/core/trace_options.h"

class CFontAction;
class CPixMap;

enum class FontDialog : int32_t {
  scale,
  makeBold,
  italize,
  rotate,
  filter,
  sharpen,
  soften,
  smartBlur,
  medianFilter,
  gaussianBlur,
  removeBackground,
  emboss,
  threshold,
  adjust,
  contrast,
  smartDeNoise,
  squareFilter,
  colorize,
  makeCT,
  fillContour,
  tracingOptions,
  changePPM,
  changeDepth,
  imageSave,       // file dialog
  metricsOpen,     // file dialog
  metricsOptions,  // the metrics import's options and report
  locateFile,      // file dialog
  pixelExport,     // the pixel-primitive export's options
};

struct SFontDialogValues {
  // Scale, in percent, with the 1-based resampling kind and its parameter.
  struct Scale {
    uint32_t horizontal = 100;
    uint32_t vertical = 100;
    int32_t kind = 1;
    int16_t parameter = 0;
  } scale;
  int32_t boldAmount = 1;     // pixels
  double slantAngle = 12;     // degrees
  double rotateAngle = 0;     // degrees
  // Geometric transforms change outlines too.
  int32_t alsoTransformOutlines = 1;
  struct Filter {
    std::vector<int16_t> kernel = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    int32_t size = 3;
  } filter;
  int32_t sharpenAmount = 50;
  int32_t softenAmount = 50;
  int32_t smartBlurRadius = 50;
  int32_t medianSize = 1;
  int32_t gaussianRadius = 50;  // tenths of a pixel
  SRemoveBackgroundOptions removeBackground = kDefaultRemoveBackgroundOptions;
  struct Emboss {
    double angle = 145;  // degrees
    int16_t radius = 2;  // the dialog's height, 1..5
    int32_t depth = 50;  // the dialog's amount, percent
  } emboss;
  SColorThreshold threshold;
  struct Adjust {
    int32_t hue = 0, saturation = 0, lightness = 0;
  } adjust;
  struct Contrast {
    int16_t brightness = 0, contrast = 0, transparency = 0;
  } contrast;
  struct SmartDeNoise {
    int32_t level = 700, countLimit = 8;
  } smartDeNoise;
  struct SquareFilter {
    SColorThreshold options;
    int32_t minimum = 10;
  } squareFilter;
  // Mode 1 colours every pixel with `colour`, mode 2 with the pattern's colours.
  struct Colorize {
    int32_t mode = 1;
    SColorRGBA colour = SColorRGBA::FromWord(0xFF000000);
    bool flagsOn = false;
    bool channels[3] = {false, false, false};  // red, green, blue varied at random
    int32_t amount = 0;
    int32_t type = 1;
    SColorRGBA reference = SColorRGBA::FromWord(0xFF000000);
    const CPixMap* pattern = nullptr;
    int32_t placement = 1;  // 1-based
  } colorize;
  int32_t makeCTMode = 1;
  struct FillContour {
    int32_t dx = 0, dy = 0;
    uint32_t colour = 0xFF000000;  // opaque black, as SColorRGBA's word
  } fillContour;
  // The tracing dialog edits `options` (in: the action's, out: the chosen ones); `colour` is
  // set for fonts above 1 bit; `preview` are its own options for previews.
  struct Tracing {
    TRACEOPTIONS options;
    TRACEOPTIONS preview;
    bool colour = false;
    int32_t dontAsk = 0;
  } tracing;
  // Size dialog: in the font's values, out the new ones.
  struct ChangePPM {
    int32_t pointSize = 0, resolutionX = 0, resolutionY = 0;
    int32_t kind = 1;  // 1-based
    int16_t parameter = 0;
  } changePPM;
  // Colour-mode dialog: in the font's depth, table index, grey flag and a sample image.
  struct ChangeDepth {
    int16_t depth = 1;
    int16_t tableIndex = 1;  // 1-based
    bool greyscale = false;
    const CPixMap* sample = nullptr;
    bool optimised = false;
    int32_t colours = 256;
    uint8_t background[3] = {255, 255, 255};  // red, green, blue
    int32_t dither = 0;
    SColorThreshold conversion;
  } changeDepth;
  // Image-save dialog: in the suggested name and the file type, out the path, the replace
  // flag and the chosen type.
  struct ImageSave {
    std::string suggestedName;
    std::string path;
    bool replace = false;
    int32_t fileType = 2;
  } imageSave;
  // Metrics file dialog: in/out the path; out the chosen filter (3 = printer font metrics).
  struct MetricsOpen {
    std::string path;
    int32_t fileType = 1;
  } metricsOpen;
  // Metrics options: in the report text; out the option bits and the tolerance in percent.
  struct MetricsOptions {
    std::string report;
    uint16_t flags = 0;
    int32_t tolerance = 10;
  } metricsOptions;
  // "Locate font file": in the missing path, out the chosen one.
  struct LocateFile {
    std::string missingPath;
    std::string chosenPath;
  } locateFile;
  // The pixel-primitive export: the target grid in pixels per em, the primitive (1-based, see
  // the export action), its bar width in percent of a cell and its scales in percent.
  struct PixelExport {
    int32_t targetSize = 8;
    int32_t overlap = 0;
    int32_t kind = 1;
    int32_t horizontalScale = 100;
    int32_t verticalScale = 100;
    double primitiveWidth = 10;
    int32_t linked = 1;
  } pixelExport;
};

// The process-wide values, and a reset to the defaults for tests.
SFontDialogValues& FontDialogValues();
void ResetFontDialogValues();

class CFontParameterSource {
public:
  virtual ~CFontParameterSource() = default;
  // Shows the dialog over FontDialogValues() for the action (its preview asks the action for
  // a sample glyph); true for OK.
  virtual bool Ask(FontDialog dialog, CFontAction* action) = 0;
};

CFontParameterSource* SetFontParameterSource(CFontParameterSource* source);  // returns the previous one
// Through the installed source; without one as the header says.
bool AskFontDialog(FontDialog dialog, CFontAction* action);
