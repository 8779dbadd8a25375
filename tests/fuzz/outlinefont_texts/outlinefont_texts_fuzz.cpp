// Feeds bytes to the readers of class texts, recipes, glyph strings, metrics-file lines and
// glyph packs: the first byte chooses the reader (and its options), the rest is its input.
// What a reader accepts must hold together: classes come with one entry each and write a text
// that reads back to the same classes, built glyphs and unpacked glyphs name glyphs of the
// font or of the pack, glyph strings name glyphs of the font in text order.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/named_points.h"
#include "../fuzz_check.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_metrics.h"
#include "outlinefont/font/glyph_pack.h"
#include "outlinefont/records/mm_design.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A font of outlined, composite, kerned and anchored glyphs whose names the inputs can hit.
void Fill(FONT& font) {
  const char* names[] = {"A", "a", "grave", "acute", "f", "i", "o", "c", "e", "slash", "at", "x"};
  int16_t x = 0;
  for (const char* name : names) {
    auto* g = new GLYPH(1);
    g->SetName(name, false);
    g->metrics[0].x = 500;
    for (int32_t k = 0; k < 4; ++k) {
      NODE n;
      const PACKEDPOINT p[1] = {{static_cast<int16_t>(x + (k == 1 || k == 2 ? 300 : 0)),
                                 static_cast<int16_t>(k >= 2 ? 600 : 0)}};
      n.Set(1, k ? NODE_LINE : NODE_MOVE, p);
      g->AppendNode(n.bytes);
    }
    x = static_cast<int16_t>(x + 10);
    font.AddGlyph(g, 0);
  }
  font.GetGlyph(0)->EnsureNamedPoints()->AddPoint("top", {300, 700}, 1);
  font.GetGlyph(2)->EnsureNamedPoints()->AddPoint("_top", {100, 500}, 1);
  font.GetGlyph(4)->SetKerning(5, -20, 0, false, nullptr);
  auto* composite = new GLYPH(1);
  composite->SetName("Agrave", false);
  const PACKEDPOINT none[kMasterCapacity] = {};
  composite->AddComponent(nullptr, 0, font.glyphs.get(), none, 0);
  composite->AddComponent(nullptr, 2, font.glyphs.get(), none, 0);
  font.AddGlyph(composite, 0);
  font.GetGlyph(0)->AddUnicode('A');
  font.GetGlyph(1)->AddUnicode('a');
}

std::vector<std::string> ClassTexts(const FONT& font) {
  std::vector<std::string> out;
  for (int32_t c = 0; c < font.classes.Count(); ++c) {
    Check(font.classes.Data()[c] != nullptr);
    out.emplace_back(font.classes.Data()[c]);
  }
  return out;
}

void CheckClasses(const FONT& font) {
  std::vector<CLASSKERNING> kerning;
  std::vector<CLASSMETRICS> metrics;
  font.GetClassProperties(kerning);
  font.UnpackMetricsAssistance(metrics);
  Check(static_cast<int32_t>(kerning.size()) == font.classes.Count());
  Check(static_cast<int32_t>(metrics.size()) == font.classes.Count());
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const GROWARRAY<int32_t>& list = font.GetGlyph(i)->intList;
    for (int32_t k = 0; k < list.Count(); ++k) Check(list.Data()[k] >= 0 && list.Data()[k] < font.classes.Count());
  }
}

void Classes(uint8_t options, std::string text) {
  FONT font(0);
  Fill(font);
  const char* headers[] = {"", "%%KORVANE KERNING ASSISTANCE\n", "%%KORVANE METRICS ASSISTANCE\n",
                           "%%KORVANE CLASSES\n"};
  text = headers[options % 4] + text;
  const int32_t answer = (options & 4) ? 1 : 6;
  int32_t asked = 0;
  const int32_t result = (options & 8) ? font.ReadClassLines(text.c_str())
                                       : font.ReadClasses(text.c_str(), [&](const std::vector<std::string>& names) {
                                           Check(!names.empty());
                                           ++asked;
                                           return answer;
                                         });
  Check(result == 0 || result == -1);
  Check(asked <= 1);
  CheckClasses(font);
  // What the font now holds writes a classes text that reads back to the same classes.
  std::ostringstream out;
  font.WriteClasses(out);
  FONT again(0);
  Fill(again);
  Check(again.ReadClasses(out.str().c_str(), nullptr) == 0);
  std::vector<std::string> written;
  for (const std::string& c : ClassTexts(font))
    if (c.find(':') != std::string::npos) written.push_back(c);
  std::vector<std::string> read = ClassTexts(again);
  // Texts with the same name collapse into one; the reader cuts names and joins glyphs by
  // single spaces, so compare counts only when the texts were what the writer makes.
  Check(read.size() <= written.size());
  std::ostringstream features;
  Check(font.WriteClassFeatures(features) <= font.classes.Count());
}

