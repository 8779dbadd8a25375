/*
 * Marks connected regions of an image in a byte map, then paints, erases, copies or lists the
 * marked pixels. The map is built first, from the painted pixels or by closeness to a colour; Fill
 * then sets bit 7 across one region and records its runs, rectangle and pixel count, which the
 * output methods read. NextShape repeats this over the whole map and drops the previous shape
 * before it seeks the next. The row buffer is scratch space shared by map building and painting,
 * so calls on one filler must not overlap. The CPixMap methods at the end use a short-lived
 * filler, and two of them take 1-bit images through row runs instead.
 */
#include "pixmap/ops/pix_map_filler.h"

#include "pixmap/core/packed_bits.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/shape_runs.h"
#include "pixmap/ops/threshold.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t kFull = 127;
// Set on top of the match value, not in place of it, so the low seven bits still tell PaintShape
// how strongly to blend.
constexpr uint8_t kFilled = 0x80;

// One comparison covers both ends: 0 wraps to 255 and fails, 1..127 become 0..126 and pass, and
// filled bytes from 128 up become 127 or more and fail.
inline bool Inside(uint8_t b) { return static_cast<uint8_t>(b - 1) < 127; }

// Eight map bytes at a time: bytes 1..127 are those whose low seven bits carry into bit 7 while
// bit 7 itself is clear. The word's lowest byte is the leftmost pixel.
constexpr uint64_t kLow = 0x7f7f7f7f7f7f7f7fULL, kHigh = 0x8080808080808080ULL;
// The word paths that count zero bits to find a column need the leftmost pixel in the lowest byte;
// other byte orders take the byte loops.
constexpr bool kWords = std::endian::native == std::endian::little;
inline uint64_t Load(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline void Store(uint8_t* p, uint64_t w) { std::memcpy(p, &w, 8); }
// Bit 7 set in every byte that takes part and is not filled.
inline uint64_t InsideMask(uint64_t w) { return ((w & kLow) + kLow) & ~w & kHigh; }

// Marks the bytes from `from` rightwards that take part; returns the first one that does not.
int32_t FillRightwards(uint8_t* row, int32_t from, int32_t width) {
  int32_t e = from;
  if constexpr (kWords) {
    for (; e + 8 <= width; e += 8) {
      const uint64_t w = Load(row + e), in = InsideMask(w);
      if (in == kHigh) {
        Store(row + e, w | kHigh);
        continue;
      }
      // The mask is not full here, so a clear byte exists and k is 0..7. If byte 2 is the first
      // one outside, the lowest set bit is 23 and 23 / 8 = 2.
      const int k = std::countr_zero(~in & kHigh) / 8;  // the first byte not inside
      // Only the k bytes before the stop are marked; bytes further right may take part too but are
      // not joined to this run.
      Store(row + e, w | (in & ((uint64_t{1} << (8 * k)) - 1)));
      return e + k;
    }
  }
  while (e < width && Inside(row[e])) row[e++] |= kFilled;
  return e;
}

// Marks the bytes from `from` leftwards that take part; returns the column left of the last.
int32_t FillLeftwards(uint8_t* row, int32_t from) {
  int32_t e = from;
  if constexpr (kWords) {
    for (; e >= 7; e -= 8) {
      // The word ends at column e, so its top byte is the starting pixel and the run is counted
      // from the top down.
      const uint64_t w = Load(row + e - 7), in = InsideMask(w);
      if (in == kHigh) {
        Store(row + e - 7, w | kHigh);
        continue;
      }
      const int k = std::countl_zero(~in & kHigh) / 8;  // bytes inside from the top down
      // With k = 0 the shift would be by 64, which is undefined, so that case is split off and
      // marks nothing.
      Store(row + e - 7, w | (k ? in & ~((uint64_t{1} << (64 - 8 * k)) - 1) : 0));
      return e - k;
    }
  }
  while (e >= 0 && Inside(row[e])) row[e--] |= kFilled;
  return e;
}

// The first column from `from` up to `last` that takes part, or last + 1.
int32_t NextInside(const uint8_t* row, int32_t from, int32_t last) {
  int32_t e = from;
  if constexpr (kWords) {
    // Whole words are read only while they end at or before last. A start already beyond last is
    // returned unchanged, which callers see as nothing found.
    for (; e + 7 <= last; e += 8)
      if (const uint64_t in = InsideMask(Load(row + e)); in != 0) return e + std::countr_zero(in) / 8;
  }
  while (e <= last && !Inside(row[e])) ++e;
  return e;
}

// Eight map bytes for each byte of a 1-bit row, leftmost pixel first.
struct BitsToBytes {
  std::array<uint64_t, 256> table{};
  BitsToBytes(uint8_t set, uint8_t clear) {
    for (int v = 0; v < 256; ++v) {
      uint8_t b[8];
      for (int k = 0; k < 8; ++k) b[k] = (v >> (7 - k)) & 1 ? set : clear;
      // Copying the bytes in pixel order keeps the table right for either byte order: 0x80 gives
      // one set byte followed by seven clear ones.
      std::memcpy(&table[static_cast<size_t>(v)], b, 8);
    }
  }
};

// Offset of the first byte at or after `from` that takes part and is not filled, or `end`.
int64_t FindInside(const uint8_t* m, int64_t from, int64_t end) {
  int64_t i = from;
  for (; i < end && (i & 7) != 0; ++i)
    if (Inside(m[i])) return i;
  // Here the word only tells whether some byte takes part; the byte loop below finds which one, so
  // this search does not depend on byte order.
  for (; i + 8 <= end; i += 8)
    if (InsideMask(Load(m + i)) != 0) break;
  for (; i < end; ++i)
    if (Inside(m[i])) return i;
  return end;
}

}  // namespace

