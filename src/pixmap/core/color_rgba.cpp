/*
 * Implements the colour arithmetic of SColorRGBA: compositing, blend modes, HLS and level
 * adjustments, distances, and the patterns drawn behind images. Compositing settles the fully
 * transparent and fully opaque sources first and leaves the rest to OverPartial, while the
 * channel-wise blend modes go through CombineOnWhite. HLS changes read a colour with GetHLS, alter
 * the components and write them back with SetHLS. Lab distances go from channels through a
 * linear-light table to XYZ and then to Hunter Lab. Integer divisions truncate, so results are
 * tied to the exact order of the operations.
 */
#include "pixmap/core/color_rgba.h"

#include "foundation/numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Truncating conversion of a channel value that may lie outside 0..255 (or be NaN).
uint8_t ToChannel(double v) {
  // Written as a negation so that NaN, which fails every comparison, also ends up as 0.
  if (!(v > 0)) return 0;
  // Must come before the cast, since converting a double outside the range of uint8_t is
  // undefined.
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v);
}

// Steps of Over that remain once the source alpha a is neither 0 nor 255.
void OverPartial(SColorRGBA& d, SColorRGBA s, uint32_t a) {
  const uint32_t b = d.alpha;
  // An opaque base stays opaque, so its alpha is left alone. Red 200 at a = 128 over red 100 gives
  // (25600 + 12700) / 255 = 150.
  if (b == 255) {
    d.red = static_cast<uint8_t>((s.red * a + d.red * (255 - a)) / 255);
    d.green = static_cast<uint8_t>((s.green * a + d.green * (255 - a)) / 255);
    d.blue = static_cast<uint8_t>((s.blue * a + d.blue * (255 - a)) / 255);
    return;
  }
  // A base of alpha 0 contributes no colour, so the source is taken unmixed with the effective
  // alpha a, which may differ from s.alpha.
  if (b == 0) {
    d = s;
    d.alpha = static_cast<uint8_t>(a);
    return;
  }
  // Weights of source and base, both scaled by 255; a is at least 1, so their sum is never zero.
  // For a = 128 and b = 128 they are 32640 and 16256: alpha becomes 191, and red 200 over 100
  // becomes 166.
  const uint32_t w = a * 255;
  const uint32_t v = (255 - a) * b;
  d.alpha = static_cast<uint8_t>((w + v) / 255);
  d.red = static_cast<uint8_t>((s.red * w + d.red * v) / (w + v));
  d.green = static_cast<uint8_t>((s.green * w + d.green * v) / (w + v));
  d.blue = static_cast<uint8_t>((s.blue * w + d.blue * v) / (w + v));
}

// Channel combinations of the blend modes work on both colours put on white; the result
// alpha is the source over the base.
template <class F>
void CombineOnWhite(SColorRGBA& out, SColorRGBA base, SColorRGBA source, F f) {
  // Both colours arrive by value, so out may be the very object that base or source was copied
  // from.
  uint8_t b[3], s[3];
  CompositeOnWhite(base, b);
  CompositeOnWhite(source, s);
  const uint32_t a = source.alpha;
  out.red = static_cast<uint8_t>(f(b[0], s[0]));
  out.green = static_cast<uint8_t>(f(b[1], s[1]));
  out.blue = static_cast<uint8_t>(f(b[2], s[2]));
  out.alpha = static_cast<uint8_t>((a * 255 + (255 - a) * base.alpha) / 255);
}

// Linear light on a 0..100 scale for each 8-bit sRGB level, computed once on the first call.
// Levels 0..10 fall on the straight piece of the curve, 11 and up on the power piece.
const std::array<double, 256>& LinearLight() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double v = i * 0.00392156862745098;
      const double lin =
          v > 0.04045 ? std::pow((v + 0.055) * 0.9478672985781991, 2.4) : v * 0.07739938080495357;
      t[i] = lin * 100;
    }
    return t;
  }();
  return table;
}

}  // namespace

