// The checks every new image passes: the widest row the image library keeps at a depth
// (GetMaxRowPixels), the overall size limit (with its messages), and the 2048 rule for sizes
// taken from outside.
#pragma once

#include <cstdint>
#include <string>

// 1 when an image of the depth and size may be made; otherwise the reason is shown (the
// program's message dialog, caption "Lumitrac 5", error icon) and 0 returned.
int32_t CheckNewImageSize(int32_t depth, int32_t width, int32_t height, bool grey);
// Shows the message of a width over the limit of the depth (named as a grey or colour mode)
// with the limit given.
void ShowWidthLimitMessage(int32_t depth, bool grey, int32_t limit);
// The longer side over 2048 becomes 2048 and the other follows the proportion, unless that
// would take it below 50; then both stay.
void FitSizeTo2048(int32_t& width, int32_t& height);