CPixMapFiller::CPixMapFiller(CPixMap* pm, bool inv) : image(pm), inverted(inv ? 1 : 0) {
  if (image->HasPixels()) bounds = image->GetBounds();
  width = bounds.Width();
  height = bounds.Height();
  // Multiplied in 64 bits: 50000 x 50000 pixels would already overflow 32.
  mapSize = int64_t{width} * height;
  map = MakeBigBuffer<uint8_t>(static_cast<size_t>(mapSize));
  // One 32-bit word per column holds either a raw pixel value or an SColorRGBA; a zero width still
  // gets one element.
  rowBuffer.reset(new uint32_t[static_cast<size_t>(std::max(width, 1))]);
  stack.reserve(1024);
}

CPixMapFiller::~CPixMapFiller() = default;

void CPixMapFiller::ClearShape() {
  shapeCount = 0;
  shapeRect = plat::Rect{};
}

void CPixMapFiller::BuildMap() {
  // Inversion is settled here by swapping the two byte values, so filling and searching need not
  // know of it. BuildMapByColor does not consult it.
  const uint8_t in = inverted ? 0 : kFull, out = inverted ? kFull : 0;
  const int depth = image->GetDepth();
  const bool direct = image->directValues != 0;
  const BitsToBytes* bits = nullptr;
  static const BitsToBytes kPlain(kFull, 0), kInverted(0, kFull);
  if (depth == 1) bits = inverted ? &kInverted : &kPlain;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* m = map.get() + static_cast<size_t>(y) * width;
    const uint8_t* row = image->GetPixels() + static_cast<ptrdiff_t>(y) * image->GetRowBytes();
    if (depth == 1) {
      int32_t x = 0;
      // Eight pixels per table lookup; the loop after it handles the last width % 8 columns, so no
      // map byte past the row is written.
      for (; x + 8 <= width; x += 8) std::memcpy(m + x, &bits->table[row[x >> 3]], 8);
      for (; x < width; ++x) m[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? in : out;
    } else if (depth == 8) {
      for (int32_t x = 0; x < width; ++x) m[x] = row[x] != 0 ? in : out;
    } else {
      // Indexes are painted unless 0; 16-bit words unless white; 32-bit words unless empty.
      image->GetRowRaw(0, y, width, rowBuffer.get(), 0);
      const uint32_t* v = rowBuffer.get();
      if (direct || depth <= 8) {
        for (int32_t x = 0; x < width; ++x) m[x] = v[x] != 0 ? in : out;
      } else if (depth == 16) {
        // The top bit is masked off, so both 0x7fff and 0xffff count as white.
        for (int32_t x = 0; x < width; ++x) m[x] = (v[x] & 0x7fff) != 0x7fff ? in : out;
      } else {
        for (int32_t x = 0; x < width; ++x) m[x] = v[x] != kColorEmpty ? in : out;
      }
    }
  }
  // A new map holds no filled bytes, so the count of undropped fills and the current shape must be
  // reset with it.
  ready = 1;
  fillsSinceDrop = 0;
  ClearShape();
}

