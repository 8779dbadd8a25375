/*
 * Draws rectangles, frames, pixels and blits on the selected bitmap. Coordinates come in logical,
 * are moved by the viewport origin into device coordinates and are cut to ClipDevice before a
 * pixel is touched. Brush operations are reduced to eight and/xor pairs, one for each column of an
 * 8-pixel pattern, and applied row by row between LoadRow and StoreRow, which let mono bitmaps be
 * handled as 32-bit words. Blits meet in Blit, which adds a source row. The row buffers are
 * members reused from call to call, so one DC must not draw from two threads at once.
 */
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gdi/raster_ops.h"

namespace plat {

using detail::AndXor;
using detail::PatternRow;

namespace {

// A brush-like stand-in for the operations that use no pattern.
const Brush& BlackBrush() { return *GetStockBrush(BLACK_BRUSH); }

}  // namespace

// A 1 x 1 mono bitmap stands in until a real one is selected, so bitmap_ is never null and the
// drawing code need not check it.
DC::DC() : defaultBitmap_(std::make_unique<MonoBitmap>(1, 1)) {
  bitmap_ = defaultBitmap_.get();
  st_.pen = GetStockPen(BLACK_PEN);
  st_.brush = GetStockBrush(WHITE_BRUSH);
  st_.font = nullptr;  // the stock font, looked up when text is first drawn
}

DC::DC(Bitmap* target) : DC() {
  if (target) SelectBitmap(target);
}

DC::~DC() = default;

// The result may be the DC's own default bitmap, which dies with the DC. The clip goes because it
// was cut to the bounds of the old bitmap. The selection is not part of st_, so RestoreDC does not
// bring an earlier bitmap back.
Bitmap* DC::SelectBitmap(Bitmap* b) {
  Bitmap* old = bitmap_;
  bitmap_ = b ? b : defaultBitmap_.get();
  st_.clipSet = false;
  return old;
}

// Null is refused: the current pen stays and the result is null. Brushes and fonts behave the same
// way.
const Pen* DC::SelectPen(const Pen* p) {
  if (!p) return nullptr;
  const Pen* old = st_.pen;
  st_.pen = p;
  return old;
}

const Brush* DC::SelectBrush(const Brush* b) {
  if (!b) return nullptr;
  const Brush* old = st_.brush;
  st_.brush = b;
  return old;
}

const Font* DC::SelectFont(const Font* f) {
  if (!f) return nullptr;
  // Resolves an unset font to the stock font, so the caller gets a real font that can be selected
  // again later.
  const Font* old = &CurrentFont();
  st_.font = f;
  return old;
}

const Font& DC::CurrentFont() const { return st_.font ? *st_.font : *GetStockFont(SYSTEM_FONT); }

ColorRef DC::SetTextColor(ColorRef c) { return std::exchange(st_.textColor, c & 0xFFFFFF); }
ColorRef DC::SetBkColor(ColorRef c) { return std::exchange(st_.bkColor, c & 0xFFFFFF); }
int32_t DC::SetBkMode(int32_t mode) {
  // 0 reports a refused mode, with the old one left in place. The ROP2 and fill mode setters do
  // the same.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(st_.bkMode, mode);
}
int32_t DC::SetROP2(int32_t mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return std::exchange(st_.rop2, mode);
}
int32_t DC::SetPolyFillMode(int32_t mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return std::exchange(st_.fillMode, mode);
}
int32_t DC::SetStretchBltMode(int32_t mode) { return std::exchange(st_.stretchMode, mode); }
uint32_t DC::SetTextAlign(uint32_t align) { return std::exchange(st_.textAlign, align); }
Point DC::SetBrushOrg(int32_t x, int32_t y) { return std::exchange(st_.brushOrg, Point{x, y}); }
Point DC::SetViewportOrg(int32_t x, int32_t y) { return std::exchange(st_.viewport, Point{x, y}); }
Point DC::OffsetViewportOrg(int32_t dx, int32_t dy) {
  return SetViewportOrg(st_.viewport.x + dx, st_.viewport.y + dy);
}

Rect DC::DeviceRect(const Rect& r) const {
  Rect d = r;
  d.Offset(st_.viewport.x, st_.viewport.y);
  return d;
}

Rect DC::ClipDevice() const {
  // Cut to the bitmap at each use, since RestoreDC can bring back a clip made for a larger bitmap.
  return st_.clipSet ? Intersect(st_.clip, bitmap_->Bounds()) : bitmap_->Bounds();
}

void DC::IntersectClipRect(const Rect& r) {
  // Can only narrow the clip, whereas SelectClipRect replaces it.
  st_.clip = Intersect(ClipDevice(), DeviceRect(r));
  st_.clipSet = true;
}

void DC::SelectClipRect(const Rect* r) {
  if (!r) {
    st_.clipSet = false;
    return;
  }
  st_.clip = Intersect(DeviceRect(*r), bitmap_->Bounds());
  st_.clipSet = true;
}

Rect DC::GetClipBox() const {
  Rect c = ClipDevice();
  if (c.IsEmpty()) return {};
  // Back to logical coordinates: with the viewport at (10, 5), a device box of (0, 0, 100, 50) is
  // reported as (-10, -5, 90, 45).
  c.Offset(-st_.viewport.x, -st_.viewport.y);
  return c;
}

bool DC::RectVisible(const Rect& r) const { return !Intersect(ClipDevice(), DeviceRect(r)).IsEmpty(); }

bool DC::PtVisible(int32_t x, int32_t y) const {
  return ClipDevice().Contains({x + st_.viewport.x, y + st_.viewport.y});
}

int32_t DC::SaveDC() {
  saved_.push_back(st_);
  // The level is the new depth, counted from 1.
  return static_cast<int32_t>(saved_.size());
}

bool DC::RestoreDC(int32_t level) {
  const int64_t n = static_cast<int64_t>(saved_.size());
  // A negative level counts back from the newest save, a positive one names the value SaveDC
  // returned. With three saves, -1 gives index 2; level 2 gives index 1, and the resize then drops
  // levels 2 and 3 together.
  const int64_t target = level < 0 ? n + level : int64_t{level} - 1;
  if (level == 0 || target < 0 || target >= n) return false;
  st_ = saved_[static_cast<size_t>(target)];
  saved_.resize(static_cast<size_t>(target));
  return true;
}

uint32_t DC::PixelOf(ColorRef c) const {
  // A mono pixel is widened to all ones or all zeros, so the same word arithmetic serves both
  // formats and any bit of the result can be stored.
  if (IsMono()) return IsNearerWhite(c) ? ~0u : 0u;
  return Surface::WordOf(c) & 0x00FFFFFFu;
}

ColorRef DC::GetPixel(int32_t x, int32_t y) const {
  const Point d{x + st_.viewport.x, y + st_.viewport.y};
  if (!ClipDevice().Contains(d)) return CLR_INVALID;
  if (IsMono()) return static_cast<const MonoBitmap*>(bitmap_)->Get(d.x, d.y) ? 0xFFFFFF : 0;
  return Surface::ColorOf(static_cast<const Surface*>(bitmap_)->At(d.x, d.y)) & 0xFFFFFF;
}

ColorRef DC::SetPixel(int32_t x, int32_t y, ColorRef c) {
  const Point d{x + st_.viewport.x, y + st_.viewport.y};
  if (!ClipDevice().Contains(d)) return CLR_INVALID;
  if (IsMono()) {
    // The caller gets back the black or white that was stored, not the colour asked for.
    const bool white = IsNearerWhite(c);
    static_cast<MonoBitmap*>(bitmap_)->Set(d.x, d.y, white);
    return white ? 0xFFFFFF : 0;
  }
  static_cast<Surface*>(bitmap_)->At(d.x, d.y) = Surface::WordOf(c) & 0x00FFFFFFu;
  return c & 0xFFFFFF;
}

// Builds the eight pattern pixels for one device row, indexed by device column modulo 8. A set bit
// in `transparent` marks a column that must leave the destination alone; a null brush marks all
// eight.
PatternRow DC::BrushRow(const Brush* b, int32_t devY) const {
  PatternRow row{};
  row.transparent = 0;
  if (!b || b->IsNull()) {
    row.transparent = 0xFF;
    return row;
  }
  if (b->GetKind() == Brush::Kind::Solid) {
    std::fill_n(row.v, 8, PixelOf(b->Color()));
    row.solid = true;
    return row;
  }
  // The mask also wraps negative differences: with the origin at x = 3, column 1 gives -2 & 7 = 6,
  // the seventh pattern column.
  const int32_t py = (devY - st_.brushOrg.y) & 7;
  for (int k = 0; k < 8; ++k) {
    const int32_t px = (k - st_.brushOrg.x) & 7;
    switch (b->GetKind()) {
      case Brush::Kind::Hatch: {
        const bool on = (b->Bits()[py] >> (7 - px)) & 1;
        // Hatch lines take the brush colour. The gaps take the background colour, or are skipped
        // when the background mode is TRANSPARENT.
        row.v[k] = PixelOf(on ? b->Color() : st_.bkColor);
        if (!on && st_.bkMode == TRANSPARENT)
          row.transparent = static_cast<uint8_t>(row.transparent | (1 << k));
        break;
      }
      case Brush::Kind::MonoPattern:
        // A set bit takes the background colour and a clear bit the text colour, as when a mono
        // bitmap is blitted to a colour one.
        row.v[k] = PixelOf((b->Bits()[py] >> (7 - px)) & 1 ? st_.bkColor : st_.textColor);
        break;
      default:
        row.v[k] = PixelOf(Surface::ColorOf(b->Words()[py * 8 + px]));
        break;
    }
  }
  // One skipped column is enough to rule out the solid case, even when the eight values agree.
  row.solid =
      row.transparent == 0 && std::all_of(row.v, row.v + 8, [&](uint32_t v) { return v == row.v[0]; });
  return row;
}

// Turns a raster operation and one brush row into pairs applied as (d & a) ^ x. A skipped column
// gets all ones and 0, which leaves d as it is. Masking both halves clears the bits outside
// OutMask in the result. `uniform` tells the row loop that a single pair serves the whole row.
void DC::PatternAndXor(uint8_t code, const Brush* b, int32_t devY, AndXor ax[8], bool& uniform) const {
  const PatternRow row = BrushRow(b, devY);
  const uint32_t out = OutMask();
  for (int k = 0; k < 8; ++k) {
    if ((row.transparent >> k) & 1) {
      ax[k] = {~0u, 0u};
    } else {
      const AndXor e = detail::PatternAndXor(code, row.v[k]);
      ax[k] = {e.a & out, e.x & out};
    }
  }
  uniform = std::all_of(ax, ax + 8, [&](const AndXor& e) { return e.a == ax[0].a && e.x == ax[0].x; });
}

// For a colour surface this points straight into the bitmap, so writes land at once. For a mono
// bitmap it expands the pixels into rowD_, one word each, and they reach the bitmap only through
// StoreRow. The next mono LoadRow overwrites the buffer.
uint32_t* DC::LoadRow(int32_t y, int32_t x0, int32_t n) {
  if (!IsMono()) return static_cast<Surface*>(bitmap_)->Row(y) + x0;
  if (rowD_.size() < static_cast<size_t>(n)) rowD_.resize(static_cast<size_t>(n));
  const auto* m = static_cast<const MonoBitmap*>(bitmap_);
  for (int32_t i = 0; i < n; ++i) rowD_[i] = m->Get(x0 + i, y) ? ~0u : 0u;
  return rowD_.data();
}

void DC::StoreRow(int32_t y, int32_t x0, int32_t n) {
  if (!IsMono()) return;
  auto* m = static_cast<MonoBitmap*>(bitmap_);
  for (int32_t i = 0; i < n; ++i) m->Set(x0 + i, y, rowD_[i] & 1);
}

void DC::SpanRop(uint8_t code, const Brush* b, int32_t y, int32_t x0, int32_t x1) {
  const Rect c = ClipDevice();
  if (y < c.top || y >= c.bottom) return;
  x0 = std::max(x0, c.left);
  x1 = std::min(x1, c.right);
  if (x0 >= x1) return;
  AndXor ax[8];
  bool uniform = false;
  PatternAndXor(code, b, y, ax, uniform);
  uint32_t* d = LoadRow(y, x0, x1 - x0);
  detail::AndXorRow(ax, uniform, d, x0, x1 - x0);
  StoreRow(y, x0, x1 - x0);
}

void DC::RectRop(uint8_t code, const Brush* b, const Rect& device) {
  const Rect r = Intersect(device, ClipDevice());
  if (r.IsEmpty()) return;
  const int32_t n = r.Width();
  AndXor ax[8];
  bool uniform = false;
  // A solid brush gives the same pairs on each row, so they are worked out once. Hatches and
  // patterns change with y and are rebuilt for each further row.
  const bool perRow = b && b->GetKind() != Brush::Kind::Solid;
  PatternAndXor(code, b, r.top, ax, uniform);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (perRow && y != r.top) PatternAndXor(code, b, y, ax, uniform);
    uint32_t* d = LoadRow(y, r.left, n);
    detail::AndXorRow(ax, uniform, d, r.left, n);
    StoreRow(y, r.left, n);
  }
}