uint8_t SColorRGBA::RedOnWhite() const { return ChannelOnWhite(red, alpha); }
uint8_t SColorRGBA::GreenOnWhite() const { return ChannelOnWhite(green, alpha); }
uint8_t SColorRGBA::BlueOnWhite() const { return ChannelOnWhite(blue, alpha); }

// The mask is applied to the stored channels before they are put on white: an opaque grey of 200
// with mask 0x80 counts as 128 and has darkness 127.
uint8_t SColorRGBA::MaskedDarkness(uint8_t mask) const {
  if (alpha == 0) return 0;
  const uint32_t r = ChannelOnWhite(red & mask, alpha);
  const uint32_t g = ChannelOnWhite(green & mask, alpha);
  const uint32_t b = ChannelOnWhite(blue & mask, alpha);
  return static_cast<uint8_t>(255 - (77 * r + 150 * g + 28 * b) / 255);
}

void SColorRGBA::Over(SColorRGBA s) {
  if (s.alpha == 0) return;
  if (s.alpha == 255) {
    *this = s;
    return;
  }
  OverPartial(*this, s, s.alpha);
}

void SColorRGBA::OverWithOpacity(SColorRGBA base, SColorRGBA source, uint8_t opacity) {
  // Truncation can make a faint source vanish: alpha 100 at opacity 128 gives 50, but alpha 1 at
  // opacity 254 gives 0 and the base is returned.
  const uint32_t a = source.alpha * uint32_t{opacity} / 255;
  if (a == 0) {
    *this = base;
    return;
  }
  // Reached only when source alpha and opacity are both 255.
  if (a == 255) {
    *this = source;
    return;
  }
  *this = base;
  OverPartial(*this, source, a);
}

void SColorRGBA::Multiply(SColorRGBA base, SColorRGBA source) {
  // A white source keeps the base and a black one gives black; 200 times 128 gives 100.
  CombineOnWhite(*this, base, source, [](int b, int s) { return b * s / 255; });
}

void SColorRGBA::MultiplyInverse(SColorRGBA base, SColorRGBA source) {
  // Here a black source keeps the base and a white one gives black.
  CombineOnWhite(*this, base, source, [](int b, int s) { return b * (255 - s) / 255; });
}

void SColorRGBA::AddClamped(SColorRGBA base, SColorRGBA source) {
  CombineOnWhite(*this, base, source, [](int b, int s) { return std::min(b + s, 255); });
}

void SColorRGBA::SubtractClamped(SColorRGBA base, SColorRGBA source) {
  CombineOnWhite(*this, base, source, [](int b, int s) { return std::max(b - s, 0); });
}

void SColorRGBA::Difference(SColorRGBA base, SColorRGBA source) {
  CombineOnWhite(*this, base, source, [](int b, int s) { return std::abs(b - s); });
}