void CPixMapFiller::BuildMapByColor(uint32_t key, int16_t tolerance) {
  const int depth = image->GetDepth();
  const bool indexed = depth <= 8;
  if (tolerance <= 0) {
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* m = map.get() + static_cast<size_t>(y) * width;
      image->GetRowRaw(0, y, width, rowBuffer.get(), 0);
      for (int32_t x = 0; x < width; ++x) m[x] = rowBuffer[x] == key ? kFull : 0;
    }
  } else {
    const SColorRGBA k = image->PixelToColor(key);
    const auto grade = [&](SColorRGBA c) -> uint8_t {
      const int d = k.ChannelDifference(c);
      // With tolerance 32, a difference of 8 gives 24 x 127 / 32 = 95 and a difference of 0 gives
      // 127. The division truncates, so above tolerance 127 a difference just under the limit can
      // grade to 0 and take no part.
      return d < tolerance ? static_cast<uint8_t>((tolerance - d) * 127 / tolerance) : 0;
    };
    // Images of indexes grade each index once.
    std::array<uint8_t, 256> byIndex{};
    if (indexed)
      for (uint32_t i = 0; i < (1u << depth); ++i) byIndex[i] = grade(image->PixelToColor(i));
    auto* colours = reinterpret_cast<SColorRGBA*>(rowBuffer.get());
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* m = map.get() + static_cast<size_t>(y) * width;
      if (indexed) {
        image->GetRowRaw(0, y, width, rowBuffer.get(), 0);
        // The mask keeps the lookup within the 256 entries whatever the row read returns.
        for (int32_t x = 0; x < width; ++x) m[x] = byIndex[rowBuffer[x] & 255];
      } else {
        image->GetRowRGBA(0, y, width, colours);
        for (int32_t x = 0; x < width; ++x) m[x] = grade(colours[x]);
      }
    }
  }
  ready = 1;
  fillsSinceDrop = 0;
  ClearShape();
}

