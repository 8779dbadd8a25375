// Feeds a glyph's hinting-command block through loading, saving and the renumbering of
// node insertions, removals and reorderings. The first bytes choose the glyph's node count
// and the edits; the rest is the block. A list that survives must save to a block that
// loads to the same list.

#include "../fuzz_check.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_commands.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Save(const TTH_BASIC_INTERPRETER& list) {
  int32_t length = -1;
  uint8_t* block = list.SaveCommands(&length);
  Check(length >= 0 && (length == 0) == (block == nullptr));
  std::vector<uint8_t> bytes(block, block + length);
  std::free(block);
  return bytes;
}

// The glyph's block loads and saves back to itself.
void CheckGlyphBlock(const GLYPH& g) {
  Check((g.hintCommands == nullptr) == (g.hintCommandsLength == 0));
  if (!g.hintCommands) return;
  TTH_BASIC_INTERPRETER list;
  list.LoadCommands(g.hintCommands, g.hintCommandsLength, 0);
  std::vector<uint8_t> again = Save(list);
  Check(again == std::vector<uint8_t>(g.hintCommands, g.hintCommands + g.hintCommandsLength));
}

void Line(GLYPH& g, int16_t x, int16_t y, uint16_t kind) {
  NODE n;
  n.Set(1, kind, nullptr);
  NODE::SetPoint(n.bytes, 1, 0, 0, {x, y});
  g.AppendNode(n.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int32_t nodes = 1 + data[0] % 40, at = data[1] % 48, count = 1 + data[2] % 5;
  const int32_t shift = int8_t(data[3]);
  const uint8_t seed = data[4], which = data[5];
  const uint8_t* block = data + 6;
  const int32_t length = static_cast<int32_t>(size - 6);

  // The list alone: load, save, load again.
  TTH_BASIC_INTERPRETER list;
  list.LoadCommands(block, length, shift);
  Check(list.Count() <= length);
  std::vector<uint8_t> saved = Save(list);
  TTH_BASIC_INTERPRETER back;
  back.LoadCommands(saved.data(), static_cast<int32_t>(saved.size()), 0);
  Check(back.Count() == list.Count());
  Check(Save(back) == saved);

  // The block on a glyph, through the three renumberings.
  GLYPH g(1);
  Line(g, 0, 0, NODE_MOVE);
  for (int32_t i = 1; i < nodes; ++i) Line(g, int16_t(i * 10), int16_t((i * seed) % 101), NODE_LINE);
  GLYPHHINTS* h = g.EnsureHints();
  h->AddLink(kHorizontal, {seed % nodes, (seed / 7) % nodes});
  h->AddLink(kVertical, {(seed / 3) % nodes, -1 - (seed & 1)});
  h->AddReplacement(kReplaceMarker, (seed % nodes) * (seed & 2 ? -1 : 1));
  if (length > 0) {
    g.hintCommands = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    std::memcpy(g.hintCommands, block, static_cast<size_t>(length));
    g.hintCommandsLength = length;
  }
  g.currentNode = at % nodes;
  g.selectedItem = seed % nodes;
  g.selectedKind = 1;

  switch (which % 3) {
    case 0:
      g.OnNodesInserted(at, count);
      break;
    case 1:
      g.OnNodesRemoved(nullptr, at % nodes, count);
      break;
    default: {
      std::vector<int32_t> table(static_cast<size_t>(nodes) + 2 - (seed & 1));
      for (size_t i = 0; i < table.size(); ++i)
        table[i] = (i * 7 + seed) % 5 == 0 ? -1 : int32_t((i * 3 + seed) % (nodes + 2));
      g.RemapNodeIndices(table.data(), static_cast<int32_t>(table.size()));
      break;
    }
  }
  CheckGlyphBlock(g);
  for (int32_t type : {kHorizontal, kVertical}) Check(!g.hints->Links(type) || g.hints->LinkCount(type) > 0);
  return 0;
}
