// SColorRGBA, the colour value of the raster library, and the free operations on colours:
// compositing, darkness, the 1-bit threshold, 16-bit pixels, blend modes, HLS, Hunter Lab and
// the background patterns.
#pragma once

#include "platform/core/geometry.h"

#include <bit>
#include <cstdint>

// Hue (one turn is 0..1, -1 for no hue), saturation and lightness.
struct SColorHLS {
  double hue = -1;
  double saturation = 0;
  double lightness = 0;
};

// Four bytes blue, green, red, alpha: read as a little-endian word, 0xAARRGGBB. Channels are
// not premultiplied; alpha 255 is opaque.
struct SColorRGBA {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t alpha = 0;

  constexpr SColorRGBA() = default;
  constexpr SColorRGBA(uint8_t a, uint8_t r, uint8_t g, uint8_t b) : blue(b), green(g), red(r), alpha(a) {}
  static constexpr SColorRGBA FromWord(uint32_t w) {
    return SColorRGBA(static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                      static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w));
  }
  constexpr uint32_t Word() const {
    return static_cast<uint32_t>(blue) | static_cast<uint32_t>(green) << 8 |
           static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(alpha) << 24;
  }

  void SetBlack() { *this = FromWord(0xff000000u); }
  bool IsEmpty() const { return Word() == 0x00ffffffu; }
  uint8_t ScaleByAlpha(uint8_t v) const { return static_cast<uint8_t>(v * alpha / 255); }
  uint8_t RedOnWhite() const;
  uint8_t GreenOnWhite() const;
  uint8_t BlueOnWhite() const;
  uint8_t MaskedDarkness(uint8_t mask) const;

  // Composites the source over this colour.
  void Over(SColorRGBA source);
  // This colour becomes the source, its alpha scaled by the opacity, over the base.
  void OverWithOpacity(SColorRGBA base, SColorRGBA source, uint8_t opacity);
  void OverAtOpacity(SColorRGBA source, uint8_t opacity) { OverWithOpacity(*this, source, opacity); }
  // Blend modes 1..18 of the image-combine operation; any other mode leaves this colour.
  void Blend(int mode, SColorRGBA base, SColorRGBA source, uint8_t opacity);
  void Multiply(SColorRGBA base, SColorRGBA source);
  void MultiplyInverse(SColorRGBA base, SColorRGBA source);
  void AddClamped(SColorRGBA base, SColorRGBA source);
  void SubtractClamped(SColorRGBA base, SColorRGBA source);
  void Difference(SColorRGBA base, SColorRGBA source);
  void Invert();

  void GetHLS(SColorHLS& out, bool onWhite) const;
  void SetHLS(const SColorHLS& hls, uint8_t newAlpha);
  // adjustment: hue shift (100 keeps the hue), saturation and lightness in percent.
  void AdjustHLS(const SColorHLS& adjustment);
  // Signed percentages -100..100, 0 meaning unchanged.
  void AdjustLevels(int16_t contrast, int16_t brightness, int16_t transparency);

  int ChannelDifference(SColorRGBA other) const;
  int WeightedDistance(int r, int g, int b, bool raw) const;
  void GreyToCoverage();
  int LabDistance(double L, double a, double b) const;
  int LabDistanceToBlack() const;

  void FlattenOnWhite();
  void ReduceAlpha(uint8_t a);
  void SetErased(SColorRGBA colour);
  void KeyAgainst(SColorRGBA colour);
  // order 1..6 names which channel each of three horizontal subpixels carries; bits 4, 2, 1
  // mark the first, second and third subpixel as ink.
  void SetSubpixels(int order, int bits);

  uint32_t ToRGBAWord() const { return std::rotl(Word(), 8); }
  void RotateToRGBA() { *this = FromWord(std::rotl(Word(), 8)); }
  void RotateFromRGBA() { *this = FromWord(std::rotr(Word(), 8)); }

  bool HasAlpha() const { return alpha != 0; }
  bool IsNonZero() const { return Word() != 0; }
  bool SameRGB(SColorRGBA o) const { return red == o.red && green == o.green && blue == o.blue; }
  void CopyRGB(SColorRGBA o) {
    red = o.red;
    green = o.green;
    blue = o.blue;
  }

  friend constexpr bool operator==(SColorRGBA a, SColorRGBA b) { return a.Word() == b.Word(); }
  friend constexpr SColorRGBA operator+(SColorRGBA a, SColorRGBA b) { return FromWord(a.Word() + b.Word()); }
  friend constexpr SColorRGBA operator-(SColorRGBA a, SColorRGBA b) {
    return FromWord(b.Word() > a.Word() ? 0 : a.Word() - b.Word());
  }
  friend constexpr SColorRGBA operator|(SColorRGBA a, SColorRGBA b) { return FromWord(a.Word() | b.Word()); }
  friend constexpr SColorRGBA operator^(SColorRGBA a, SColorRGBA b) { return FromWord(a.Word() ^ b.Word()); }
  friend constexpr SColorRGBA operator&(SColorRGBA a, SColorRGBA b) { return FromWord(a.Word() & b.Word()); }
};
static_assert(sizeof(SColorRGBA) == 4);

