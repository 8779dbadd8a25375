// The font stream: a versioned header text, then the records of the font in a fixed order;
// and its two smaller forms, the selected-glyphs stream and the image data.
#include <cstring>
#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/model/stream_checks.h"
#include "foundation/bit_array.h"
#include "foundation/lhandlestream.h"
#include "foundation/lstream.h"

namespace {

// Depth, table index, the owns flag and the private table.
void WriteColorSetting(LStream& s, uint16_t depth, int16_t index, uint8_t owns, const CColorTable* table) {
  // Five bytes: two for the depth, two for the index, one for the flag. ReadImageData takes them
  // back in this order before it looks for a table.
  s.WriteInt16(static_cast<int16_t>(depth)).WriteInt16(index).WriteInt8(owns);
  if (!owns) return;
  if (!table) ThrowFontCheck("a font claims a private colour table it does not have");
  table->Write(s);
}

}  // namespace

// The order of these calls is the format. The stream constructor reads the same sequence, so a
// record added or moved here must be added or moved there too.
void CBmpFont::Write(LStream& stream) const {
  stream.WriteSizedString(kStreamHeader);
  generalInfo.Write(stream);
  styleInfo.Write(stream);
  formatInfo.Write(stream);
  dimensions.Write(stream);
  WriteColorSetting(stream, depth, colorTableIndex, ownsColorTable, colorTable);
  glyphs.Write(stream);
  const uint32_t colour = threshold.ThrColor;
  // Mode and threshold are cut to one byte each, and the colour is stored as its low 24 bits, high
  // byte first: 0x123456 becomes 12 34 56.
  const uint8_t tail[5] = {static_cast<uint8_t>(threshold.ThrMode), static_cast<uint8_t>(threshold.Threshold),
                           static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                           static_cast<uint8_t>(colour)};
  if (stream.WriteRaw(tail, sizeof tail) != 0) throw LException(ErrCode::kWriteError);
}

CBmpFont::CBmpFont(LStream& stream)
    : dimensions(this), properties(new CBmpFontPropertyParser(this)), threshold(SThresholdOptions{50, 1, 0}) {
  // The header: anything but the expected text, whatever its length, is not a font stream.
  int32_t length;
  stream.ReadInt32(length);
  const int32_t expected = static_cast<int32_t>(std::strlen(kStreamHeader));
  // The length is compared before the text is read, so a wrong number in the stream cannot decide
  // how many bytes go into the header buffer.
  if (length != expected) throw LException(ErrCode::kBadFormat, "not a font stream");
  char header[256];
  stream.ReadRaw(header, length);
  if (std::memcmp(header, kStreamHeader, static_cast<size_t>(length)) != 0)
    throw LException(ErrCode::kBadFormat, "not a font stream");
  glyphsChanged = 0;
  generalInfo.Read(stream);
  styleInfo.Read(stream);
  formatInfo.Read(stream);
  dimensions.Read(stream);
  modified = 0;
  // Reads the colour setting and then the complete glyph list, the two parts Write puts between
  // the dimensions and the threshold bytes.
  ReadImageData(stream, false);
  uint8_t tail[5];
  stream.ReadRaw(tail, sizeof tail);
  threshold.ThrMode = tail[0];
  threshold.Threshold = tail[1];
  threshold.ThrColor = uint32_t{tail[2]} << 16 | uint32_t{tail[3]} << 8 | tail[4];
}

void CBmpFont::WriteImageData(LStream& stream) const {
  WriteColorSetting(stream, depth, colorTableIndex, ownsColorTable, colorTable);
  glyphs.WriteGlyphImages(stream);
}

void CBmpFont::ReadImageData(LStream& stream) { ReadImageData(stream, true); }

void CBmpFont::ReadImageData(LStream& stream, bool imagesOnly) {
  // The old private table goes first, before the flag and pointer that describe it are replaced.
  DeletePrivateTable();
  stream.ReadInt16(depth);
  int16_t index;
  uint8_t owns;
  stream.ReadInt16(index);
  stream.ReadInt8(owns);
  colorTableIndex = index;
  if (owns) {
    auto table = std::make_unique<CColorTable>();
    table->Read(stream);
    SetPrivateTable(table.release());
    // Set again after SetPrivateTable, so that the stored index is the one that stays.
    colorTableIndex = index;
  } else {
    const ColorTableArray* tables = GetColorTableArray();
    // Without a private table the font shares a standard one, found by depth and index. An index
    // of 0 or less leaves it with no table.
    colorTable = tables && colorTableIndex > 0 ? tables->FindStandard(depth, colorTableIndex) : nullptr;
  }
  if (imagesOnly)
    glyphs.ReadGlyphImages(stream);
  else
    glyphs.Read(stream);
  CheckGlyphDepths();
}

int32_t CBmpFont::WriteGlyphs(LStream& out, const CBitArray* selection) const {
  // A selection may reach past the font's glyphs; the count is that of the records written,
  // or the reader would look for records that are not there.
  std::vector<const CGlyph*> chosen;
  if (selection) {
    // Starting from -1 makes bit 0 the first candidate; a negative result ends the walk.
    for (int32_t i = selection->FindNextSet(-1); i >= 0; i = selection->FindNextSet(i))
      if (const CGlyph* g = glyphs.GetGlyph(i)) chosen.push_back(g);
  } else {
    for (int32_t i = 0; i < glyphs.Count(); ++i) chosen.push_back(glyphs.GetGlyph(i));
  }
  CChunkWriter chunks(out);
  chunks.Chunk().WriteInt32(static_cast<int32_t>(chosen.size()));
  for (const CGlyph* g : chosen) {
    g->WriteRecord(chunks.Chunk());
    chunks.RecordDone();
  }
  chunks.Finish();
  return static_cast<int32_t>(chosen.size());
}

// Record i goes to the i-th selected index, or to index i without a selection: with bits 2 and 5
// set, the first record goes to 2 and the second to 5. With create a new glyph is inserted there,
// otherwise the glyph already there is overwritten. The result counts the glyphs handled.
int32_t CBmpFont::ReadGlyphs(LStream& in, const CBitArray* selection, bool create) {
  CChunkReader chunks(in);
  int32_t count;
  chunks.Next().ReadInt32(count);
  int32_t handled = 0, index = -1;
  for (int32_t i = 0; i < count; ++i) {
    index = selection ? selection->FindNextSet(index) : i;
    if (create) {
      // The pointer owns the new glyph until InsertGlyph takes it, so a wrong depth throws without
      // leaking it and without changing the list.
      auto g = std::make_unique<CGlyph>(chunks.Next());
      if (g->HasImage() && g->Depth() != depth) throw LException(ErrCode::kReadError);
      InsertGlyph(index, g.release());
      ++handled;
    } else if (CGlyph* g = glyphs.GetGlyph(index)) {
      g->ReadRecord(chunks.Next());
      // This glyph is already part of the font, so bits of the wrong depth are removed before the
      // throw. Otherwise the font would keep a glyph its depth does not describe.
      if (g->HasImage() && g->Depth() != depth) {
        g->ClearBitmap();
        throw LException(ErrCode::kReadError);
      }
      ++handled;
    }
  }
  return handled;
}
