/*
 * Turns the painted area of a mask into the horizontal and vertical segments of its outline, draws
 * them as bars one pixel thick at a given zoom, and saves or loads them. A segment lies on a grid
 * line between pixels, so positions run from 0 to the width or height inclusive, and its
 * coordinates are held in 16 bits. Both lists are sorted by position and then start, and a table
 * for each gives the first segment on every grid line. Drawing relies on that order and on the
 * tables, so the tables are rebuilt whenever the segments change. Loading accepts a stream only if
 * its segments keep the order and its stored tables equal the rebuilt ones.
 */
#include "pixmap/ops/pix_map_mask_frame.h"

#include "foundation/byte_order.h"
#include "foundation/errors.h"
#include "foundation/lstream.h"
#include "pixmap/core/pix_map.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

[[noreturn]] void Refuse(const char* why) { throw PixMapException(ErrCode::kInternalCheck, why); }

// Calls f(start, end) for every run of set bits among the first n bits of a packed row.
template <class F>
void ForEachRun(const uint8_t* bits, int32_t n, F&& f) {
  int32_t x = 0;
  // Bit 0 is the top bit of the first byte.
  const auto bit = [&](int32_t i) { return (bits[i >> 3] >> (7 - (i & 7))) & 1; };
  while (x < n) {
    // Clear bytes are skipped whole.
    while ((x & 7) == 0 && x + 8 <= n && bits[x >> 3] == 0) x += 8;
    if (x >= n) break;
    if (!bit(x)) {
      ++x;
      continue;
    }
    const int32_t start = x;
    while (x < n && bit(x)) {
      // Full bytes are stepped over whole, but only if all eight bits lie below n.
      if ((x & 7) == 0 && x + 8 <= n && bits[x >> 3] == 0xff)
        x += 8;
      else
        ++x;
    }
    // The end is exclusive: a byte of 0x3c with n = 8 gives f(2, 6).
    f(start, x);
  }
}

// The first segment of each position, or -1.
std::vector<int32_t> StartTable(const std::vector<CPixMapMaskFrame::Segment>& list, int32_t positions) {
  std::vector<int32_t> table(static_cast<size_t>(positions), -1);
  // Walking backwards lets an earlier segment overwrite a later one on the same position.
  // Positions 0, 0, 2 give the table 0, -1, 2. Positions outside the table are passed over.
  for (size_t i = list.size(); i-- > 0;) {
    const int32_t p = list[i].position;
    if (p >= 0 && p < positions) table[static_cast<size_t>(p)] = static_cast<int32_t>(i);
  }
  return table;
}

}  // namespace

// Above 1 the zoom enlarges and below 0 it shrinks, while 0 and 1 change nothing. The division
// cuts towards zero: at zoom -4, 10 becomes 2.
int32_t CPixMapMaskFrame::ToView(int32_t v, int16_t zoom) {
  if (zoom > 1) return v * zoom;
  if (zoom < 0) return v / -zoom;
  return v;
}

// Not an exact inverse of ToView, as the fraction is lost: at zoom -4, image position 10 is drawn
// at 2, and 2 comes back as 8.
int32_t CPixMapMaskFrame::ToImage(int32_t v, int16_t zoom) {
  if (zoom > 1) return v / zoom;
  if (zoom < 0) return v * -zoom;
  return v;
}

void CPixMapMaskFrame::Clear() {
  vertical.clear();
  horizontal.clear();
  vertical.shrink_to_fit();
  horizontal.shrink_to_fit();
  columns.clear();
  rows.clear();
  width = height = 0;
}

// One entry more than each side, for the grid line after the last column or row. Has to follow any
// change to the lists or to the size.
void CPixMapMaskFrame::BuildTables() {
  columns = StartTable(vertical, width + 1);
  rows = StartTable(horizontal, height + 1);
}

