// Finding glyphs, classes and raw tables of a font; the encoding and glyph-order layouts;
// Unicode values from names; removing and reordering glyphs with every stored index kept in
// step; default names.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_bits.h"
#include "platform/core/random15.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

// Looks up glyphs, classes and raw tables, and keeps stored glyph numbers right when glyphs are
// named, removed or reordered. A glyph's number is its position in the glyph array; the name
// index, the glyph index list, the code map and the Unicode map hold such numbers too, so moving
// glyphs means more than moving pointers. The name index is built on first use, updated in place
// by renaming and appending, and freed before glyphs are removed or reordered. An empty name
// counts as no name throughout.
const char* GlyphName(const GLYPH* g) { return g && g->Name() && *g->Name() ? g->Name() : nullptr; }

}  // namespace

// The name index answers when useIndex is set; otherwise the array is scanned and the lowest
// position wins. *index is already -1 when an empty font returns early, but a null name returns
// before that and leaves *index untouched.
bool FONT::FindGlyphByName(const char* name, int32_t* index, bool useIndex) const {
  if (!name) return false;
  if (index) *index = -1;
  const int32_t n = GlyphCount();
  if (n == 0) return false;
  int32_t found = -1;
  if (useIndex) {
    BuildNameIndex();
    found = nameIndex->Find(*glyphs, name);
  } else {
    for (int32_t i = 0; i < n && found < 0; ++i)
      if (const char* own = GlyphName(glyphs->Data()[i]); own && std::strcmp(own, name) == 0) found = i;
  }
  if (index) *index = found;
  return found >= 0;
}

// Does nothing while an index exists, so later changes must be passed on to it, as SetGlyphName
// and AppendGlyph do, or the index must be freed first.
void FONT::BuildNameIndex() const {
  if (nameIndex) return;
  nameIndex = std::make_unique<GLYPHNAMEINDEX>();
  if (glyphs) nameIndex->Build(*glyphs);
}

void FONT::SetGlyphName(int32_t index, const char* name) {
  GLYPH* g = GetGlyph(index);
  if (!g) return;
  // The entry has to go while the glyph still carries its old name, because Erase is given that
  // name; the new one is inserted after SetName.
  if (nameIndex) nameIndex->Erase(index, GlyphName(g));
  g->SetName(name && *name ? name : nullptr, true);
  if (nameIndex) nameIndex->Insert(*glyphs, index);
}

int32_t FONT::AppendGlyph(GLYPH* glyph) {
  // The count before the append is the new glyph's index.
  int32_t index = GlyphCount();
  glyphs->Append(&glyph, 1);
  if (nameIndex) nameIndex->Insert(*glyphs, index);
  return index;
}

