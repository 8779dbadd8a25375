/*
 * Runs a font's lifetime, tells its client of changes, and answers lookups between slots, codes
 * and glyphs. The constructor always makes the glyph array and the design, which later methods use
 * without testing the design pointer. Glyph removal is split up: DeleteGlyphAt only empties a
 * slot, while the order map, built beforehand by ResetGlyphOrder, records where the remaining
 * glyphs end up. Encoding changes pass through SetEncodingMode, which remembers the mode and has
 * FillEncodingFromCodePage supply the names.
 */
#include "outlinefont/font/font.h"

#include "engine/outline/contour.h"
#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_guides.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/mm_design.h"
#include "platform/core/text.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

int32_t& LiveFonts() {
  static int32_t count = 0;
  return count;
}

// Serials start at 1, so 0 belongs to no font until the 32-bit counter wraps.
uint32_t NextFontSerial() {
  static uint32_t serial = 0;
  return ++serial;
}

// Sizes of 0 or less match without reading either pointer, so empty blocks may hold null.
bool SameBlock(const void* a, int32_t na, const void* b, int32_t nb) {
  return na == nb && (na <= 0 || std::memcmp(a, b, static_cast<size_t>(na)) == 0);
}

bool SameSfntInfo(const SFNTINFO& a, const SFNTINFO& b) {
  return a.value == b.value && std::memcmp(a.values, b.values, sizeof a.values) == 0 &&
         std::memcmp(a.block16, b.block16, sizeof a.block16) == 0 &&
         std::memcmp(a.block8, b.block8, sizeof a.block8) == 0 &&
         std::memcmp(a.block6, b.block6, sizeof a.block6) == 0 &&
         std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0 && a.present == b.present;
}

}  // namespace

int32_t LiveFontCount() { return LiveFonts(); }
// Fonts still alive go on to lower the count when destroyed, so it stays true only if none exist
// at the reset.
void ResetLiveFontCount() { LiveFonts() = 0; }

// A length of 0 or less leaves data null and size 0. Null bytes with a positive length give a
// zero-filled block.
DATABLOCK::DATABLOCK(uint32_t tableTag, const void* bytes, int32_t length) : tag(tableTag) {
  if (length <= 0) return;
  data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
  if (!data) throw std::bad_alloc();
  if (bytes) std::memcpy(data, bytes, static_cast<size_t>(length));
  else std::memset(data, 0, static_cast<size_t>(length));
  size = length;
}

// The delegated constructor allocates fresh bytes but knows nothing of spare, which is therefore
// copied afterwards.
DATABLOCK::DATABLOCK(const DATABLOCK& other) : DATABLOCK(other.tag, other.data, other.size) { spare = other.spare; }

DATABLOCK::~DATABLOCK() { std::free(data); }

// Tag and spare stay. The pointer is nulled so that the destructor's later free does nothing.
void DATABLOCK::FreeData() {
  std::free(data);
  data = nullptr;
  size = 0;
}

void DATABLOCK::Clear() {
  FreeData();
  tag = 0;
  spare = 0;
}

bool DATABLOCK::Differs(const DATABLOCK& o) const {
  return tag != o.tag || spare != o.spare || !SameBlock(data, size, o.data, o.size);
}

FONT::FONT(int32_t withEncoding) : serial(NextFontSerial()) {
  weights.Reset();
  glyphs = std::make_unique<GROWARRAY<GLYPH*>>(1, 1);
  if (withEncoding) encoding = std::make_unique<ENCODING>();
  design = std::make_unique<MMDESIGN>();
  codeMap = std::make_unique<GROWARRAY<int32_t>>(1, 1);
  codeMap->SetFill(-1);
  ttInfo.FreeData();
  ttInfo.SetDefaults(info.unitsPerEm);
  if (withEncoding) {
    // The field already starts at 1, and SetEncodingMode returns early for an unchanged mode; -1
    // forces the first fill.
    encodingMode = -1;
    SetEncodingMode(1);
  }
  // Counted last: if an earlier step throws, the destructor does not run, and the count needs no
  // correction.
  ++LiveFonts();
}

FONT::~FONT() {
  --LiveFonts();
  std::free(block);
  block = nullptr;
  blockSize = 0;
  FreeString(&text1);
  FreeString(&text2);
  FreeNameIndex();
  for (int32_t i = 0; i < glyphs->Count(); ++i) {
    // The client is called while the glyph still exists. Slots already passed hold null, so a
    // callback that walks the array meets no freed glyph.
    if (notifyCallback) notifyCallback(1, this, i);
    delete glyphs->Data()[i];
    glyphs->Data()[i] = nullptr;
  }
  glyphs.reset();
  for (int32_t i = 0; i < dataBlocks.Count(); ++i) delete dataBlocks.Data()[i];
  std::free(metricsAssist);
  std::free(kerningAssist);
  for (int32_t i = 0; i < classes.Count(); ++i) FreeString(&classes.Data()[i]);
  FreeGlyphOrder();
  std::free(unicodeMap);
  encoding.reset();
  savedEncoding.reset();
  design.reset();
  codeMap.reset();
  guides.reset();
  paramRecord.reset();
  FreeString(&filePath);
  FreeString(&referenceGlyphName);
  fontContour.reset();
}