// Does no clipping, so the caller must have checked the point.
void DC::PlotAndXor(int32_t x, int32_t y, AndXor ax) {
  if (IsMono()) {
    auto* m = static_cast<MonoBitmap*>(bitmap_);
    const uint32_t d = m->Get(x, y) ? ~0u : 0u;
    m->Set(x, y, ((d & ax.a) ^ ax.x) & 1);
    return;
  }
  uint32_t& d = static_cast<Surface*>(bitmap_)->At(x, y);
  d = (d & ax.a) ^ ax.x;
}

bool DC::PatBlt(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop) {
  const uint8_t code = static_cast<uint8_t>(rop >> 16);
  // A negative extent covers the pixels before the coordinate: x = 10, w = -4 becomes 6 to 9. Blit
  // differs by one pixel, as it includes the starting coordinate.
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  const bool usesPattern = detail::RopUsesPattern(code);
  // A missing or null brush paints nothing, yet the call counts as successful.
  if (usesPattern && (!st_.brush || st_.brush->IsNull())) return true;
  RectRop(code, usesPattern ? st_.brush : &BlackBrush(), DeviceRect({x, y, x + w, y + h}));
  return true;
}

bool DC::FillRect(const Rect& r, const Brush* b) {
  if (!b) return false;
  if (b->IsNull() || r.IsEmpty()) return true;
  RectRop(0xF0, b, DeviceRect(r));
  return true;
}

