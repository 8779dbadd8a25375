// Files of the editor's older form built record by record, and a font's glyphs written as one.
#pragma once

#include "engine/glyph/glyph.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kgxold {

using Bytes = std::vector<uint8_t>;

inline Bytes U16s(std::initializer_list<int32_t> values) {
  Bytes out;
  for (int32_t v : values) out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  return out;
}

inline Bytes U32s(std::initializer_list<uint32_t> values) {
  Bytes out;
  for (uint32_t v : values)
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
  return out;
}

inline Bytes Floats(std::initializer_list<float> values) {
  Bytes out;
  for (float f : values) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Bytes b = U32s({bits});
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline void AppendPoint(Bytes& out, int32_t x, int32_t y, int32_t flags) {
  const Bytes b = U16s({x, y});
  out.insert(out.end(), b.begin(), b.end());
  out.push_back(static_cast<uint8_t>(flags));
}

// Point flags: 0x00 line, 0x10 contour start, 0x41..0x43 curve points, 0x50 fragment.
inline Bytes Points(std::initializer_list<std::initializer_list<int32_t>> points) {
  Bytes out;
  for (auto p : points) AppendPoint(out, p.begin()[0], p.begin()[1], p.begin()[2]);
  return out;
}

inline Bytes Component(double xScale, double yScale, float dx, float dy, int32_t code) {
  Bytes out(16);
  std::memcpy(out.data(), &xScale, 8);
  std::memcpy(out.data() + 8, &yScale, 8);
  return Cat({out, Floats({dx, dy}), U16s({code})});
}

struct Record {
  uint16_t key;
  Bytes payload;
};
using Records = std::vector<Record>;

// The records between the file's and the font's opening and closing ones; payloads of more than
// 65,535 bytes take the long head.
inline Bytes File(const Records& records, uint8_t version = 1) {
  Bytes out = {0xFF, 'Q', 'Z', 'R', 10, 13, version, 0};
  Bytes first = U32s({44, 7});
  out.insert(out.end(), first.begin(), first.end());
  out.resize(44);
  Records all = {{1, {}}, {4, {}}};
  all.insert(all.end(), records.begin(), records.end());
  all.push_back({5, {}});
  all.push_back({2, {}});
  for (const Record& r : all) {
    const uint32_t n = static_cast<uint32_t>(r.payload.size());
    const Bytes head = n > 0xFFFF ? U16s({r.key | 0x8000, static_cast<int32_t>(n & 0xFFFF), static_cast<int32_t>(n >> 16)})
                                  : U16s({r.key, static_cast<int32_t>(n)});
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), r.payload.begin(), r.payload.end());
  }
  return out;
}

// A one-master glyph's nodes as point records.
inline Bytes OutlinePoints(const GLYPH& g) {
  Bytes out;
  for (int32_t i = 0; i < g.NodeCount(); ++i) {
    const uint8_t* node = g.GetNode(i);
    auto point = [&](int32_t j, int32_t flags) {
      const PACKEDPOINT p = NODE::Point(node, 1, j, 0);
      AppendPoint(out, p.x, p.y, flags);
    };
    switch (NODE::Kind(node)) {
      case NODE_MOVE: point(0, 0x10); break;
      case NODE_CURVE:
        // Drawing order: the controls, then the end the node keeps first.
        point(1, 0x41);
        point(2, 0x42);
        point(0, 0x43);
        break;
      default: point(0, 0x00); break;
    }
  }
  return out;
}

// The glyphs in a glyph block, each with its outline, advance and name; the first 640 known by
// their code.
inline Records GlyphBlock(const std::vector<std::unique_ptr<GLYPH>>& glyphs) {
  Records out = {{259, {}}};
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GLYPH& g = *glyphs[i];
    out.push_back({1230, {}});
    if (i < 640) out.push_back({1200, U16s({static_cast<int32_t>(i)})});
    out.push_back({1217, U16s({g.metrics[0].x})});
    out.push_back({1201, OutlinePoints(g)});
    out.push_back({1232, Text("g" + std::to_string(i))});
    out.push_back({1231, {}});
  }
  out.push_back({515, {}});
  return out;
}

struct READ {
  bool ok = false;
  std::unique_ptr<FONT> font;
  uint32_t headerValue = 0;
  int64_t points = 0;  // of the outlines' allowance
};

inline READ ReadOld(Bytes bytes) {
  bytes.reserve(bytes.size() + 1);
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  KGX_READER reader(&file);
  READ out;
  out.ok = reader.ReadOldFont(out.font);
  out.headerValue = reader.oldHeaderValue;
  out.points = reader.oldPoints;
  return out;
}

}  // namespace kgxold
