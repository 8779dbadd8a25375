/*
 * Turns a system font's native outline answer into glyph data or pixels. WalkNativeOutline parses
 * the polygon records and hands each point to a visitor; ReadSystemOutline collects them as whole
 * pixels, while DrawSystemChar keeps their fractions and builds a FreeType outline to rasterise
 * and blend. GetSystemGlyphOutline replays the collected points into a sink through the spline
 * builder, and BuildDigitGlyphs uses that to make the glyphs BuildNumberGlyph strings together.
 * The font has to be selected into the DC before either outline or drawing is asked for, and
 * InitGreyPool readies the rasteriser before drawing.
 */
#include "outlineview/system_glyphs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_OUTLINE_H

#include "engine/core/engine_prefs.h"
#include "engine/curves/spline_points.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/simple_iterator.h"
#include "outlineview/rasterizer.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/code_page.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "ui/draw_dc.h"

namespace {

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not reach
// an int's sign bit; reading by bytes also needs no alignment.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The character as the platform's outline call takes it: itself through the wide call, else
// a byte of the system's code page.
bool OutlineCode(uint32_t ch, char32_t* code) {
  if (EnginePrefs().unicodeOutlines) {
    *code = ch;
    return true;
  }
  if (ch > 0xFF) return false;
  // The byte is turned into its Unicode character, as 0x80 into 0x20AC; one that does not decode
  // to exactly one character is refused.
  const std::u32string text = plat::DecodeCp1252(std::string(1, static_cast<char>(ch)));
  if (text.size() != 1) return false;
  *code = text[0];
  return true;
}

}  // namespace

namespace {

// Every point of a native outline as its raw 16.16 pair, in order; false when a count does
// not fit what the answer holds.
template <class Visit>
bool WalkNativeOutline(const uint8_t* data, uint32_t size, Visit visit) {
  constexpr uint32_t kHeader = 16, kCurveHeader = 4, kPoint = 8;
  uint32_t at = 0;
  while (at < size) {
    // at never passes size, so the unsigned subtraction cannot wrap.
    if (size - at < kHeader) return false;
    const uint32_t bytes = Le32(data + at);
    // A polygon's length includes its header. Refusing shorter lengths also keeps the walk moving,
    // since a length of 0 would leave at where it is.
    if (bytes < kHeader || bytes > size - at) return false;
    const uint8_t* polygon = data + at;
    visit(static_cast<int32_t>(Le32(polygon + 8)), static_cast<int32_t>(Le32(polygon + 12)), true, true);
    uint32_t q = kHeader;
    while (q < bytes) {
      if (bytes - q < kCurveHeader) return false;
      const uint16_t type = Le16(polygon + q);
      const uint32_t count = Le16(polygon + q + 2);
      q += kCurveHeader;
      // Counting how many points still fit keeps the loop inside this polygon: with 20 bytes left
      // two fit, and a count of 3 is refused.
      if (count > (bytes - q) / kPoint) return false;
      for (uint32_t k = 0; k < count; ++k, q += kPoint) {
        // In a quadratic record the last point alone lies on the curve: a count of 3 gives
        // control, control, on. Points of other records all count as on.
        const bool on = type != plat::TT_PRIM_QSPLINE || k + 1 == count;
        visit(static_cast<int32_t>(Le32(polygon + q)), static_cast<int32_t>(Le32(polygon + q + 4)), on, false);
      }
    }
    at += bytes;
  }
  return true;
}

}  // namespace

bool ReadSystemOutline(const uint8_t* data, uint32_t size, int32_t dx, int32_t dy, std::vector<SYSTEMPOINT>* out) {
  // The high word of a 16.16 value is its floor.
  return WalkNativeOutline(data, size, [&](int32_t x, int32_t y, bool on, bool start) {
    // The shift rounds down for negative values too: 1.5 (0x18000) becomes 1 and -0.5 becomes -1.
    out->push_back({(x >> 16) + dx, (y >> 16) + dy, static_cast<uint8_t>(on), static_cast<uint8_t>(start)});
  });
}

