#include "outlineview/system_glyphs.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/engine_prefs.h"
#include "engine/curves/spline_points.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/simple_iterator.h"
#include "platform/core/code_page.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The high word of a 16.16 value: its floor.
int32_t Whole(const uint8_t* p) { return static_cast<int32_t>(Le32(p)) >> 16; }

// The character as the platform's outline call takes it: itself through the wide call, else
// a byte of the system's code page.
bool OutlineCode(uint32_t ch, char32_t* code) {
  if (EnginePrefs().unicodeOutlines) {
    *code = ch;
    return true;
  }
  if (ch > 0xFF) return false;
  const std::u32string text = plat::DecodeCp1252(std::string(1, static_cast<char>(ch)));
  if (text.size() != 1) return false;
  *code = text[0];
  return true;
}

}  // namespace

bool ReadSystemOutline(const uint8_t* data, uint32_t size, int32_t dx, int32_t dy, std::vector<SYSTEMPOINT>* out) {
  constexpr uint32_t kHeader = 16, kCurveHeader = 4, kPoint = 8;
  uint32_t at = 0;
  while (at < size) {
    if (size - at < kHeader) return false;
    const uint32_t bytes = Le32(data + at);
    if (bytes < kHeader || bytes > size - at) return false;
    const uint8_t* polygon = data + at;
    out->push_back({Whole(polygon + 8) + dx, Whole(polygon + 12) + dy, 1, 1});
    uint32_t q = kHeader;
    while (q < bytes) {
      if (bytes - q < kCurveHeader) return false;
      const uint16_t type = Le16(polygon + q);
      const uint32_t count = Le16(polygon + q + 2);
      q += kCurveHeader;
      if (count > (bytes - q) / kPoint) return false;
      for (uint32_t k = 0; k < count; ++k, q += kPoint) {
        const bool on = type != plat::TT_PRIM_QSPLINE || k + 1 == count;
        out->push_back({Whole(polygon + q) + dx, Whole(polygon + q + 4) + dy, static_cast<uint8_t>(on), 0});
      }
    }
    at += bytes;
  }
  return true;
}

int16_t GetSystemGlyphOutline(CONTOUR_ITERATOR* sink, plat::DC& dc, uint32_t ch, int32_t dx, int32_t dy) {
  const plat::Font* font = dc.GetFont();
  char32_t code = 0;
  if (!font || !OutlineCode(ch, &code)) return 0;
  plat::GlyphMetrics metrics;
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

void BuildDigitGlyphs(GLYPH* out[10]) {
  plat::FontDesc desc;
  desc.height = -500;
  desc.weight = plat::FW_NORMAL;
  desc.charSet = 0;
  desc.outPrecision = 4;
  desc.faceName = "Arial";
  const plat::Font font(desc);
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
    set[c] = nullptr;
  }
}

GLYPH* BuildNumberGlyph(GLYPH* const digits[10], uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", n);
  auto g = std::make_unique<GLYPH>(1);
  int32_t advance = 0;
  NODE node;
  for (const char* c = text; *c; ++c) {
    const GLYPH* digit = digits[*c - '0'];
    if (!digit) continue;
    const PACKEDPOINT offset{static_cast<int16_t>(advance), 200};
    for (int32_t i = 0; i < digit->NodeCount(); ++i) {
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
