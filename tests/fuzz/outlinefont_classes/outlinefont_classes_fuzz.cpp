// Feeds bytes to the readers of class texts and glyph lists: the first byte chooses the
// reader (class text parsed against a small font, packed metrics- and kerning-assistance
// blocks of a font with classes, groups, aliases and neighbours files), the rest is its input.
// What a reader accepts must hold together: members name glyphs of the font, a key lies
// among the members, an unpacked block packs to a block that unpacks the same, and a list
// written and read again is the same list.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "../fuzz_check.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/glyph_lists.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A font of a few glyphs and classes, some of whose names the inputs are likely to hit.
void Fill(FONT& font) {
  for (const char* name : {"A", "Aacute", "a", "b'", "_", ".", "x"}) {
    auto* g = new GLYPH(1);
    g->SetName(name, false);
    font.AddGlyph(g, 0);
  }
  for (const char* text : {"_A: A' Aacute", "kern: a b", ".sc: x", "plain", "_A: a"}) {
    char* copy = DupString(text);
    font.classes.Append(&copy, 1);
  }
}

void ClassText(std::string_view bytes) {
  FONT font(0);
  Fill(font);
  std::string text(bytes.substr(0, bytes.find('\0')));
  GROWARRAY<int32_t> members(1, 1);
  int32_t key = font.ParseClass(members, text.c_str());
  for (int32_t i = 0; i < members.Count(); ++i) Check(members.Data()[i] >= 0 && members.Data()[i] < font.GlyphCount());
  Check(key >= -1 && key < std::max(members.Count(), 1));
  std::string name;
  if (FONT::ClassKeyGlyphName(name, text.c_str())) Check(std::strchr(text.c_str(), ':') != nullptr);
  std::string className = FONT::ClassNameFromDefinition(text.c_str());
  Check(text.compare(0, className.size(), className) == 0);
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    std::string found;
    if (const char* at = FindClassMember(font.GetGlyph(i)->Name(), text.c_str(), &found)) {
      Check(at > text.c_str() && at < text.c_str() + text.size());
      Check(found == className);
    }
  }
  char* copy = DupString(text.c_str());
  font.classes.Append(&copy, 1);
  Check(font.LinkClassesToGlyphs() == font.classes.Count());
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const GROWARRAY<int32_t>& list = font.GetGlyph(i)->intList;
    for (int32_t k = 0; k < list.Count(); ++k) Check(list.Data()[k] >= 0 && list.Data()[k] < font.classes.Count());
  }
  if (!className.empty()) Check(font.FindClassByName(className.c_str()) >= 0);
}

// Field by field: the kerning entry has padding, whose bytes a byte compare would read.
bool SameEntry(const CLASSMETRICS& a, const CLASSMETRICS& b) {
  return a.flagA == b.flagA && a.flagB == b.flagB && a.flagC == b.flagC && a.value == b.value &&
         a.value2 == b.value2 && a.mode == b.mode && a.present == b.present && a.keyGlyph == b.keyGlyph;
}
bool SameEntry(const CLASSKERNING& a, const CLASSKERNING& b) {
  return a.value == b.value && a.flagA == b.flagA && a.flagB == b.flagB && a.keyGlyph == b.keyGlyph &&
         a.spare == b.spare;
}

template <typename Entry>
bool SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Entry& x, const Entry& y) { return SameEntry(x, y); });
}

void Blocks(const uint8_t* data, size_t size) {
  FONT font(0);
  Fill(font);
  auto copy = [&](uint8_t*& block, int32_t& length) {
    block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(block, data, size);
    length = static_cast<int32_t>(size);
  };
  copy(font.metricsAssist, font.metricsAssistSize);
  copy(font.kerningAssist, font.kerningAssistSize);
  std::vector<CLASSMETRICS> metrics;
  font.UnpackMetricsAssistance(metrics);
  Check(static_cast<int32_t>(metrics.size()) == font.classes.Count());
  std::vector<CLASSKERNING> kerning;
  font.GetClassProperties(kerning);
  Check(static_cast<int32_t>(kerning.size()) == font.classes.Count());
  for (const CLASSMETRICS& m : metrics) Check(m.mode >= 0 && m.mode <= 2 && m.keyGlyph == -1);
  // Packing what was read and reading it again gives the same entries (two classes share a
  // name, so the second's entry comes back as the first's).
  font.PackMetricsAssistance(metrics);
  font.PackKerningAssistance(kerning);
  std::vector<CLASSMETRICS> metricsAgain;
  std::vector<CLASSKERNING> kerningAgain;
  font.UnpackMetricsAssistance(metricsAgain);
  font.GetClassProperties(kerningAgain);
  font.PackMetricsAssistance(metricsAgain);
  font.PackKerningAssistance(kerningAgain);
  std::vector<CLASSMETRICS> metricsThird;
  std::vector<CLASSKERNING> kerningThird;
  font.UnpackMetricsAssistance(metricsThird);
  font.GetClassProperties(kerningThird);
  Check(SameEntries(metricsAgain, metricsThird));
  Check(SameEntries(kerningAgain, kerningThird));
}

void Lists(int which, std::string_view text) {
  if (which == 0) {
    GLYPHGROUPS groups;
    if (!groups.ReadText(text)) {
      Check(groups.groups.empty());
      return;
    }
    for (const STRINGLIST& g : groups.groups) {
      Check(!g.empty());
      for (const std::string& name : g) Check(!name.empty() && name.find_first_of(" \t/\n") == std::string::npos);
    }
    GLYPHGROUPS again;
    Check(again.ReadText(groups.Text()));
    Check(again.groups == groups.groups);
  } else if (which == 1) {
    GLYPHALIASES aliases;
    if (!aliases.ReadText(text)) {
      Check(aliases.pairs.empty());
      return;
    }
    for (size_t i = 0; i < aliases.pairs.size(); ++i) {
      Check(!aliases.pairs[i].first.empty() && !aliases.pairs[i].second.empty());
      Check(aliases.Find(aliases.pairs[i].first.c_str(), 0) <= static_cast<int32_t>(i));
    }
  } else {
    GLYPHNEIGHBORS neighbours;
    if (!neighbours.ReadText(text)) {
      Check(neighbours.names.empty());
      return;
    }
    Check(neighbours.left.size() == neighbours.names.size() && neighbours.right.size() == neighbours.names.size());
    for (size_t i = 0; i < neighbours.names.size(); ++i)
      Check(!neighbours.names[i].empty() && neighbours.left[i].size() <= 254 && neighbours.right[i].size() <= 254);
    GLYPHNEIGHBORS again;
    Check(again.ReadText(neighbours.Text()));
    Check(again.names == neighbours.names && again.left == neighbours.left && again.right == neighbours.right);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0: ClassText(text); break;
    case 1: Blocks(data + 1, size - 1); break;
    default: Lists(data[0] % 5 - 2, text); break;
  }
  return 0;
}