bool DC::FrameRect(const Rect& r, const Brush* b) {
  if (!b) return false;
  if (b->IsNull() || r.IsEmpty()) return true;
  const Rect d = DeviceRect(r);
  RectRop(0xF0, b, {d.left, d.top, d.right, d.top + 1});
  if (d.Height() > 1) RectRop(0xF0, b, {d.left, d.bottom - 1, d.right, d.bottom});
  // The sides leave out the rows the top and bottom edges have drawn. For a height of 1 or 2 they
  // come out empty and RectRop drops them.
  RectRop(0xF0, b, {d.left, d.top + 1, d.left + 1, d.bottom - 1});
  if (d.Width() > 1) RectRop(0xF0, b, {d.right - 1, d.top + 1, d.right, d.bottom - 1});
  return true;
}

bool DC::FrameRectMix(const Rect& r, const Brush* b, int32_t w, int32_t h) {
  if (!b) return false;
  if (b->IsNull() || r.IsEmpty() || w <= 0 || h <= 0) return true;
  const uint8_t code = detail::Rop2ToRop3(st_.rop2);
  const Rect d = DeviceRect(r);
  for (int32_t y = ClipTop(d.top), y1 = ClipBottom(d.bottom); y < y1; ++y) {
    if (y < d.top + h || y >= d.bottom - h) {
      SpanRop(code, b, y, d.left, d.right);
    } else {
      // The right part starts no earlier than the left one ends, so no pixel is mixed twice; under
      // an XOR mode a second pass would undo the first. In a 5-wide frame with w = 3, the left
      // covers columns 0 to 2 and the right 3 and 4.
      const int32_t leftEnd = std::min(d.left + w, d.right);
      SpanRop(code, b, y, d.left, leftEnd);
      SpanRop(code, b, y, std::max(d.right - w, leftEnd), d.right);
    }
  }
  return true;
}