// The two words with a fixed meaning: nothing there (outside an image, no colour) and ink.
inline constexpr uint32_t kColorEmpty = 0x00ffffffu;
inline constexpr uint32_t kColorInk = 0xff000000u;

// x / 255, exact for 0 <= x <= 65534, without a division (row loops vectorise it).
constexpr uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// A channel composited on opaque white: (255 (255 - alpha) + alpha channel) / 255.
// Every step fits 16 bits, which lets row loops work on eight channels at a time.
constexpr uint8_t ChannelOnWhite(uint32_t channel, uint32_t alpha) {
  const auto x = static_cast<uint16_t>(255 * (255 - alpha) + alpha * channel);
  return static_cast<uint8_t>(static_cast<uint16_t>(x + 1 + (x >> 8)) >> 8);
}

// Writes red, green, blue on white into rgb[0..2]; returns 0 for a colour of alpha 0 (all
// 255), else 1.
inline int CompositeOnWhite(SColorRGBA c, uint8_t rgb[3]) {
  if (c.alpha == 0) {
    rgb[0] = rgb[1] = rgb[2] = 255;
    return 0;
  }
  rgb[0] = ChannelOnWhite(c.red, c.alpha);
  rgb[1] = ChannelOnWhite(c.green, c.alpha);
  rgb[2] = ChannelOnWhite(c.blue, c.alpha);
  return 1;
}

// The conversions below run once per pixel in row loops, hence inline and free of branches:
// a colour of alpha 0 is white on white, which the formulas already turn into paper, 0x7fff
// and darkness 0; ink is 0 on white; and a grey's weighted luminance is the grey itself.

// 255 minus the 77/150/28 luminance of the colour on white; 0 for alpha 0.
inline uint16_t ColorDarkness(SColorRGBA c) {
  const uint32_t r = ChannelOnWhite(c.red, c.alpha), g = ChannelOnWhite(c.green, c.alpha),
                 b = ChannelOnWhite(c.blue, c.alpha);
  return static_cast<uint16_t>(255 - Div255(77 * r + 150 * g + 28 * b));
}

// 1 for ink, 0 for paper: R'/4 + G'/2 + B'/8 below 150 on white.
inline int ColorToMonoPixel(SColorRGBA c) {
  const uint32_t sum = ChannelOnWhite(c.red, c.alpha) / 4u + ChannelOnWhite(c.green, c.alpha) / 2u +
                       ChannelOnWhite(c.blue, c.alpha) / 8u;
  return sum < 150 ? 1 : 0;
}

// 5 bits a channel on white; alpha 0 gives 0x7fff.
inline uint16_t ColorToPixel16(SColorRGBA c) {
  return static_cast<uint16_t>((ChannelOnWhite(c.red, c.alpha) >> 3) << 10 |
                               (ChannelOnWhite(c.green, c.alpha) >> 3) << 5 |
                               (ChannelOnWhite(c.blue, c.alpha) >> 3));
}

// Bit 15 is ignored; 0x7fff is empty white, and each 5-bit channel c widens to c << 3 | c >> 2.
inline uint32_t PixelToColorWord16(uint32_t p) {
  if ((p & 0x7fff) == 0x7fff) return kColorEmpty;
  const uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
  return 0xff000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
}
inline SColorRGBA PixelToColor16(uint16_t p) { return SColorRGBA::FromWord(PixelToColorWord16(p)); }

// Colour on the 0..100 CIE XYZ scale (sRGB, D65) and its Hunter Lab value.
void RGBToXYZ(int r, int g, int b, double& X, double& Y, double& Z);
void RGBToHunterLab(int r, int g, int b, double& L, double& a, double& bb);

// 16 x 16 colours drawn behind transparent images: kind 0 a solid pattern of the colour
// reference, kind 1 the checkerboard of squares 2, 4 or 8 (index 0..2); null otherwise.
const SColorRGBA* GetBackgroundPattern(int16_t kind, int16_t index, plat::ColorRef colour);

// 0xAARRGGBB words to 0xRRGGBBAA and back, in place.
void ColorsToRGBAWords(uint32_t* words, int32_t count);
void ColorsFromRGBAWords(uint32_t* words, int32_t count);
