// Fonts: the program's face description and a FreeType face found through fontconfig, shared
// by every font made from the same file. Sizes are in pixels; points are taken at 96 pixels an
// inch, the screen the program was laid out for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/geometry.h"

namespace plat {

enum : int32_t { FW_NORMAL = 400, FW_BOLD = 700 };
enum : uint8_t { DEFAULT_QUALITY = 0, NONANTIALIASED_QUALITY = 3, ANTIALIASED_QUALITY = 4 };
enum : uint8_t { FIXED_PITCH = 1, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30 };

// The face description a font is made from. `height` < 0 asks for that many pixels to the em,
// > 0 for that cell height (ascent + descent), 0 for a default size; `width` 0 keeps the
// face's proportions. `escapement` in tenths of a degree turns the text (0, 900, 1800, 2700).
struct FontDesc {
  int32_t height = 0;
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = FW_NORMAL;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 1;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = DEFAULT_QUALITY;
  uint8_t pitchAndFamily = 0;
  std::string faceName;
};

struct TextMetrics {
  int32_t height = 0;  // ascent + descent: the cell height of a line
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = FW_NORMAL;
  uint8_t italic = 0;
  uint8_t underlined = 0;
  uint8_t struckOut = 0;
};

// One rendered glyph: coverage 0..255 (mono glyphs use 0 and 255), rows top-down, placed
// relative to the pen position on the baseline.
struct GlyphImage {
  int32_t left = 0;  // pixels from the pen position to the first column
  int32_t top = 0;   // pixels from the baseline up to the first row
  int32_t width = 0;
  int32_t rows = 0;
  int32_t advance = 0;  // whole pixels
  std::vector<uint8_t> coverage;
};

// A line of glyphs laid out from x = 0: the pen positions and the box that holds the advances
// and every inked pixel. `shift` moves the pens right so that no ink falls left of 0.
struct TextLayout {
  std::vector<const GlyphImage*> glyphs;
  std::vector<int32_t> penX;
  int32_t shift = 0;
  int32_t width = 0;
};

// GetGlyphOutline: format GGO_NATIVE (2) answers a glyph's outline in pixels as a sequence of
// polygons, each a header (u32 byte count, u32 type TT_POLYGON_TYPE, start point) and curve
// records (u16 type TT_PRIM_LINE or TT_PRIM_QSPLINE, u16 point count, points); points are
// 16.16 fixed-point pairs, y up from the baseline, all little-endian. GGO_METRICS (0) answers
// the metrics alone.
inline constexpr uint32_t GGO_METRICS = 0, GGO_NATIVE = 2;
inline constexpr uint32_t TT_POLYGON_TYPE = 24;
inline constexpr uint16_t TT_PRIM_LINE = 1, TT_PRIM_QSPLINE = 2;
inline constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;

struct GlyphMetrics {
  uint32_t blackBoxX = 0;  // the inked box, in pixels
  uint32_t blackBoxY = 0;
  Point glyphOrigin;       // its top-left corner from the pen position, y up
  int16_t cellIncX = 0;    // the advance
  int16_t cellIncY = 0;
};

// Font types of the installed families, as the enumeration reports them.
inline constexpr uint32_t RASTER_FONTTYPE = 1, DEVICE_FONTTYPE = 2, TRUETYPE_FONTTYPE = 4;
struct FontFamilyInfo {
  std::string faceName;
  uint32_t fontType = TRUETYPE_FONTTYPE;
};
// Every installed family once, sorted by name without regard to case: TrueType and OpenType
// families as TrueType, other scalable ones (Type 1) as device fonts, bitmap ones as raster.
std::vector<FontFamilyInfo> EnumFontFamilies();

class Font {
public:
  // Never fails: a face fontconfig does not know falls back to its default face, and a font
  // without any face draws nothing.
  explicit Font(const FontDesc& desc);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // A font of `tenthsOfPoint` points at 96 pixels an inch, as the program's point fonts.
  static std::unique_ptr<Font> CreatePointFont(int32_t tenthsOfPoint, std::string_view face);

  const FontDesc& Desc() const { return desc_; }
  const TextMetrics& Metrics() const;
  // The family that was found (empty when none was).
  const std::string& FamilyName() const;
  // Pixels to the em.
  int32_t PixelsPerEm() const;
  // Underline and strike-out lines: offset below (underline) or above (strike-out) the
  // baseline, and thickness.
  int32_t UnderlineOffset() const;
  int32_t StrikeOutOffset() const;
  int32_t LineThickness() const;

  // Rendered glyph of a code point, cached for the font's life; mono glyphs are thresholded
  // by the rasteriser itself. Null when the font has no face.
  const GlyphImage* Glyph(char32_t c, bool mono) const;
  TextLayout Layout(std::u32string_view text, bool mono) const;
  // Width of the layout box and the cell height.
  Size TextExtent(std::u32string_view text) const;
  // The glyph's hinted outline in the native format, or only its metrics (see GGO_NATIVE).
  // With no buffer (or size 0) answers the bytes needed; else writes them and answers their
  // number. GDI_ERROR when there is no such glyph or the buffer is too small. Cubic outlines
  // (CFF) come as quadratic pieces, two a curve.
  uint32_t GetGlyphOutline(char32_t c, uint32_t format, GlyphMetrics* metrics, uint32_t bufferSize, void* buffer) const;

private:
  struct Impl;
  FontDesc desc_;
  std::unique_ptr<Impl> impl_;
};

// The system's wide text (UTF-16) as code points.
std::u32string DecodeUtf16(std::u16string_view text);

}  // namespace plat
