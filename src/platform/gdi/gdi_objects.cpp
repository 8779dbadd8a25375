/*
 * Builds brushes and hands out the shared stock pens, brushes and fonts. Hatches and mono bitmaps
 * both end up as eight bytes, one a row, with the leftmost pixel in the top bit, while colour
 * bitmaps become 64 surface words. Stock objects are function-local statics, built on the first
 * call that needs them, so callers borrow the pointers.
 */
#include "platform/gdi/gdi_objects.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/font.h"

namespace plat {

Brush Brush::Solid(ColorRef c) {
  Brush b(Kind::Solid);
  b.color_ = c & 0xFFFFFF;
  return b;
}

Brush Brush::Null() { return Brush(Kind::Null); }

Brush Brush::Hatch(int32_t style, ColorRef c) {
  Brush b(Kind::Hatch);
  b.color_ = c & 0xFFFFFF;
  b.hatch_ = style;
  for (int y = 0; y < 8; ++y) {
    uint8_t row = 0;
    for (int x = 0; x < 8; ++x) {
      bool on = false;
      // Lines sit on the last row or column of the tile, so repeating it spaces them 8 pixels
      // apart. HS_VERTICAL gives 0x01 in each row; HS_FDIAGONAL gives 0x80, 0x40 and so on down to
      // 0x01.
      switch (style) {
        case HS_HORIZONTAL:
          on = y == 7;
          break;
        case HS_VERTICAL:
          on = x == 7;
          break;
        case HS_FDIAGONAL:
          on = x == y;
          break;
        case HS_BDIAGONAL:
          on = x == 7 - y;
          break;
        case HS_CROSS:
          on = y == 7 || x == 7;
          break;
        case HS_DIAGCROSS:
          on = x == y || x == 7 - y;
          break;
        // An unknown style leaves all bits clear: a hatch brush without lines.
        default:
          break;
      }
      if (on) row = static_cast<uint8_t>(row | (0x80 >> x));
    }
    b.bits_[y] = row;
  }
  return b;
}

Brush Brush::Pattern(const Bitmap& bm) {
  // An empty bitmap must leave here, since the loops below take remainders by its width and
  // height.
  if (bm.Width() <= 0 || bm.Height() <= 0) return Null();
  if (bm.IsMono()) {
    const auto& m = static_cast<const MonoBitmap&>(bm);
    std::array<uint8_t, 8> rows{};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (m.Get(x % m.Width(), y % m.Height())) rows[y] = static_cast<uint8_t>(rows[y] | (0x80 >> x));
    return MonoPattern(rows);
  }
  const auto& s = static_cast<const Surface&>(bm);
  Brush b(Kind::ColorPattern);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) b.words_[y * 8 + x] = s.At(x % s.Width(), y % s.Height()) & 0xFFFFFF;
  return b;
}

Brush Brush::MonoPattern(const std::array<uint8_t, 8>& rows) {
  Brush b(Kind::MonoPattern);
  b.bits_ = rows;
  return b;
}

const Brush* GetStockBrush(int32_t id) {
  // The id is the index, so the order must follow WHITE_BRUSH (0) to NULL_BRUSH (5).
  static const Brush brushes[] = {Brush::Solid(0xFFFFFF), Brush::Solid(0xC0C0C0), Brush::Solid(0x808080),
                                  Brush::Solid(0x404040), Brush::Solid(0x000000), Brush::Null()};
  return id >= WHITE_BRUSH && id <= NULL_BRUSH ? &brushes[id] : nullptr;
}

const Pen* GetStockPen(int32_t id) {
  static const Pen pens[] = {Pen(PS_SOLID, 0, 0xFFFFFF), Pen(PS_SOLID, 0, 0), Pen(PS_NULL, 0, 0)};
  // Pen numbers start at 6, so NULL_PEN (8) picks entry 2.
  return id >= WHITE_PEN && id <= NULL_PEN ? &pens[id - WHITE_PEN] : nullptr;
}

const Font* GetStockFont(int32_t id) {
  switch (id) {
    case ANSI_FIXED_FONT: {
      static const Font f(FontDesc{.height = -13, .faceName = "Courier New"});
      return &f;
    }
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
      // The dialog font: 8 points at 96 pixels an inch.
      static const Font f(FontDesc{.height = -11, .faceName = "MS Shell Dlg"});
      return &f;
    }
    default:
      return nullptr;
  }
}

}  // namespace plat
