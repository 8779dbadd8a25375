// The font actions' parameter dialogs that the image views share: Trace Options, Fill Outline
// and the filters' and transforms' dialogs, shown over a sample glyph of the action's font (the
// filters and transforms with the image actions' values), Change Size and Subpixel
// Antialiasing; and the metrics import's file dialog (in the folder remembered under
// "MetricsOpen") and options, and the question for a missing font file. Other dialogs go to the
// source installed before (or take the values as they stand when there was none).
//
//   CFontParameterDialogs dialogs;          // installs itself, the previous source restored at
//   CTraceContoursAction(...).Run();        // destruction
#pragma once

#include "bitmapfont/actions/font_parameters.h"

class CFontParameterDialogs : public CFontParameterSource {
public:
  CFontParameterDialogs();
  ~CFontParameterDialogs() override;
  CFontParameterDialogs(const CFontParameterDialogs&) = delete;
  CFontParameterDialogs& operator=(const CFontParameterDialogs&) = delete;

  bool Ask(FontDialog dialog, CFontAction* action) override;

private:
  CFontParameterSource* previous_;
};