int32_t FONT::NotifyEvent1(int32_t index) { return notifyCallback ? notifyCallback(1, this, index) : 0; }

int32_t FONT::NotifyEvent3(int32_t* orderMap) {
  return notifyCallback ? notifyCallback(3, this, reinterpret_cast<intptr_t>(orderMap)) : 0;
}

// The client gets the address of the static pair, old index first. It must copy the values to keep
// them, since a nested call overwrites them too.
int32_t FONT::NotifyEvent2(int32_t oldIndex, int32_t newIndex) {
  if (!notifyCallback) return 0;
  static int32_t pair[2];
  pair[0] = oldIndex;
  pair[1] = newIndex;
  return notifyCallback(2, this, reinterpret_cast<intptr_t>(pair));
}

void FONT::SetModified(int32_t value) {
  int32_t before = modified;
  // Stored before the callback, which therefore reads the new value. Going from 1 to 2 is
  // reported, 1 to 1 is not.
  modified = value;
  if (modifiedCallback && before != value) modifiedCallback(this);
}

int32_t FONT::GlyphCount() const { return glyphs ? glyphs->Count() : 0; }

// Null means either an index out of range or a slot emptied by DeleteGlyphAt.
GLYPH* FONT::GetGlyph(int32_t i) const { return i >= 0 && i < GlyphCount() ? glyphs->Data()[i] : nullptr; }

// Sends no event and leaves the count, order map, name index and Unicode map as they are; those
// are the caller's to update.
void FONT::DeleteGlyphAt(int32_t i) {
  if (i < 0 || i >= GlyphCount()) return;
  // The slot is emptied rather than left pointing at freed memory.
  delete glyphs->Data()[i];
  glyphs->Data()[i] = nullptr;
}

// Returns null for a font without glyphs or when malloc fails. In the latter case orderCount is
// still set, so test order itself.
int32_t* FONT::ResetGlyphOrder() {
  std::free(order);
  orderCount = GlyphCount();
  order = orderCount > 0 ? static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(orderCount)))
                         : nullptr;
  for (int32_t i = 0; order && i < orderCount; ++i) order[i] = i;
  return order;
}

// Covers the length recorded when the map was built, not the current glyph count, and overwrites
// the -1 marks of removed glyphs.
int32_t FONT::RenumberGlyphOrder() {
  if (!order) return 0;
  for (int32_t i = 0; i < orderCount; ++i) order[i] = i;
  return orderCount;
}

int32_t FONT::GlyphOrderAt(int32_t i) const { return order && i >= 0 && i < orderCount ? order[i] : -1; }

// The position is the glyph's index when the map was built, not its present one. Removing 1 from
// 0, 1, 2, 3 gives 0, -1, 1, 2; removing 3 next gives 0, -1, 1, -1. Repeating a position would
// lower the later entries again.
void FONT::RemoveFromGlyphOrder(int32_t i) {
  if (!order || i < 0 || i >= orderCount) return;
  order[i] = -1;
  for (int32_t k = i + 1; k < orderCount; ++k)
    if (order[k] >= 0) --order[k];
}

void FONT::FreeGlyphOrder() {
  orderCount = 0;
  std::free(order);
  order = nullptr;
}

int32_t FONT::FreeNameIndex() {
  nameIndex.reset();
  return 0;
}

// Without a table the codes run on from firstCode: with firstCode 32, slot 1 gives 33. A slot out
// of range gives 0xFFFF, not -1.
int32_t FONT::CodeForSlot(int32_t slot) const {
  if (slot < 0 || slot >= codeCount) return 0xFFFF;
  if (codeTable && codeKind == 3) return static_cast<int32_t>(codeTable[slot]);
  return slot + firstCode;
}

// The table search returns the first slot when a code occurs twice. Otherwise lastCode sets the
// limit, whereas CodeForSlot uses codeCount, so the two are inverses only while lastCode equals
// firstCode + codeCount - 1.
int32_t FONT::SlotForCode(uint32_t code) const {
  if (codeTable && codeKind == 3) {
    for (int32_t slot = 0; slot < codeCount; ++slot)
      if (codeTable[slot] == code) return slot;
    return -1;
  }
  const auto first = static_cast<uint32_t>(firstCode), last = static_cast<uint32_t>(lastCode);
  return first <= code && code <= last ? static_cast<int32_t>(code - first) : -1;
}

int32_t FONT::GlyphForUnicode(uint32_t code) const {
  if (!unicodeMap || code == 0xFFFF || code == 0xFFFFFFFF) return -1;
  // Codes from 0xFFFF0000 up carry a glyph index in their low half: 0xFFFF0005 gives 5. 0xFFFFFFFF
  // had to be turned away first, or it would give 65535.
  if (code >= 0xFFFF0000u) return static_cast<int32_t>(code - 0xFFFF0000u);
  int32_t found = code > 0xFFFF ? FindUnicodePair(unicodePairs, static_cast<int32_t>(code)) : unicodeMap[code];
  return found == 0xFFFF || found == -1 ? -1 : found;
}

