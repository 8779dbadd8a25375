/*
 * Converts colours to hue, lightness and saturation and back, working in fractions of 1 and
 * returning to bytes only at the end.
 */
#include "ui/hls.h"

#include <algorithm>
#include <cmath>

namespace {

// The remainder with the divisor's sign, so hues stay in 0..1.
double Wrap(double v) {
  const double m = std::fmod(v, 1.0);
  // fmod keeps the dividend's sign: -0.25 stays -0.25 and becomes 0.75 here.
  return m < 0 ? m + 1.0 : m;
}

double Channel(double m1, double m2, double hue) {
  hue = Wrap(hue);
  // Over the hue circle a channel climbs from m1 to m2 in the first sixth, holds until a half,
  // falls until two thirds and then rests at m1.
  if (hue < 1.0 / 6.0) return m1 + (m2 - m1) * hue * 6.0;
  if (hue < 0.5) return m2;
  if (hue < 2.0 / 3.0) return m1 + (m2 - m1) * (2.0 / 3.0 - hue) * 6.0;
  return m1;
}

uint8_t ToByte(double v, bool truncate) {
  // For 200.7 rounding gives 201 and truncating 200.
  return static_cast<uint8_t>(std::clamp(truncate ? std::floor(v * 255) : std::ceil(v * 255 - 0.5), 0.0, 255.0));
}

}  // namespace

Hls RgbToHls(plat::ColorRef c) {
  const double r = plat::GetRValue(c) / 255.0, g = plat::GetGValue(c) / 255.0, b = plat::GetBValue(c) / 255.0;
  const double maxc = std::max({r, g, b}), minc = std::min({r, g, b});
  const double sum = maxc + minc, range = maxc - minc;
  Hls out;
  out.l = sum / 2.0;
  // Greys leave here with hue and saturation 0, before the divisions by a zero range.
  if (minc == maxc) return out;
  out.s = out.l <= 0.5 ? range / sum : range / (2.0 - sum);
  const double rc = (maxc - r) / range, gc = (maxc - g) / range, bc = (maxc - b) / range;
  double h;
  if (r == maxc)
    h = bc - gc;
  else if (g == maxc)
    h = 2.0 + rc - bc;
  else
    h = 4.0 + gc - rc;
  out.h = Wrap(h / 6.0);
  return out;
}

plat::ColorRef HlsToRgb(const Hls& c, bool truncate) {
  const auto ToByte = [truncate](double v) { return ::ToByte(v, truncate); };
  if (c.s == 0.0) return plat::Rgb(ToByte(c.l), ToByte(c.l), ToByte(c.l));
  // m2 is the highest channel and m1 the lowest; their mean is the lightness.
  const double m2 = c.l <= 0.5 ? c.l * (1.0 + c.s) : c.l + c.s - c.l * c.s;
  const double m1 = 2.0 * c.l - m2;
  return plat::Rgb(ToByte(Channel(m1, m2, c.h + 1.0 / 3.0)), ToByte(Channel(m1, m2, c.h)),
                   ToByte(Channel(m1, m2, c.h - 1.0 / 3.0)));
}
