/*
 * Carries glyphs as blocks of bytes: glyphs are held in a list with a parallel list of values,
 * written to a coded buffer and rebuilt from it. Pack and Unpack move plain records. PackForFont
 * and UnpackForFont also turn the glyph indices of components and kerning into references by name
 * or into the pack, and send a decomposed copy after a composite. ResolveGlyph then maps the names
 * to the receiving font and leaves pack references to the caller. Records have no field marks, so
 * writer and reader must agree step by step.
 */
#include "outlinefont/font/glyph_pack.h"

#include "engine/core/coded_buffer.h"
#include "engine/core/cstrings.h"
#include "engine/core/engine_limits.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/own_outline.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/glyph_name_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace {

constexpr int32_t kMaxText = 2047;

// A missing block and an empty one are both written as length 0, so the reader cannot tell them
// apart.
void PutBlock(CODEDBUFFER& b, const uint8_t* bytes, int32_t length) {
  if (!bytes || length <= 0) {
    b.PutNumber(0);
    return;
  }
  b.PutNumber(length);
  b.PutRaw(bytes, length);
}

// A block of the stored length; false when the data cannot hold it.
bool GetBlock(CODEDBUFFER& b, uint8_t*& bytes, int32_t& length) {
  const int32_t n = b.GetNumber();
  // Zero leaves the caller's pointer and length as they were.
  if (n == 0) return true;
  // Checked before the allocation, so a damaged length cannot ask for more memory than the data
  // has bytes.
  if (n < 0 || n > b.Remaining()) return false;
  std::free(bytes);
  bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
  if (!bytes) throw std::bad_alloc();
  b.GetRaw(bytes, n);
  length = n;
  return true;
}

// A length-prefixed text, cut at kMaxText characters and at a zero byte.
std::string GetText(CODEDBUFFER& b) {
  const int32_t n = b.GetNumber();
  if (n <= 0) return std::string();
  // The string is sized by what is left in the buffer and not by the stored length alone, which
  // may be damaged.
  std::string text(static_cast<size_t>(std::min(n, b.Remaining())), '\0');
  b.GetRaw(text.data(), static_cast<int32_t>(text.size()));
  if (static_cast<int32_t>(text.size()) < n) b.GetByte();  // marks the read past the end
  // The cut comes after the stored bytes have been consumed, so the next field is found even when
  // the text is shortened.
  text.resize(std::min(std::strlen(text.c_str()), static_cast<size_t>(kMaxText)));
  return text;
}

// Room for what a glyph's record takes, so that the buffer seldom grows: the coded nodes are
// smaller than the packed ones, and the other items come to a few dozen bytes.
int64_t RecordEstimate(const GLYPH& g) { return g.UsedBytes() + 64; }

void StartBuffer(CODEDBUFFER& b, int64_t estimate) {
  b.SetGrowable(1);
  // Starts with at least 65535 bytes; the 64-bit estimate is capped before it is narrowed.
  b.Reserve(static_cast<uint32_t>(std::clamp<int64_t>(estimate, 65535, INT32_MAX / 2)));
}

// The buffer's block, handed over.
PACKEDBLOCK TakeBlock(CODEDBUFFER& b) {
  // Start and size are read before Reset, after which the buffer no longer knows them.
  const auto size = static_cast<size_t>(b.Size());
  uint8_t* bytes = b.Start();
  b.Reset();
  return PACKEDBLOCK(bytes, size);
}

// The trailer of a font-pack entry: pack slot, per master the advance pair, the reference point.
void PutTrailer(CODEDBUFFER& b, const GLYPH& g) {
  const int32_t m = g.Masters();
  // Counts the numbers that follow: the slot, two per master and two for the reference point, so a
  // glyph with two masters writes 7.
  b.PutNumber(2 * m + 3);
  b.PutNumber(g.sourceIndex1);
  for (int32_t k = 0; k < m; ++k) {
    b.PutNumber(g.metrics[k].x);
    b.PutNumber(g.metrics[k].y);
  }
  b.PutNumber(g.referencePoint.x);
  b.PutNumber(g.referencePoint.y);
}

