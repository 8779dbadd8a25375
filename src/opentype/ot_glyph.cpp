/*
 * Fills the layout model's glyph references, value records and anchors from a font or a table
 * buffer, and writes value records as text. A glyph reference gets its text first and its
 * name-table index from that text afterwards, so the two agree. Resolving can also change the
 * font, since a glyph without a usable name is given one there. The buffer readers reset their
 * target before they read, so fields a format leaves out hold no old data.
 */
#include "opentype/ot_glyph.h"

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/glyph_name_table.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace {

int32_t FindNameIndex(const char* name) {
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  return table ? table->FindName(name) : -1;
}

// The table's name for a code; empty without a table or a name.
std::string TableName(int32_t code) {
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  return table ? table->NameFromUnicode(code) : std::string();
}

// strncpy writes no terminator when the text has 64 characters or more, so the extra last byte is
// set by hand.
void CopyName(char* destination, const char* text) {
  std::strncpy(destination, text, OT_GLYPH::kNameLength);
  destination[OT_GLYPH::kNameLength] = 0;
}

}  // namespace

void OT_GLYPH::Clear() {
  nameIndex = -1;
  glyphIndex = -1;
  std::memset(name, 0, sizeof name);
  glyphClass = 0;
}

OT_GLYPH OT_GLYPH::Cleared() {
  OT_GLYPH g;
  g.Clear();
  return g;
}

int32_t OT_GLYPH::SetName(const char* text) {
  if (!text) return nameIndex;
  CopyName(name, text);
  // Looks up the stored copy, not the argument: a 70-character name is searched by its first 64.
  return nameIndex = FindNameIndex(name);
}

void OT_GLYPH::FromName(const char* text) {
  Clear();
  if (text) SetName(text);
}

void OT_GLYPH::FromFont(FONT* font, int32_t index) {
  Clear();
  Resolve(font, index);
}

// Without a font only the index is kept: the name is emptied and glyphClass stays as it was, which
// is why FromFont clears first.
void OT_GLYPH::Resolve(FONT* font, int32_t index) {
  name[0] = 0;
  nameIndex = -1;
  glyphIndex = index;
  if (!font) return;
  GLYPH* glyph = font->GetGlyph(index);
  glyphClass = glyph && glyph->namedPoints ? glyph->namedPoints->kind : 0;
  // Only made when needed: most glyphs have their own name, and reading resolves many.
  auto placeholder = [index] {
    // to_chars adds no terminator, so its range stops one byte short to leave room for the zero.
    // Index 57 gives "_57".
    char text[16] = "_";
    *std::to_chars(text + 1, text + sizeof text - 1, index).ptr = 0;
    return std::string(text);
  };
  if (!glyph) {
    CopyName(name, placeholder().c_str());
  } else if (const char* own = glyph->Name(); own && *own && std::strncmp(own, "null", 4) != 0) {
    CopyName(name, own);
  } else {
    // A single code takes its table name even if another glyph has it. With several codes, the
    // first table name not yet found in the font wins. With no codes, or no name from them, the
    // placeholder stays.
    std::string chosen = placeholder();
    const int32_t codes = glyph->UnicodeCount();
    if (codes == 1) {
      const std::string fromTable = TableName(glyph->GetUnicode(0));
      if (!fromTable.empty()) chosen = fromTable;
    } else {
      for (int32_t i = 0; i < codes; ++i) {
        const std::string fromTable = TableName(glyph->GetUnicode(i));
        int32_t taken;
        if (!fromTable.empty() && !font->FindGlyphByName(fromTable.c_str(), &taken, true)) {
          chosen = fromTable;
          break;
        }
      }
    }
    CopyName(name, chosen.c_str());
    // Through the font, so that its name index stays in step.
    font->SetGlyphName(index, name);
  }
  nameIndex = FindNameIndex(name);
}

bool OT_GLYPH::Equals(const OT_GLYPH& other) const {
  // One missing index is enough to fall back to comparing the text; glyphIndex and glyphClass play
  // no part.
  if (nameIndex >= 0 && other.nameIndex >= 0) return nameIndex == other.nameIndex;
  return std::strcmp(name, other.name) == 0;
}

bool OT_GLYPH::NameEquals(const char* text) const { return text && std::strcmp(name, text) == 0; }

bool OT_IsPlaceholderName(const GLYPH* glyph) {
  if (!glyph) return false;
  const char* n = glyph->Name();
  if (!n || !*n) return true;
  if (n[0] != '_') return false;
  // A bare "_" passes too, as the loop then has nothing to reject.
  for (const char* p = n + 1; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

OT_VALUE& OT_VALUE::operator=(const OT_VALUE& other) {
  if (&other == this) return *this;
  tag = other.tag;
  std::memcpy(values, other.values, sizeof values);
  return *this;
}

void OT_VALUE::Init() { std::memset(values, 0, sizeof values); }

bool OT_VALUE::IsZero() const {
  return !values[kXPlacement] && !values[kYPlacement] && !values[kXAdvance] && !values[kYAdvance];
}

void OT_VALUE::Read(OT_BUFFER& buffer, uint32_t offset, uint16_t valueFormat) {
  Init();
  buffer.Seek(offset);
  // Only fields whose bit is set take up bytes: format 0x0005 reads two words, into values[0] and
  // values[2].
  for (int i = 0; i < kFieldCount; ++i)
    if (valueFormat & (1u << i)) values[i] = static_cast<int16_t>(buffer.ReadU16());
}

void OT_VALUE::WriteText(std::ostream& out) const {
  out << '<' << values[kXPlacement] << ' ' << values[kYPlacement] << ' ' << values[kXAdvance] << ' '
      << values[kYAdvance] << '>';
}

void OT_VALUE::WriteCompactText(std::ostream& out) const {
  // A record of 0 0 -40 0 is written as -40, while any placement or y advance brings the full
  // form.
  if (!values[kXPlacement] && !values[kYPlacement] && !values[kYAdvance]) {
    out << values[kXAdvance];
    return;
  }
  WriteText(out);
}

OT_ANCHOR OT_NewAnchor() {
  OT_ANCHOR a;
  std::memset(static_cast<void*>(&a), 0, sizeof a);
  a.Init();
  return a;
}

void OT_ReadAnchor(OT_BUFFER& buffer, uint32_t offset, OT_ANCHOR& anchor) {
  const uint16_t format = buffer.ReadU16(offset);
  // Free runs on whatever the anchor holds, so it must have been initialised before, as
  // OT_NewAnchor does.
  anchor.xRef.Free();
  anchor.yRef.Free();
  anchor.xRef.Init();
  anchor.yRef.Init();
  anchor.pointName[0] = 0;
  if (format >= 1 && format <= 3) {
    anchor.xRef.count = static_cast<int16_t>(buffer.ReadU16());
    anchor.yRef.count = static_cast<int16_t>(buffer.ReadU16());
    if (format != 1) anchor.xRef.key = static_cast<int16_t>(buffer.ReadU16());
  }
  anchor.at[0] = IPOINT{anchor.xRef.count, anchor.yRef.count};
}

OT_MARKRECORD OT_MARKRECORD::Cleared() { return {0, OT_NewAnchor()}; }

OT_ANCHORPAIR OT_ANCHORPAIR::Cleared() { return {OT_NewAnchor(), OT_NewAnchor()}; }
