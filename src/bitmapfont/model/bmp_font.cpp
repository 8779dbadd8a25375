/*
 * Holds one bitmap font together: its glyphs, depth, colour table, dimensions and general
 * settings. Glyph pixels are read and converted through work pix maps that InitPixMap sets up from
 * the current depth and table, so these two must match the stored pixels whenever such a map is
 * made. colorTable points either to a shared table or to the font's own in privateTable_, and
 * ownsColorTable tells which. Replacing a table goes through DeletePrivateTable, which keeps the
 * pointer, the flag and the ownership in step.
 */
#include "bitmapfont/model/bmp_font.h"

#include <algorithm>
#include <cstring>

#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/tables/name_table.h"
#include "foundation/bit_array.h"
#include "pixmap/core/pix_map.h"

namespace {

SThresholdOptions DefaultThreshold() { return SThresholdOptions{50, 1, 0}; }

}  // namespace

// ---- construction ----

CBmpFont::CBmpFont()
    : dimensions(this), properties(new CBmpFontPropertyParser(this)), threshold(DefaultThreshold()) {}

CBmpFont::CBmpFont(const CBmpFont& source)
    : dimensions(this), properties(new CBmpFontPropertyParser(this)), threshold(DefaultThreshold()) {
  Copy(source, false);
}

// Takes over only the image's depth and colours; no glyph is made from it. Depths of 2 to 8 use a
// shared table with the same palette if there is one, otherwise a private table with index 0.
// Other depths get index 1 and no table, and a null image leaves the defaults.
CBmpFont::CBmpFont(const CPixMap* image)
    : dimensions(this), properties(new CBmpFontPropertyParser(this)), threshold(DefaultThreshold()) {
  if (!image) return;
  depth = static_cast<uint16_t>(image->GetDepth());
  if (depth <= 1 || depth > 8) {
    colorTableIndex = 1;
    return;
  }
  const LogPalette* palette = image->GetIndexedPalette();
  const ColorTableArray* tables = GetColorTableArray();
  if (CColorTable* found = tables ? tables->FindByPalette(depth, palette) : nullptr) {
    colorTable = found;
    colorTableIndex = static_cast<int16_t>(tables->IndexOf(depth, found));
    return;
  }
  colorTableIndex = 0;
  SetPrivateTable(new CColorTable("", depth, image->GetPalette(), true));
}

CBmpFont::~CBmpFont() { DeletePrivateTable(); }

// colorTable is cleared only when it points into privateTable_, where it would be left dangling; a
// pointer to a shared table stays for the caller to replace.
void CBmpFont::DeletePrivateTable() {
  if (ownsColorTable) colorTable = nullptr;
  privateTable_.reset();
  ownsColorTable = 0;
}

// With keepFlags the target's own modified and glyphsChanged survive; everything else listed here
// is replaced.
void CBmpFont::Copy(const CBmpFont& source, bool keepFlags) {
  if (&source == this) return;
  if (!keepFlags) {
    modified = source.modified;
    glyphsChanged = source.glyphsChanged;
  }
  comments = source.comments;
  properties = source.properties;
  std::unique_ptr<CColorTable> copy;
  // A private table is duplicated, because each font deletes its own; a shared one is passed on as
  // a pointer. The duplicate is made before the old table goes.
  if (source.ownsColorTable && source.colorTable) copy = std::make_unique<CColorTable>(*source.colorTable);
  CColorTable* shared = source.ownsColorTable ? nullptr : source.colorTable;
  DeletePrivateTable();
  colorTableIndex = source.colorTableIndex;
  if (copy) {
    SetPrivateTable(copy.release());
    // SetPrivateTable has just set the index to 0, so the source's value is put back.
    colorTableIndex = source.colorTableIndex;
  } else {
    colorTable = shared;
  }
  depth = source.depth;
  generalInfo = source.generalInfo;
  styleInfo = source.styleInfo;
  formatInfo = source.formatInfo;
  dimensions = source.dimensions;
  glyphs.CopyFrom(source.glyphs);
}

// ---- colour and depth ----

void CBmpFont::InitPixMap(CPixMap* work) const {
  // Only depths of 2 to 8 bits take a palette; the others get an empty reference even when a table
  // is set.
  work->SetPixelFormat(depth, colorTable && depth >= 2 && depth <= 8 ? colorTable->Palette() : PaletteRef());
}

// One-bit fonts count as grey whatever their table; from 9 bits up, or without a table, the answer
// is no.
bool CBmpFont::IsGreyscale() const {
  if (depth == 1) return true;
  if (depth >= 9 || !colorTable) return false;
  return colorTable->IsGreyClassified();
}