struct TRAILER {
  PACKEDPOINT advances[kMasterCapacity] = {};
  int32_t masters = 0;
  PACKEDPOINT reference = {0, 0};
};

bool GetTrailer(CODEDBUFFER& b, TRAILER& t) {
  const int32_t count = b.GetNumber();
  // The count must be odd and fit the advances array; 7 gives two masters. Without the upper limit
  // the loop below would write past the array.
  if (count < 3 || count > 2 * kMasterCapacity + 3 || (count - 3) % 2 != 0) return false;
  t.masters = (count - 3) / 2;
  b.GetNumber();  // the pack slot of the sending side
  for (int32_t k = 0; k < t.masters; ++k) {
    t.advances[k].x = static_cast<int16_t>(b.GetNumber());
    t.advances[k].y = static_cast<int16_t>(b.GetNumber());
  }
  t.reference.x = static_cast<int16_t>(b.GetNumber());
  t.reference.y = static_cast<int16_t>(b.GetNumber());
  // Tested once after the reads, so a trailer that is cut short is refused as a whole.
  return !b.ReadPastEnd();
}

void TakeAdvances(GLYPH& g, const TRAILER& t) {
  // Masters the trailer does not cover keep the metrics they have.
  for (int32_t k = 0; k < g.Masters() && k < t.masters; ++k) g.metrics[k] = t.advances[k];
}

// Sender and receiver use the same test: a glyph that passes gets a second, decomposed record when
// packed, and the receiver reads one more record after it.
bool IsComposite(const GLYPH* g) { return g->HasData(0x20); }

}  // namespace

GLYPHPACK::~GLYPHPACK() {
  if (ownsGlyphs)
    for (GLYPH* g : glyphs) delete g;
}

// Deletes the glyphs whatever ownsGlyphs says, and leaves names, indexMap and pending to the
// caller.
void GLYPHPACK::DeleteGlyphs() {
  for (GLYPH* g : glyphs) delete g;
  glyphs.clear();
  values.clear();
}

// Stores a copy, so the caller keeps its glyph. The result is the new count and not an index: the
// first glyph added gives 1.
int32_t GLYPHPACK::AddGlyph(GLYPH* glyph, int32_t value) {
  GLYPH* copy;
  {
    // The inner block ends the life of own as soon as the copy is made.
    OWNOUTLINE own(glyph);
    copy = new GLYPH(glyph);
  }
  glyphs.push_back(copy);
  values.push_back(value);
  return static_cast<int32_t>(values.size());
}

int32_t GLYPHPACK::FindName(const char* text) const {
  for (size_t i = 0; text && i < names.size(); ++i)
    if (names[i] == text) return static_cast<int32_t>(i);
  return -1;
}

// Names are stored once, so the index can stand for the name in a record; a null text is stored as
// an empty name.
int32_t GLYPHPACK::AddName(const char* text) {
  const int32_t found = FindName(text);
  if (found >= 0) return found;
  names.emplace_back(text ? text : "");
  return static_cast<int32_t>(names.size()) - 1;
}

int32_t GLYPHPACK::FindGlyph(const char* name) const {
  for (size_t i = 0; name && i < glyphs.size(); ++i)
    if (glyphs[i] && glyphs[i]->Name() && std::strcmp(glyphs[i]->Name(), name) == 0) return static_cast<int32_t>(i);
  return -1;
}

// Glyph numbers from kPackReference on mean a glyph of the pack: index 3 becomes kPackReference +
// 3. Lower numbers in a packed glyph are indices into names.
int32_t GLYPHPACK::PackReference(const char* name) const {
  const int32_t i = FindGlyph(name);
  return i < 0 ? -1 : kPackReference + i;
}

// Gives -1 both for an index outside names and for a name the font lacks, so callers handle the
// two alike.
int32_t GLYPHPACK::FontGlyphForName(int32_t nameIndex, const FONT& font) const {
  if (nameIndex < 0 || nameIndex >= static_cast<int32_t>(names.size())) return -1;
  int32_t index;
  return font.FindGlyphByName(names[static_cast<size_t>(nameIndex)].c_str(), &index, true) ? index : -1;
}