// Orders names by byte value with unnamed glyphs last, and reduces the strcmp result to -1, 0 or
// 1.
int FONT::CompareGlyphIndicesByName(int32_t a, int32_t b) const {
  const char* na = GlyphName(GetGlyph(a));
  const char* nb = GlyphName(GetGlyph(b));
  // Both unnamed compare equal, so that a sort sees a consistent order.
  if (!na || !nb) return !na && !nb ? 0 : (!na ? 1 : -1);
  int c = std::strcmp(na, nb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int FONT::CompareGlyphIndicesNotdefFirst(int32_t a, int32_t b) const {
  const char* na = GlyphName(GetGlyph(a));
  const char* nb = GlyphName(GetGlyph(b));
  if (na && nb) {
    bool da = std::strcmp(na, ".notdef") == 0, db = std::strcmp(nb, ".notdef") == 0;
    // Decides only when exactly one of the two is .notdef; two of them fall through and compare
    // equal.
    if (da != db) return da ? -1 : 1;
  }
  return CompareGlyphIndicesByName(a, b);
}

int32_t FONT::FindGlyphByUnicode(uint32_t code) const {
  // Codes below 0x10000 index the map directly, while a higher one such as 0x1F600 is searched in
  // the pair list. Without a built map the glyphs themselves are scanned.
  if (IsUnicodeCoded() && unicodeMap) {
    int32_t found = code < 0x10000 ? unicodeMap[code] : FindUnicodePair(unicodePairs, static_cast<int32_t>(code));
    // 0xFFFF marks a code without a glyph and becomes -1, so that callers have a single failure
    // value to test.
    return found == 0xFFFF ? -1 : found;
  }
  int32_t index = -1;
  FindGlyphByUnicodeLinear(code, &index);
  return index;
}

bool FONT::FindGlyphByUnicodeLinear(uint32_t code, int32_t* index) const {
  *index = -1;
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const GLYPH* g = glyphs->Data()[i];
    if (g && g->FindUnicode(static_cast<int32_t>(code)) >= 0) {
      *index = i;
      return true;
    }
  }
  return false;
}

int32_t FONT::FindClassByName(const char* name) const {
  if (!name) return -1;
  const std::string_view wanted(name);
  for (int32_t i = 0; i < classes.Count(); ++i) {
    const char* text = classes.Data()[i];
    if (!text) continue;
    const char* colon = std::strchr(text, ':');
    // The name is the part before the first colon. A text without a colon gets an empty name, so
    // it can match only an empty search name.
    std::string_view own = colon ? std::string_view(text, static_cast<size_t>(colon - text)) : std::string_view();
    if (own == wanted) return i;
  }
  return -1;
}

int32_t FONT::FindClassByMembers(const char* text, bool underscoreOnly, bool dotOnly) const {
  if (!text) return -1;
  for (int32_t i = 0; i < classes.Count(); ++i) {
    const char* own = classes.Data()[i];
    const char* colon = own ? std::strchr(own, ':') : nullptr;
    if (!colon) continue;
    // With both switches off, a class of either prefix or none is considered; with both on, '_'
    // and '.' are each accepted.
    if ((underscoreOnly || dotOnly) && !((underscoreOnly && own[0] == '_') || (dotOnly && own[0] == '.'))) continue;
    const char* members = colon + 1;
    while (*members == ':' || *members == ' ') ++members;
    // The comparison is exact, so the order of members and the spacing between them matter; only
    // leading colons and spaces are skipped.
    if (std::strcmp(members, text) == 0) return i;
  }
  return -1;
}

int32_t FONT::FindDataBlock(const char* tag) const {
  if (!tag) return -1;
  // Packs four characters with the first in the highest byte and pads a short tag with spaces:
  // "cvt" becomes 0x63767420. At the terminator the pointer stops advancing, so nothing behind a
  // short tag is read.
  uint32_t key = 0;
  for (int k = 0; k < 4; ++k) {
    char c = *tag ? *tag++ : ' ';
    key = key << 8 | static_cast<uint8_t>(c);
  }
  for (int32_t i = 0; i < dataBlocks.Count(); ++i)
    if (const DATABLOCK* b = dataBlocks.Data()[i]; b && b->tag == key) return i;
  return -1;
}

bool FONT::RemoveLayoutTables(bool queryOnly) {
  if (dataBlocks.Count() == 0) return false;
  bool found = false;
  for (const char* tag : {"GDEF", "GSUB", "GPOS"}) {
    int32_t at = FindDataBlock(tag);
    if (at < 0) continue;
    // A query stops at the first tag found and changes nothing.
    if (queryOnly) return true;
    found = true;
    // The block is deleted while its index still points at it, then the gap is closed. Later
    // indices move by this, which is why each tag is searched afresh.
    delete dataBlocks.Data()[at];
    dataBlocks.RemoveRange(at, 1, 1);
  }
  return found;
}

std::unique_ptr<ENCODING> FONT::MakeEncodingFromGlyphs(int32_t firstSlot, int32_t firstGlyph,
                                                       const int32_t* glyphPerSlot) const {
  auto made = std::make_unique<ENCODING>();
  // Without a list, consecutive glyphs fill consecutive slots until either runs out: firstSlot 32
  // and firstGlyph 1 put glyph 1 in slot 32 and glyph 2 in slot 33. With a list, it must hold
  // codeCount entries, and unnamed slots are left as they are.
  if (!glyphPerSlot) {
    int32_t g = std::max(firstGlyph, 0);
    for (int32_t slot = std::max(firstSlot, 0); slot < codeCount && g < GlyphCount(); ++slot, ++g)
      made->SetName(slot, GlyphName(glyphs->Data()[g]));
    made->FillMissingNames();
  } else {
    for (int32_t slot = 0; slot < codeCount; ++slot)
      if (const GLYPH* g = GetGlyph(glyphPerSlot[slot])) made->SetName(slot, GlyphName(g));
  }
  return made;
}

// Gives -1 for a slot outside the map, the same value BuildCodeMap stores in empty slots.
int32_t FONT::CodeMapAt(int32_t slot) const {
  return slot >= 0 && slot < codeMap->Count() ? codeMap->Data()[slot] : -1;
}

void FONT::SetCodeMapAt(int32_t slot, int32_t value) {
  if (slot >= 0) *codeMap->At(slot) = value;
}

void FONT::AppendSlot(int32_t value) {
  ++codeMapLast;
  SetCodeMapAt(codeMapLast, value);
}

// Slot i holds glyph i. A codeCount of 0 means that no slot belongs to an encoding, so RemoveSlot
// closes gaps here instead of marking them.
void FONT::ResetCodeMap() {
  codeMapBuilt = 1;
  codeCount = 0;
  const int32_t n = GlyphCount();
  codeMap->RemoveRange(0, codeMap->Count(), 0);
  for (int32_t i = 0; i < n; ++i) codeMap->Append(&i, 1);
  codeMapLast = n - 1;
}

// Encoding slots come first, then the glyphs whose names the encoding lacks. With 256 slots and
// 300 glyphs, 50 of them not in the encoding, those 50 take slots 256 to 305 and codeMapLast is
// 305.
int32_t FONT::BuildCodeMap() {
  codeMapBuilt = 1;
  codeCount = encoding ? encoding->Count() : 256;
  if (!encoding) {
    encoding = std::make_unique<ENCODING>();
    GetEncodingList().GetById(*encoding, 1, true);
  }
  const int32_t n = GlyphCount();
  codeMap->RemoveRange(0, codeMap->Count(), 0);
  // Makes room for the case that no glyph is in the encoding; the writes below go through Data()
  // and need their slots to exist.
  codeMap->At(codeCount + n - 1);
  codeMap->FillRange(0, codeMap->Count() - 1, -1);
  // First slot of each encoding name.
  std::unordered_map<std::string_view, int32_t> slotOf;
  // Running backwards lets the lowest slot overwrite higher ones with the same name. The keys are
  // views of the encoding's own strings, so the encoding must not change while slotOf is in use.
  for (int32_t s = codeCount - 1; s >= 0; --s)
    if (const char* name = encoding->NameAt(s)) slotOf[name] = s;
  int32_t extra = 0;
  for (int32_t j = 0; j < n; ++j) {
    const GLYPH* g = glyphs->Data()[j];
    if (!g) continue;
    const char* name = GlyphName(g);
    // Such a glyph is renamed after its position, for instance "_12" for glyph 12. The name is
    // then read again, since the old pointer no longer stands for it.
    if (!name || std::strcmp(name, "null") == 0) {
      std::string own = "_";
      own += std::to_string(j);
      SetGlyphName(j, own.c_str());
      name = GlyphName(g);
    }
    auto it = slotOf.find(name);
    if (it != slotOf.end()) codeMap->Data()[it->second] = j;
    else codeMap->Data()[codeCount + extra++] = j;
  }
  codeMapLast = codeCount + extra - 1;
  return codeCount;
}

void FONT::RemoveSlot(int32_t slot) {
  if (slot < 0 || slot > 10000000) return;
  // Encoding slots have fixed positions, so one is emptied with 0xFFFF; behind them the later
  // slots move down.
  if (slot < codeCount) {
    SetCodeMapAt(slot, 0xFFFF);
    return;
  }
  // A slot past the last one does not exist; taking it out would hide the real last slot.
  if (slot > codeMapLast) return;
  int32_t* map = codeMap->At(codeMapLast) - codeMapLast;
  // With codeMapLast 259, removing slot 257 moves two entries down, sets slot 259 to -1 and leaves
  // 258 as the last.
  std::memmove(map + slot, map + slot + 1, sizeof(int32_t) * static_cast<size_t>(codeMapLast - slot));
  map[codeMapLast] = -1;
  --codeMapLast;
}

void FONT::AssignUnicodesFromName(GLYPH* glyph) {
  if (!glyph) return;
  // Codes are cleared even if the glyph has no name, so an unnamed glyph ends without any.
  glyph->ClearUnicodes();
  const char* name = GlyphName(glyph);
  if (!name) return;
  if (const GLYPHNAMETABLE* table = GetGlyphNameTable()) {
    GROWARRAY<int32_t> entries(1, 1);
    table->FindAllByName(name, entries);
    std::sort(entries.Data(), entries.Data() + entries.Count());
    for (int32_t i = 0; i < entries.Count(); ++i) {
      int32_t code = table->EntryAt(entries.Data()[i])->code;
      // A code that a lookup already finds in the font is skipped, so the table does not give it
      // to a second glyph.
      if (FindGlyphByUnicode(static_cast<uint32_t>(code)) == -1) glyph->AddUnicode(static_cast<uint32_t>(code));
    }
  }
  // The name is parsed as a code only when the table added nothing.
  if (glyph->UnicodeCount() == 0) {
    int32_t code = ParseUnicodeName(name);
    if (code != -1 && code != 0xFFFF) glyph->AddUnicode(static_cast<uint32_t>(code));
  }
}

void FONT::ClearAllUnicodes() {
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = glyphs->Data()[i]) g->ClearUnicodes();
}

