// Feeds bytes to the embedded bitmap tables as a font file: the bitmap tables alone, then a
// whole read written out again. What was written must read back with the same images.

#include "../fuzz_check.h"
#include "foundation/ttf_file.h"
#include "truetype/sfnt/bitmap_tables.h"
#include "truetype/sfnt/ttf.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Takes null, which the dynamic_cast at the call gives when the font lacks the table or holds
// another type under that tag.
void Walk(const BitmapDataTable* table) {
  if (!table) return;
  for (int32_t s = 0; s < table->GetChildCount(); ++s) {
    const TTBitmapTable* strike = table->GetStrike(s);
    Check(strike != nullptr);
    // Starting at -1 lets glyph 0 pass; the strict comparison below then refuses duplicates as
    // well as falling indices.
    int32_t previous = -1;
    for (int32_t i = 0; i < strike->GetChildCount(); ++i) {
      const TTBitglyphTable* g = strike->GetGlyph(i);
      Check(g != nullptr && g->glyphIndex > previous);
      previous = g->glyphIndex;
      // A row must hold all its pixels' bits: width 10 with depthShift 2 needs 40 bits, so
      // rowBytes of at least 5.
      if (!g->IsEmpty()) Check(g->rowBytes * 8u >= (uint32_t{g->width} << g->depthShift));
    }
  }
}

// Looks up each non-empty image of a in b by strike size, depth and glyph index, so order doesn't
// matter and extras in b go unnoticed.
bool SameImages(const BitmapDataTable* a, const BitmapDataTable* b) {
  for (int32_t s = 0; s < a->GetChildCount(); ++s) {
    const TTBitmapTable* strike = a->GetStrike(s);
    if (strike->GetChildCount() == 0) continue;
    const TTBitmapTable* other = b->FindStrike(strike->ppem, strike->bitDepth);
    if (!other) return false;
    for (int32_t i = 0; i < strike->GetChildCount(); ++i) {
      const TTBitglyphTable* g = strike->GetGlyph(i);
      if (g->IsEmpty()) continue;
      const TTBitglyphTable* h = other->FindGlyph(g->glyphIndex);
      // Only the low byte of the advance is expected back: 300 must return as 44.
      if (!h || h->width != g->width || h->height != g->height || h->advance != (g->advance & 0xFF)) return false;
      if (std::memcmp(h->bitmap.get(), g->bitmap.get(), size_t{g->rowBytes} * g->height) != 0) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The limit of 262,144 bytes also keeps the casts to int32_t below in range.
  if (size > (1 << 18)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  {
    TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
    TTF font;
    font.ReadBitmapInfo(&file);
    Walk(dynamic_cast<BitmapDataTable*>(font.GetTable(kTagEBDT)));
    Walk(dynamic_cast<BitmapDataTable*>(font.GetTable(kTagbdat)));
  }
  // A fresh file and font, so the whole read takes nothing from the bitmap-only pass.
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF font;
  font.Read(&file);
  if (font.GetError()) return 0;
  TTF_FILE_RAM out(4096);
  font.Write(&out);
  if (font.GetError()) {
    // A write may be refused with these two errors; any other aborts.
    Check(font.GetError() == kTTErrValue || font.GetError() == kTTErrData);
    return 0;
  }
  std::vector<uint8_t> written(out.GetData(), out.GetData() + out.Length());
  TTF_FILE_RAM again(written.data(), static_cast<int32_t>(written.size()));
  TTF back;
  back.Read(&again);
  Check(back.GetError() == 0);
  for (int32_t tag : {kTagEBDT, kTagbdat}) {
    const auto* before = dynamic_cast<BitmapDataTable*>(font.GetTable(tag));
    const auto* after = dynamic_cast<BitmapDataTable*>(back.GetTable(tag));
    // A tag missing on either side is passed over, not failed.
    if (before && after) Check(SameImages(before, after));
  }
  return 0;
}