void SColorRGBA::Blend(int mode, SColorRGBA base, SColorRGBA source, uint8_t opacity) {
  const uint32_t a = source.alpha * uint32_t{opacity} / 255;
  // Two invisible inputs give the one empty word whatever the mode, since this comes before the
  // switch.
  if (base.alpha == 0 && a == 0) {
    *this = FromWord(kColorEmpty);
    return;
  }
  // From here on the source carries the opacity in its alpha, so the modes below need not apply it
  // again.
  source.alpha = static_cast<uint8_t>(a);
  // Replaces one component of the base and keeps the base's alpha. The base is read from its
  // stored channels, the source as it looks on white.
  const auto hlsMix = [&](auto pick) {
    SColorHLS b, s;
    base.GetHLS(b, false);
    source.GetHLS(s, true);
    pick(b, s);
    SetHLS(b, base.alpha);
  };
  switch (mode) {
    case 1:
      *this = base;
      Over(source);
      break;
    // The reverse of mode 1: the source, already scaled by the opacity, lies beneath and the base
    // is composited on it.
    case 2:
      *this = source;
      Over(base);
      break;
    case 3:
      Multiply(base, source);
      break;
    case 4:
      MultiplyInverse(base, source);
      break;
    case 5:
      if (ColorDarkness(source) >= 128)
        AddClamped(base, source);
      else
        SubtractClamped(base, source);
      break;
    case 6:
      if (ColorDarkness(source) >= 128)
        MultiplyInverse(base, source);
      else
        Multiply(base, source);
      break;
    case 7:
      AddClamped(base, source);
      break;
    case 8:
      SubtractClamped(base, source);
      break;
    // Modes 9 and 10 pick a whole colour, alpha included: 9 the less dark, 10 the darker. On a tie
    // 9 takes the source and 10 the base.
    case 9:
      *this = ColorDarkness(source) <= ColorDarkness(base) ? source : base;
      break;
    case 10:
      *this = ColorDarkness(source) > ColorDarkness(base) ? source : base;
      break;
    case 11:
      Difference(base, source);
      break;
    // A grey source has hue -1, which SetHLS turns into a grey result; a grey base stays grey
    // because its saturation is 0.
    case 12:
      hlsMix([](SColorHLS& b, const SColorHLS& s) { b.hue = s.hue; });
      break;
    case 13:
      hlsMix([](SColorHLS& b, const SColorHLS& s) { b.saturation = s.saturation; });
      break;
    case 14:
      hlsMix([](SColorHLS& b, const SColorHLS& s) { b.lightness = s.lightness; });
      break;
    // Modes 15 to 17 copy one stored channel of the source as it is; the scaled alpha plays no
    // part in the copied value.
    case 15:
      *this = base;
      red = source.red;
      break;
    case 16:
      *this = base;
      green = source.green;
      break;
    case 17:
      *this = base;
      blue = source.blue;
      break;
    case 18:
      *this = base;
      alpha = static_cast<uint8_t>(a);
      break;
    default:
      break;
  }
}

// Empty becomes ink. An opaque colour keeps its alpha and flips its channels, while a partly
// transparent one flips alpha as well, so alpha 64 turns into 191.
void SColorRGBA::Invert() {
  if (alpha == 0)
    *this = FromWord(kColorInk);
  else if (alpha == 255)
    *this = FromWord(Word() ^ 0x00ffffffu);
  else
    *this = FromWord(~Word());
}

void SColorRGBA::GetHLS(SColorHLS& out, bool onWhite) const {
  constexpr double kInv255 = 1.0 / 255;
  const double r = (onWhite ? RedOnWhite() : red) * kInv255;
  const double g = (onWhite ? GreenOnWhite() : green) * kInv255;
  const double b = (onWhite ? BlueOnWhite() : blue) * kInv255;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  // The factor is a hair above one half, so white comes out slightly above 1; SetHLS relies on
  // ToChannel to clamp that.
  out.lightness = (mx + mn) * 0.500000000001;
  out.hue = -1;
  out.saturation = 0;
  // Greys leave with hue -1 and saturation 0, before the divisions by a spread of zero.
  if (mx == mn) return;
  const double d = mx - mn;
  out.saturation = out.lightness <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  // How far each channel lies below the largest, in units of the spread: 0 for the largest, 1 for
  // the smallest.
  const double rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
  // Position on a circle of six sectors, chosen by the largest and smallest channel. For 255, 128,
  // 0 red is largest and blue smallest, so it is 1 - 0.498 = 0.502. Pure red gives 6, a full turn,
  // rather than 0.
  double hue6;
  if (r == mx)
    hue6 = g == mn ? 5 + bc : 1 - gc;
  else if (g == mx)
    hue6 = b == mn ? 1 + rc : 3 - bc;
  else
    hue6 = r == mn ? 3 + gc : 5 - rc;
  out.hue = hue6 * 0.16666666666666666;
}