int16_t GetSystemGlyphOutline(CONTOUR_ITERATOR* sink, plat::DC& dc, uint32_t ch, int32_t dx, int32_t dy) {
  const plat::Font* font = dc.GetFont();
  char32_t code = 0;
  if (!font || !OutlineCode(ch, &code)) return 0;
  plat::GlyphMetrics metrics;
  // The metrics come first so that the advance is known before the outline is tried; later
  // failures still answer it, and a space moves the pen.
  if (font->GetGlyphOutline(code, plat::GGO_METRICS, &metrics, 0, nullptr) == plat::GDI_ERROR) return 0;
  std::vector<uint8_t> buffer(kSystemOutlineBytes);
  const uint32_t size = font->GetGlyphOutline(code, plat::GGO_NATIVE, nullptr, kSystemOutlineBytes, buffer.data());
  if (size == plat::GDI_ERROR || size == 0 || size > kSystemOutlineBytes) return metrics.cellIncX;
  std::vector<SYSTEMPOINT> points;
  points.reserve(1000);
  if (!ReadSystemOutline(buffer.data(), size, dx, dy, &points)) return metrics.cellIncX;

  // Walked backwards, each contour runs the other way and the last comes first.
  SPLINEPOINTS builder(sink);
  builder.Init();
  bool starting = true;
  // A contour visited as s, a, b reaches the builder as Start(b), AddPoint(a) and Close at s. Each
  // record ends on the curve, so the backward walk starts every contour at an on-curve point.
  for (size_t k = points.size(); k-- > 0;) {
    const SYSTEMPOINT& p = points[k];
    if (starting) {
      builder.Start({p.x, p.y}, 0);
      starting = false;
    } else if (!p.contourStart) {
      builder.AddPoint({p.x, p.y}, p.onCurve);
    }
    if (p.contourStart) {
      builder.Close();
      starting = true;
    }
  }
  return metrics.cellIncX;
}

// Pointers already in out are overwritten without being freed, so an earlier set has to go through
// FreeDigitGlyphs first.
void BuildDigitGlyphs(GLYPH* out[10]) {
  plat::FontDesc desc;
  desc.height = -500;
  desc.weight = plat::FW_NORMAL;
  desc.charSet = 0;
  desc.outPrecision = 4;
  desc.faceName = "Arial";
  const plat::Font font(desc);
  // One pixel is enough: the DC is there to carry the font, and nothing is drawn on it.
  plat::Surface memory(1, 1);
  plat::DC dc(&memory);
  dc.SelectFont(&font);
  for (int32_t c = 0; c < 10; ++c) {
    auto g = std::make_unique<GLYPH>(1);
    SIMPLE_ITERATOR sink(g.get());
    sink.Begin();
    const int16_t advance = GetSystemGlyphOutline(&sink, dc, static_cast<uint32_t>('0' + c), 0, 0);
    sink.End();
    g->BuildIndex();
    g->metrics[0].x = advance;
    out[c] = g.release();
  }
}

void FreeDigitGlyphs(GLYPH* set[10]) {
  for (int32_t c = 0; c < 10; ++c) {
    delete set[c];
    // A cleared slot makes a second call harmless, and BuildNumberGlyph skips it.
    set[c] = nullptr;
  }
}

GLYPH* BuildNumberGlyph(GLYPH* const digits[10], uint32_t n) {
  // The largest 32-bit number has ten digits, so the text and its terminator fit.
  char text[16];
  std::snprintf(text, sizeof text, "%u", n);
  auto g = std::make_unique<GLYPH>(1);
  int32_t advance = 0;
  NODE node;
  for (const char* c = text; *c; ++c) {
    const GLYPH* digit = digits[*c - '0'];
    if (!digit) continue;
    // Each digit is moved right by the advances before it: at 278 apiece, the third starts at 556.
    const PACKEDPOINT offset{static_cast<int16_t>(advance), 200};
    for (int32_t i = 0; i < digit->NodeCount(); ++i) {
      // The shift is applied to this scratch copy, so the shared digit glyph stays as it was for
      // its next use.
      node.CopyFrom(digit->GetNode(i), 1);
      NODE::OffsetMaster(node.Data(), 1, -1, offset);
      g->AppendNode(node.Data());
    }
    advance += digit->metrics[0].x;
  }
  g->BuildIndex();
  g->metrics[0].x = static_cast<int16_t>(advance);
  return g.release();
}

