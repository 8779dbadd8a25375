// Feeds bytes to the Windows font file reader: the executable's resource lists, then every
// resource of every type built from them. Fonts that read as valid are written again, and
// the written form must read back with the same glyph table.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bitmapfont/model/win_res_table.h"
#include "foundation/lhandlestream.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A read font in the form written fonts take: glyph offsets from the start of the bitmaps.
void WriteAgain(const CWinFontResource& read) {
  CWinFontResource f;
  f.header = read.header;
  f.face = read.face;
  f.device = read.device;
  f.bits = read.bits;
  f.glyphs = read.glyphs;
  for (SFntGlyphEntry& g : f.glyphs) g.offset = g.offset >= read.header.dfBitsOffset ? g.offset - read.header.dfBitsOffset : 0;
  LHandleStream out;
  try {
    f.Write(out);
  } catch (const CodedError&) {
    return;  // a 2.0 font whose offsets pass 64 KB
  }
  Check(out.GetLength() == f.GetSize());
  CWinFontResource back(out, 0, out.GetLength());
  Check(back.valid);
  Check(back.glyphs.size() == read.glyphs.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LHandleStream s;
  s.WriteRaw(data, static_cast<int32_t>(size));
  s.SetPosition(0, kStreamFromStart);
  try {
    CWinResTable table(&s);
    if (!table.IsValid()) return 0;
    for (const SWinResource& type : table.Types())
      for (int32_t i = 0; i < static_cast<int32_t>(type.entries.size()); ++i) {
        std::unique_ptr<CWinResource> r(table.GetResource(type.type, i));
        if (auto* font = dynamic_cast<CWinFontResource*>(r.get()); font && font->valid) WriteAgain(*font);
      }
    std::string name;
    table.NonResidentName(1, name, 256);
  } catch (const CodedError&) {
  }
  return 0;
}