// Optional parts are preceded by a byte, 1 when the part follows and 0 when not. A part added or
// moved here needs the same change in ReadGlyphRecord.
void GLYPHPACK::WriteGlyphRecord(CODEDBUFFER& b, int32_t index) const {
  const GLYPH& g = *glyphs[static_cast<size_t>(index)];
  b.PutNumber(values[static_cast<size_t>(index)]);
  g.Save(b);
  if (g.hints && g.HasData(0x300)) {
    b.PutByte(1);
    g.hints->SaveLinks(b);
  } else {
    b.PutByte(0);
  }
  if (g.layer) {
    b.PutByte(1);
    g.layerWeights.Save(b);
    g.layer->SaveNodes(b);
    b.PutNumber(g.layerMetrics[0].x);
  } else {
    b.PutByte(0);
  }
  const int32_t unicodes = g.UnicodeCount();
  b.PutByte(unicodes);
  for (int32_t k = 0; k < unicodes; ++k) b.PutNumber(g.GetUnicode(k));
  b.PutNumber(g.tag);
  PutBlock(b, g.block1, g.block1Length);
  b.PutString(g.text1);
  b.PutString(g.text2);
  if (g.namedPoints) {
    b.PutByte(1);
    g.namedPoints->SaveEntries(b);
    g.namedPoints->SavePositions(b, g.Masters());
    g.namedPoints->SaveFlags(b);
  } else {
    b.PutByte(0);
  }
  if (g.HasData(0x40)) {
    b.PutByte(1);
    g.SaveImage(b);
  } else {
    b.PutByte(0);
  }
  b.PutNumber(static_cast<int32_t>(g.flags));
  g.imagePieces.Save(b);
  PutBlock(b, g.tripleList, g.tripleListLength);
  if (g.guides) {
    b.PutByte(1);
    g.guides->SaveNames(b);
  } else {
    b.PutByte(0);
  }
}

// Returns null when a part fails to load, and the unique_ptr then frees the half-read glyph. value
// is set on success alone.
GLYPH* GLYPHPACK::ReadGlyphRecord(CODEDBUFFER& b, int32_t* value) {
  const int32_t v = b.GetNumber();
  auto g = std::make_unique<GLYPH>(1);
  if (!g->Load(b)) return nullptr;
  if (b.GetByte() == 1 && !g->EnsureHints()->LoadLinks(b)) return nullptr;
  if (b.GetByte() == 1) {
    g->layer = std::make_unique<CONTOUR>(1);
    if (!g->layerWeights.Load(b) || !g->layer->LoadNodes(b)) return nullptr;
    g->layerMetrics[0].x = static_cast<int16_t>(b.GetNumber());
  }
  const int32_t unicodes = b.GetByte();
  for (int32_t k = 0; k < unicodes; ++k) g->AddUnicode(static_cast<uint32_t>(b.GetNumber()));
  g->tag = static_cast<uint16_t>(b.GetNumber());
  if (!GetBlock(b, g->block1, g->block1Length)) return nullptr;
  const std::string text1 = GetText(b);
  const std::string text2 = GetText(b);
  // An empty text stays none, as it was written.
  if (!text1.empty()) g->SetText(text1.c_str());
  if (!text2.empty()) AssignString(&g->text2, text2.c_str());
  if (b.GetByte() == 1) {
    NAMEDPOINTSET* points = g->EnsureNamedPoints();
    if (!points->LoadEntries(b) || !points->LoadPositions(b) || !points->LoadFlags(b)) return nullptr;
  }
  if (b.GetByte() == 1 && !g->LoadImage(b)) return nullptr;
  g->flags = static_cast<uint32_t>(b.GetNumber());
  if (!g->imagePieces.Load(b)) return nullptr;
  if (!GetBlock(b, g->tripleList, g->tripleListLength)) return nullptr;
  if (b.GetByte() == 1 && !g->EnsureGuides()->LoadNames(b)) return nullptr;
  // Catches a record that ran out in one of the plain fields, whose reads are not tested one by
  // one.
  if (b.ReadPastEnd()) return nullptr;
  if (value) *value = v;
  return g.release();
}

