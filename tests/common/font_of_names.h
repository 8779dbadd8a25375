// An outline font of one empty glyph per name, for the layout tests and benchmarks that need a
// font's glyph order but none of its outlines. Header-only: the includer links outlinefont.
#pragma once

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"

#include <memory>
#include <string>
#include <vector>

inline std::unique_ptr<FONT> FontOfNames(const std::vector<std::string>& names) {
  auto font = std::make_unique<FONT>(0);
  for (const std::string& name : names) {
    auto* g = new GLYPH(1);
    g->SetName(name.c_str(), false);
    font->AppendGlyph(g);
  }
  return font;
}
