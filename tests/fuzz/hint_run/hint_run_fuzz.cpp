// Runs a random command block on a random glyph of a small font: at a size, stored back in
// its normalised order, and carried into a second font; with a flag, stem hints of any nodes
// are first made into commands by the automatic hinter. The first bytes choose the glyph,
// the fonts and the size; the rest is the block.

#include "../fuzz_check.h"
#include "outlinefont/font/font.h"
#include "engine/glyph/glyph_hints.h"
#include "truetype/hinting/hint_interpreter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void AddZones(FONT& font, uint8_t seed, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    NAMEDSPAN z;
    z.position = static_cast<int16_t>((seed * 37 + i * 211) % 1600 - 300);
    z.width = static_cast<int16_t>((seed + i * 7) % 40 - 5);
    (i % 2 ? font.ttInfo.topZones : font.ttInfo.bottomZones).Append(&z, 1);
  }
}

void AddStems(FONT& font, uint8_t seed, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    FONTSTEM s(20 + (seed * 13 + i * 29) % 200, font.info.unitsPerEm);
    if (seed & 4) std::memset(s.thresholds, 0, sizeof s.thresholds);
    (i % 2 ? font.ttInfo.hStems : font.ttInfo.vStems).Append(&s, 1);
  }
}

std::vector<uint8_t> Stored(const GLYPH& g) { return {g.hintCommands, g.hintCommands + g.hintCommandsLength}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int32_t nodes = 1 + data[0] % 24, ppem = data[1] % 4 == 0 ? data[2] : 6 + data[2] % 80;
  const uint8_t seed = data[3], zones = data[4] % 14, stems = data[5] % 6, flags = data[6], upmSeed = data[7];
  const uint8_t* block = data + 8;
  const auto length = static_cast<int32_t>(size - 8);

  auto font = std::make_unique<FONT>(0);
  font->info.unitsPerEm = static_cast<uint16_t>(upmSeed == 0 ? 0 : 16 * (1 + upmSeed % 128));
  AddZones(*font, seed, zones);
  AddStems(*font, seed, stems);
  if (flags & 1) font->ttInfo.SetZoneDelta(seed % 4, ppem, static_cast<int8_t>(seed));

  auto* g = new GLYPH(1);
  font->AddGlyph(g, 0);
  for (int32_t i = 0; i < nodes; ++i) {
    NODE n;
    n.Init();
    const bool start = i == 0 || (flags & 2 && i % 5 == 0);
    NODE::SetHeader(n.bytes, start ? NODE_MOVE : (i * seed) % 3 == 0 ? NODE_OFFCURVE : NODE_LINE);
    NODE::SetPoint(n.bytes, 1, 0, 0, {int16_t((i * 97 + seed) % 900 - 100), int16_t((i * seed * 31) % 1000 - 200)});
    g->AppendNode(n.bytes);
  }
  if (g->MetricsCount() > 0) g->metrics[0].x = static_cast<int16_t>(seed * 5);
  if (length > 0) {
    g->hintCommands = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    std::memcpy(g->hintCommands, block, static_cast<size_t>(length));
    g->hintCommandsLength = length;
  }

  TTH_INTERPRETER in;
  in.SetFontAndGlyph(g, font.get());
  in.LoadGlyphCommands(g);
  if (flags & 16) {
    // Stem hints of any nodes, even missing ones, made into commands by the automatic hinter.
    GLYPHHINTS* h = g->EnsureHints();
    for (int32_t k = 0; k < 1 + seed % 5; ++k) {
      const auto pick = [&](int32_t salt) { return (seed * (k + 3) + salt * 7) % (nodes + 3) - 1; };
      h->AddLink(k % 2 ? kVertical : kHorizontal, {pick(1), pick(2)});
    }
    if (flags & 32) g->flags |= 0x40000000u;
    in.AutoHint(g, static_cast<uint32_t>(seed) | static_cast<uint32_t>(upmSeed) << 8);
    for (int32_t k = 0; k < in.Count(); ++k) Check(in.PointsInRange(*in.Command(k)));
  }
  in.Run(ppem, flags & 8);
  Check(in.PointCount() == nodes + 2);
  for (int32_t k = 0; k < in.Count(); ++k) in.Command(k)->Prepare(in);
  in.ReassignZones();
  in.RefreshStems();
  in.StoreCommands(g);

  // A stored list is normalised and sorted: storing it again changes nothing.
  const std::vector<uint8_t> stored = Stored(*g);
  TTH_INTERPRETER again;
  again.SetFontAndGlyph(g, font.get());
  again.LoadGlyphCommands(g);
  again.StoreCommands(g);
  Check(Stored(*g) == stored);
  again.Run(-1, 1);

  auto other = std::make_unique<FONT>(0);
  other->info.unitsPerEm = 1000;
  AddZones(*other, static_cast<uint8_t>(seed + 1), 14 - zones);
  AddStems(*other, static_cast<uint8_t>(seed * 3), stems / 2);
  TTH_INTERPRETER target;
  target.SetFont(other.get());
  target.TransferGlyphCommands(font.get(), g, font->glyphs.get());
  Check(other->ttInfo.topZones.Count() <= 12 || other->ttInfo.topZones.Count() == (14 - zones) / 2);
  return 0;
}