bool CBmpFont::UsesAlpha() const {
  if (depth != 32) return false;
  CPixMap work;
  InitPixMap(&work);
  return glyphs.AnyGlyphHasVaryingAlpha(&work);
}

// Looks the table up by the current depth, so depth must be set first. The index is kept even when
// no table is found and null is returned.
CColorTable* CBmpFont::SetStandardColorTable(int16_t index) {
  DeletePrivateTable();
  colorTableIndex = index;
  const ColorTableArray* tables = GetColorTableArray();
  colorTable = tables ? tables->FindStandard(depth, index) : nullptr;
  return colorTable;
}

// Takes ownership of the table, which must not be the one the font already owns, as that is
// deleted here. Null leaves the font without a table.
void CBmpFont::SetPrivateTable(CColorTable* table) {
  std::unique_ptr<CColorTable> owned(table);
  DeletePrivateTable();
  colorTableIndex = 0;
  privateTable_ = std::move(owned);
  colorTable = privateTable_.get();
  ownsColorTable = table ? 1 : 0;
}

void CBmpFont::AdoptColorTable(CColorTable* table) { SetPrivateTable(table); }

// The argument is the last index, not the count: 15 makes 16 entries, and anything above 255 makes
// 256.
void CBmpFont::NewCustomColorTable(int32_t lastIndex) {
  PaletteRef palette = NewPalette(std::clamp(lastIndex + 1, 0, 256));
  SetPrivateTable(new CColorTable("Custom", depth, palette, false));
}

// Shared tables are refused with an exception, since a change would show in every font that uses
// them.
void CBmpFont::SetColorTableEntry(int32_t index, const uint8_t rgb[3]) {
  if (!ownsColorTable || !colorTable) ThrowFontCheck("no private colour table");
  SetPaletteEntryRGB(colorTable->Palette().get(), index, rgb[0], rgb[1], rgb[2]);
}

void CBmpFont::ChangeDepth(int16_t newDepth, int16_t tableIndex, bool colourPath, const SColorRGBA* ink,
                           const SThresholdOptions* options, CColorTable* table) {
  // The work map must be set up while depth and table still describe the old pixels. The new depth
  // is stored after the conversion and before SetStandardColorTable, which searches by it. The
  // font takes ownership of the table only for a tableIndex below 1; otherwise just its palette is
  // used.
  CPixMap work;
  InitPixMap(&work);
  LogPalette* palette = newDepth >= 2 && newDepth <= 8 && table ? table->Palette().get() : nullptr;
  glyphs.ConvertGlyphDepths(newDepth, palette, colourPath, ink, options, &work);
  depth = static_cast<uint16_t>(newDepth);
  if (tableIndex < 1)
    AdoptColorTable(table);
  else
    SetStandardColorTable(tableIndex);
}

// ---- metrics ----

void CBmpFont::ShiftMetric(FontMetric kind, int32_t delta) {
  glyphs.GetBitmapBounds();
  using W = CFontDimensions;
  auto add = [&](W::Word w, int32_t d) { dimensions.Set(w, dimensions.Get(w) + d); };
  switch (kind) {
    // Ascent and descent change in opposite directions, so their sum stays: 12 and 4 with a delta
    // of 1 become 13 and 3. The glyphs move along with the baseline.
    case FontMetric::baseline:
      add(W::kFontAscent, delta);
      add(W::kFontDescent, -delta);
      glyphs.ShiftGlyphsVertically(delta);
      break;
    case FontMetric::ascent:
      add(W::kFontAscent, delta);
      break;
    case FontMetric::descent:
      add(W::kFontDescent, delta);
      break;
    case FontMetric::advance:
      glyphs.WidenGlyphs(*this, delta);
      break;
    case FontMetric::sideBearing:
      glyphs.ShiftGlyphsHorizontally(*this, delta);
      break;
    case FontMetric::capHeight:
      add(W::kCapHeight, delta);
      break;
    case FontMetric::xHeight:
      add(W::kXHeight, delta);
      break;
  }
}

// An ascent of 12 turns the value 6 into 0.5; an ascent of 0 gives no finite result.
double CBmpFont::AscentFraction(int32_t value) const {
  return static_cast<double>(value) / dimensions.Get(CFontDimensions::kFontAscent);
}

void CBmpFont::ResetAscentDescent() {
  int16_t box[4];
  dimensions.GetDefaultBoundingBox(box, true);
}

// ---- glyphs ----

void CBmpFont::AddGlyph(CGlyph* glyph) {
  glyphsChanged = 1;
  glyphs.AddGlyph(glyph);
}