void SColorRGBA::SetHLS(const SColorHLS& hls, uint8_t newAlpha) {
  const double l = hls.lightness, s = hls.saturation;
  // The largest channel; m1 below is the smallest, and the two average to the lightness. Lightness
  // 0.5 at saturation 1 gives 1 and 0.
  const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  alpha = newAlpha;
  if (s == 0 || hls.hue == -1) {
    red = green = blue = ToChannel(l * 255 + 0.5);
    return;
  }
  const double m1 = 2 * l - m2;
  const double h = hls.hue * 6;
  const double f = h - std::floor(h);
  // Within a sector one channel stays at m2, one at m1, and the third climbs (up) or falls (down)
  // with the fraction f.
  const double up = m1 + f * (m2 - m1);
  const double down = m2 - f * (m2 - m1);
  // A hue of a full turn, as GetHLS gives for pure red, makes h = 6 and lands in sector 0 with f =
  // 0, which is red again.
  const int sector = (h >= 0 && h < 6) ? static_cast<int>(h) : 0;
  // Red, green, blue of each sixth of the hue circle.
  const double sectors[6][3] = {{m2, up, m1},   {down, m2, m1}, {m1, m2, up},
                                {m1, down, m2}, {up, m1, m2},   {m2, m1, down}};
  const double* rgb = sectors[sector];
  // Adding one half turns the truncation in ToChannel into rounding.
  red = ToChannel(rgb[0] * 255 + 0.5);
  green = ToChannel(rgb[1] * 255 + 0.5);
  blue = ToChannel(rgb[2] * 255 + 0.5);
}

void SColorRGBA::AdjustHLS(const SColorHLS& adj) {
  SColorHLS h;
  GetHLS(h, false);
  h.lightness = std::clamp(h.lightness * (adj.lightness * 0.010000000001), 0.0, 1.0);
  h.saturation = std::clamp(h.saturation * (adj.saturation * 0.010000000001), 0.0, 1.0);
  // Greys have no hue to shift, and moving -1 would make SetHLS take it for a real one.
  if (h.hue != -1) {
    // Each unit away from 100 is 1/200 of a turn, so 0..200 spans half a turn either way and a
    // single wrap brings the hue back into range.
    h.hue += (adj.hue - 100) * 0.0050000000010000005;
    if (h.hue < 0)
      h.hue += 1;
    else if (h.hue > 1)
      h.hue -= 1;
  }
  SetHLS(h, alpha);
}

// The order counts: contrast works on the channels that brightness has already shifted and
// clamped.
void SColorRGBA::AdjustLevels(int16_t contrast, int16_t brightness, int16_t transparency) {
  if (brightness != 0) {
    // Percent of the full range, truncated towards zero: 10 gives 25 and -10 gives -25.
    const int delta = brightness * 255 / 100;
    red = static_cast<uint8_t>(std::clamp(red + delta, 0, 255));
    green = static_cast<uint8_t>(std::clamp(green + delta, 0, 255));
    blue = static_cast<uint8_t>(std::clamp(blue + delta, 0, 255));
  }
  if (contrast != 0) {
    // Above 100 the divisor would reach zero.
    const int k = std::clamp<int>(contrast, -100, 100);
    const auto apply = [k](uint8_t& c) {
      int v = c - 128;
      // Contrast scales the distance from mid grey. At 50 the divisor is 128 - 63 = 65, so level
      // 168, a distance of 40, moves to 78 and becomes 206. At 100 the divisor is 1, which drives
      // every level but 128 to an extreme; at -100 all levels become 128.
      if (k > 0)
        v = (v * 128) / (128 - k * 127 / 100);
      else
        v = (k + 100) * v / 100;
      c = static_cast<uint8_t>(std::clamp(v, -128, 127) + 128);
    };
    apply(red);
    apply(green);
    apply(blue);
  }
  // Positive values lower alpha and negative ones raise it; 100 always reaches 0.
  if (transparency != 0) alpha = static_cast<uint8_t>(std::clamp(alpha - transparency * 255 / 100, 0, 255));
}