bool DC::InvertRect(const Rect& r) {
  // 0x55 is the code that inverts the destination; the brush plays no part in it.
  if (!r.IsEmpty()) RectRop(0x55, &BlackBrush(), DeviceRect(r));
  return true;
}

bool DC::DrawFocusRect(const Rect& r) {
  if (r.IsEmpty()) return true;
  const Rect d = DeviceRect(r);
  const Rect c = ClipDevice();
  const AndXor invert{~0u, OutMask()};
  auto dot = [&](int32_t x, int32_t y) {
    // Every second pixel is inverted, chosen by device position, so drawing the same rectangle
    // again removes it. The loops below visit a corner once, since a second inversion would erase
    // its dot.
    if (((x + y) & 1) == 0 && c.Contains({x, y})) PlotAndXor(x, y, invert);
  };
  for (int32_t x = std::max(d.left, c.left), x1 = std::min(d.right, c.right); x < x1; ++x) {
    dot(x, d.top);
    if (d.Height() > 1) dot(x, d.bottom - 1);
  }
  for (int32_t y = ClipTop(d.top + 1), y1 = ClipBottom(d.bottom - 1); y < y1; ++y) {
    dot(d.left, y);
    if (d.Width() > 1) dot(d.right - 1, y);
  }
  return true;
}