void CBmpFont::InsertGlyph(int32_t index, CGlyph* glyph) {
  glyphsChanged = 1;
  if (index < glyphs.Count())
    glyphs.InsertGlyph(index, glyph);
  else
    glyphs.AddGlyph(glyph);
}

void CBmpFont::AddEmptyGlyphs(int32_t count) {
  if (count > 0) {
    // Space is reserved up front only for counts below 65536; larger ones grow the list as glyphs
    // are added.
    if (count < 65536) glyphs.Reserve(glyphs.Count() + count);
    for (int32_t i = 0; i < count; ++i) glyphs.AddGlyph(new CGlyph(static_cast<int16_t>(depth)));
  }
  glyphsChanged = 1;
}

int32_t CBmpFont::DetachGlyphs(ARRAY<int32_t>& indexes, ARRAY<SDetachedGlyph>& detached) {
  SortUniqueIndexes(indexes);
  detached.RemoveAll();
  // Going from the highest index down keeps the remaining ones valid: taking out 2 before 5 would
  // move glyph 5 to 4. The detached entries are therefore in descending order.
  for (int32_t i = indexes.Count() - 1; i >= 0; --i) {
    const int32_t index = indexes[i];
    if (index == -1) continue;
    CGlyph* g = glyphs.DetachGlyph(index);
    if (!g) continue;
    detached.Append(SDetachedGlyph{index, g});
  }
  return detached.Count();
}

// Each font needs its own work map, as depth and palette may differ. With replace set, the other
// font must not be this one, whose glyphs are removed first.
void CBmpFont::CopyGlyphsFrom(const CBmpFont& other, bool replace) {
  if (replace) RemoveAllGlyphs();
  CPixMap sourceWork, targetWork;
  other.InitPixMap(&sourceWork);
  InitPixMap(&targetWork);
  other.glyphs.AppendTo(glyphs, &sourceWork, &targetWork);
}

void CBmpFont::PlaceImage(const CPixMap* source, const plat::Point& origin, int32_t glyphIndex, int32_t advanceRight) {
  CGlyph* g = GetGlyph(glyphIndex);
  if (!g) return;
  CPixMap work;
  InitPixMap(&work);
  g->PlaceImage(&work, source, origin.x, origin.y, nullptr, nullptr, false);
  // Adds the difference that brings the advance to advanceRight - origin.x: with 13, an origin of
  // 3 and a present advance of 8, it adds 2 to reach 10.
  g->AddToAdvance(*this, advanceRight - g->Advance() - origin.x);
}

SGlyphLookup CBmpFont::FirstNonEmptyGlyph() const {
  for (int32_t i = 0; i < glyphs.Count(); ++i)
    if (glyphs.GetGlyph(i)->HasImage()) return {i, 0};
  return {};
}

// The box holds width, height, left and bottom with y upwards, while the rectangle has y
// downwards. {10, 14, -1, -3} gives left -1, right 9, top -11 and bottom 3.
int32_t CBmpFont::BoundingRect(plat::Rect& r) {
  const int16_t* b = FontBoundingBox();
  r.left = b[2];
  r.right = b[2] + b[0];
  r.top = -(b[3] + b[1]);
  r.bottom = -b[3];
  return r.bottom;
}

int32_t CBmpFont::MapEncodingToGlyphs(GlyphIndexesArrayEx& out, CBitArray& used, bool makeUnicodesFirst,
                                      const CCodePage* codePage) {
  return glyphs.MapEncodingToGlyphs(codePage ? codePage : generalInfo.codePage, out, used, makeUnicodesFirst);
}

// The code page counts only in encoding mode 2 and for codes 0 to 255; anything else yields the
// default character.
uint16_t CBmpFont::UnicodeForCode(int32_t code) const {
  if (generalInfo.encodingMode == 2 && generalInfo.codePage && code >= 0 && code < 256)
    return generalInfo.codePage->UnicodeAt(code);
  return generalInfo.defaultChar;
}

const char* CBmpFont::NameForCode(int32_t code) const {
  if (generalInfo.encodingMode == 2 && generalInfo.codePage && code >= 0 && code < 256)
    if (const CNameTable* table = GetNameTable()) return table->NameForUnicode(generalInfo.codePage->UnicodeAt(code));
  return "";
}

// Glyphs without an image are exempt; the first other one whose depth differs from the font's ends
// the check with a read error.
void CBmpFont::CheckGlyphDepths() const {
  for (const CGlyph* g : glyphs.Glyphs())
    if (g->HasImage() && g->Depth() != depth) throw LException(ErrCode::kReadError);
}