// Mean absolute difference of the four channels. The order of the operands matters: a transparent
// colour on this side answers with the other's alpha, without looking at the channels.
int SColorRGBA::ChannelDifference(SColorRGBA o) const {
  if (alpha == 0) return o.alpha;
  return (std::abs(red - o.red) + std::abs(green - o.green) + std::abs(blue - o.blue) +
          std::abs(alpha - o.alpha)) /
         4;
}

// The sum is not divided by the weights, so it runs from 0 to 255 * 255 = 65025 for arguments
// within 0..255; thresholds must use that scale.
int SColorRGBA::WeightedDistance(int r, int g, int b, bool raw) const {
  const int cr = raw ? red : RedOnWhite();
  const int cg = raw ? green : GreenOnWhite();
  const int cb = raw ? blue : BlueOnWhite();
  return 77 * std::abs(cr - r) + 150 * std::abs(cg - g) + 28 * std::abs(cb - b);
}

// Turns dark-on-white grey into black ink with matching alpha: grey 200 becomes alpha 55. Only
// blue is read for the amount, so the input must be grey. White keeps its channels and just loses
// its alpha.
void SColorRGBA::GreyToCoverage() {
  if (red == 255 && green == 255 && blue == 255)
    alpha = 0;
  else
    *this = SColorRGBA(static_cast<uint8_t>(255 - blue), 0, 0, 0);
}

void RGBToXYZ(int r, int g, int b, double& X, double& Y, double& Z) {
  // The casts keep the table index in bounds by wrapping, so callers should pass 0..255; 256 would
  // read as 0.
  const auto& lin = LinearLight();
  const double R = lin[static_cast<uint8_t>(r)], G = lin[static_cast<uint8_t>(g)],
               B = lin[static_cast<uint8_t>(b)];
  X = R * 0.4124 + G * 0.3576 + B * 0.1805;
  Y = R * 0.2126 + G * 0.7152 + B * 0.0722;
  Z = R * 0.0193 + G * 0.1192 + B * 0.9505;
}

void RGBToHunterLab(int r, int g, int b, double& L, double& a, double& bb) {
  double X, Y, Z;
  RGBToXYZ(r, g, b, X, Y, Z);
  const double s = std::sqrt(Y);
  L = 10 * s;
  // Black has Y = 0, and the formulas below divide by its root.
  if (s == 0) {
    a = bb = 0;
    return;
  }
  a = 17.5 * (1.02 * X - Y) / s;
  bb = 7 * (Y - 0.847 * Z) / s;
}

int SColorRGBA::LabDistance(double L, double a, double b) const {
  double ownL, ownA, ownB;
  RGBToHunterLab(RedOnWhite(), GreenOnWhite(), BlueOnWhite(), ownL, ownA, ownB);
  const auto round = [](double x) { return static_cast<int64_t>(NearestHalfDown(x)); };
  // Lightness is scaled down before rounding, so it weighs less than the two colour axes.
  const int64_t dL = round(ownL * 0.55) - round(L * 0.55);
  const int64_t da = round(ownA) - round(a);
  const int64_t db = round(ownB) - round(b);
  const int64_t d = dL * dL + da * da + db * db;
  // Maps the squared distance to 0..255, with 255 reached at about 23025; a difference of 10 on
  // one colour axis gives 100 and answers 1.
  const double scaled = static_cast<double>(d * 255) * 4.343105320304017e-05;
  return scaled >= 255 ? 255 : static_cast<int>(scaled);
}

int SColorRGBA::LabDistanceToBlack() const {
  double L, a, b;
  RGBToHunterLab(0, 0, 0, L, a, b);
  return LabDistance(L, a, b);
}

void SColorRGBA::FlattenOnWhite() {
  if (alpha == 0) {
    *this = FromWord(0xffffffffu);
    return;
  }
  *this = SColorRGBA(255, RedOnWhite(), GreenOnWhite(), BlueOnWhite());
}

