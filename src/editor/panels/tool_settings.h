// The options the Tool Options panel edits and the tools read when they act. The Scale tool's
// value is the cell tools' scale (GetCellToolsScale), kept once, not here.
#pragma once

#include <cstdint>

struct SToolSettings {
  int32_t fillInterior = 0;  // shape tools fill the figure
  int32_t antialiased = 0;   // the pencil
  int32_t tolerance = 10;    // per cent, fill and magic wand
};

SToolSettings& ToolSettings();
// Back to the values at start (tests).
void ResetToolSettings();