// Of the design only the master count is compared; classes, encodings and masterInfo are left out.
bool FONT::SameFontData(const FONT& o) const {
  if (!info.Equals(o.info) || !ttInfo.Equals(o.ttInfo)) return false;
  if (!StringsEqual(referenceGlyphName, o.referenceGlyphName)) return false;
  if (design->MasterCount() != o.design->MasterCount()) return false;
  if (!SameBlock(block, blockSize, o.block, o.blockSize)) return false;
  if (!StringsEqual(text1, o.text1) || !StringsEqual(text2, o.text2)) return false;
  if (dataBlocks.Count() != o.dataBlocks.Count()) return false;
  for (int32_t i = 0; i < dataBlocks.Count(); ++i) {
    const DATABLOCK* a = dataBlocks.Data()[i];
    const DATABLOCK* b = o.dataBlocks.Data()[i];
    // Blocks are compared by position, so the same blocks in another order differ. Two null
    // entries match, and spare is ignored, unlike in Differs.
    if (!a || !b ? a != b : (a->tag != b->tag || !SameBlock(a->data, a->size, b->data, b->size))) return false;
  }
  // The negations compare presence first, so the records are dereferenced only when both exist.
  if (!paramRecord != !o.paramRecord || (paramRecord && !(*paramRecord == *o.paramRecord))) return false;
  if (paramWord != o.paramWord) return false;
  if (!guides != !o.guides || (guides && !guides->Equals(*o.guides))) return false;
  if (!SameBlock(extraRecords.Data(), extraRecords.Count() * static_cast<int32_t>(sizeof(EXTRARECORD)),
                 o.extraRecords.Data(), o.extraRecords.Count() * static_cast<int32_t>(sizeof(EXTRARECORD))))
    return false;
  return SameSfntInfo(sfntInfo, o.sfntInfo);
}

// Null when the font has neither name.
const char* FONT::DisplayName() const { return info.fullName ? info.fullName : info.fontName; }

bool FONT::HasClassification() const {
  for (uint8_t b : info.classification)
    if (b) return true;
  return false;
}

void FONT::SetEncodingByName(const char* name) {
  encodingMode = 1;
  if (!name) return;
  if (plat::EqualNoCase(name, "StandardEncoding")) SetEncodingMode(1);
  else if (plat::EqualNoCase(name, "SymbolEncoding")) SetEncodingMode(7);
  else if (plat::EqualNoCase(name, "ISOLatin1Encoding")) SetEncodingMode(3);
}

// Both ends are inclusive: with 4 masters, -1 gives 0 to 3. Other numbers pass through without a
// range check.
void FONT::MasterRange(int32_t master, int32_t& first, int32_t& last) const {
  if (master == -1) {
    first = 0;
    last = design->MasterCount() - 1;
  } else {
    first = last = master;
  }
}

std::string FONT::InstanceWeightName(const MASTERWEIGHTS& instance) const {
  if (!info.weightName) return "Normal";
  if (!plat::EqualNoCase(info.weightName, "all")) return info.weightName;
  return ForceBoldDecision(instance) ? "Bold" : "Normal";
}

void FillEncodingFromCodePage(int32_t mode, ENCODING* encoding, const ENCODING* saved) {
  if (!encoding) return;
  if (mode == 0) {
    // With no saved encoding, mode 0 leaves the names as they stand.
    if (saved) encoding->CopyFrom(saved);
    return;
  }
  const CODEPAGEBLOCK* table = GetCodePageTable(0);
  if (const GLYPHNAMETABLE* names = GetGlyphNameTable()) {
    for (int32_t slot = 0; slot < 256; ++slot) {
      // An unmapped byte (-1, in a loaded code page) has no name to give.
      std::string name = names->NameFromUnicode(table->codes[slot]);
      if (!name.empty()) encoding->SetName(slot, name.c_str());
    }
  }
  // Runs after the table's names are set, so that it deals only with slots still lacking one.
  encoding->FillMissingNames();
}

bool FONT::SetEncodingMode(int32_t mode) {
  if (mode == encodingMode) return false;
  // The copy is taken once, on the first switch to mode 0, and must precede the fill, which reads
  // it back. Later switches to 0 restore that same copy.
  if (mode == 0 && !savedEncoding && encoding) {
    savedEncoding = std::make_unique<ENCODING>();
    savedEncoding->CopyFrom(encoding.get());
  }
  // A font built without an encoding gets one here, since the fill does nothing for null.
  if (!encoding) encoding = std::make_unique<ENCODING>();
  encodingMode = mode;
  FillEncodingFromCodePage(mode, encoding.get(), savedEncoding.get());
  return true;
}