// Five numbers come before the records: the glyph count, the first glyph's master count (1 for an
// empty pack), and the caller's a, b and c, which Unpack hands back.
PACKEDBLOCK GLYPHPACK::Pack(int32_t a, int32_t b, int32_t c) const {
  int64_t estimate = 0;
  for (const GLYPH* g : glyphs) estimate += RecordEstimate(*g);
  CODEDBUFFER buffer;
  StartBuffer(buffer, estimate);
  buffer.PutNumber(Count());
  buffer.PutNumber(glyphs.empty() ? 1 : glyphs.front()->Masters());
  buffer.PutNumber(a);
  buffer.PutNumber(b);
  buffer.PutNumber(c);
  for (int32_t i = 0; i < Count(); ++i) WriteGlyphRecord(buffer, i);
  return TakeBlock(buffer);
}

void GLYPHPACK::Unpack(const uint8_t* block, size_t size, int32_t* a, int32_t* b, int32_t* c) {
  DeleteGlyphs();
  // The old glyphs are gone by now, while a, b and c keep their values. The buffer counts in 32
  // bits, hence the upper limit.
  if (!block || size == 0 || size > INT32_MAX) return;
  CODEDBUFFER buffer;
  buffer.Attach(const_cast<uint8_t*>(block), static_cast<int32_t>(size));
  const int32_t n = buffer.GetNumber();
  buffer.GetNumber();  // the master count of the first glyph
  const int32_t va = buffer.GetNumber(), vb = buffer.GetNumber(), vc = buffer.GetNumber();
  if (a) *a = va;
  if (b) *b = vb;
  if (c) *c = vc;
  // The stored count may be larger than the data, so the loop also ends when the bytes run out.
  for (int32_t i = 0; i < n && !buffer.ReadPastEnd() && buffer.Remaining() > 0; ++i) {
    int32_t value = 0;
    if (GLYPH* g = ReadGlyphRecord(buffer, &value)) {
      glyphs.push_back(g);
      values.push_back(value);
    }
  }
  buffer.Reset();
}

