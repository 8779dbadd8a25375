// Pastes bytes as the clipboard's glyph stream into a small font. The first byte chooses the
// paste (new glyphs, into matching glyphs, outlines only, outlines into matching glyphs) and
// the font's depth. A paste either fails with the system's code and leaves the font as it
// was, or leaves a font that writes and reads back as itself.

#include <cstdint>
#include <memory>
#include <vector>

#include "../../common/font_world.h"
#include "../fuzz_check.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/clipboard_actions.h"
#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/tables/encodings.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/clipboard_hook.h"

namespace {

struct World : FontWorld {
  plat::MemoryClipboard clipboard;
};

std::vector<uint8_t> Bytes(const CBmpFont& f) {
  LHandleStream s;
  f.Write(s);
  const MemHandle* h = s.GetDataHandle();
  return h ? std::vector<uint8_t>(h->data, h->data + s.GetLength()) : std::vector<uint8_t>();
}

std::unique_ptr<CBmpFont> Target(int depth, const World& world) {
  const int bits = depth == 2 ? 2 : depth == 3 ? 8 : depth == 4 ? 32 : 1;
  CPixMap image(plat::Rect{0, 0, 1, 1}, bits,
                bits == 2 || bits == 8 ? world.tables.FindStandard(bits, 1)->Palette() : PaletteRef());
  auto f = std::make_unique<CBmpFont>(&image);
  f->generalInfo.SetCodePage(nullptr, false);
  auto* a = new CGlyph(static_cast<int16_t>(bits));
  a->SetName("a");
  a->AddCode(0x61);
  f->AddGlyph(a);
  f->AddGlyph(new CGlyph(static_cast<int16_t>(bits)));
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 1) return 0;
  const int kind = data[0] & 3;
  auto font = Target((data[0] >> 2) % 5, world);
  const std::vector<uint8_t> before = Bytes(*font);
  world.clipboard.contents.clear();
  world.clipboard.contents[world.clipboard.RegisterFormat(kGlyphsStreamFormat)].assign(data + 1, data + size);
  std::unique_ptr<CClipboardImport> paste;
  switch (kind) {
    case 0: paste = std::make_unique<CClipboardImport>(1, font.get()); break;
    case 1: paste = std::make_unique<CPasteGlyphs>(1, font.get(), 0); break;
    case 2: paste = std::make_unique<CClipboardImportOutlines>(1, font.get()); break;
    default: paste = std::make_unique<CPasteOutlines>(1, font.get(), 0); break;
  }
  try {
    paste->Run();
  } catch (const CodedError&) {
    Check(Bytes(*font) == before);
    return 0;
  }
  // Whatever was pasted is a font that stores and reads back as itself.
  const std::vector<uint8_t> after = Bytes(*font);
  LHandleStream s;
  font->Write(s);
  s.SetPosition(0, kStreamFromStart);
  const CBmpFont back(s);
  Check(Bytes(back) == after);
  return 0;
}
