// Pens, brushes, stock objects and the numeric codes of the drawing layer. The codes keep the
// values the program passes (raster operations, mix modes, styles, text flags).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/geometry.h"

namespace plat {

class Bitmap;
class Font;

// Ternary raster operations: bits 16..23 are the truth table over pattern, source and
// destination (bit index P * 4 + S * 2 + D).
inline constexpr uint32_t SRCCOPY = 0x00CC0020;
inline constexpr uint32_t SRCPAINT = 0x00EE0086;
inline constexpr uint32_t SRCAND = 0x008800C6;
inline constexpr uint32_t SRCINVERT = 0x00660046;
inline constexpr uint32_t SRCERASE = 0x00440328;
inline constexpr uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr uint32_t NOTSRCERASE = 0x001100A6;
inline constexpr uint32_t MERGECOPY = 0x00C000CA;
inline constexpr uint32_t MERGEPAINT = 0x00BB0226;
inline constexpr uint32_t PATCOPY = 0x00F00021;
inline constexpr uint32_t PATPAINT = 0x00FB0A09;
inline constexpr uint32_t PATINVERT = 0x005A0049;
inline constexpr uint32_t DSTINVERT = 0x00550009;
inline constexpr uint32_t BLACKNESS = 0x00000042;
inline constexpr uint32_t WHITENESS = 0x00FF0062;

// Binary mix modes of pens and shape fills.
enum : int32_t {
  R2_BLACK = 1,
  R2_NOTMERGEPEN,
  R2_MASKNOTPEN,
  R2_NOTCOPYPEN,
  R2_MASKPENNOT,
  R2_NOT,
  R2_XORPEN,
  R2_NOTMASKPEN,
  R2_MASKPEN,
  R2_NOTXORPEN,
  R2_NOP,
  R2_MERGENOTPEN,
  R2_COPYPEN,
  R2_MERGEPENNOT,
  R2_MERGEPEN,
  R2_WHITE
};

enum : int32_t { TRANSPARENT = 1, OPAQUE = 2 };
enum : int32_t { ALTERNATE = 1, WINDING = 2 };
enum : int32_t { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };

// Text alignment of TextOut.
enum : uint32_t {
  TA_NOUPDATECP = 0,
  TA_UPDATECP = 1,
  TA_LEFT = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_TOP = 0,
  TA_BOTTOM = 8,
  TA_BASELINE = 24
};
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };

// DrawText format flags.
enum : uint32_t {
  DT_TOP = 0,
  DT_LEFT = 0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_EXTERNALLEADING = 0x200,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800
};

enum : int32_t { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL };
enum : int32_t { HS_HORIZONTAL = 0, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS };

// A pen: style, width in pixels (0 and 1 both draw one pixel wide; wider pens are solid with
// round ends) and colour. A geometric pen draws its width (at least one pixel) with flat ends
// and, when it has dashes, alternates on and off runs of those lengths along each figure.
class Pen {
public:
  Pen(int32_t style, int32_t width, ColorRef color)
      : style_(style), width_(width), color_(color & 0xFFFFFF) {}
  // Dashes: lengths in pixels, on first; empty (or any length below 1) draws solid.
  static Pen Geometric(int32_t width, ColorRef color, std::vector<int32_t> dashes) {
    Pen p(PS_SOLID, width, color);
    p.geometric_ = true;
    for (int32_t d : dashes)
      if (d < 1) dashes.clear();
    p.dashes_ = std::move(dashes);
    return p;
  }
  int32_t Style() const { return style_; }
  int32_t Width() const { return width_; }
  ColorRef Color() const { return color_; }
  bool IsNull() const { return style_ == PS_NULL; }
  bool IsGeometric() const { return geometric_; }
  const std::vector<int32_t>& Dashes() const { return dashes_; }
  // Drawn as filled outlines rather than pixel lines.
  bool DrawsWide() const { return !IsNull() && (width_ > 1 || geometric_); }

private:
  int32_t style_;
  int32_t width_;
  ColorRef color_;
  bool geometric_ = false;
  std::vector<int32_t> dashes_;
};

// A brush: solid, null, hatched or an 8x8 pattern. A pattern taken from a mono bitmap draws its
// clear bits in the DC's text colour and its set bits in the background colour; hatch lines
// are in the brush colour over the background colour (or over what is there, in transparent
// background mode).
class Brush {
public:
  enum class Kind { Solid, Null, Hatch, MonoPattern, ColorPattern };

  static Brush Solid(ColorRef c);
  static Brush Null();
  static Brush Hatch(int32_t style, ColorRef c);
  // The bitmap's top-left 8x8 pixels, a smaller bitmap repeated.
  static Brush Pattern(const Bitmap& b);
  // A mono pattern from eight rows, most significant bit left.
  static Brush MonoPattern(const std::array<uint8_t, 8>& rows);

  Kind GetKind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  ColorRef Color() const { return color_; }
  int32_t HatchStyle() const { return hatch_; }
  // Hatch and mono patterns: rows of bits, most significant bit left; for hatches a set bit is
  // a hatch line.
  const std::array<uint8_t, 8>& Bits() const { return bits_; }
  // Colour patterns: surface words, row by row.
  const std::array<uint32_t, 64>& Words() const { return words_; }

private:
  explicit Brush(Kind k) : kind_(k) {}
  Kind kind_;
  ColorRef color_ = 0;
  int32_t hatch_ = 0;
  std::array<uint8_t, 8> bits_{};
  std::array<uint32_t, 64> words_{};
};

// Stock objects, by the program's numbers. They live as long as the process and are never
// deleted.
enum : int32_t {
  WHITE_BRUSH = 0,
  LTGRAY_BRUSH = 1,
  GRAY_BRUSH = 2,
  DKGRAY_BRUSH = 3,
  BLACK_BRUSH = 4,
  NULL_BRUSH = 5,
  HOLLOW_BRUSH = NULL_BRUSH,
  WHITE_PEN = 6,
  BLACK_PEN = 7,
  NULL_PEN = 8,
  ANSI_FIXED_FONT = 11,
  ANSI_VAR_FONT = 12,
  SYSTEM_FONT = 13,
  DEFAULT_GUI_FONT = 17
};
// Null when the number names no brush (or no pen, no font).
const Brush* GetStockBrush(int32_t id);
const Pen* GetStockPen(int32_t id);
const Font* GetStockFont(int32_t id);

}  // namespace plat