void DrawSystemChar(CDrawDC& dc, plat::Point at, uint32_t ch, plat::ColorRef colour) {
  if (!dc.drawDC) return;
  const plat::Font* font = dc.drawDC->GetFont();
  char32_t code = 0;
  if (!font || !OutlineCode(ch, &code)) return;
  plat::Rect clip = dc.drawDC->GetClipBox();
  // With a buffer the clip shrinks to the part both cover, in the coordinates of the DC.
  if (dc.bufferBitmap) {
    clip.left = std::max(clip.left, dc.bufferLeft);
    clip.top = std::max(clip.top, dc.bufferTop);
    clip.right = std::min(clip.right, dc.bufferLeft + dc.bufferWidth);
    clip.bottom = std::min(clip.bottom, dc.bufferTop + dc.bufferHeight);
  }
  plat::GlyphMetrics m;
  if (font->GetGlyphOutline(code, plat::GGO_METRICS, &m, 0, nullptr) == plat::GDI_ERROR) return;
  const int32_t w = static_cast<int32_t>(m.blackBoxX), h = static_cast<int32_t>(m.blackBoxY);
  // The glyph origin's y counts up from the baseline and device y counts down, hence the
  // subtraction.
  const plat::Rect box{at.x + m.glyphOrigin.x, at.y - m.glyphOrigin.y, at.x + m.glyphOrigin.x + w,
                       at.y - m.glyphOrigin.y + h};
  if (box.right <= clip.left || box.left >= clip.right || box.bottom <= clip.top || box.top >= clip.bottom) return;
  std::vector<uint8_t> buffer(kSystemOutlineBytes);
  const uint32_t size = font->GetGlyphOutline(code, plat::GGO_NATIVE, nullptr, kSystemOutlineBytes, buffer.data());
  if (size == plat::GDI_ERROR || size == 0 || size > kSystemOutlineBytes) return;

  // 26.6 points with the box's bottom left (a pixel further left) at the origin, x tripled
  // for the three colour samples of a pixel.
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  const int64_t shiftX = int64_t{m.glyphOrigin.x - 1} * 64, shiftY = int64_t{m.glyphOrigin.y - h} * 64;
  // The whole part times 64 plus the fraction rounded to 64ths: 1.5 gives 64 + 32 = 96, and -0.25
  // gives -64 + 48 = -16.
  auto fixed266 = [](int32_t v) { return int64_t{v >> 16} * 64 + ((v & 0xFFFF) + 512) / 1024; };
  const bool read = WalkNativeOutline(buffer.data(), size, [&](int32_t x, int32_t y, bool on, bool start) {
    // A new start point closes the contour before it; the last contour has no successor, so its
    // end is added after the walk.
    if (start && !points.empty()) ends.push_back(static_cast<short>(points.size() - 1));
    points.push_back({static_cast<FT_Pos>((fixed266(x) - shiftX) * 3), static_cast<FT_Pos>(fixed266(y) - shiftY)});
    tags.push_back(on ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC);
  });
  // FreeType's indices are kept here in shorts, which end at 32767.
  if (!read || points.empty() || points.size() > 32767) return;
  ends.push_back(static_cast<short>(points.size() - 1));
  FT_Outline outline{};
  outline.n_points = static_cast<short>(points.size());
  outline.n_contours = static_cast<short>(ends.size());
  outline.points = points.data();
  outline.tags = tags.data();
  outline.contours = ends.data();
  // Three samples for each pixel of the box and for one more on either side, where edge coverage
  // may spill: a width of 10 gives 36 samples, or 12 pixels.
  const int32_t samples = 3 * w + 6;
  const std::unique_ptr<CPixMap> grey(CGraysRasterizer().Rasterize(outline, SPixelBox{0, 0, samples, h}));
  if (!grey || !grey->HasPixels()) return;

  const bool onCopy = dc.dibBits && dc.bufferBitmap;
  const size_t stride = dc.dibStride > 0 ? static_cast<size_t>(dc.dibStride) : static_cast<size_t>(dc.bufferWidth) * 4;
  for (int32_t row = 0; row < h; ++row) {
    const int32_t y = box.top + row;
    if (y < clip.top || y >= clip.bottom) continue;
    const uint8_t* line = grey->GetPixels() + static_cast<size_t>(row) * grey->GetRowBytes();
    for (int32_t i = 0; 3 * i + 2 < samples; ++i) {
      const int32_t x = box.left - 1 + i;
      if (x < clip.left || x >= clip.right) continue;
      const uint8_t r = line[3 * i], g = line[3 * i + 1], b = line[3 * i + 2];
      if ((r | g | b) == 0) continue;
      if (!onCopy) {
        // Without direct access to 32-bit pixels the three samples are averaged into one coverage.
        dc.BlendPixel(x, y, static_cast<uint8_t>((r + g + b) / 3), colour, 100);
        continue;
      }
      const int32_t cx = x - dc.bufferLeft, cy = y - dc.bufferTop;
      if (cx < 0 || cx >= dc.bufferWidth || cy < 0 || cy >= dc.bufferHeight) continue;
      uint8_t* p = dc.dibBits + static_cast<size_t>(cy) * stride + static_cast<size_t>(cx) * 4;
      auto mix = [](uint8_t back, uint32_t ink, uint32_t c) { return static_cast<uint8_t>((back * (255 - c) + ink * c) / 255); };
      // The bytes lie blue, green, red, so the rightmost sample drives the first byte. A coverage
      // of 85 with ink 0 over 255 leaves 170.
      p[0] = mix(p[0], plat::GetBValue(colour), b);
      p[1] = mix(p[1], plat::GetGValue(colour), g);
      p[2] = mix(p[2], plat::GetRValue(colour), r);
    }
  }
}

void InitGreyPool() { InitRasterPools(); }

void FreeGreyPool() {}