// Where a blit reads from: a DC's bitmap or a caller's 32-bit copy.
struct DC::SourceRows {
  // Either `bitmap` or `dib` is set, and ColourRow picks between them.
  const Bitmap* bitmap = nullptr;
  const uint32_t* dib = nullptr;  // 32-bit rows of `width` pixels
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bkWord = 0;  // source background colour, for colour to mono

  bool Mono() const { return bitmap && bitmap->IsMono(); }
  const uint32_t* ColourRow(int32_t y) const {
    return dib ? dib + static_cast<size_t>(y) * width : static_cast<const Surface*>(bitmap)->Row(y);
  }
  bool Bit(int32_t x, int32_t y) const { return static_cast<const MonoBitmap*>(bitmap)->Get(x, y); }
};

bool DC::BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t sx, int32_t sy,
                uint32_t rop) {
  // Mirroring is left to StretchBlt. Equal extents on both sides make Blit take its unscaled path.
  if (w < 0 || h < 0) return false;
  return StretchBlt(x, y, w, h, src, sx, sy, w, h, rop);
}

bool DC::StretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t sx, int32_t sy,
                    int32_t sw, int32_t sh, uint32_t rop) {
  SourceRows rows;
  std::unique_ptr<Bitmap> copy;
  if (src) {
    rows.bitmap = src->bitmap_;
    rows.width = src->bitmap_->Width();
    rows.height = src->bitmap_->Height();
    rows.bkWord = Surface::WordOf(src->st_.bkColor) & 0x00FFFFFFu;
    sx += src->st_.viewport.x;
    sy += src->st_.viewport.y;
    // An unscaled copy within one bitmap needs no duplicate, because Blit orders its rows and
    // buffers each one. A mirrored copy has extents of opposite sign, so it lands here too.
    if (src->bitmap_ == bitmap_ && (w != sw || h != sh)) {
      // Scaling within one bitmap reads from a copy, so that no pixel is read after it was written.
      if (bitmap_->IsMono()) {
        const auto* m = static_cast<const MonoBitmap*>(bitmap_);
        copy = std::make_unique<MonoBitmap>(m->Width(), m->Height(), m->Bits(), m->RowBytes());
      } else {
        const auto* s = static_cast<const Surface*>(bitmap_);
        auto c = std::make_unique<Surface>(s->Width(), s->Height());
        std::memcpy(c->Bits(), s->Bits(), s->ByteSize());
        copy = std::move(c);
      }
      rows.bitmap = copy.get();
    }
  }
  return Blit(x + st_.viewport.x, y + st_.viewport.y, w, h, src ? &rows : nullptr, sx, sy, sw, sh, rop);
}

