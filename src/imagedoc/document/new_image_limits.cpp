/*
 * Decides whether a new image of a given depth and size may be made, and shrinks sizes that come
 * from outside. The width is tested first against the row limit of the depth, then the whole image
 * against a byte limit; the first test that fails shows its message and ends the check.
 */
#include "imagedoc/document/new_image_limits.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "pixmap/core/pix_map.h"
#include "platform/core/messages.h"
#include "platform/core/user_prompt.h"

namespace {

// "Lumitrac 5" in the program's string table.
constexpr uint32_t kProgramTitle = 51566;
constexpr double kMaxImageBytes = 20000000.0;

const char* DepthName(int32_t depth, bool grey) {
  switch (depth) {
    case 2: return grey ? "Four Grays" : "Four Colors";
    case 4: return grey ? "16 Grays" : "16 Colors";
    case 8: return grey ? "256 Grays" : "256 Colors";
    case 16: return "Thousand Colors";
    case 32: return "Million Colors";
    // Every depth not listed above gets this name, whether grey or not.
    default: return "Black&White";
  }
}

}  // namespace

void ShowWidthLimitMessage(int32_t depth, bool grey, int32_t limit) {
  char text[400];
  std::snprintf(text, sizeof text,
                "The image width exceeded the limit for the selected color mode (for the %s image the width limit "
                "is %d pixels). You should decrease the width of the image or change its color mode.",
                DepthName(depth, grey), limit);
  plat::ShowMessageDlg(0, text, kProgramTitle, plat::MB_ICONSTOP);
}

int32_t CheckNewImageSize(int32_t depth, int32_t width, int32_t height, bool grey) {
  const int32_t limit = GetMaxRowPixels(depth);
  if (width > limit) {
    ShowWidthLimitMessage(depth, grey, limit);
    return 0;
  }
  // Computed in double because the product can exceed int32_t. The depth is in bits, hence the 8.
  // At 32 bits, 2500 by 2000 is exactly 20000000 bytes and passes; 2501 by 2000 is refused.
  if (double(width) * double(height) * double(depth) / 8.0 > kMaxImageBytes) {
    plat::ShowMessageDlg(0, "Overall size of the image is too big. Decrease width or height of the image.",
                         kProgramTitle, plat::MB_ICONSTOP);
    return 0;
  }
  return 1;
}

// Sizes of zero or less are left alone, which also avoids dividing by zero. Equal sides take the
// second branch: 3000 by 3000 becomes 2048 by 2048.
void FitSizeTo2048(int32_t& width, int32_t& height) {
  if (width <= 0 || height <= 0) return;
  if (width > height && width > 2048) {
    // Rounds to the nearest, with halves going down: 4096 by 1001 gives 500.5 and so 500. 4096 by
    // 99 gives 49, below 50, so both sides stay.
    const auto h = static_cast<int32_t>(std::ceil(2048.0 * height / width - 0.5));
    if (h < 50) return;
    width = 2048;
    height = h;
  } else if (height > 2048) {
    const auto w = static_cast<int32_t>(std::ceil(2048.0 * width / height - 0.5));
    if (w < 50) return;
    height = 2048;
    width = w;
  }
}
