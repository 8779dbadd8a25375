// Feeds bytes to the EPS opening steps: the drawing's size, then its rendering at a small
// chosen size and, when small, at its own. A rendering is a whole 1-bit page of the size asked
// for, with the outline beside it.

#include "imagedoc/io/eps_converter.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

#include "../fuzz_check.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  int32_t width = 0, height = 0;
  const bool sized = ReadPostScriptSize(text, size, width, height) == 1;
  if (sized) Check(width >= 0 && height >= 0);
  struct Ask {
    int32_t width, height;
  } asks[] = {{64, 48}, {width, height}};
  for (const Ask& ask : asks) {
    if (ask.width < 1 || ask.height < 1 || int64_t{ask.width} * ask.height > 1000000) continue;
    std::unique_ptr<CPixMap> image;
    std::unique_ptr<COutlineContour> outline;
    const int32_t result = RenderPostScript(text, size, ask.width, ask.height, image, outline);
    Check(result == 1 || result == -1);
    Check(!image || (outline && image->HasPixels() && image->GetDepth() == 1 && image->Width() == ask.width &&
                     image->Height() == ask.height));
  }
  return 0;
}