int32_t DC::SetDIBitsToDevice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                              const uint8_t* bits, int32_t srcWidth, int32_t srcHeight) {
  // `bits` is read as 32-bit words, so it must be aligned for them and hold srcWidth x srcHeight
  // of them.
  if (!bits || srcWidth <= 0 || srcHeight <= 0 || w <= 0 || h <= 0) return 0;
  SourceRows rows;
  rows.dib = reinterpret_cast<const uint32_t*>(bits);
  rows.width = srcWidth;
  rows.height = srcHeight;
  if (!Blit(x + st_.viewport.x, y + st_.viewport.y, w, h, &rows, sx, sy, w, h, SRCCOPY)) return 0;
  // The number of source rows the request covers, regardless of clipping: sy = -2, h = 10 and 5
  // source rows give min(8, 5) - 0 = 5.
  return std::clamp(std::min(sy + h, srcHeight) - std::max(sy, 0), 0, h);
}

namespace {

// Source index of destination pixel i of n when n pixels show m source pixels: the source
// pixel under the destination pixel's centre.
inline int32_t StretchIndex(int64_t i, int64_t n, int64_t m, bool flip) {
  // Two source pixels over four give 0, 0, 1, 1, and flipped 1, 1, 0, 0. Five shrunk to two give 1
  // and 3. For i below n the result stays below m.
  const int64_t j = ((2 * i + 1) * m) / (2 * n);
  return static_cast<int32_t>(flip ? m - 1 - j : j);
}

}  // namespace