void FONT::RemoveGlyphs(int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, GlyphCount() - 1);
  if (first > last) return;
  // The lists are corrected and the name index freed while the old numbering still holds. Glyphs
  // are told of the range before any of them is deleted, because they are handed the array as it
  // stands.
  DropGlyphFromLists(first, last);
  FreeNameIndex();
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = glyphs->Data()[i]) g->OnGlyphsRemoved(first, last, glyphs.get(), 2);
  for (int32_t j = first; j <= last; ++j) {
    if (!glyphs->Data()[j]) continue;
    // The event goes out while the glyph still exists. The array keeps its length until the loop
    // ends, so j goes on meaning the same glyph.
    NotifyEvent1(j);
    DeleteGlyphAt(j);
  }
  glyphs->RemoveRange(first, last - first + 1, 1);
}

int32_t FONT::DeleteMarkedGlyphs(int32_t first, int32_t last, const uint32_t* mask) {
  SetModified(1);
  RenumberGlyphOrder();
  first = std::max(first, 0);
  last = std::min(last, GlyphCount() - 1);
  int32_t count = 0;
  for (int32_t i = first; i <= last; ++i) {
    if (!BitSelected(mask, i)) continue;
    RemoveFromGlyphOrder(i);
    ++count;
  }
  // a is the old index and p the current one. With 3 and 5 marked in 3 to 5, glyph 3 goes at p =
  // 3, old glyph 4 now sits at 3 and moves p to 4, and old glyph 5 is removed at 4.
  for (int32_t a = first, p = first; a <= last; ++a) {
    if (BitSelected(mask, a)) RemoveGlyphs(p, p);
    else ++p;
  }
  codeMapLast -= count;
  return codeMapLast;
}