// Taking away all the alpha or more leaves the empty word, not the old channels with alpha 0, so
// IsEmpty recognises the result. A reduction of 0 changes nothing at all.
void SColorRGBA::ReduceAlpha(uint8_t a) {
  if (a == 0) return;
  if (a < alpha)
    alpha = static_cast<uint8_t>(alpha - a);
  else
    *this = FromWord(kColorEmpty);
}

void SColorRGBA::SetErased(SColorRGBA colour) {
  // The red channel of this colour holds the strength of the erasure and must be read before the
  // colour is overwritten. Strength 128 takes 100 off an alpha of 200; strength 255 leaves the
  // empty word.
  const uint32_t strength = red;
  const uint32_t a = colour.alpha - colour.alpha * strength / 255;
  if (a == 0) {
    *this = FromWord(kColorEmpty);
    return;
  }
  *this = colour;
  alpha = static_cast<uint8_t>(a);
}

// Alpha is left out of the comparison, and the colour channels stay as they are.
void SColorRGBA::KeyAgainst(SColorRGBA colour) { alpha = SameRGB(colour) ? 0 : 255; }

void SColorRGBA::SetSubpixels(int order, int bits) {
  bits &= 7;
  if (bits == 7) {
    *this = FromWord(kColorInk);
    return;
  }
  if (bits == 0) {
    *this = FromWord(0xffffffffu);
    return;
  }
  // Channel of the first, second and third subpixel: 0 red, 1 green, 2 blue.
  static constexpr uint8_t kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}};
  // An order outside 1..6 is treated as 1: red, green, blue.
  const uint8_t* channels = kOrders[(order >= 1 && order <= 6) ? order - 1 : 0];
  *this = FromWord(kColorInk);
  for (int pos = 0; pos < 3; ++pos) {
    // A subpixel marked as ink keeps its channel at 0; the others are lit. Bits 4 in order 1 leave
    // red dark and light green and blue.
    if (bits & (4 >> pos)) continue;
    switch (channels[pos]) {
      case 0:
        red = 255;
        break;
      case 1:
        green = 255;
        break;
      default:
        blue = 255;
        break;
    }
  }
}

const SColorRGBA* GetBackgroundPattern(int16_t kind, int16_t index, plat::ColorRef colour) {
  if (kind == 0) {
    // One shared array serves all solid patterns, so a pointer returned earlier shows the colour
    // of the latest call. It starts with alpha 0 and c has alpha 255, so the first call is sure to
    // fill it.
    static std::array<SColorRGBA, 256> solid{};
    const SColorRGBA c(255, plat::GetRValue(colour), plat::GetGValue(colour), plat::GetBValue(colour));
    if (solid[0] != c) solid.fill(c);
    return solid.data();
  }
  if (kind != 1 || index < 0 || index > 2) return nullptr;
  static const std::array<std::array<SColorRGBA, 256>, 3> boards = [] {
    std::array<std::array<SColorRGBA, 256>, 3> b{};
    for (int k = 0; k < 3; ++k) {
      const int square = 2 << k;
      // The parity of the square's column plus row picks the shade: with squares of 2, x = 2 and y
      // = 0 give 1, hence white.
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          b[k][y * 16 + x] =
              SColorRGBA::FromWord(((x / square + y / square) & 1) == 0 ? 0xffc0c0c0u : 0xffffffffu);
    }
    return b;
  }();
  return boards[index].data();
}

void ColorsToRGBAWords(uint32_t* words, int32_t count) {
  // Rotation moves alpha from the top byte to the bottom: 0xff102030 becomes 0x102030ff.
  for (int32_t i = 0; i < count; ++i) words[i] = std::rotl(words[i], 8);
}

void ColorsFromRGBAWords(uint32_t* words, int32_t count) {
  for (int32_t i = 0; i < count; ++i) words[i] = std::rotr(words[i], 8);
}