bool DC::Blit(int32_t dx, int32_t dy, int32_t w, int32_t h, const SourceRows* src, int32_t sx, int32_t sy,
              int32_t sw, int32_t sh, uint32_t rop) {
  const uint8_t code = static_cast<uint8_t>(rop >> 16);
  bool flipX = false;
  bool flipY = false;
  // A negative extent runs from its coordinate backwards: x, x - 1, ..., x + w + 1.
  if (w < 0) {
    // x = 10 with w = -4 becomes dx = 7, w = 4, which covers 7 to 10. The flip flags toggle, so
    // negative extents on both source and destination cancel out.
    dx += w + 1;
    w = -w;
    flipX = !flipX;
  }
  if (h < 0) {
    dy += h + 1;
    h = -h;
    flipY = !flipY;
  }
  if (sw < 0) {
    sx += sw + 1;
    sw = -sw;
    flipX = !flipX;
  }
  if (sh < 0) {
    sy += sh + 1;
    sh = -sh;
    flipY = !flipY;
  }
  const bool usesPattern = detail::RopUsesPattern(code);
  const Brush* brush = usesPattern ? st_.brush : &BlackBrush();
  if (usesPattern && (!brush || brush->IsNull())) return true;
  // Without a source this is a plain rectangle fill, so a null `src` does no harm up to here.
  if (!detail::RopUsesSource(code)) {
    RectRop(code, brush, {dx, dy, dx + w, dy + h});
    return true;
  }
  if (!src) return false;
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;

  const Rect clip = Intersect({dx, dy, dx + w, dy + h}, ClipDevice());
  if (clip.IsEmpty()) return true;
  const bool stretch = w != sw || h != sh || flipX || flipY;

  // Destination columns whose source pixel lies inside the source.
  int32_t x0 = clip.left;
  int32_t x1 = clip.right;
  if (!stretch) {
    // dx - sx is the device column showing source column 0: with dx = 10 and sx = -3 drawing
    // starts at 13, and columns 10 to 12 stay untouched.
    x0 = std::max(x0, dx - sx);
    x1 = std::min(x1, dx - sx + src->width);
  } else {
    // The map is indexed from clip.left, not from x0, and srcX below relies on that. Source
    // indexes run in one direction, so the columns inside the source form one unbroken run from
    // first to last.
    mapX_.resize(static_cast<size_t>(clip.Width()));
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t x = clip.left; x < clip.right; ++x) {
      const int32_t s = sx + StretchIndex(x - dx, w, sw, flipX);
      mapX_[x - clip.left] = s;
      if (s >= 0 && s < src->width) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) return true;
    x0 = first;
    x1 = last + 1;
  }
  if (x0 >= x1) return true;
  const int32_t n = x1 - x0;

  // False for a caller's 32-bit copy, whose `bitmap` is null, and for the duplicate StretchBlt
  // makes when scaling.
  const bool sameBitmap = src->bitmap == bitmap_;
  if (!stretch && !sameBitmap && !usesPattern && !IsMono() && !src->Mono()) {
    // Colour words to colour words: the whole rectangle in one loop.
    const int32_t y0 = std::max(clip.top, dy - sy);
    const int32_t y1 = std::min(clip.bottom, dy - sy + src->height);
    if (y0 >= y1) return true;
    auto* dst = static_cast<Surface*>(bitmap_);
    const uint32_t* s = src->ColourRow(sy + (y0 - dy)) + (sx + (x0 - dx));
    // When this returns false, the row loop below does the work instead.
    if (detail::BlitRect(code, dst->Row(y0) + x0, dst->Width(), s, src->width, n, y1 - y0, 0x00FFFFFFu))
      return true;
  }

  const bool destMono = IsMono();
  const uint32_t textWord = PixelOf(st_.textColor);
  const uint32_t bkWord = PixelOf(st_.bkColor);
  const uint32_t out = OutMask();
  if (rowS_.size() < static_cast<size_t>(n)) rowS_.resize(static_cast<size_t>(n));

  // Within one bitmap, rows run away from the rows still to be read.
  const bool upward = sameBitmap && !stretch && dy > sy;
  for (int32_t k = 0; k < clip.Height(); ++k) {
    const int32_t y = upward ? clip.bottom - 1 - k : clip.top + k;
    const int32_t srcY = stretch ? sy + StretchIndex(y - dy, h, sh, flipY) : sy + (y - dy);
    // Rows with no source behind them keep what the destination holds.
    if (srcY < 0 || srcY >= src->height) continue;

    // The source row in the destination's representation.
    const uint32_t* s = nullptr;
    uint32_t* buf = rowS_.data();
    auto srcX = [&](int32_t x) { return stretch ? mapX_[x - clip.left] : sx + (x - dx); };
    if (!src->Mono()) {
      const uint32_t* row = src->ColourRow(srcY);
      if (!destMono) {
        if (!stretch && !sameBitmap) {
          s = row + srcX(x0);
        } else {
          // Gathering the row in rowS_ first also covers a sideways shift within one bitmap, where
          // source and destination share the row being written.
          for (int32_t i = 0; i < n; ++i) buf[i] = row[srcX(x0 + i)];
          s = buf;
        }
      } else {
        // Colour to mono: pixels equal to the source DC's background colour turn white, the others
        // black. The mask keeps the fourth byte out of the comparison.
        for (int32_t i = 0; i < n; ++i) buf[i] = (row[srcX(x0 + i)] & 0x00FFFFFFu) == src->bkWord ? ~0u : 0u;
        s = buf;
      }
    } else {
      // Mono to mono keeps the bits; mono to colour paints set bits in the background colour and
      // clear bits in the text colour of this DC.
      const uint32_t one = destMono ? ~0u : bkWord;
      const uint32_t zero = destMono ? 0u : textWord;
      for (int32_t i = 0; i < n; ++i) buf[i] = src->Bit(srcX(x0 + i), srcY) ? one : zero;
      s = buf;
    }

    PatternRow pat;
    if (usesPattern) pat = BrushRow(brush, y);
    uint32_t* d = LoadRow(y, x0, n);
    detail::BlitRow(code, d, s, usesPattern ? &pat : nullptr, x0, n, out);
    StoreRow(y, x0, n);
  }
  return true;
}

}  // namespace plat