// newOrder needs one entry per glyph, each naming the old index that moves to that place. For {2,
// 0, 1} the inverse is {1, 2, 0}: old glyph 0 goes to 1, 1 to 2 and 2 to 0.
void FONT::ReorderGlyphs(const int32_t* newOrder) {
  if (!newOrder) return;
  FreeNameIndex();
  const int32_t n = GlyphCount();
  std::vector<int32_t> inverse(static_cast<size_t>(n), -1);
  for (int32_t i = 0; i < n; ++i) {
    int32_t old = newOrder[i];
    // An old glyph named twice goes to its first new place only.
    if (old >= 0 && old < n && inverse[static_cast<size_t>(old)] < 0) inverse[static_cast<size_t>(old)] = i;
  }
  for (int32_t k = 0; k < glyphIndexList.Count(); ++k) {
    int32_t& e = glyphIndexList.Data()[k];
    // An entry of a glyph left out becomes -1 and the list keeps its length, unlike in
    // RemapGlyphIndexList.
    if (e >= 0 && e < n) e = inverse[static_cast<size_t>(e)];
  }
  for (int32_t i = 0; i < n; ++i)
    if (GLYPH* g = glyphs->Data()[i]) g->RemapGlyphIndices(inverse.data(), n);
  auto renumber = [&](int32_t g) { return g >= 0 && g < n ? inverse[static_cast<size_t>(g)] : g; };
  if (codeMapBuilt) {
    if (codeKind == 1) {
      for (int32_t s = 0; s <= codeMapLast && s < codeMap->Count(); ++s) {
        int32_t& e = codeMap->Data()[s];
        if (e != -1 && e != 0xFFFF) e = renumber(e);
      }
    } else if (IsUnicodeCoded()) {
      // For a glyph left out, renumber gives -1, which the cast turns into 0xFFFF, the mark for no
      // glyph.
      if (unicodeMap)
        for (int32_t c = 0; c < 0x10000; ++c)
          if (unicodeMap[c] != 0xFFFF) unicodeMap[c] = static_cast<uint16_t>(renumber(unicodeMap[c]));
      for (int32_t k = 0; k < unicodePairs.Count(); ++k) {
        int32_t& g = unicodePairs.Data()[k].entry;
        if (g >= 0 && g != 0xFFFF) g = renumber(g);
      }
      // Glyph references in the slots follow their glyphs too.
      for (int32_t s = 0; s <= codeMapLast && s < codeMap->Count(); ++s) {
        int32_t& e = codeMap->Data()[s];
        if (IsGlyphReference(e)) e = GlyphReference(renumber(ReferencedGlyph(e)));
      }
    }
  }
  std::vector<GLYPH*> old(glyphs->Data(), glyphs->Data() + n);
  std::vector<bool> placed(static_cast<size_t>(n), false);
  for (int32_t i = 0; i < n; ++i) {
    int32_t from = newOrder[i];
    // Only the place recorded in inverse takes the glyph; a repeat gets null, so one pointer never
    // sits in two places.
    bool take = from >= 0 && from < n && inverse[static_cast<size_t>(from)] == i;
    glyphs->Data()[i] = take ? old[static_cast<size_t>(from)] : nullptr;
    if (take) placed[static_cast<size_t>(from)] = true;
  }
  // Glyphs the order leaves out have no place left.
  for (int32_t i = 0; i < n; ++i)
    if (!placed[static_cast<size_t>(i)]) delete old[static_cast<size_t>(i)];
}