// Changes the pack itself: decomposed copies join the list, and font indices in components and
// kerning are overwritten by references. A second call would read those references as font
// indices.
PACKEDBLOCK GLYPHPACK::PackForFont(int32_t a, const FONT& font) {
  names.clear();
  // Names are looked up among the glyphs as they were before the decomposed copies went in.
  GLYPHARRAY packed;
  packed.Append(glyphs.data(), Count());
  GLYPHNAMEINDEX packedNames;
  packedNames.Build(packed);
  // The first glyph of the pack with the name, or -1; the index leaves out the empty name.
  auto inPack = [&](const char* name) {
    if (*name) return packedNames.Find(packed, name);
    for (int32_t i = 0; i < packed.Count(); ++i)
      if (const GLYPH* g = packed.Data()[i]; g && g->Name() && !*g->Name()) return i;
    return -1;
  };
  // The keys view the names held by the font's glyphs and not the strings in names, which can move
  // when that vector grows.
  std::unordered_map<std::string_view, int32_t> nameIndex;
  // A font glyph index as a reference of the pack; -1 when it cannot be one.
  auto reference = [&](int32_t fontIndex) {
    const GLYPH* target = font.GetGlyph(fontIndex);
    if (!target || !target->Name()) return -1;
    // A glyph that travels in the pack is preferred over a name. With "A" in the pack at 0, a
    // component "A" becomes kPackReference + 0, while "acute", if absent, becomes name 0 and the
    // next new name 1.
    if (const int32_t i = inPack(target->Name()); i >= 0) return kPackReference + i;
    auto [at, added] = nameIndex.try_emplace(target->Name(), static_cast<int32_t>(names.size()));
    if (added) names.emplace_back(target->Name());
    return at->second;
  };

  int64_t estimate = 0;
  std::vector<GLYPH*> list;
  std::vector<int32_t> listValues;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    GLYPH* g = glyphs[i];
    g->ClearData();
    estimate += RecordEstimate(*g);
    list.push_back(g);
    listValues.push_back(values[i]);
    if (!IsComposite(g)) continue;
    auto flat = std::make_unique<GLYPH>(g);
    // Decomposed before the loop below, while the component indices still point into the font.
    flat->Decompose(font.glyphs.get(), 7);
    flat->Reset();
    // Runs backwards so that removing a component does not shift those still to be visited.
    for (int32_t c = g->ComponentCount() - 1; c >= 0; --c) {
      COMPONENT* component = g->Component(c);
      const int32_t r = reference(component->glyphIndex);
      if (r < 0) {
        g->components->RemoveRange(c, 1, 0);
        continue;
      }
      component->glyphIndex = r;
    }
    if (g->ComponentCount() == 0) g->components.reset();
    estimate += RecordEstimate(*flat);
    list.push_back(flat.release());
    listValues.push_back(values[i]);
  }
  glyphs.swap(list);
  values.swap(listValues);
  // Runs over the new list, so kerning carried by the decomposed copies is converted too.
  for (GLYPH* g : glyphs)
    for (int32_t k = g->KerningCount() - 1; k >= 0; --k) {
      const int32_t r = reference(g->kernKeys.Data()[k]);
      if (r < 0) g->RemoveKerningAt(k);
      else g->kernKeys.Data()[k] = r;
    }

  for (const std::string& name : names) estimate += static_cast<int64_t>(name.size());
  CODEDBUFFER buffer;
  StartBuffer(buffer, estimate);
  buffer.PutNumber(Count());
  buffer.PutNumber(glyphs.empty() ? 1 : glyphs.front()->Masters());
  buffer.PutNumber(a);
  buffer.PutNumber(static_cast<int32_t>(font.serial));
  buffer.PutNumber(font.info.unitsPerEm);
  // The names go ahead of the records, whose components and kerning refer to them by number.
  buffer.PutNumber(static_cast<int32_t>(names.size()));
  for (const std::string& name : names) buffer.PutString(name.c_str());
  names.clear();
  for (int32_t i = 0; i < Count(); ++i) {
    WriteGlyphRecord(buffer, i);
    PutTrailer(buffer, *glyphs[static_cast<size_t>(i)]);
  }
  return TakeBlock(buffer);
}

