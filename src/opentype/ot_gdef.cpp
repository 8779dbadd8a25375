#include "opentype/ot_gdef.h"

#include "engine/glyph/glyph.h"
#include "engine/glyph/named_points.h"
#include "opentype/ot_coverage.h"
#include "opentype/sfnt/ot_object.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kHeaderSize = 12;

GLYPH* GlyphOf(FONT* font, int32_t id) { return id >= 0 && id < font->GlyphCount() ? font->GetGlyph(id) : nullptr; }

void StoreClass(FONT* font, int32_t id, uint16_t glyphClass) {
  GLYPH* g = GlyphOf(font, id);
  if (!g || (glyphClass == 0 && !g->namedPoints)) return;
  g->EnsureNamedPoints()->kind = static_cast<int16_t>(glyphClass);
}

void ReadClasses(OT_BUFFER& in, uint32_t offset, FONT* font) {
  const uint16_t format = in.ReadU16(offset);
  if (format == 1) {
    const uint16_t start = in.ReadU16();
    const uint16_t count = in.ReadU16();
    for (int32_t i = 0; i < count; ++i) StoreClass(font, start + i, in.ReadU16());
  } else if (format == 2) {
    const uint16_t ranges = in.ReadU16();
    // Ids run in order: overlapping ranges are not walked again, so the work stays within
    // the font's glyphs whatever the table says.
    int32_t next = 0;
    const int32_t last = font->GlyphCount() - 1;
    for (int32_t r = 0; r < ranges; ++r) {
      const int32_t first = in.ReadU16();
      const int32_t end = std::min<int32_t>(in.ReadU16(), last);
      const uint16_t glyphClass = in.ReadU16();
      for (int32_t id = std::max(first, next); id <= end; ++id) StoreClass(font, id, glyphClass);
      next = std::max(next, end + 1);
    }
  }
}

// What the lists build is paid from an allowance set by the table's size, in bytes of what it
// builds: shared subtables would otherwise give a few bytes thousands of points. Reading the
// point indices is paid too, as AttachPoints at distinct offsets may overlap.
class BUDGET {
public:
  explicit BUDGET(int32_t tableSize)
      : bytesLeft_((int64_t{tableSize} * 2 + 65536) * static_cast<int64_t>(sizeof(NAMEDPOINT))),
        readsLeft_(int64_t{tableSize} * 4 + 65536) {}
  void Build(int64_t count, int64_t bytesEach) { Pay(bytesLeft_, count * bytesEach); }
  void Read(int64_t count) { Pay(readsLeft_, count); }

private:
  static void Pay(int64_t& left, int64_t n) {
    left -= n;
    if (left < 0) throw OT_EXCEPTION(OtError::kBadFormat);
  }
  int64_t bytesLeft_;
  int64_t readsLeft_;
};

PACKEDPOINT NodePoint(const GLYPH* glyph, int32_t p) {
  const uint8_t* node = glyph->GetNode(p);
  return node ? NODE::Point(node, glyph->Masters(), 0, 0) : PACKEDPOINT{};
}

// The AttachList and LigCaretList share their frame: a coverage, a count and one offset per
// covered glyph to a table that opens with its entry count. A glyph listed again keeps what
// its first listing gave it.
template <typename F>
void ForEachListedGlyph(OT_BUFFER& in, uint32_t list, FONT* font, F each) {
  OT_COVERAGE coverage;
  coverage.Read(in, list + in.ReadU16(list), font);
  const uint16_t count = in.ReadU16(list + 2);
  std::vector<bool> listed(static_cast<size_t>(font->GlyphCount()), false);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t table = list + in.ReadU16(list + 4 + 2 * i);
    const int32_t id = i < coverage.Count() ? coverage.GlyphAt(i).glyphIndex : -1;
    GLYPH* glyph = GlyphOf(font, id);
    if (!glyph || listed[static_cast<size_t>(id)]) continue;
    listed[static_cast<size_t>(id)] = true;
    each(glyph, table);
  }
}

// An AttachPoint's point indices, each once in the order first listed, read once however many
// glyphs name it.
class ATTACHPOINTS {
public:
  ATTACHPOINTS(OT_BUFFER& in, BUDGET& budget) : in_(in), budget_(budget), marked_(65536, false) {}