// Closes the list up in place. For 4 to 6 removed, an entry of 5 is dropped, 9 becomes 6 and 3
// stays.
void FONT::DropGlyphFromLists(int32_t first, int32_t last) {
  const int32_t shift = last - first + 1;
  int32_t kept = 0;
  for (int32_t k = 0; k < glyphIndexList.Count(); ++k) {
    int32_t e = glyphIndexList.Data()[k];
    if (e >= first && e <= last) continue;
    glyphIndexList.Data()[kept++] = e > last ? e - shift : e;
  }
  glyphIndexList.RemoveRange(kept, glyphIndexList.Count() - kept, 1);
}

void FONT::RemapGlyphIndexList(const int32_t* map, int32_t mapSize) {
  int32_t kept = 0;
  for (int32_t k = 0; k < glyphIndexList.Count(); ++k) {
    int32_t e = glyphIndexList.Data()[k];
    // Entries outside the map, or mapped to a negative number, are dropped from the list.
    int32_t to = e >= 0 && e < mapSize ? map[e] : -1;
    if (to >= 0) glyphIndexList.Data()[kept++] = to;
  }
  glyphIndexList.RemoveRange(kept, glyphIndexList.Count() - kept, 1);
}

void FONT::ClearGlyphMarks() {
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = glyphs->Data()[i]) g->modified = 0;
}

// Reports the positions whose order entry differs from their own index, then frees the order.
void FONT::NotifyGlyphOrderChanges() {
  for (int32_t g = 0; order && g < orderCount; ++g)
    if (order[g] != g) NotifyEvent2(g, order[g]);
  FreeGlyphOrder();
}

std::string FONT::MakeDefaultName(int32_t number, bool hexadecimal) const {
  // A negative number asks for a random one; a draw of 16384 gives 2048. Remembering this keeps a
  // drawn 0, 1 or 2 from taking a reserved name.
  const bool drawn = number < 0;
  if (drawn) number = static_cast<int32_t>(int64_t{plat::Rand15()} * 4096 / 32767);
  char text[32];
  if (hexadecimal) {
    // 10 becomes "_000Ah".
    std::snprintf(text, sizeof text, "_%.4Xh", static_cast<unsigned>(number));
    return text;
  }
  if (!drawn && number >= 0 && number <= 2) {
    static const char* const kReserved[] = {".notdef", "NULL", "CR"};
    // A reserved name already in the font falls through to the numbered format.
    if (!FindGlyphByName(kReserved[number], nullptr, false)) return kReserved[number];
  }
  // The format is the font's own field: only its "%u" is filled in, nothing is handed to a
  // formatter.
  std::string_view format(defaultNameFormat, strnlen(defaultNameFormat, sizeof defaultNameFormat));
  // Only the first "%u" is replaced, so "g%u.x" with 7 gives "g7.x"; a format without one gets the
  // digits at its end.
  size_t at = format.find("%u");
  std::string digits = std::to_string(static_cast<uint32_t>(number));
  if (at == std::string_view::npos) return std::string(format) + digits;
  return std::string(format.substr(0, at)) + digits + std::string(format.substr(at + 2));
}