void CPixMapFiller::Fill(int32_t x, int32_t y) {
  // The old shape and its runs go before the checks below, so a rejected seed leaves an empty
  // shape. Bytes marked by earlier fills stay marked.
  ClearShape();
  runs.clear();
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  uint8_t* const m = map.get();
  if (m[static_cast<size_t>(y) * width + x] & kFilled) return;
  // The rectangle starts inside out, so the first run sets all four sides through min and max.
  int32_t left = width, top = height, right = -1, bottom = -1;
  int64_t count = 0;
  stack.clear();
  // A segment is pushed only when the row it leads to exists.
  const auto push = [&](int32_t sy, int32_t xl, int32_t xr, int32_t dy) {
    // A segment names the row it came from, and the row to scan is one step along dy. Its columns
    // xl..xr are inclusive, whereas entries in runs end one past the last pixel.
    const int32_t r = sy + dy;
    if (r < 0 || r >= height) return;
    stack.push_back(Segment{sy, xl, xr, dy});
    // The rows a segment leads to are mostly first read after a long while: ask for the
    // next few now, while the rows before them are being filled.
    for (int32_t k = 0, ry = r; k < 8 && ry >= 0 && ry < height; ++k, ry += dy)
      __builtin_prefetch(m + static_cast<size_t>(ry) * width + xl);
  };
  push(y, x, x, 1);
  // Pushed last, so popped first: this one leads back to row y, and the seed row is filled before
  // the row below it.
  push(y + 1, x, x, -1);
  while (!stack.empty()) {
    const Segment s = stack.back();
    stack.pop_back();
    const int32_t r = s.y + s.dy, xl = s.xLeft, xr = s.xRight, dy = s.dy;
    uint8_t* row = m + static_cast<size_t>(r) * width;
    bool rowFilled = false;
    // Fills from x rightwards while inside; returns the first column not filled.
    const auto fillRight = [&](int32_t from) {
      const int32_t e = FillRightwards(row, from, width);
      if (e > from) {
        runs.push_back(Segment{r, from, e, 0});
        count += e - from;
        left = std::min(left, from);
        right = std::max(right, e - 1);
        rowFilled = true;
      }
      return e;
    };
    // The run under the parent's left end may reach further left. Suppose the parent spans columns
    // 10..20 and this row is open from 5 to 25: this call fills 10 down to 5 and returns 4.
    int32_t cx = FillLeftwards(row, xl);
    int32_t l = cx + 1;
    bool filling = cx < xl;
    if (filling) {
      count += xl - cx;
      runs.push_back(Segment{r, cx + 1, xl + 1, 0});
      left = std::min(left, l);
      right = std::max(right, xl);
      rowFilled = true;
      // Columns left of the parent may open back into the row it came from, here 5..9.
      if (l < xl) push(r, l, xl - 1, -dy);
      // Column xl is already filled, so the rightward fill resumes after it; the run is thus
      // recorded in two adjoining pieces.
      cx = xl + 1;
    }
    for (;;) {
      if (filling) {
        cx = fillRight(cx);
        // The whole run, here 5..25, carries on in the same direction.
        push(r, l, cx - 1, dy);
        // The part beyond the parent's right end, here 21..25, is also tried backwards. Columns
        // straight behind the parent need no second visit.
        if (cx > xr + 1) push(r, xr + 1, cx - 1, -dy);
      }
      // Past the run: on to the next inside pixel under the parent segment.
      cx = NextInside(row, cx + 1, xr);
      // Separate runs under the same parent are each filled in turn; the row is done once the
      // search passes the parent's right end.
      if (cx > xr) break;
      l = cx;
      filling = true;
    }
    if (rowFilled) {
      top = std::min(top, r);
      bottom = std::max(bottom, r);
    }
  }
  if (count > 0) {
    ++fillsSinceDrop;
    // Counted in 64 bits and capped, so a huge region reports INT32_MAX instead of a negative
    // size.
    shapeCount = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    shapeRect = plat::Rect{left, top, right + 1, bottom + 1};
  }
}

void CPixMapFiller::FillAt(plat::Point point, int16_t tolerance) {
  // This key serves only a point without a pixel. The map is still built and marked ready, and
  // Fill then rejects the position.
  uint32_t key = image->directValues ? 0 : kColorEmpty;
  if (image->HasPixels() && bounds.Contains(point)) key = image->GetPixel(point.x, point.y);
  BuildMapByColor(key, tolerance);
  Fill(point.x - bounds.left, point.y - bounds.top);
}

bool CPixMapFiller::FindSeed(int32_t& x, int32_t& y) const {
  if (x < 0 || y < 0 || y >= height || width <= 0) return false;
  // A cursor at or past the row's end is held to width, which is the offset of the next row's
  // first byte. The cursor is changed only when a seed is found.
  const int64_t at = FindInside(map.get(), int64_t{y} * width + std::min(x, width), mapSize);
  if (at >= mapSize) return false;
  y = static_cast<int32_t>(at / width);
  x = static_cast<int32_t>(at % width);
  return true;
}

// The cursor stays on the seed of the shape just filled. Dropping that shape zeroes its bytes, so
// the next search moves on, and nothing before the cursor can still take part. If the map was
// built beforehand, the caller's cursor is used as given.
bool CPixMapFiller::NextShape(plat::Point& cursor) {
  if (!ready) {
    BuildMap();
    cursor = plat::Point{0, 0};
  } else {
    DropShape();
  }
  if (!FindSeed(cursor.x, cursor.y)) return false;
  Fill(cursor.x, cursor.y);
  return true;
}