  const std::vector<uint16_t>& At(uint32_t offset) {
    auto [entry, fresh] = read_.try_emplace(offset);
    if (!fresh) return entry->second;
    std::vector<uint16_t>& points = entry->second;
    const uint16_t count = in_.ReadU16(offset);
    budget_.Read(count);
    for (int32_t k = 0; k < count; ++k) {
      const uint16_t p = in_.ReadU16();
      if (marked_[p]) continue;
      marked_[p] = true;
      points.push_back(p);
    }
    for (uint16_t p : points) marked_[p] = false;
    return points;
  }

private:
  OT_BUFFER& in_;
  BUDGET& budget_;
  std::vector<bool> marked_;
  std::unordered_map<uint32_t, std::vector<uint16_t>> read_;
};

// A glyph takes at most its points plus two (the origin and the advance, past its last node):
// a named point per index, found by its name, and an outline has no more points to name. The
// points of a composite are those of its decomposed outline. The outlines are read before the
// GDEF, so a glyph the outline import left empty takes two at most.
void ReadAttachPoints(OT_BUFFER& in, uint32_t list, FONT* font, BUDGET& budget) {
  ATTACHPOINTS attachPoints(in, budget);
  ForEachListedGlyph(in, list, font, [&](GLYPH* glyph, uint32_t table) {
    const std::vector<uint16_t>& points = attachPoints.At(table);
    std::unique_ptr<GLYPH> decomposed;
    auto outline = [&]() -> const GLYPH* {
      if (!decomposed) {
        decomposed = std::make_unique<GLYPH>(glyph);
        decomposed->Decompose(font->glyphs.get(), 7);
      }
      return decomposed.get();
    };
    const int32_t nodes = glyph->NodeCount();
    const bool composite = glyph->ComponentCount() > 0;
    size_t taken = std::min(points.size(), static_cast<size_t>(nodes) + 2);
    if (taken < points.size() && composite)
      taken = std::min(points.size(), static_cast<size_t>(std::max(nodes, outline()->NodeCount())) + 2);
    budget.Build(static_cast<int64_t>(taken), sizeof(NAMEDPOINT));
    for (size_t k = 0; k < taken; ++k) {
      const int32_t p = points[k];
      PACKEDPOINT at{};
      if (p == nodes + 1) {
        at.x = glyph->GetAdvance(0, nullptr).x;
      } else if (p < nodes) {
        at = NodePoint(glyph, p);
      } else if (p > nodes + 1 && composite) {
        at = NodePoint(outline(), p);
      }
      char name[16];
      std::snprintf(name, sizeof name, "x%d", p);
      glyph->EnsureNamedPoints()->AddPoint(name, at, glyph->Masters());
    }
  });
}

void ReadCarets(OT_BUFFER& in, uint32_t list, FONT* font, BUDGET& budget) {
  ForEachListedGlyph(in, list, font, [&](GLYPH* glyph, uint32_t table) {
    const uint16_t carets = in.ReadU16(table);
    budget.Read(carets);
    budget.Build(carets, sizeof(INDEXLIST));
    for (int32_t k = 0; k < carets; ++k) {
      const uint32_t caret = table + in.ReadU16(table + 2 + 2 * k);
      const uint16_t format = in.ReadU16(caret);
      INDEXLIST item;
      item.Init();
      item.count = 0;
      if (format == 1 || format == 3) {
        item.count = static_cast<int16_t>(in.ReadU16());
        if (format == 3) in.ReadU16();  // the device table is not used
      } else if (format == 2) {
        const int32_t p = in.ReadU16();
        item.key = static_cast<int16_t>(p);
        if (p < glyph->NodeCount()) item.count = NodePoint(glyph, p).x;
      }
      glyph->EnsureNamedPoints()->positions.Append(&item, 1);
    }
  });
}

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

int16_t KindOf(const GLYPH* g) { return g && g->namedPoints ? g->namedPoints->kind : 0; }

int32_t CaretCount(const GLYPH* g) { return g && g->namedPoints ? g->namedPoints->positions.Count() : 0; }

// Every count, glyph id and offset the table would hold fits its 16 bits.
bool FitsOffsets(FONT* font, size_t rangeCount, int32_t lastRangeGlyph, const std::vector<int32_t>& caretGlyphs) {
  constexpr int64_t kMax = 0xFFFF;
  if (static_cast<int64_t>(rangeCount) > kMax || lastRangeGlyph > kMax) return false;
  if (caretGlyphs.empty()) return true;
  if (caretGlyphs.back() > kMax) return false;
  const int64_t g = static_cast<int64_t>(caretGlyphs.size());
  const int64_t list = kHeaderSize + (rangeCount ? 4 + 6 * static_cast<int64_t>(rangeCount) : 0);
  if (list > kMax || g > kMax) return false;
  int64_t ligGlyph = 4 + 2 * g + 4 + 2 * g;  // past the offsets and the coverage
  for (int32_t id : caretGlyphs) {
    const int64_t carets = CaretCount(font->GetGlyph(id));
    // The last offset a LigGlyph table holds is that of its last caret value.
    if (ligGlyph > kMax || carets > kMax || 2 * (1 + carets + 2 * (carets - 1)) > kMax) return false;
    ligGlyph += 2 + 6 * carets;
  }
  return true;
}

}  // namespace

