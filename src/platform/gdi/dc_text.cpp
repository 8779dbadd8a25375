// Text output of the DC.
#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster_ops.h"

namespace plat {

namespace {

// Quarter turns of a font's escapement (tenths of a degree, counter-clockwise).
int32_t QuarterTurns(int32_t escapement) {
  // The double remainder brings negative angles into 0..3599, because a C++ remainder keeps the
  // sign of its dividend: -900 becomes 2700, which gives 3 quarters.
  const int32_t e = ((escapement % 3600) + 3600) % 3600;
  // Adding 450 rounds to the nearest quarter and the last remainder wraps a full turn to zero:
  // 3200 gives 3650 / 900 = 4, then 0.
  return ((e + 450) / 900) % 4;
}

// Device pixel of cell pixel (u, v) seen from the reference point, turned by q quarters.
inline Point TurnPixel(int32_t q, int32_t du, int32_t dv) {
  // A pixel spans du to du + 1, so negating an axis needs the extra -1 to name the same square.
  // With q = 1, pixel (0, 0) lands at (0, -1), just above the reference point.
  switch (q) {
    case 1:
      return {dv, -du - 1};
    case 2:
      return {-du - 1, -dv - 1};
    case 3:
      return {-dv - 1, du};
    default:
      return {du, dv};
  }
}

}  // namespace

TextMetrics DC::GetTextMetrics() const { return CurrentFont().Metrics(); }

Size DC::GetTextExtent(std::string_view text) const { return CurrentFont().TextExtent(DecodeCp1252(text)); }
Size DC::GetTextExtent(std::u16string_view text) const { return CurrentFont().TextExtent(DecodeUtf16(text)); }

bool DC::TextOut(int32_t x, int32_t y, std::string_view text) {
  return DrawTextRun(x, y, 0, nullptr, DecodeCp1252(text));
}
bool DC::TextOut(int32_t x, int32_t y, std::u16string_view text) {
  return DrawTextRun(x, y, 0, nullptr, DecodeUtf16(text));
}
bool DC::ExtTextOut(int32_t x, int32_t y, uint32_t options, const Rect* rect, std::string_view text) {
  return DrawTextRun(x, y, options, rect, DecodeCp1252(text));
}
bool DC::ExtTextOut(int32_t x, int32_t y, uint32_t options, const Rect* rect, std::u16string_view text) {
  return DrawTextRun(x, y, options, rect, DecodeUtf16(text));
}

// Builds the run upright as a w by h coverage cell, then turns each covered pixel about the
// reference point, so glyph images are needed in one orientation only. x and y are logical: the
// viewport origin is added here, not by callers.
bool DC::DrawTextRun(int32_t x, int32_t y, uint32_t options, const Rect* rect, std::u32string_view text) {
  const Font& font = CurrentFont();
  const TextMetrics& tm = font.Metrics();
  const bool mono = IsMono() || font.Desc().quality == NONANTIALIASED_QUALITY;
  const TextLayout lay = font.Layout(text, mono);
  const int32_t w = lay.width;
  const int32_t h = tm.height;
  const uint32_t align = st_.textAlign;
  if (align & TA_UPDATECP) {
    x = st_.cur.x;
    y = st_.cur.y;
  }
  // TA_CENTER and TA_BASELINE act as masks as well as values, so the whole masked field is
  // compared rather than single bits.
  const int32_t uRef = (align & TA_CENTER) == TA_CENTER ? w / 2 : (align & TA_CENTER) == TA_RIGHT ? w : 0;
  const int32_t vRef = (align & TA_BASELINE) == TA_BASELINE ? tm.ascent
                       : (align & TA_BASELINE) == TA_BOTTOM ? h
                                                            : 0;
  const int32_t q = QuarterTurns(font.Desc().escapement);
  const Point ref{x + st_.viewport.x, y + st_.viewport.y};
  // Centred or turned text leaves the current position alone. x already holds the old position, so
  // successive left-aligned runs join end to end.
  if ((align & TA_UPDATECP) && q == 0) {
    if ((align & TA_CENTER) == TA_LEFT)
      st_.cur.x = x + w;
    else if ((align & TA_CENTER) == TA_RIGHT)
      st_.cur.x = x - w;
  }

  const Brush bk = Brush::Solid(st_.bkColor);
  // This stands outside the size test below, so an empty string still paints its rectangle.
  if ((options & ETO_OPAQUE) && rect && !rect->IsEmpty()) RectRop(0xF0, &bk, DeviceRect(*rect));

  // IntersectClipRect changes the DC's own clip, so both fields are put back at the end; a return
  // in between would leave the DC narrowed.
  const bool savedClipSet = st_.clipSet;
  const Rect savedClip = st_.clip;
  if ((options & ETO_CLIPPED) && rect) IntersectClipRect(*rect);

  if (w > 0 && h > 0) {
    if (st_.bkMode == OPAQUE) {
      // Turning can swap which corner is the smaller, hence the min and max; the + 1 makes the far
      // edges exclusive. For q = 1, w = 10, h = 4 and zero offsets, the corners (0, -1) and (3,
      // -10) give x 0..4 and y -10..0.
      const Point a = TurnPixel(q, -uRef, -vRef);
      const Point b = TurnPixel(q, w - 1 - uRef, h - 1 - vRef);
      RectRop(0xF0, &bk,
              {ref.x + std::min(a.x, b.x), ref.y + std::min(a.y, b.y), ref.x + std::max(a.x, b.x) + 1,
               ref.y + std::max(a.y, b.y) + 1});
    }

    // The cell's coverage, then each covered pixel turned into place.
    std::vector<uint8_t> cov(static_cast<size_t>(w) * h, 0);
    for (size_t i = 0; i < lay.glyphs.size(); ++i) {
      const GlyphImage& g = *lay.glyphs[i];
      const int32_t gx = lay.penX[i] + g.left;
      const int32_t gy = tm.ascent - g.top;
      for (int32_t r = 0; r < g.rows; ++r) {
        const int32_t v = gy + r;
        if (v < 0 || v >= h) continue;
        for (int32_t c = 0; c < g.width; ++c) {
          const int32_t u = gx + c;
          if (u < 0 || u >= w) continue;
          uint8_t& dst = cov[static_cast<size_t>(v) * w + u];
          // Keeping the larger value stops a glyph's empty pixels from erasing a neighbour it
          // overlaps, and overlapping edges from adding up.
          dst = std::max(dst, g.coverage[static_cast<size_t>(r) * g.width + c]);
        }
      }
    }
    // Fills full-width rows in the coverage cell, so the lines are turned, clipped and coloured
    // along with the glyphs. Rows outside the cell are dropped.
    auto line = [&](int32_t top) {
      for (int32_t v = std::max(top, 0); v < std::min(top + font.LineThickness(), h); ++v)
        std::fill_n(cov.begin() + static_cast<ptrdiff_t>(v) * w, w, uint8_t{255});
    };
    // Half the thickness is taken off to centre the line on its offset: ascent 12, offset 2 and
    // thickness 3 fill rows 13 to 15.
    if (font.Desc().underline) line(tm.ascent + font.UnderlineOffset() - font.LineThickness() / 2);
    if (font.Desc().strikeOut) line(tm.ascent - font.StrikeOutOffset() - font.LineThickness() / 2);

    const Rect clip = ClipDevice();
    const uint32_t text = PixelOf(st_.textColor);
    for (int32_t v = 0; v < h; ++v) {
      for (int32_t u = 0; u < w; ++u) {
        const uint32_t a = cov[static_cast<size_t>(v) * w + u];
        if (a == 0) continue;
        const Point t = TurnPixel(q, u - uRef, v - vRef);
        const Point p{ref.x + t.x, ref.y + t.y};
        // The clip is in device pixels and is the only test between p and the direct writes below.
        if (!clip.Contains(p)) continue;
        if (IsMono()) {
          if (a >= 128) static_cast<MonoBitmap*>(bitmap_)->Set(p.x, p.y, text & 1);
        } else {
          uint32_t& d = static_cast<Surface*>(bitmap_)->At(p.x, p.y);
          d = a == 255 ? text : detail::BlendWord(d, text, a);
        }
      }
    }
  }
  st_.clipSet = savedClipSet;
  st_.clip = savedClip;
  return true;
}

int32_t DC::DrawText(std::string_view text, Rect* rect, uint32_t format) {
  return DrawTextImpl(DecodeCp1252(text), rect, format);
}
int32_t DC::DrawText(std::u16string_view text, Rect* rect, uint32_t format) {
  return DrawTextImpl(DecodeUtf16(text), rect, format);
}

int32_t DC::DrawTextImpl(std::u32string_view raw, Rect* rect, uint32_t format) {
  if (!rect) return 0;
  const Font& font = CurrentFont();
  const TextMetrics& tm = font.Metrics();
  const bool single = format & DT_SINGLELINE;

  std::u32string pre;
  int32_t column = 0;
  for (char32_t c : raw) {
    if (single && (c == U'\r' || c == U'\n')) continue;
    if (c == U'\t' && (format & DT_EXPANDTABS)) {
      // Runs at least once, so a tab at column 8 gives eight spaces and one at column 3 gives
      // five. Columns are counted before prefixes are removed, so an '&' takes one up.
      do {
        pre.push_back(U' ');
      } while (++column % 8 != 0);
      continue;
    }
    column = (c == U'\n' || c == U'\r') ? 0 : column + 1;
    pre.push_back(c);
  }
  // '&' marks the next character for underlining; "&&" is a plain '&'.
  std::u32string s;
  // Offsets into s, not into pre: "A&&B&C" becomes "A&BC" with offset 3 marked. A lone '&' at the
  // end is dropped.
  std::vector<size_t> marked;
  for (size_t i = 0; i < pre.size(); ++i) {
    if (!(format & DT_NOPREFIX) && pre[i] == U'&') {
      if (i + 1 >= pre.size()) break;
      if (pre[i + 1] != U'&') marked.push_back(s.size());
      ++i;
    }
    s.push_back(pre[i]);
  }

  // A half-open range of s and its pixel width. Spaces trimmed or skipped at a break lie outside
  // the ranges.
  struct Line {
    size_t begin, end;
    int32_t width;
  };
  std::vector<Line> lines;
  // Measures the whole range at once, because overhanging ink can make a line wider than the sum
  // of its advances.
  auto width = [&](size_t b, size_t e) {
    return font.TextExtent(std::u32string_view(s).substr(b, e - b)).cx;
  };
  auto addLine = [&](size_t b, size_t e) {
    size_t te = e;
    if (format & DT_WORDBREAK)
      while (te > b && s[te - 1] == U' ') --te;
    lines.push_back({b, te, width(b, te)});
  };
  const int32_t maxWidth = rect->Width();
  size_t pos = 0;
  // The test is <= so that empty text yields one empty line and text ending in a break yields a
  // last empty one.
  while (pos <= s.size()) {
    size_t e = pos;
    if (!single)
      while (e < s.size() && s[e] != U'\n' && s[e] != U'\r') ++e;
    else
      e = s.size();
    if (!(format & DT_WORDBREAK) || single) {
      addLine(pos, e);
    } else {
      // Greedy breaking at spaces; a word too long for the line stands alone.
      size_t b = pos;
      do {
        size_t fit = b;
        size_t k = b;
        while (k < e) {
          size_t wordEnd = k;
          while (wordEnd < e && s[wordEnd] == U' ') ++wordEnd;
          while (wordEnd < e && s[wordEnd] != U' ') ++wordEnd;
          const bool fits = width(b, wordEnd) <= maxWidth;
          // The first word is accepted even when too wide, which guarantees progress. If "aa bb"
          // measures 45 and "aa bb cc" 70 against a limit of 50, the line ends after "bb" and the
          // next starts at "cc".
          if (!fits && fit != b) break;
          fit = k = wordEnd;
          if (!fits) break;
        }
        addLine(b, fit);
        b = fit;
        while (b < e && s[b] == U' ') ++b;
      } while (b < e);
    }
    if (e >= s.size()) break;
    // A CR LF pair is one break; a CR or LF on its own is also one.
    pos = e + ((s[e] == U'\r' && e + 1 < s.size() && s[e + 1] == U'\n') ? 2 : 1);
  }

  const int32_t lineHeight = tm.height + ((format & DT_EXTERNALLEADING) ? tm.externalLeading : 0);
  const int32_t total = lineHeight * static_cast<int32_t>(lines.size());
  int32_t widest = 0;
  for (const Line& l : lines) widest = std::max(widest, l.width);
  // Measuring only: the left and top edges stay, the other two are moved to fit, and nothing is
  // drawn.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }

  int32_t top = rect->top;
  if (single && (format & DT_VCENTER))
    top = rect->top + (rect->Height() - lineHeight) / 2;
  else if (single && (format & DT_BOTTOM))
    top = rect->bottom - lineHeight;

  const State saved = st_;
  // Besides setting the corner as reference, this clears TA_UPDATECP, which would make DrawTextRun
  // ignore the x and y passed to it.
  st_.textAlign = TA_LEFT | TA_TOP;
  if (!(format & DT_NOCLIP)) IntersectClipRect(*rect);
  const Brush textBrush = Brush::Solid(st_.textColor);
  int32_t y = top;
  for (const Line& l : lines) {
    int32_t x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (rect->Width() - l.width) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - l.width;
    const std::u32string_view part = std::u32string_view(s).substr(l.begin, l.end - l.begin);
    DrawTextRun(x, y, 0, nullptr, part);
    if (!marked.empty()) {
      // Layout adds one glyph per character when the font has a face, so an offset in the line
      // also indexes its glyphs. Grey placement serves for mono text too, as both renderings share
      // pen positions.
      const TextLayout lay = font.Layout(part, false);
      for (size_t m : marked) {
        if (m < l.begin || m >= l.end || m - l.begin >= lay.glyphs.size()) continue;
        const size_t j = m - l.begin;
        const int32_t ux = x + lay.penX[j] + st_.viewport.x;
        const int32_t uy = y + tm.ascent + font.UnderlineOffset() + st_.viewport.y;
        for (int32_t t = 0; t < font.LineThickness(); ++t)
          SpanRop(0xF0, &textBrush, uy + t, ux, ux + lay.glyphs[j]->advance);
      }
    }
    y += lineHeight;
  }
  const Point cur = st_.cur;
  st_ = saved;
  st_.cur = cur;
  // For these placements the result runs from the top of the rectangle to the bottom of the text:
  // a 16 pixel line centred in 30 starts at 7 and returns 23.
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top + total - rect->top;
  return total;
}

}  // namespace plat