void CPixMapFiller::DropShape() {
  if (fillsSinceDrop == 1) {
    // Only this shape's runs are filled: clear them without scanning its rectangle.
    for (const Segment& run : runs)
      std::memset(map.get() + static_cast<size_t>(run.y) * width + run.xLeft, 0,
                  static_cast<size_t>(run.xRight - run.xLeft));
    fillsSinceDrop = 0;
    ClearShape();
    return;
  }
  // Clears every filled byte in the last shape's rectangle, including those left there by other
  // fills.
  for (int32_t y = shapeRect.top; y < shapeRect.bottom; ++y) {
    uint8_t* m = map.get() + static_cast<size_t>(y) * width;
    int32_t x = shapeRect.left;
    // Filled bytes (bit 7) become 0, eight at a time.
    for (; x + 8 <= shapeRect.right; x += 8) {
      const uint64_t w = Load(m + x);
      // Each filled byte contributes a 1 in its lowest bit, and times 0xff that becomes a full
      // byte mask. No product exceeds its byte, so neighbours are untouched.
      if (w & kHigh) Store(m + x, w & ~(((w & kHigh) >> 7) * 0xff));
    }
    for (; x < shapeRect.right; ++x)
      if (m[x] & kFilled) m[x] = 0;
  }
  fillsSinceDrop = 0;
  ClearShape();
}

void CPixMapFiller::GetShapeRect(plat::Rect& rect) const {
  rect = shapeRect;
  // An empty rectangle is handed out without the shift, so callers can still test it for
  // emptiness.
  if (!rect.IsEmpty()) rect.Offset(bounds.left, bounds.top);
}

// Takes a row of the map, not an absolute one, and looks at bytes filled by any fill that has not
// been dropped.
bool CPixMapFiller::RowHasShape(int32_t row) const {
  if (row < 0 || row >= height) return false;
  const uint8_t* m = MapRow(row);
  return std::any_of(m, m + width, [](uint8_t b) { return (b & kFilled) != 0; });
}

bool CPixMapFiller::ColumnHasShape(int32_t column) const {
  if (column < 0 || column >= width) return false;
  for (int32_t y = 0; y < height; ++y)
    if (Filled(column, y)) return true;
  return false;
}

void CPixMapFiller::EraseShape(CPixMap& target) const {
  for (int32_t y = shapeRect.top; y < shapeRect.bottom; ++y) {
    const uint8_t* m = MapRow(y);
    // The map is addressed relative to this image, the target by absolute position, so the two may
    // have different bounds.
    for (int32_t x = shapeRect.left; x < shapeRect.right; ++x)
      if (m[x] & kFilled) target.SetPixelIfInside(bounds.left + x, bounds.top + y, 0);
  }
}

void CPixMapFiller::PaintShape(uint32_t value) const {
  const int32_t w = shapeRect.Width();
  if (w <= 0) return;
  const bool direct = image->directValues != 0;
  // Taken once for the whole shape; the direct-value branch stores the raw value and never uses
  // it.
  const SColorRGBA colour = image->PixelToColor(value);
  auto* colours = reinterpret_cast<SColorRGBA*>(rowBuffer.get());
  for (int32_t y = shapeRect.top; y < shapeRect.bottom; ++y) {
    const uint8_t* m = MapRow(y) + shapeRect.left;
    bool any = false;
    if (direct) {
      image->GetRowRaw(shapeRect.left, y, w, rowBuffer.get(), 0);
      for (int32_t i = 0; i < w; ++i)
        if (m[i] & kFilled) rowBuffer[i] = value, any = true;
      // Rows where nothing was filled are not written back.
      if (any) image->PutRowRaw(shapeRect.left, y, w, rowBuffer.get());
      continue;
    }
    image->GetRowRGBA(shapeRect.left, y, w, colours);
    for (int32_t i = 0; i < w; ++i) {
      if (!(m[i] & kFilled)) continue;
      const uint8_t match = m[i] & 127;
      // Scales the match from 0..127 to 0..255: 127 gives 255, and 95 gives 24225 / 127 = 190.
      colours[i].OverAtOpacity(colour, static_cast<uint8_t>(match * 255 / 127));
      any = true;
    }
    if (any) image->PutRowRGBA(shapeRect.left, y, w, colours);
  }
}

