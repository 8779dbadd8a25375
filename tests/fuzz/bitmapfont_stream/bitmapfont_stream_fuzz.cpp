// Feeds bytes to the bitmap font's stream readers. The first byte chooses the reader and
// the byte order: the whole font, selected glyphs (new or into existing glyphs), image data,
// a colour table, kerning, a glyph record or picture, the glyph list's selected parts, a
// value set, the metric words. What reads must write again and read back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../../common/font_world.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/tables/encodings.h"
#include "foundation/bit_array.h"
#include "foundation/lhandlestream.h"
#include "pixmap/core/pix_map.h"

namespace {

// Aborting makes a broken rule show up as a crash, which the fuzzer records along with the input.
void Check(bool ok) {
  if (!ok) std::abort();
}

using World = FontWorld;

// A stream without a handle or data yields an empty vector, so the pointer arithmetic never starts
// from null.
std::vector<uint8_t> Bytes(const LHandleStream& s) {
  const uint8_t* d = s.GetDataHandle() ? s.GetDataHandle()->data : nullptr;
  return d ? std::vector<uint8_t>(d, d + s.GetLength()) : std::vector<uint8_t>();
}

// Runs one writer on a new stream in the chosen byte order and returns what it wrote, so that two
// passes can be compared byte by byte.
template <class Write>
std::vector<uint8_t> Written(bool swap, Write write) {
  LHandleStream s;
  s.SetSwapBytes(swap);
  write(s);
  return Bytes(s);
}

// A small font of the depth to read parts into.
std::unique_ptr<CBmpFont> Target(int depth) {
  // The one-pixel image only serves to give the font its depth.
  CPixMap image(plat::Rect{0, 0, 1, 1}, depth);
  auto f = std::make_unique<CBmpFont>(&image);
  for (int i = 0; i < 4; ++i) f->AddGlyph(new CGlyph(static_cast<int16_t>(depth)));
  return f;
}

// Uses a font after reading, because damage that the reader let through may only show when
// properties, bounds or pictures are worked out.
void Exercise(CBmpFont& f) {
  CPropertiesList p;
  f.WriteProperties(p);
  f.FontBoundingBox();
  plat::Point origin;
  plat::Rect cell;
  // The depth may come from the input, so glyphs are measured and drawn only at these six depths.
  // At most eight are drawn, to keep large fonts quick.
  if (f.Depth() == 1 || f.Depth() == 2 || f.Depth() == 4 || f.Depth() == 8 || f.Depth() == 16 || f.Depth() == 32) {
    f.GetGlyphCellRect(f.GetGlyph(0), false, 0, 0, origin, cell);
    CPixMap target(plat::Rect{0, 0, 16, 16}, f.Depth());
    for (int32_t i = 0; i < std::min(f.GlyphCount(), 8); ++i) f.DrawGlyphAt(i, plat::Point{4, 8}, &target);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once, on the first call, and kept for all later inputs.
  static World world;
  if (size < 1) return 0;
  // One byte carries both choices: 0x84 is 132, which gives kind 0, the whole font, and its top
  // bit also turns byte swapping on. Kind 11 has no case of its own and falls to the default.
  const int kind = data[0] % 12;
  const bool swap = data[0] & 0x80;
  LHandleStream s;
  s.SetSwapBytes(swap);
  s.WriteRaw(data + 1, static_cast<int32_t>(size - 1));
  // Writing the input left the position at its end, so it must go back to the start before a
  // reader sees the bytes.
  s.SetPosition(0, kStreamFromStart);
  // A CodedError is an accepted answer to bad input and ends the run quietly. An abort from Check
  // is not caught here.
  try {
    switch (kind) {
      case 0: {
        CBmpFont f(s);
        Exercise(f);
        // The second writing is compared with the first, not with the input, which may hold
        // trailing bytes that the reader never used.
        const auto once = Written(swap, [&](LStream& o) { f.Write(o); });
        LHandleStream again;
        again.SetSwapBytes(swap);
        again.WriteRaw(once.data(), static_cast<int32_t>(once.size()));
        again.SetPosition(0, kStreamFromStart);
        CBmpFont g(again);
        Check(Written(swap, [&](LStream& o) { g.Write(o); }) == once);
        break;
      }
      case 1:
      case 2: {
        auto f = Target(8);
        // Bit 5 lies beyond the four glyphs added by Target, so kind 2 also tries a selection past
        // them. Kind 1 passes no selection at all.
        CBitArray sel(6);
        sel.SetBit(1, true);
        sel.SetBit(5, true);
        f->ReadGlyphs(s, kind == 1 ? nullptr : &sel, kind == 1);
        Exercise(*f);
        break;
      }
      case 3: {
        auto f = Target(1);
        f->ReadImageData(s);
        Exercise(*f);
        break;
      }
      case 4: {
        CColorTable t;
        t.Read(s);
        const auto once = Written(swap, [&](LStream& o) { t.Write(o); });
        LHandleStream again;
        again.SetSwapBytes(swap);
        again.WriteRaw(once.data(), static_cast<int32_t>(once.size()));
        again.SetPosition(0, kStreamFromStart);
        CColorTable u;
        u.Read(again);
        // Only the number of colours is compared for this table, not the written bytes.
        Check(u.ColorCount() == t.ColorCount());
        break;
      }
      case 5: {
        CKerningList k;
        k.Read(s);
        // Scaling, thinning and removal run on whatever pairs were read; nothing is checked beyond
        // their completing.
        k.Scale(0.5);
        k.KeepStrongest(3);
        k.RemoveGlyph(2);
        break;
      }
      case 6: {
        CGlyph g(s);
        CPixMap work;
        if (g.Depth() == 1 || g.Depth() == 8) {
          // The work image must have the glyph's depth before trimming. Trimming precedes the
          // first writing, so the round trip covers the trimmed glyph.
          work.SetPixelFormat(g.Depth(), nullptr);
          g.Trim(&work);
        }
        const auto once = Written(swap, [&](LStream& o) { g.WriteRecord(o); });
        LHandleStream again;
        again.SetSwapBytes(swap);
        again.WriteRaw(once.data(), static_cast<int32_t>(once.size()));
        again.SetPosition(0, kStreamFromStart);
        CGlyph h(again);
        Check(Written(swap, [&](LStream& o) { h.WriteRecord(o); }) == once);
        break;
      }
      case 7: {
        CPixMap format;
        format.SetPixelFormat(4, nullptr);
        CGlyph g(s, &format);
        break;
      }
      case 8: {
        auto f = Target(8);
        CBitArray marks;
        f->glyphs.ReadSelectedGlyphs(s, &marks);
        // Continues in the same stream, so the metrics begin wherever the selected glyphs ended.
        f->glyphs.ReadGlyphMetrics(s);
        break;
      }
      case 9: {
        CUnicodeValues v;
        v.Read(s);
        // Even a value set with no entries must format to some text.
        Check(v.FormatText(true).size() > 0);
        break;
      }
      case 10: {
        auto f = Target(2);
        f->glyphs.ReadGlyphInfos(s);
        f->glyphs.ReadGlyphImages(s);
        break;
      }
      default: {
        // The four records are read one after another, each starting where the one before it
        // stopped.
        CGeneralInfo g;
        g.Read(s);
        CStyleInfo st;
        st.Read(s);
        CFormatSpecificInfo fo;
        fo.Read(s);
        CFontDimensions d;
        d.Read(s);
        break;
      }
    }
  } catch (const CodedError&) {
  }
  return 0;
}
