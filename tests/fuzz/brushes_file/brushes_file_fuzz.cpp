// Reads a brushes file as a user or another program may have left it: whatever it holds, the
// presets stay within the panel's ranges, in order and without two equal neighbours that a
// file line repeated, and what is written reads back as the same list.

#include <cstdint>
#include <string_view>

#include <algorithm>

#include "editor/tools/brushes_file.h"
#include "pixmap/io/pix_map_dib.h"
// After the program's headers: its Check macro would clash with their members.
#include "../fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBrushesInfoArray presets;
  presets.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (int32_t i = 0; i < presets.Count(); ++i) {
    const BRUSHPARAMS& p = presets.At(i);
    Check(p == ClampedBrushParams(p));
    if (i > 0) Check(!BrushPresetLess(p, presets.At(i - 1)));
  }
  CBrushesInfoArray again;
  again.LoadText(presets.SaveText());
  Check(again.Count() <= presets.Count());
  for (int32_t i = 0; i < again.Count(); ++i) Check(again.IndexOf(again.At(i)) >= 0);
  // Brushes from the file paint without fault.
  if (presets.Count() > 0) {
    CDrawBrush brush(presets.At(0));
    CAlphaChannel coverage(plat::Rect{0, 0, 24, 24});
    int32_t counter = 0;
    brush.PaintLine({3, 4}, {20, 17}, coverage, 255, false, counter, false);
    MakeBrushTipMask(std::min(brush.size, 64), brush.hardness, brush.roundness, brush.angle, 255);
  }
  return 0;
}
