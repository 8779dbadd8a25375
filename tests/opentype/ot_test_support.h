// What the layout model's tests share: an installed glyph-name table, small outline fonts
// and big-endian table bytes.
#pragma once

#include "engine/glyph/glyph.h"
#include "opentype/ot_coverage.h"
#include "opentype/sfnt/ot_object.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/glyph_name_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace ottest {

// A small table installed for the scope; the one before comes back after it.
class ScopedNameTable {
public:
  explicit ScopedNameTable(bool install = true) {
    table_.ReadText("%%KORVANE NAMETABLE\n0x0041 A\n0x0042 B\n0x00C0 Agrave\n0x00C1 Aacute\n0x0061 a\n0x0062 b\n");
    before_ = SetGlyphNameTable(install ? &table_ : nullptr);
  }
  ~ScopedNameTable() { SetGlyphNameTable(before_); }

private:
  GLYPHNAMETABLE table_;
  GLYPHNAMESOURCE* before_ = nullptr;
};

struct GlyphSpec {
  const char* name;  // null: unnamed
  std::vector<uint32_t> codes;
  int16_t layoutClass = 0;
};

inline std::unique_ptr<FONT> MakeFont(const std::vector<GlyphSpec>& specs) {
  auto font = std::make_unique<FONT>(0);
  for (const auto& s : specs) {
    auto* g = new GLYPH(1);
    if (s.name) g->SetName(s.name, false);
    for (uint32_t c : s.codes) g->AddUnicode(c);
    if (s.layoutClass) g->EnsureNamedPoints()->kind = s.layoutClass;
    font->AppendGlyph(g);
  }
  return font;
}

// A font of n glyphs named g0 .. g(n-1).
inline std::unique_ptr<FONT> NumberedGlyphs(int32_t n) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < n; ++i) names.push_back("g" + std::to_string(i));
  std::vector<GlyphSpec> specs;
  for (auto& name : names) specs.push_back({name.c_str(), {}});
  return MakeFont(specs);
}

// The font's glyphs ids as a glyph list.
inline OT_COVERAGE GlyphRun(FONT* font, std::initializer_list<int32_t> ids) {
  OT_COVERAGE run;
  for (int32_t id : ids) {
    OT_GLYPH g;
    g.FromFont(font, id);
    run.Append(g);
  }
  return run;
}

// Big-endian 16-bit words.
inline std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> b;
  for (int32_t w : words) {
    b.push_back(static_cast<uint8_t>(w >> 8));
    b.push_back(static_cast<uint8_t>(w));
  }
  return b;
}

inline int32_t ThrownCode(const std::function<void()>& f) {
  try {
    f();
    return 0;
  } catch (const OT_EXCEPTION& e) {
    return e.Code();
  }
}

}  // namespace ottest