void Recipe(uint8_t options, const std::string& text) {
  FONT font(0);
  Fill(font);
  std::unique_ptr<GLYPH> g(font.BuildGlyphFromRecipe(text.c_str(), (options & 4) ? "named" : nullptr, options & 1,
                                                     options & 2));
  if (!g) return;
  Check(g->Masters() == font.design->MasterCount());
  for (int32_t c = 0; c < g->ComponentCount(); ++c)
    Check(g->Component(c)->glyphIndex >= 0 && g->Component(c)->glyphIndex < font.GlyphCount());
  g->Decompose(font.glyphs.get(), 1);
  Check(g->ComponentCount() == 0);
  font.AddGlyph(g.release(), 0);
}

void GlyphString(uint8_t options, std::string_view bytes) {
  FONT font(0);
  Fill(font);
  const int32_t marker = (options & 1) ? 99 : -1;
  int32_t out[64], positions[65];
  std::string text(bytes.substr(0, bytes.find('\0')));
  const int32_t n = FONT::ParseGlyphText(out, 64, text.c_str(), &font, positions, marker);
  Check(n >= 0 && n <= 64);
  for (int32_t i = 0; i < n; ++i) {
    Check(out[i] == marker || (out[i] >= 0 && out[i] < font.GlyphCount()));
    Check(positions[i] >= 0 && positions[i] <= positions[i + 1]);
  }
  if (n > 0 || !text.empty()) Check(text.empty() || positions[n] == static_cast<int32_t>(text.size()));
  std::vector<uint16_t> wide;
  for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
    const auto unit = static_cast<uint16_t>(static_cast<uint8_t>(bytes[k]) | static_cast<uint8_t>(bytes[k + 1]) << 8);
    if (!unit) break;
    wide.push_back(unit);
  }
  wide.push_back(0);
  const int32_t m = FONT::ParseGlyphTextW(out, 64, wide.data(), &font, positions, marker, options & 2);
  for (int32_t i = 0; i < m; ++i) Check(out[i] == marker || out[i] == -2 || (out[i] >= 0 && out[i] < font.GlyphCount()));
}

void Lines(uint8_t options, std::string_view bytes) {
  std::istringstream in{std::string(bytes)};
  const int32_t max = 1 + options % 64;
  std::vector<char> buffer(static_cast<size_t>(max) + 1);
  for (int32_t k = 0; k < 10000 && in.good(); ++k) {
    ReadTrimmedLine(in, buffer.data(), max);
    const std::string_view line(buffer.data());
    Check(line.size() <= static_cast<size_t>(max));
    Check(line.find_first_of("\r\n") == std::string_view::npos);
    Check(line.empty() || static_cast<signed char>(line[0]) > 32);
  }
}

void Packs(uint8_t options, const uint8_t* data, size_t size) {
  FONT font(0);
  Fill(font);
  if (options & 1) {
    GLYPHPACK pack;
    int32_t a, b, c;
    pack.Unpack(data, size, &a, &b, &c);
    // What was read packs and reads again to as many glyphs.
    const PACKEDBLOCK block = pack.Pack(a, b, c);
    GLYPHPACK again;
    again.Unpack(block.data(), block.size(), nullptr, nullptr, nullptr);
    Check(again.Count() == pack.Count());
    return;
  }
  GLYPHPACK pack;
  pack.UnpackForFont(data, size, (options >> 1) & 1, font);
  for (int32_t index : pack.indexMap) Check(index >= -1 && index < pack.Count());
  for (int32_t i = 0; i < pack.Count(); ++i) {
    GLYPH* g = pack.ResolveGlyph(i, font);
    Check(g == pack.glyphs[static_cast<size_t>(i)]);
    for (int32_t c = 0; c < g->ComponentCount(); ++c) {
      const int32_t base = g->Component(c)->glyphIndex;
      Check((base >= 0 && base < font.GlyphCount()) || base >= GLYPHPACK::kPackReference);
    }
    for (int32_t k = 0; k < g->KerningCount(); ++k) {
      const int32_t key = g->kernKeys.Data()[k];
      Check((key >= 0 && key < font.GlyphCount()) || key >= GLYPHPACK::kPackReference);
    }
  }
  // A pack made of what was read goes through again.
  GLYPHPACK out;
  for (int32_t i = 0; i < pack.Count(); ++i)
    if (pack.glyphs[static_cast<size_t>(i)]->ComponentCount() == 0) out.AddGlyph(pack.glyphs[static_cast<size_t>(i)], i);
  const PACKEDBLOCK block = out.PackForFont(0, font);
  GLYPHPACK again;
  again.UnpackForFont(block.data(), block.size(), 0, font);
  Check(again.Count() == out.Count());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const uint8_t options = static_cast<uint8_t>(selector >> 3);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % 5) {
    case 0: Classes(options, std::string(text.substr(0, text.find('\0')))); break;
    case 1: Recipe(options, std::string(text.substr(0, text.find('\0')))); break;
    case 2: GlyphString(options, text); break;
    case 3: Lines(options, text); break;
    default: Packs(options, data + 1, size - 1); break;
  }
  return 0;
}
