// Fonts for the font-operation tests: glyphs made from a name and Unicode values, a client
// that records the font's notifications, and a fixture with the shipped glyph-name table.
#pragma once

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "outlinefont_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace outlinefonttest {

inline GLYPH* NewGlyph(const char* name, std::initializer_list<int32_t> codes = {}, int32_t masters = 1) {
  auto* g = new GLYPH(masters);
  if (name) g->SetName(name, false);
  for (int32_t c : codes) g->AddUnicode(static_cast<uint32_t>(c));
  return g;
}

inline std::string NameAt(const FONT& font, int32_t i) {
  const GLYPH* g = font.GetGlyph(i);
  return g ? (g->Name() ? g->Name() : "(unnamed)") : "(none)";
}

inline std::vector<std::string> Names(const FONT& font) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) out.push_back(NameAt(font, i));
  return out;
}

inline std::vector<int32_t> Codes(const GLYPH* g) {
  std::vector<int32_t> out;
  for (int32_t k = 0; g && k < g->UnicodeCount(); ++k) out.push_back(g->GetUnicode(k));
  return out;
}

// A square contour from (x0, y0) to (x1, y1) in the master; the first call makes the nodes.
inline void Square(GLYPH& g, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t master = 0) {
  const PACKEDPOINT corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const int32_t m = g.Masters();
  if (g.NodeCount() == 0) {
    for (int32_t k = 0; k < 4; ++k) {
      NODE n;
      PACKEDPOINT points[kMasterCapacity] = {};
      n.Set(m, k ? NODE_LINE : NODE_MOVE, points);
      g.AppendNode(n.bytes);
    }
  }
  for (int32_t k = 0; k < 4; ++k) NODE::SetPoint(g.GetNode(k), m, 0, master, corners[k]);
}

// A glyph whose master m is advance + 100 m wide.
inline GLYPH* Letter(const char* name, int16_t advance, int32_t masters = 1) {
  GLYPH* g = NewGlyph(name, {}, masters);
  for (int32_t m = 0; m < masters; ++m) g->metrics[m].x = static_cast<int16_t>(advance + 100 * m);
  return g;
}

// One notification as the client saw it.
struct NOTICE {
  int32_t event;
  int32_t a;  // the index (events 0 and 1) or the old index (event 2)
  int32_t b;  // the new index (event 2)

  bool operator==(const NOTICE& o) const { return event == o.event && a == o.a && b == o.b; }
};

inline std::vector<NOTICE>& Notices() {
  static std::vector<NOTICE> notices;
  return notices;
}

inline int32_t RecordNotice(int32_t event, FONT*, intptr_t argument) {
  NOTICE n{event, 0, 0};
  if (event == 2) {
    const auto* pair = reinterpret_cast<const int32_t*>(argument);
    n.a = pair[0];
    n.b = pair[1];
  } else if (event != 3) {
    n.a = static_cast<int32_t>(argument);
  }
  Notices().push_back(n);
  return 0;
}

// Data folders in a temporary folder, the shipped glyph-name table installed.
class FontTest : public DataFolderTest {
protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    Notices().clear();
    GLYPHNAMETABLE* table = CreateGlyphNameTable();
    ASSERT_TRUE(table->Read(ShippedData() + "mapping/glyphnames.txt"));
  }
};

}  // namespace outlinefonttest