bool CPixMapFiller::RenderShape(CPixMap& target, bool intoExisting, bool keep) const {
  // Set even when the call then returns false for an empty shape.
  target.directValues = 1;
  if (shapeRect.IsEmpty()) return false;
  plat::Rect abs;
  GetShapeRect(abs);
  if (!intoExisting) {
    if (!target.HasPixels())
      target.Create(abs, 1);
    else if (target.GetBounds() != abs)
      target.SetBounds(abs.left, abs.top, abs.right, abs.bottom, 0, false);
    else if (!keep)
      target.Clear();
    if (!target.HasPixels()) return false;
  }
  const uint32_t ink = target.GetInkValue();
  // The part of the shape that falls on the target, in target columns and rows.
  const plat::Rect on = plat::Intersect(abs, target.GetBounds());
  // A shape wholly off the target still counts as rendered; only an empty shape or a target
  // without pixels gives false.
  if (on.IsEmpty()) return true;
  const int32_t w = on.Width();
  const int32_t mx = on.left - bounds.left, tx = on.left - target.GetBounds().left;
  // The runs describe the last fill only, so they stand for the map's marks only when no other
  // fill is pending. Bits are only set, never cleared, so older pixels survive when they are to be
  // kept.
  if (target.GetDepth() == 1 && fillsSinceDrop == 1) {
    // Only this shape's runs are filled: set their bits whole.
    for (const Segment& run : runs) {
      const int32_t ay = bounds.top + run.y;
      const int32_t a = std::max(bounds.left + run.xLeft, on.left),
                    b = std::min(bounds.left + run.xRight, on.right);
      if (ay < on.top || ay >= on.bottom || a >= b) continue;
      FillBits(target.RowAddress(ay), a - target.GetBounds().left, b - a, true);
    }
    return true;
  }
  std::vector<uint32_t> values(target.GetDepth() == 1 ? 0 : static_cast<size_t>(w));
  for (int32_t ay = on.top; ay < on.bottom; ++ay) {
    const uint8_t* m = MapRow(ay - bounds.top) + mx;
    if (target.GetDepth() == 1) {
      uint8_t* row = target.RowAddress(ay);
      for (int32_t i = 0; i < w; ++i)
        if (m[i] & kFilled) row[(tx + i) >> 3] |= static_cast<uint8_t>(0x80 >> ((tx + i) & 7));
      continue;
    }
    const int32_t ty = ay - target.GetBounds().top;
    // Reading the row first lets the unfilled columns go back unchanged; without intoExisting they
    // are written as 0.
    if (intoExisting) target.GetRowRaw(tx, ty, w, values.data(), 0);
    for (int32_t i = 0; i < w; ++i) {
      if (m[i] & kFilled)
        values[static_cast<size_t>(i)] = ink;
      else if (!intoExisting)
        values[static_cast<size_t>(i)] = 0;
    }
    target.PutRowRaw(tx, ty, w, values.data());
  }
  return true;
}

// Scans the map instead of using the recorded runs, so the pieces Fill stores separately come out
// joined and in row order. Results are appended to what the list already holds.
void CPixMapFiller::ShapeToRuns(ARRAY<plat::Rect>& runs) const {
  for (int32_t y = shapeRect.top; y < shapeRect.bottom; ++y) {
    const uint8_t* m = MapRow(y);
    for (int32_t x = shapeRect.left; x < shapeRect.right;) {
      if (!(m[x] & kFilled)) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < shapeRect.right && (m[x] & kFilled)) ++x;
      // With the image's left edge at 100, filled columns 3..5 give left 103 and right 106.
      const plat::Rect run{bounds.left + start, bounds.top + y, bounds.left + x, bounds.top + y + 1};
      runs.Append(run);
    }
  }
}

void CPixMap::FloodFill(plat::Point point, int16_t tolerance, plat::Rect& changed) {
  CPixMapFiller filler(this, false);
  filler.FillAt(point, tolerance);
  // The rectangle comes from the map, which painting does not alter, so it can be read afterwards.
  filler.PaintShape(ColorToPixel(foreColor));
  filler.GetShapeRect(changed);
}

void CPixMap::SelectConnected(plat::Point point, int16_t tolerance, CPixMap& mask, const CPixMap* clip) {
  CPixMapFiller filler(this, false);
  filler.FillAt(point, tolerance);
  filler.RenderShape(mask, false, false);
  // The clip is applied after the fill, so a region may connect through pixels outside the clip
  // and still be selected on both sides of it.
  if (clip != nullptr) mask.IntersectPixels(*clip);
}

