/*
 * Copies a font's records aside and back, draws template glyphs, remembers whether a linked file
 * exists, and streams encoding names. Store and Restore mirror one another field by field.
 * GetGlyphBitmap redraws a single bitmap that the template owns, so a result lasts until the next
 * successful call. SLinkedFile asks the disk once and keeps the answer until its path changes or
 * Recheck runs. The name stream is a list of numbered slots closed by -1.
 */
#include "bitmapfont/model/font_storage.h"

#include <algorithm>
#include <cstring>

#include "bitmapfont/model/font_info.h"
#include "foundation/lstream.h"
#include "foundation/text_utils.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "platform/gdi/bitmap.h"

void CFontInfoDataStorage::Store(const SFontInfoRefs* refs) {
  if (!refs) return;
  if (refs->general) general = *refs->general;
  if (refs->style) style = *refs->style;
  if (refs->format) format = *refs->format;
  if (refs->dimensions) dimensions = *refs->dimensions;
  if (refs->comments) comments = *refs->comments;
  if (refs->properties) properties = *refs->properties;
  if (refs->text) text = *refs->text;
}

// A record that was never stored comes back as the storage's default, so pass only references
// whose records went through Store.
void CFontInfoDataStorage::Restore(const SFontInfoRefs* refs) const {
  if (!refs) return;
  if (refs->general) *refs->general = general;
  if (refs->style) *refs->style = style;
  if (refs->format) *refs->format = format;
  if (refs->dimensions) *refs->dimensions = dimensions;
  if (refs->comments) *refs->comments = comments;
  if (refs->properties) *refs->properties = properties;
  if (refs->text) *refs->text = text;
}

CFontTemplate::~CFontTemplate() = default;

plat::MonoBitmap* CFontTemplate::GetGlyphBitmap(int32_t u) {
  if (!bitmap_) bitmap_ = std::make_unique<plat::MonoBitmap>(24, 24);
  if (u == -1 || u == 0xFFFF || u < 0 || !tables_) return nullptr;
  const int32_t index = u < 0x10000 ? tables_->GlyphOfUnicode(static_cast<uint16_t>(u))
                                    : FindUnicodePair(tables_->HigherPairs(), u);
  // A negative index and 0xFFFF both mean that no glyph exists for the value.
  if (index < 0 || index == 0xFFFF) return nullptr;
  const uint8_t* picture = tables_->Picture(index);
  if (!picture) return nullptr;
  uint8_t buffer[96] = {};
  // Widens rows of three bytes to four with a zero at the end: row 1 moves from bytes 3-5 to bytes
  // 4-6.
  for (int32_t row = 0; row < 24; ++row) std::memcpy(buffer + 4 * row, picture + 3 * row, 3);
  for (int32_t row = 0; row < 24; ++row)
    std::memcpy(bitmap_->Row(row), buffer + 4 * row, static_cast<size_t>(std::min(bitmap_->RowBytes(), 4)));
  return bitmap_.get();
}

void SLinkedFile::Set(const char* p, int32_t a, int32_t b, int32_t c) {
  tested = false;
  path = p ? p : "";
  value1 = a;
  value2 = b;
  value3 = c;
}

void SLinkedFile::Recheck() {
  tested = true;
  // An empty path counts as missing without asking the disk.
  missing = path.empty() || !FileExists(path);
}

bool SLinkedFile::Exists() {
  if (!tested) Recheck();
  return !missing;
}

void SLinkedFile::ReplaceFileName(const char* name) {
  tested = false;
  // With "b.bdf", the path "fonts/a.bdf" becomes "fonts/b.bdf"; a path without a separator is
  // replaced whole.
  const size_t cut = path.find_last_of("/\\");
  path = (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + (name ? name : "");
}

void WriteEncodingNames(const ENCODING& names, LStream& stream) {
  stream.WriteInt32(names.Count());
  for (int32_t i = 0; i < names.Count(); ++i)
    if (const char* n = names.NameAt(i)) {
      stream.WriteInt32(i);
      stream.WriteSizedString(n);
    }
  stream.WriteInt32(-1);
}

ENCODING* ReadEncodingNames(LStream& stream) {
  int32_t n;
  stream.ReadInt32(n);
  auto encoding = std::make_unique<ENCODING>();
  // Slots beyond what an encoding file can hold end the names as the closing -1 does.
  const int32_t limit = std::min(n, 0x10000);
  for (;;) {
    int32_t slot;
    stream.ReadInt32(slot);
    if (slot < 0 || slot >= limit) break;
    std::string name;
    ReadSizedText(stream, name);
    encoding->SetName(slot, name.c_str());
  }
  // Runs once after the last name, since the code values are rebuilt from the complete set.
  encoding->RebuildUnicodes();
  return encoding.release();
}