void GLYPHPACK::UnpackForFont(const uint8_t* block, size_t size, int32_t a, const FONT& font) {
  names.clear();
  DeleteGlyphs();
  indexMap.clear();
  // pending holds plain pointers to glyphs that have just been deleted.
  pending.clear();
  if (!block || size == 0 || size > INT32_MAX) return;
  CODEDBUFFER buffer;
  buffer.Attach(const_cast<uint8_t*>(block), static_cast<int32_t>(size));
  // Every record and every name takes at least one byte.
  const int32_t n = std::clamp(buffer.GetNumber(), 0, buffer.Remaining());
  indexMap.assign(static_cast<size_t>(n), -1);
  buffer.GetNumber();  // the master count of the first glyph
  const int32_t sentA = buffer.GetNumber();
  buffer.GetNumber();  // the sending font's serial
  const int32_t sentUnits = buffer.GetNumber();
  const int32_t w = buffer.GetNumber();
  // With a bad name count the records cannot be located, so nothing is read and indexMap stays at
  // -1.
  if (w < 0 || w > buffer.Remaining()) {
    buffer.Reset();
    return;
  }
  for (int32_t k = 0; k < w; ++k) names.push_back(GetText(buffer));
  // Components are kept when both a and the units per em match; otherwise the decomposed copy is
  // used.
  const bool foreign = sentA != a || sentUnits != font.info.unitsPerEm;

  auto read = [&](int32_t* value, TRAILER& trailer) -> GLYPH* {
    std::unique_ptr<GLYPH> g(ReadGlyphRecord(buffer, value));
    if (!g || !GetTrailer(buffer, trailer)) return nullptr;
    return g.release();
  };
  for (int32_t record = 0; record < n && !buffer.ReadPastEnd() && buffer.Remaining() > 0; ++record) {
    const int32_t position = record;
    int32_t value = 0;
    TRAILER trailer;
    std::unique_ptr<GLYPH> g(read(&value, trailer));
    // A bad record ends the reading, as the start of the next one is unknown; glyphs read so far
    // stay.
    if (!g) break;
    TakeAdvances(*g, trailer);
    bool isPending = false;
    if (IsComposite(g.get())) {
      int32_t flatValue = 0;
      TRAILER flatTrailer;
      std::unique_ptr<GLYPH> flat(read(&flatValue, flatTrailer));
      // The decomposed copy counts as a record of its own.
      ++record;
      if (!flat) break;
      TakeAdvances(*flat, flatTrailer);
      if (foreign) {
        g = std::move(flat);
        value = flatValue;
      } else {
        TakeAdvances(*g, flatTrailer);
        g->referencePoint = flatTrailer.reference;
        // The components as this font would build them; the glyph itself keeps its names
        // until it is resolved.
        std::vector<int32_t> bases;
        bool known = true;
        for (int32_t c = 0; c < g->ComponentCount() && known; ++c) {
          const int32_t base = g->Component(c)->glyphIndex;
          isPending = isPending || base >= kPackReference;
          // Pack references stay as they are, since their glyphs may not be in the font yet; names
          // are looked up now to see whether the composite can be built here.
          bases.push_back(base >= kPackReference ? base : FontGlyphForName(base, font));
          known = bases.back() >= 0;
        }
        if (!known) {
          g = std::move(flat);
          value = flatValue;
          // The decomposed glyph has replaced the composite, so nothing is left to wait for.
          isPending = false;
        } else if (!isPending && g->HasData(0x1000)) {
          // Builds the outline from this font's glyphs on a copy, because g must keep its name
          // indices for ResolveGlyph.
          GLYPH working(g.get());
          for (int32_t c = 0; c < working.ComponentCount(); ++c) working.Component(c)->glyphIndex = bases[static_cast<size_t>(c)];
          working.Decompose(font.glyphs.get(), 7);
          // Hinting commands name points of the outline the sender decomposed.
          if (!working.Equals(flat.get())) g->DropHintCommands();
        }
      }
    }
    g->sourceIndex1 = -1;
    // Maps the record number to the index in glyphs. After a composite at record 0 the next glyph
    // is record 2 and gets index 1; the slot of the decomposed record stays -1.
    indexMap[static_cast<size_t>(position)] = Count();
    // Must come before release, after which g no longer holds the pointer.
    if (isPending) pending.push_back(g.get());
    glyphs.push_back(g.release());
    values.push_back(value);
  }
  buffer.Reset();
}

// Rewrites name indices as font indices in place, so it should run once per glyph and while names
// still holds what UnpackForFont read. Components and kerning whose names the font lacks are
// removed.
GLYPH* GLYPHPACK::ResolveGlyph(int32_t index, const FONT& font) {
  if (index < 0 || index >= Count()) return nullptr;
  GLYPH* g = glyphs[static_cast<size_t>(index)];
  for (int32_t c = g->ComponentCount() - 1; c >= 0; --c) {
    COMPONENT* component = g->Component(c);
    // Left for the caller, who knows where the pack's glyphs end up in the font.
    if (component->glyphIndex >= kPackReference) continue;
    component->glyphIndex = FontGlyphForName(component->glyphIndex, font);
    if (component->glyphIndex < 0) g->components->RemoveRange(c, 1, 0);
  }
  if (g->components && g->ComponentCount() == 0) g->components.reset();
  for (int32_t k = g->KerningCount() - 1; k >= 0; --k) {
    const int32_t key = g->kernKeys.Data()[k];
    if (key >= kPackReference) {
      // Added once per such kerning key, so a glyph can stand in pending more than once.
      pending.push_back(g);
      continue;
    }
    const int32_t mapped = FontGlyphForName(key, font);
    if (mapped < 0) g->RemoveKerningAt(k);
    else g->kernKeys.Data()[k] = mapped;
  }
  return g;
}