int32_t CPixMapMaskFrame::Build(const CPixMap& mask) {
  Clear();
  if (!mask.HasPixels()) return 0;
  const int32_t w = mask.Width(), h = mask.Height();
  // Keeps each coordinate, including the closing line at w or h, within int16_t.
  if (w > 0x7fff || h > 0x7fff) Refuse("mask too large for a frame");
  // The edges of a row need w + 1 bits, one more than its pixels, and a spare byte follows them.
  const size_t rowBytes = static_cast<size_t>(w + 8) / 8 + 1;
  std::vector<uint8_t> previous(rowBytes, 0), current(rowBytes, 0), diff(rowBytes);
  std::vector<uint8_t> edges(rowBytes, 0), lastEdges(rowBytes, 0);
  std::vector<uint32_t> values(mask.GetDepth() == 1 ? 0 : static_cast<size_t>(w));
  // For each vertical grid line, the row where its open segment began, or -1 when none is open.
  std::vector<int32_t> runStart(static_cast<size_t>(w) + 1, -1);
  std::vector<Segment> found;
  const bool direct = mask.directValues != 0;
  const auto readRow = [&](int32_t y) {
    std::fill(current.begin(), current.end(), 0);
    // The row after the last stays blank. It yields the bottom edges of the painted area and
    // closes the vertical segments still open.
    if (y >= h) return;
    if (mask.GetDepth() == 1) {
      std::memcpy(current.data(), mask.GetPixels() + static_cast<ptrdiff_t>(y) * mask.GetRowBytes(),
                  static_cast<size_t>(w + 7) / 8);
      // Clears the padding bits after the last pixel, which would otherwise count as painted. With
      // w & 7 equal to 3 the mask is 0xe0, keeping three bits.
      if (w & 7) current[static_cast<size_t>(w) / 8] &= static_cast<uint8_t>(0xff00 >> (w & 7));
      return;
    }
    // Other depths: set where painted (a non-zero value in direct-value mode).
    if (direct)
      mask.GetRowRaw(0, y, w, values.data(), 0);
    else
      mask.GetRowRGBA(0, y, w, reinterpret_cast<SColorRGBA*>(values.data()));
    for (int32_t x = 0; x < w; ++x)
      if (direct ? values[x] != 0 : values[x] != kColorEmpty)
        current[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  };
  for (int32_t y = 0; y <= h; ++y) {
    readRow(y);
    // Between rows y - 1 and y: where exactly one of them is set.
    for (size_t i = 0; i < rowBytes; ++i) diff[i] = previous[i] ^ current[i];
    // Rows go down and runs go right, so this list comes out sorted without further work.
    ForEachRun(diff.data(), w, [&](int32_t a, int32_t b) {
      horizontal.push_back(
          Segment{static_cast<int16_t>(y), static_cast<int16_t>(a), static_cast<int16_t>(b)});
    });
    // Edge x of row y lies between columns x - 1 and x: the row against itself moved one right.
    uint8_t carry = 0;
    for (size_t i = 0; i < rowBytes; ++i) {
      // A row of 00111100 against 00011110 gives 00100010, that is edges at 2 and 6. The carry
      // brings the last pixel of one byte over to the start of the next.
      edges[i] = static_cast<uint8_t>(current[i] ^ (current[i] >> 1 | carry));
      carry = static_cast<uint8_t>(current[i] << 7);
    }
    // Vertical segments open where an edge begins and close where it ends.
    for (size_t i = 0; i < rowBytes; ++i) {
      // Only edges that appear or vanish between two rows matter here. An edge that stays while
      // the painted side changes from left to right remains one segment.
      uint8_t change = edges[i] ^ lastEdges[i];
      while (change != 0) {
        const int k = std::countl_zero(change);
        change = static_cast<uint8_t>(change & ~(0x80 >> k));
        const int32_t x = static_cast<int32_t>(i * 8) + k;
        if (x > w) continue;
        int32_t& s = runStart[static_cast<size_t>(x)];
        if (s < 0) {
          s = y;
        } else {
          found.push_back(Segment{static_cast<int16_t>(x), static_cast<int16_t>(s), static_cast<int16_t>(y)});
          s = -1;
        }
      }
    }
    std::swap(previous, current);
    std::swap(lastEdges, edges);
  }
  // Any painted pixel has a top edge above it or above the pixels it hangs from, so no horizontal
  // segments means a blank mask.
  if (horizontal.empty()) {
    Clear();
    return 0;
  }
  // By position, then start: segments of one column close in the order they start.
  std::vector<int32_t> perColumn(static_cast<size_t>(w) + 2, 0);
  // A counting sort: after the sums, perColumn[p] is the first slot of column p. Columns 2, 6, 2
  // get slots 0, 2 and 1. Equal columns keep their order, which leaves them sorted by start.
  for (const Segment& s : found) ++perColumn[static_cast<size_t>(s.position) + 1];
  for (size_t i = 1; i < perColumn.size(); ++i) perColumn[i] += perColumn[i - 1];
  vertical.resize(found.size());
  for (const Segment& s : found)
    vertical[static_cast<size_t>(perColumn[static_cast<size_t>(s.position)]++)] = s;
  width = w;
  height = h;
  BuildTables();
  return static_cast<int32_t>(vertical.size());
}

// Bars are painted with the brush selected in the DC, and their number is returned. The origin is
// in image pixels and is zoomed, whereas the scroll offsets and the clip are in view pixels.
int32_t CPixMapMaskFrame::Draw(plat::DC& dc, const plat::Rect& clip, int16_t zoom, int32_t originX,
                               int32_t originY, int32_t scrollX, int32_t scrollY) const {
  if (zoom == 0) zoom = 1;
  const int32_t left = ToView(originX, zoom) - scrollX, top = ToView(originY, zoom) - scrollY;
  const plat::Rect frame{left, top, left + ToView(width, zoom), top + ToView(height, zoom)};
  if (plat::Intersect(frame, clip).IsEmpty() || horizontal.empty()) return 0;
  int32_t bars = 0;
  // Index of the first segment on or after a grid line, or -1 if there is none, which keeps the
  // loops below from starting.
  const auto firstFrom = [](const std::vector<int32_t>& table, int32_t from) {
    for (size_t p = static_cast<size_t>(std::max(from, 0)); p < table.size(); ++p)
      if (table[p] >= 0) return table[p];
    return -1;
  };
  // Rows, from the one under the clip's top.
  for (int32_t i = firstFrom(rows, ToImage(clip.top - top, zoom));
       i >= 0 && i < static_cast<int32_t>(horizontal.size()); ++i) {
    const Segment& s = horizontal[static_cast<size_t>(i)];
    const int32_t y = ToView(s.position, zoom) + top;
    // Converting the clip to image pixels rounds down, so the first segments can lie just above
    // it. At zoom 3 a clip 10 pixels down starts at position 3, drawn at 9. The break below is
    // right only because the list is sorted by position.
    if (y < clip.top) continue;
    if (y >= clip.bottom) break;
    const int32_t a = std::max(left + ToView(s.start, zoom), clip.left);
    const int32_t b = std::min(left + ToView(s.end, zoom), clip.right);
    // When zoomed out, short segments can shrink to nothing: at zoom -4 one from 5 to 7 becomes 1
    // to 1 and is left out.
    if (ToView(s.end, zoom) - ToView(s.start, zoom) <= 0 || a >= b) continue;
    dc.PatBlt(a, y, b - a, 1, plat::PATCOPY);
    ++bars;
  }
  // Columns, from the one under the clip's left.
  for (int32_t i = firstFrom(columns, ToImage(clip.left - left, zoom));
       i >= 0 && i < static_cast<int32_t>(vertical.size()); ++i) {
    const Segment& s = vertical[static_cast<size_t>(i)];
    const int32_t x = ToView(s.position, zoom) + left;
    if (x < clip.left) continue;
    if (x >= clip.right) break;
    const int32_t a = std::max(top + ToView(s.start, zoom), clip.top);
    const int32_t b = std::min(top + ToView(s.end, zoom), clip.bottom);
    if (ToView(s.end, zoom) - ToView(s.start, zoom) <= 0 || a >= b) continue;
    dc.PatBlt(x, a, 1, b - a, plat::PATCOPY);
    ++bars;
  }
  return bars;
}

// Vertical segments come first, then horizontal ones, each list as a count and 6 bytes per
// segment, followed by the size and the two tables. ReadChecked takes them in the same order.
void CPixMapMaskFrame::Write(LStream& stream) const {
  const auto segments = [&](const std::vector<Segment>& list) {
    stream.WriteInt32(static_cast<int32_t>(list.size()));
    std::vector<uint8_t> bytes(list.size() * 6);
    for (size_t i = 0; i < list.size(); ++i) {
      StoreUInt(static_cast<uint16_t>(list[i].position), &bytes[6 * i]);
      StoreUInt(static_cast<uint16_t>(list[i].start), &bytes[6 * i + 2]);
      StoreUInt(static_cast<uint16_t>(list[i].end), &bytes[6 * i + 4]);
    }
    if (stream.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size())) != 0)
      throw LException(ErrCode::kWriteError);
  };
  segments(vertical);
  segments(horizontal);
  stream.WriteInt32(width);
  stream.WriteInt32(height);
  // A frame without segments keeps no tables, but its stream holds one entry more than each
  // side, as the reader expects.
  for (auto [table, n] : {std::pair{&columns, width + 1}, std::pair{&rows, height + 1}}) {
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * 4);
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
      StoreUInt(static_cast<uint32_t>(i < table->size() ? (*table)[i] : -1), &bytes[4 * i]);
    if (stream.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size())) != 0)
      throw LException(ErrCode::kWriteError);
  }
}

