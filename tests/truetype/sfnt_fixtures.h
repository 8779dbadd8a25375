// Small sfnt fonts built byte by byte for the sfnt library's tests.
#pragma once

#include "foundation/ttf_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sfnttest {

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
  Bytes& tag(const char* t) { return u8(t[0]).u8(t[1]).u8(t[2]).u8(t[3]); }
  Bytes& raw(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

inline uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}
inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{U16At(b, at)} << 16) | U16At(b, at + 2);
}

// An sfnt file of the given tables, in the order given, each padded to 4 bytes.
inline std::vector<uint8_t> MakeFont(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& tables) {
  Bytes out;
  out.u32(0x00010000).u16(static_cast<uint32_t>(tables.size())).u16(0).u16(0).u16(0);
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
  for (const auto& [tag, data] : tables) {
    out.tag(tag.c_str()).u32(0).u32(offset).u32(static_cast<uint32_t>(data.size()));
    offset += (static_cast<uint32_t>(data.size()) + 3) & ~3u;
  }
  for (const auto& [tag, data] : tables) {
    out.raw(data);
    while (out.b.size() % 4) out.u8(0);
  }
  return out.b;
}

inline std::vector<uint8_t> Head(int16_t indexToLocFormat, uint16_t unitsPerEm = 1000) {
  Bytes h;
  h.u32(0x00010000).u32(0).u32(0).u32(0x5F0F3CF5).u16(0).u16(unitsPerEm);
  h.u32(0).u32(0).u32(0).u32(0);
  h.u16(0).u16(0).u16(0).u16(0).u16(0).u16(9).u16(2).u16(static_cast<uint16_t>(indexToLocFormat)).u16(0);
  return h.b;
}

inline std::vector<uint8_t> Maxp(uint16_t numGlyphs) {
  Bytes m;
  m.u32(0x00010000).u16(numGlyphs);
  for (int i = 0; i < 13; ++i) m.u16(i == 4 ? 1 : 0);
  return m.b;
}

inline std::vector<uint8_t> Hhea(uint16_t numberOfHMetrics) {
  Bytes h;
  h.u32(0x00010000);
  for (int i = 0; i < 15; ++i) h.u16(0);
  h.u16(numberOfHMetrics);
  return h.b;
}

// A font of the given glyph records with long loca entries and full metrics.
inline std::vector<uint8_t> GlyphFont(const std::vector<std::vector<uint8_t>>& glyphs) {
  Bytes glyf, loca, hmtx;
  loca.u32(0);
  for (const auto& g : glyphs) {
    glyf.raw(g);
    while (glyf.b.size() % 4) glyf.u8(0);
    loca.u32(static_cast<uint32_t>(glyf.b.size()));
    hmtx.u16(500).u16(0);
  }
  return MakeFont({{"head", Head(1)},
                   {"hhea", Hhea(static_cast<uint16_t>(glyphs.size()))},
                   {"maxp", Maxp(static_cast<uint16_t>(glyphs.size()))},
                   {"hmtx", hmtx.b},
                   {"loca", loca.b},
                   {"glyf", glyf.b}});
}

// A simple glyph record: contours of on-curve points.
inline std::vector<uint8_t> SimpleGlyph(const std::vector<std::vector<std::array<int16_t, 2>>>& contours) {
  Bytes g;
  int16_t x0 = 0x7FFF, y0 = 0x7FFF, x1 = -0x7FFF, y1 = -0x7FFF;
  for (const auto& c : contours)
    for (const auto& p : c) {
      x0 = std::min(x0, p[0]);
      y0 = std::min(y0, p[1]);
      x1 = std::max(x1, p[0]);
      y1 = std::max(y1, p[1]);
    }
  g.u16(static_cast<uint16_t>(contours.size())).u16(x0).u16(y0).u16(x1).u16(y1);
  uint32_t points = 0;
  for (const auto& c : contours) {
    points += static_cast<uint32_t>(c.size());
    g.u16(points - 1);
  }
  g.u16(0);  // no instructions
  std::vector<std::array<int16_t, 2>> all;
  for (const auto& c : contours) all.insert(all.end(), c.begin(), c.end());
  for (size_t i = 0; i < all.size(); ++i) g.u8(0x01);  // on curve, word deltas
  for (int axis = 0; axis < 2; ++axis) {
    int32_t previous = 0;
    for (const auto& p : all) {
      g.u16(static_cast<uint16_t>(p[axis] - previous));
      previous = p[axis];
    }
  }
  return g.b;
}

// The written bytes of one table of a font file.
inline std::vector<uint8_t> TableOf(const std::vector<uint8_t>& file, const char* tag) {
  for (int i = 0; i < U16At(file, 4); ++i) {
    const size_t at = 12 + 16 * static_cast<size_t>(i);
    if (std::equal(tag, tag + 4, file.begin() + static_cast<ptrdiff_t>(at)))
      return std::vector<uint8_t>(file.begin() + U32At(file, at + 8),
                                  file.begin() + U32At(file, at + 8) + U32At(file, at + 12));
  }
  return {};
}

// The bytes of a memory file.
inline std::vector<uint8_t> FileBytes(TTF_FILE_RAM& file) {
  return std::vector<uint8_t>(file.GetData(), file.GetData() + file.Length());
}

}  // namespace sfnttest

#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

namespace sfnttest {

// One table of the font as written; the write's error through `error`, else expected 0.
inline std::vector<uint8_t> WrittenTable(TTF& font, const char* tag, int32_t* error = nullptr) {
  TTF_FILE_RAM out(4096);
  font.Write(&out);
  if (error) *error = font.GetError();
  else EXPECT_EQ(font.GetError(), 0);
  return TableOf(FileBytes(out), tag);
}

}  // namespace sfnttest

#include <memory>

namespace sfnttest {

// A font read from bytes it keeps, with the file it reads from.
struct LoadedFont {
  explicit LoadedFont(std::vector<uint8_t> data, int32_t flags = TTF::kLazyOutlines)
      : bytes(std::move(data)), file(bytes.data(), static_cast<int32_t>(bytes.size())), font(flags) {
    font.Read(&file);
  }
  std::vector<uint8_t> bytes;
  TTF_FILE_RAM file;
  TTF font;
};

// A composite glyph record of (flags, glyph, arg1, arg2) components; the writer's bits
// (more components) are set here.
inline std::vector<uint8_t> CompositeGlyph(const std::vector<std::array<int32_t, 4>>& components) {
  Bytes g;
  g.u16(0xFFFF).u16(0).u16(0).u16(0).u16(0);
  for (size_t i = 0; i < components.size(); ++i) {
    const auto& c = components[i];
    const uint32_t flags = static_cast<uint32_t>(c[0]) | (i + 1 < components.size() ? 0x20 : 0) | 0x01;
    g.u16(flags).u16(static_cast<uint32_t>(c[1])).u16(static_cast<uint32_t>(c[2])).u16(static_cast<uint32_t>(c[3]));
  }
  return g.b;
}

}  // namespace sfnttest