void OT_ReadGdef(OT_BUFFER& in, FONT* font) {
  if (!font || !font->glyphs) return;
  const uint16_t classes = in.ReadU16(4);
  const uint16_t attach = in.ReadU16(6);
  const uint16_t carets = in.ReadU16(8);
  BUDGET budget(in.Size());
  if (classes) ReadClasses(in, classes, font);
  if (attach) ReadAttachPoints(in, attach, font, budget);
  if (carets) ReadCarets(in, carets, font, budget);
}

uint8_t* OT_BuildGdef(int32_t* size, FONT* font, int32_t parts) {
  if ((parts & 0xFFFF) == 0 || !font) return nullptr;
  *size = 0;
  const int32_t n = font->GlyphCount();
  struct RANGE {
    int32_t first, last;
    int16_t kind;
  };
  std::vector<RANGE> ranges;
  if (parts & 1) {
    for (int32_t i = 0; i < n; ++i) {
      const int16_t kind = KindOf(font->GetGlyph(i));
      if (kind == 0) continue;
      if (!ranges.empty() && ranges.back().last == i - 1 && ranges.back().kind == kind)
        ranges.back().last = i;
      else
        ranges.push_back({i, i, kind});
    }
    *size += 4 + 6 * static_cast<int32_t>(ranges.size());
  }
  std::vector<int32_t> caretGlyphs;
  int32_t caretTotal = 0;
  if (parts & 4) {
    for (int32_t i = 0; i < n; ++i)
      if (const int32_t c = CaretCount(font->GetGlyph(i)); c > 0) {
        caretGlyphs.push_back(i);
        caretTotal += c;
      }
    *size += 8 + 6 * static_cast<int32_t>(caretGlyphs.size()) + 6 * caretTotal;
  }
  if (*size == 0 || (ranges.empty() && caretGlyphs.empty())) return nullptr;
  if (!FitsOffsets(font, ranges.size(), ranges.empty() ? 0 : ranges.back().last, caretGlyphs)) {
    *size = 0;
    return nullptr;
  }
  *size += kHeaderSize;
  auto* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(*size), 1));
  if (!out) {
    *size = 0;
    return nullptr;
  }
  uint32_t at = kHeaderSize;
  if (!ranges.empty()) {
    PutU16(out + 4, at);
    PutU16(out + at, 2);
    PutU16(out + at + 2, static_cast<uint32_t>(ranges.size()));
    at += 4;
    for (const RANGE& r : ranges) {
      PutU16(out + at, static_cast<uint32_t>(r.first));
      PutU16(out + at + 2, static_cast<uint32_t>(r.last));
      PutU16(out + at + 4, static_cast<uint16_t>(r.kind));
      at += 6;
    }
  }
  if (!caretGlyphs.empty()) {
    const uint32_t list = at;
    const uint32_t g = static_cast<uint32_t>(caretGlyphs.size());
    PutU16(out + 8, list);
    const uint32_t coverage = 4 + 2 * g;
    PutU16(out + list, coverage);
    PutU16(out + list + 2, g);
    PutU16(out + list + coverage, 1);
    PutU16(out + list + coverage + 2, g);
    uint32_t ligGlyph = coverage + 4 + 2 * g;
    for (uint32_t k = 0; k < g; ++k) {
      const GLYPH* glyph = font->GetGlyph(caretGlyphs[k]);
      const uint32_t carets = static_cast<uint32_t>(CaretCount(glyph));
      PutU16(out + list + 4 + 2 * k, ligGlyph);
      PutU16(out + list + coverage + 4 + 2 * k, static_cast<uint32_t>(caretGlyphs[k]));
      uint8_t* table = out + list + ligGlyph;
      PutU16(table, carets);
      for (uint32_t c = 0; c < carets; ++c) {
        const uint32_t value = 2 * (1 + carets + 2 * c);
        PutU16(table + 2 + 2 * c, value);
        PutU16(table + value, 1);
        PutU16(table + value + 2, static_cast<uint16_t>(glyph->namedPoints->positions.Data()[c].count));
      }
      ligGlyph += 2 + 6 * carets;
    }
  }
  out[1] = 1;  // version 1.0; MarkAttachClassDef stays 0
  return out;
}
