// Whole shapes in the image's own colours: rectangles, polygons, a filled ellipse and the fill
// of a selection through its mask.
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <vector>

// The right and bottom edges are exclusive: a rectangle from 2 to 5 paints columns 2, 3 and 4. An
// empty or inverted one paints nothing.
void CPixMap::DrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool frameOnly) {
  if (right <= left || bottom <= top) return;
  const uint32_t v = ColorToPixel(foreColor);
  // One-pixel-wide or one-pixel-high shapes must leave before the frame code. With left 5 and
  // right 6, its bottom edge would start at column 6, outside the rectangle.
  if (right - left == 1) {
    DrawLine(left, top, left, bottom - 1, v, true);
    return;
  }
  if (bottom - top == 1) {
    DrawLine(left, top, right - 1, top, v, true);
    return;
  }
  if (frameOnly) {
    DrawLine(left, top, right - 1, top, v, true);
    DrawLine(right - 1, top + 1, right - 1, bottom - 1, v, true);
    DrawLine(left, top + 1, left, bottom - 1, v, true);
    DrawLine(left + 1, bottom - 1, right - 1, bottom - 1, v, true);
    return;
  }
  // Rows outside the image draw nothing; skip them.
  for (int32_t y = std::max(top, bounds.top); y < std::min(bottom, bounds.bottom); ++y)
    DrawLine(left, y, right - 1, y, v, true);
}

// Uses the same exclusive edges as DrawRect, while FillRowSpan takes its last column inclusively.
// An inverted height needs no test, since the row loop then doesn't run.
void CPixMap::FillBackgroundRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right <= left) return;
  const uint32_t v = ColorToPixel(backColor);
  for (int32_t y = std::max(top, bounds.top); y < std::min(bottom, bounds.bottom); ++y)
    FillRowSpan(left, right - 1, y, v);
}

void CPixMap::DrawPolygon(const plat::Point* points, int32_t count, bool evenOdd, uint32_t value) {
  DrawPolyPolygon(points, &count, 1, evenOdd, value);
}

// The polygons' points lie one after another in a single array, split up by counts. The outline
// goes over the fill in the same value, so boundary pixels are painted whatever the fill rule
// leaves out.
void CPixMap::DrawPolyPolygon(const plat::Point* points, const int32_t* counts, int32_t polygonCount,
                              bool evenOdd, uint32_t value) {
  if (polygonCount == 1 && counts[0] == 1) {
    DrawLine(points[0].x, points[0].y, points[0].x, points[0].y, value, true);
    return;
  }
  FillPolygon(points, counts, polygonCount, evenOdd, value);
  const plat::Point* p = points;
  for (int32_t k = 0; k < polygonCount; ++k) {
    // A negative count is taken as 0 so that p never steps backwards. A one-point polygon gets no
    // outline here, but its point must still be skipped.
    const int32_t n = std::max(counts[k], 0);
    if (n >= 2) {
      for (int32_t i = 0; i < n; ++i) {
        // The modulo closes the shape by joining the last point to the first.
        const plat::Point a = p[i], b = p[(i + 1) % n];
        DrawLine(a.x, a.y, b.x, b.y, value, true);
      }
    }
    p += n;
  }
}

// Unlike in DrawRect, the far edges can be painted: (0, 0, 8, 4) gives centre (4, 2) and half
// widths 4, 3, 2, so row 2 covers columns 0 to 8 and rows 0 and 4 columns 2 to 6.
void CPixMap::FillEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const int64_t a = (int64_t{right} - left) / 2, b = (int64_t{bottom} - top) / 2;
  // Beyond 2^20 the squares of the error terms would overflow; no image is that large.
  constexpr int64_t kMaxAxis = int64_t{1} << 20;
  if (a < 0 || b < 0 || a > kMaxAxis || b > kMaxAxis || pixels == nullptr) return;
  const int64_t cx = (int64_t{left} + right) / 2, cy = (int64_t{top} + bottom) / 2;
  // Half width of each row 0..b by the midpoint algorithm, in integers (everything times 4).
  std::vector<int64_t> half(static_cast<size_t>(b + 1), 0);
  // The flat part visits several x for one row; the widest is kept.
  const auto record = [&](int64_t x, int64_t y) {
    if (y >= 0 && y < static_cast<int64_t>(half.size())) half[static_cast<size_t>(y)] = std::max(half[y], x);
  };
  // With a 0 the zero-filled half widths already describe a one-pixel column; with b 0 a single
  // row remains.
  if (b == 0 || a == 0) {
    record(a, 0);
  } else {
    const int64_t a2 = a * a, b2 = b * b;
    int64_t x = 0, y = b;
    int64_t d1 = 4 * b2 - 4 * a2 * b + a2;  // 4 (b2 - a2 b + a2 / 4)
    record(x, y);
    // While the outline is flat, x advances each step and y drops only when d1 isn't negative.
    while (a2 * (2 * y - 1) > 2 * b2 * (x + 1)) {
      if (d1 < 0) {
        d1 += 4 * b2 * (2 * x + 3);
      } else {
        d1 += 4 * (b2 * (2 * x + 3) + a2 * (-2 * y + 2));
        --y;
      }
      ++x;
      record(x, y);
    }
    // On the steep part y drops each step, so no row down to 0 is left unrecorded. d2 is four
    // times the ellipse equation at (x + 1/2, y - 1); negative means inside, so x moves outwards.
    int64_t d2 = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
    while (y > 0) {
      if (d2 < 0) {
        d2 += 4 * (b2 * (2 * x + 2) + a2 * (-2 * y + 3));
        ++x;
      } else {
        d2 += 4 * a2 * (-2 * y + 3);
      }
      --y;
      record(x, y);
    }
  }
  const uint32_t v = ColorToPixel(backColor);
  const auto clamp32 = [](int64_t q) {
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
  };
  for (size_t y = 0; y < half.size(); ++y) {
    const int64_t dy = static_cast<int64_t>(y);
    const int32_t x0 = clamp32(cx - half[y]), x1 = clamp32(cx + half[y]);
    if (cy - dy >= bounds.top && cy - dy < bounds.bottom)
      FillRowSpan(x0, x1, static_cast<int32_t>(cy - dy), v);
    // The centre row has no mirror image and is filled just once.
    if (dy != 0 && cy + dy >= bounds.top && cy + dy < bounds.bottom)
      FillRowSpan(x0, x1, static_cast<int32_t>(cy + dy), v);
  }
}

void CPixMap::FillWithForeground(const CPixMap* mask, bool invertMask) {
  if (mask == nullptr) {
    DrawRect(bounds.left, bounds.top, bounds.right, bounds.bottom, false);
    return;
  }
  // Both bounds share one coordinate system, but the row calls take offsets from each image's own
  // corner. Pixels beyond the mask stay unchanged, even when it is inverted.
  const plat::Rect r = plat::Intersect(bounds, mask->bounds);
  if (r.IsEmpty() || pixels == nullptr) return;
  const int32_t w = r.Width();
  std::vector<uint8_t> cover(static_cast<size_t>(w));
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = r.top; y < r.bottom; ++y) {
    mask->GetRowMask(r.left - mask->bounds.left, y - mask->bounds.top, w, cover.data(), invertMask);
    GetRowRGBA(r.left - bounds.left, y - bounds.top, w, row.data());
    for (int32_t i = 0; i < w; ++i) row[i].OverAtOpacity(foreColor, cover[i]);
    PutRowRGBA(r.left - bounds.left, y - bounds.top, w, row.data());
  }
}