void CPixMap::RemoveSmallSpots(const SColorThreshold& settings, int32_t minimum) {
  if (!HasPixels()) return;
  if (depth == 1) {
    // Only the small shapes' runs are touched; a page is mostly paper.
    const CShapeRuns runs(*this);
    runs.ForEachRun([&](int32_t k, int32_t y, int32_t x0, int32_t x1) {
      // A shape of exactly the minimum size stays. Run columns are absolute and become offsets
      // within the row here.
      if (runs.PixelCount(k) < minimum) FillBits(RowAddress(y), x0 - bounds.left, x1 - x0, false);
    });
    return;
  }
  CPixMap work(bounds, 1);
  if (depth == 1)
    work.CopyFrom(*this);
  else
    ConvertInto(work, settings);
  CPixMapFiller filler(&work, false);
  // Must come before the clear: the map keeps the shapes while the same image is emptied to
  // receive the large ones. Left to NextShape, the map would be built from an empty image.
  filler.BuildMap();
  work.Clear();
  plat::Point cursor;
  while (filler.NextShape(cursor))
    if (filler.GetShapeCount() >= minimum) filler.RenderShape(work, true, false);
  EraseThroughMask(&work, true);
}

int32_t CPixMap::ComponentStats(int32_t& minimum, int32_t& maximum, int32_t& average) const {
  // The cast serves the constructor; the walk only reads the image.
  CPixMapFiller filler(const_cast<CPixMap*>(this), false);
  int32_t count = 0;
  int64_t sum = 0;
  minimum = maximum = average = 0;
  plat::Point cursor;
  while (filler.NextShape(cursor)) {
    const int32_t n = filler.GetShapeCount();
    // The first shape sets the minimum, since the initial 0 would otherwise win every comparison.
    minimum = count == 0 ? n : std::min(minimum, n);
    maximum = std::max(maximum, n);
    sum += n;
    ++count;
  }
  // Rounds to nearest with halves going down: sizes 2 and 3 average 2.5, and ceil(2.0) gives 2.
  if (count > 0) average = static_cast<int32_t>(std::ceil(static_cast<double>(sum) / count - 0.5));
  return count;
}

int32_t CPixMap::ExtractComponents(int32_t minimumSize, int depthOfShapes, ARRAY<CPixMap*>& images) const {
  if (depth == 1 && depthOfShapes == 1 && HasPixels()) {
    // The same shapes in the same order as the walker's, from the runs of the rows.
    const CShapeRuns runs(*this);
    // One slot per shape number. Shapes below the minimum leave theirs null, and the run pass
    // below skips them.
    std::vector<std::unique_ptr<CPixMap>> shapes(static_cast<size_t>(runs.ShapeCount()));
    for (int32_t k = 0; k < runs.ShapeCount(); ++k) {
      if (runs.PixelCount(k) < minimumSize) continue;
      auto shape = std::make_unique<CPixMap>(runs.Bounds(k), 1);
      if (!shape->HasPixels()) continue;
      shape->directValues = 1;
      shapes[static_cast<size_t>(k)] = std::move(shape);
    }
    runs.ForEachRun([&](int32_t k, int32_t y, int32_t x0, int32_t x1) {
      if (CPixMap* shape = shapes[static_cast<size_t>(k)].get())
        FillBits(shape->RowAddress(y), x0 - shape->GetBounds().left, x1 - x0, true);
    });
    for (std::unique_ptr<CPixMap>& shape : shapes)
      if (shape) {
        images.Append(shape.get());
        // Released only after the append, so the image has an owner if appending throws. From here
        // the list's holder must delete it.
        shape.release();
      }
    // Counts everything in the list, including images that were there before the call.
    return images.Count();
  }
  CPixMapFiller filler(const_cast<CPixMap*>(this), false);
  plat::Point cursor;
  while (filler.NextShape(cursor)) {
    if (filler.GetShapeCount() < minimumSize) continue;
    plat::Rect r;
    filler.GetShapeRect(r);
    auto shape = std::make_unique<CPixMap>(r, depthOfShapes);
    shape->directValues = 1;
    // The new image already has the shape's bounds, so it is drawn into as it stands and keeps the
    // requested depth.
    if (!filler.RenderShape(*shape, true, false)) continue;
    images.Append(shape.get());
    shape.release();
  }
  return images.Count();
}