void CPixMapMaskFrame::Read(LStream& stream) {
  Clear();
  // A failure partway leaves an empty frame, not a half-loaded one, and the caller still gets the
  // exception.
  try {
    ReadChecked(stream);
  } catch (...) {
    Clear();
    throw;
  }
}

void CPixMapMaskFrame::ReadChecked(LStream& stream) {
  // Counts are checked against what the stream holds before anything is allocated.
  const auto fits = [&](int64_t bytes) {
    const int64_t left = std::max(0, stream.GetLength() - stream.GetPosition());
    if (bytes > left) throw LException(ErrCode::kReadError, "mask frame: stream too short");
  };
  const auto segments = [&](std::vector<Segment>& list) {
    int32_t n = 0;
    stream.ReadInt32(n);
    // Must come before the size check, which a negative count would pass, only to become a huge
    // size in the vector. The 64-bit product below cannot overflow.
    if (n < 0) Refuse("mask frame: negative count");
    fits(int64_t{n} * 6);
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * 6);
    stream.ReadRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
    list.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < list.size(); ++i)
      list[i] = Segment{static_cast<int16_t>(LoadUInt<uint16_t>(&bytes[6 * i])),
                        static_cast<int16_t>(LoadUInt<uint16_t>(&bytes[6 * i + 2])),
                        static_cast<int16_t>(LoadUInt<uint16_t>(&bytes[6 * i + 4]))};
  };
  segments(vertical);
  segments(horizontal);
  stream.ReadInt32(width);
  stream.ReadInt32(height);
  // Bounds the tables to 32768 entries each and makes width + 1 and height + 1 usable as table
  // sizes.
  if (width < 0 || height < 0 || width > 0x7fff || height > 0x7fff) Refuse("mask frame: bad size");
  std::vector<int32_t> storedColumns, storedRows;
  for (auto [table, n] : {std::pair{&storedColumns, width + 1}, std::pair{&storedRows, height + 1}}) {
    fits(int64_t{n} * 4);
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * 4);
    stream.ReadRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
    table->resize(static_cast<size_t>(n));
    for (size_t i = 0; i < table->size(); ++i)
      (*table)[i] = static_cast<int32_t>(LoadUInt<uint32_t>(&bytes[4 * i]));
  }
  // Segments inside the mask, in order of position and start, and tables that point at the
  // first segment of each position: what drawing walks by.
  const auto valid = [](const std::vector<Segment>& list, int32_t positions, int32_t length) {
    for (size_t i = 0; i < list.size(); ++i) {
      const Segment& s = list[i];
      if (s.position < 0 || s.position >= positions || s.start < 0 || s.start >= s.end || s.end > length)
        return false;
      // Segments on one grid line may touch but not overlap: the next one can start exactly where
      // the last one ended.
      if (i > 0 && (s.position < list[i - 1].position ||
                    (s.position == list[i - 1].position && s.start < list[i - 1].end)))
        return false;
    }
    return true;
  };
  if (!valid(vertical, width + 1, height) || !valid(horizontal, height + 1, width))
    Refuse("mask frame: bad segments");
  BuildTables();
  // A blank frame passes too: its size of 0 x 0 gives one entry of -1 per table, which is what
  // Write stores for it.
  if (storedColumns != columns || storedRows != rows) Refuse("mask frame: tables do not match the segments");
}

// A vertical segment has a column as its position and rows as its ends, so dx and dy swap roles
// between the two lists. All segments of a list move alike, which keeps the order. The size stays
// the same, and positions moved outside it get no table entry. The shifted values must fit 16
// bits.
void CPixMapMaskFrame::Offset(int32_t dx, int32_t dy) {
  for (Segment& s : vertical) {
    s.position = static_cast<int16_t>(s.position + dx);
    s.start = static_cast<int16_t>(s.start + dy);
    s.end = static_cast<int16_t>(s.end + dy);
  }
  for (Segment& s : horizontal) {
    s.position = static_cast<int16_t>(s.position + dy);
    s.start = static_cast<int16_t>(s.start + dx);
    s.end = static_cast<int16_t>(s.end + dx);
  }
  BuildTables();
}
