// Small hand-made glyphs and fonts for the hinting tests.
#pragma once

#include "outlinefont/font/font.h"
#include "truetype/hinting/hint_interpreter.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

namespace hinttest {

struct Node {
  int16_t x, y;
  uint8_t kind = NODE_LINE;
};

// Contours of nodes; the first node of each contour is a move.
inline std::unique_ptr<GLYPH> MakeGlyph(const std::vector<std::vector<Node>>& contours, int16_t advance = 600) {
  auto g = std::make_unique<GLYPH>(1);
  for (const auto& contour : contours) {
    bool first = true;
    for (Node n : contour) {
      NODE node;
      node.Init();
      NODE::SetHeader(node.bytes, first ? NODE_MOVE : n.kind);
      NODE::SetPoint(node.bytes, 1, 0, 0, {n.x, n.y});
      g->AppendNode(node.bytes);
      first = false;
    }
  }
  if (g->MetricsCount() > 0) g->metrics[0].x = advance;
  return g;
}

inline NAMEDSPAN Zone(int16_t position, int16_t width) {
  NAMEDSPAN z;
  z.position = position;
  z.width = width;
  return z;
}

// A stem of that width whose thresholds are left 0 (pixels by rounding), or the given ones.
inline FONTSTEM Stem(uint16_t width, std::initializer_list<uint16_t> thresholds = {}) {
  FONTSTEM s;
  s.width = width;
  int32_t i = 0;
  for (uint16_t t : thresholds) s.thresholds[i++] = t;
  return s;
}

struct FontRecipe {
  int32_t upm = 1000;
  std::vector<NAMEDSPAN> bottom = {};
  std::vector<NAMEDSPAN> top = {};
  std::vector<FONTSTEM> hStems = {};
  std::vector<FONTSTEM> vStems = {};
};

inline std::unique_ptr<FONT> MakeFont(const FontRecipe& recipe) {
  auto font = std::make_unique<FONT>(0);
  font->info.unitsPerEm = static_cast<uint16_t>(recipe.upm);
  for (const NAMEDSPAN& z : recipe.bottom) font->ttInfo.bottomZones.Append(&z, 1);
  for (const NAMEDSPAN& z : recipe.top) font->ttInfo.topZones.Append(&z, 1);
  for (const FONTSTEM& s : recipe.hStems) font->ttInfo.hStems.Append(&s, 1);
  for (const FONTSTEM& s : recipe.vStems) font->ttInfo.vStems.Append(&s, 1);
  return font;
}

// Appends a command of the interpreter's own classes.
inline TTH_COMMAND* Add(TTH_BASIC_INTERPRETER& in, int32_t type, std::initializer_list<int32_t> params) {
  TTH_COMMAND* c = in.CreateCommand(type);
  int32_t i = 0;
  for (int32_t p : params) c->params[i++] = p;
  in.AppendCommand(c);
  return c;
}

inline std::vector<uint8_t> Saved(const TTH_BASIC_INTERPRETER& in) {
  int32_t length = 0;
  uint8_t* block = in.SaveCommands(&length);
  std::vector<uint8_t> bytes(block, block + length);
  std::free(block);
  return bytes;
}

// (type, first params) of every command, for comparing lists.
inline std::vector<std::vector<int32_t>> Listing(const TTH_BASIC_INTERPRETER& in) {
  std::vector<std::vector<int32_t>> out;
  for (int32_t k = 0; k < in.Count(); ++k) {
    const TTH_COMMAND* c = in.Command(k);
    std::vector<int32_t> row{c->type};
    for (int32_t i = 0; i < c->paramCount; ++i) row.push_back(c->params[i]);
    out.push_back(row);
  }
  return out;
}

}  // namespace hinttest
