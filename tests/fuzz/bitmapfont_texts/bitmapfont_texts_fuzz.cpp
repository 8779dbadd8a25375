// Feeds text to every text reader of the bitmap font model: the data files (palettes,
// character maps, the GCGID registry, vendors, Unicode ranges, encodings, the name table),
// the property lines of a font, glyph keys, full names and value lists. The first byte
// chooses the reader; data files are written to a temporary file first.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/tables/encodings.h"
#include "bitmapfont/tables/name_table.h"
#include "bitmapfont/tables/unicode_ranges.h"
#include "bitmapfont/tables/vendors.h"
#include "fuzz_scratch.h"
#include "pixmap/core/pix_map.h"

namespace {

// One path serves all calls and each call overwrites it, so a reader must be done with the file
// before the next call. The temporary stream closes at the end of its statement, which puts the
// bytes on disk before the path is returned.
std::string TempFile(const uint8_t* data, size_t size) {
  static const std::string path = (FuzzScratchFolder("bitmapfont_texts_fuzz") / "data").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ColorTableArray tables;
  static CodePageArray codePages;
  // The lambda runs only on the first call, so later inputs share these tables. The code page goes
  // in before the script tables are added and the scripts assigned, so that those steps find it in
  // the list.
  static bool ready = [] {
    tables.Load("/nonexistent/");
    auto* latin = new CCodePage("MS Windows 1252 Western (ANSI)");
    codePages.Insert(latin);
    codePages.AddBuiltInScriptTables();
    codePages.AssignScripts();
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const int kind = data[0] % 10;
  // The text may hold zero bytes. Readers given c_str() see only the part before the first one,
  // while the property case splits the whole string.
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (kind) {
      case 0: {
        CColorTable t;
        // The colours are classified only when the file was accepted as a palette.
        if (t.ReadPaletteFile(TempFile(data + 1, size - 1))) t.Classify();
        break;
      }
      case 1: {
        CodePageArray list;
        list.LoadCharmapFile(TempFile(data + 1, size - 1));
        break;
      }
      case 2: {
        CNameTable names;
        names.ReadGCGIDRegistry(TempFile(data + 1, size - 1));
        names.FindGCGID("LA010000");
        break;
      }
      case 3: {
        CVendorsList v;
        v.ReadFile(TempFile(data + 1, size - 1));
        v.FindVendor("abcd");
        break;
      }
      case 4: {
        CUnicodeRangeArray r;
        r.ReadFile(TempFile(data + 1, size - 1));
        r.FindRange(0x41, true);
        break;
      }
      case 5: {
        // Glyph names outlive a single input, so they are reset here to keep one run from
        // depending on the runs before it.
        ResetGlyphNames();
        CEncodingArray list;
        list.Load({TempFile(data + 1, size - 1)});
        list.LoadAllTables();
        break;
      }
      case 6: {
        // Property lines, one per line of the text, into fonts of 2 and 8 bits.
        for (int depth : {2, 8}) {
          CPixMap image(plat::Rect{0, 0, 1, 1}, depth);
          CBmpFont f(&image);
          // The two named glyphs give property lines that refer to glyphs something to match.
          f.AddGlyph(new CGlyph("A.uni0041"));
          f.AddGlyph(new CGlyph("B"));
          size_t at = 0;
          // The test includes the end position, so empty text still gives one empty line, and
          // "a\n" gives "a" and then an empty line.
          while (at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            // Each line has its own handler, so a refused line does not keep the following ones
            // from being tried.
            try {
              f.properties.AddPropertyLine(text.substr(at, end - at).c_str());
            } catch (const CodedError&) {
            }
            at = end + 1;
          }
          // Kerning is resolved once all lines are in, and the properties are written after it.
          f.ResolveKerningProperties();
          CPropertiesList out;
          f.WriteProperties(out);
        }
        break;
      }
      case 7: {
        std::string name;
        int16_t code;
        ParseGlyphKey(text.c_str(), name, code);
        std::string escaped, back;
        EscapeName(text.c_str(), escaped, false);
        EscapeName(escaped.c_str(), back, true);
        // Escaping and then unescaping must return the same name. The comparison also goes through
        // c_str(), because EscapeName never saw what follows a zero byte.
        if (back != std::string(text.c_str())) std::abort();
        break;
      }
      case 8: {
        CGlyph g(text.c_str());
        std::string full;
        g.GetFullName(full);
        char file[64];
        // The file name goes into a fixed 64-byte buffer, so long glyph names test the limit
        // passed with it.
        g.GetFileName(file, sizeof file, false);
        g.GetKey();
        break;
      }
      default: {
        CUnicodeValues v;
        v.Parse(text.c_str());
        // The buffer is kept small so that longer value lists overrun its 32 bytes and must be
        // cut, in both output forms.
        char buffer[32];
        v.FormatText(buffer, sizeof buffer, true);
        v.FormatText(buffer, sizeof buffer, false);
        int32_t value;
        ParseUniName(text.c_str(), value);
        break;
      }
    }
  } catch (const CodedError&) {
  }
  return 0;
}
