// Hue, lightness and saturation of colour references, each 0..1; channels go back to bytes as
// the nearest value with halves going down.
#pragma once

#include "platform/gdi/gdi_objects.h"

struct Hls {
  double h = 0, l = 0, s = 0;
};

Hls RgbToHls(plat::ColorRef c);
// With truncate each channel is 255 x its value cut down, as older colour pickers made them.
plat::ColorRef HlsToRgb(const Hls& hls, bool truncate = false);
